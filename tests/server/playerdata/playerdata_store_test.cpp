// PlayerDataStore's rules that the HTTP tests cannot reach (explicit time, the stored file) and the
// SQLite layer under it (migrations, transactions, bound parameters).
#include "server/playerdata/playerdata_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "server/store/sqlite_store.h"

using namespace ludo::server::playerdata;
using namespace ludo::store;

namespace {

// Each test declares its TempDir first, so it is destroyed last: stores and databases declared
// after it have closed their files before the folder is deleted. Keep that order in new tests.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and the path is taken only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Unwraps an Outcome inside an expression. A Failure becomes an exception carrying its message,
// which gtest reports as a failure of the running test; an ASSERT could not be used here because
// it needs a function returning void.
template <class T>
T ok(const Outcome<T>& outcome) {
    if (auto* failure = std::get_if<Failure>(&outcome)) throw std::runtime_error(failure->message);
    return std::get<T>(outcome);
}

// A file that does not exist reads as an empty string, so callers may ask for a -wal file that
// SQLite has already removed.
std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PlayerDataStore, TicketsExpireAfterADayAndAreNeverStoredInClear) {
    TempDir dir;
    const std::int64_t t0 = 1'700'000'000;
    std::string ticket, player;
    {
        // The inner scope closes the store before the raw files are read below.
        PlayerDataStore store(dir / "pd.sqlite3");
        const LoginResult login = ok(store.loginWithCustomId("T", "dev", true, t0));
        ticket = login.sessionTicket;
        player = login.playerId;
        // The lifetime is half open: the ticket works one second before t0 + kSessionSeconds and
        // is refused at exactly that second.
        EXPECT_EQ(ok(store.authenticate(ticket, t0 + kSessionSeconds - 1)), player);
        auto expired = store.authenticate(ticket, t0 + kSessionSeconds);
        ASSERT_TRUE(std::holds_alternative<Failure>(expired));
        EXPECT_EQ(std::get<Failure>(expired).code, ErrorCode::NotAuthenticated);
        EXPECT_NE(std::get<Failure>(expired).message.find("expired"), std::string::npos);
        // A later login clears the player's expired sessions and the new ticket works.
        const std::string fresh = ok(store.loginWithCustomId("T", "dev", true, t0 + kSessionSeconds)).sessionTicket;
        EXPECT_EQ(ok(store.authenticate(fresh, t0 + kSessionSeconds)), player);
    }
    // With write-ahead logging a row may sit in the main file or still in the log, so both are
    // searched.
    const std::string bytes = fileBytes(dir / "pd.sqlite3") + fileBytes(dir / "pd.sqlite3-wal");
    EXPECT_NE(bytes.find(player), std::string::npos);  // the file is the one written
    // The player id is found as plain text but the ticket is not, so a copy of the file does not
    // hand out usable tickets as they were issued.
    EXPECT_EQ(bytes.find(ticket), std::string::npos);
}

TEST(PlayerDataStore, HostileTextIsStoredVerbatim) {
    TempDir dir;
    PlayerDataStore store(dir / "pd.sqlite3");
    const std::string player = ok(store.loginWithCustomId("T", "x'); DROP TABLE players; --", true, 1)).playerId;
    // Mixes a quote that would end an SQL literal, a comment mark, bytes outside ASCII, double
    // quotes and the LIKE wildcards; the value must come back byte for byte.
    const std::string value = "'; DELETE FROM user_data; -- \xE2\x9C\x93 \"q\" %_";
    // The result is empty on success and holds the failure otherwise, hence ASSERT_FALSE.
    ASSERT_FALSE(store.updateUserData(player, {{"k'--", value}}, true, 2));
    const UserData data = ok(store.getUserData(player, player));
    ASSERT_EQ(data.count("k'--"), 1u);
    EXPECT_EQ(data.at("k'--").value, value);
    // Finding the same player again shows two things: the players table survived, and the id was
    // matched as the exact text given the first time.
    EXPECT_FALSE(ok(store.loginWithCustomId("T", "x'); DROP TABLE players; --", true, 3)).newlyCreated);
}

TEST(SqliteStore, MigrationsRunOnceInOrderAndAFailedStepChangesNothing) {
    TempDir dir;
    const std::vector<Migration> v2 = {
        {1, "CREATE TABLE a (x INTEGER);"},
        {2, "ALTER TABLE a ADD COLUMN y TEXT; INSERT INTO a (x, y) VALUES (1, 'one');"},
    };
    {
        auto db = Database::open(dir / "s.sqlite3");
        EXPECT_EQ(db->journalMode(), "wal");
        EXPECT_EQ(db->schemaVersion(), 0);
        // Only step 1 is applied here, so the next call with both steps must skip it; running it
        // again would fail because table a exists.
        db->migrate({v2[0]});
        EXPECT_EQ(db->schemaVersion(), 1);
        db->migrate(v2);
        db->migrate(v2);  // already current: nothing runs twice
        EXPECT_EQ(db->schemaVersion(), 2);
        auto& count = db->prepare("SELECT count(*) FROM a");
        count.step();
        // Step 2 inserts one row, so a second run of it would show up as a count of 2.
        EXPECT_EQ(count.int64(0), 1);
        // A stepped statement keeps its read open until it is reset, so it is reset before the
        // database goes out of scope.
        count.reset();
    }
    auto db = Database::open(dir / "s.sqlite3");
    std::vector<Migration> broken = v2;
    // The first half of step 3 succeeds and the second fails. Version 2 and an absent table b
    // together show that the step and its version number stand or fall as one.
    broken.push_back({3, "CREATE TABLE b (z INTEGER); INSERT INTO missing VALUES (1);"});
    EXPECT_THROW(db->migrate(broken), StoreError);
    EXPECT_EQ(db->schemaVersion(), 2);
    EXPECT_THROW(db->prepare("SELECT * FROM b"), StoreError);  // rolled back with the step

    // A file from a newer program is refused rather than misread.
    EXPECT_THROW(db->migrate({v2[0]}), StoreError);
}

TEST(SqliteStore, TransactionRollsBackUnlessCommittedAndConstraintsAreReported) {
    TempDir dir;
    auto db = Database::open(dir / "s.sqlite3");
    db->exec("CREATE TABLE t (k TEXT PRIMARY KEY, v BLOB)");
    auto insert = [&](const std::string& k) {
        auto& s = db->prepare("INSERT INTO t (k, v) VALUES (?1, ?2)");
        // The length 3 is given explicitly because the value starts with a zero byte, at which a
        // plain C string would end.
        s.bind(1, k).bindBlob(2, std::string("\0\1\2", 3)).run();
        s.reset();
    };
    // The exception destroys tx without a commit, so its destructor has to undo the insert of "a".
    try {
        Transaction tx(*db);
        insert("a");
        throw std::runtime_error("fault between the steps");
    } catch (const std::runtime_error&) {
    }
    {
        Transaction tx(*db);
        insert("b");
        tx.commit();
    }
    try {
        insert("b");
        FAIL() << "a duplicate key must be refused";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.isConstraint());
    }
    auto& rows = db->prepare("SELECT k, v FROM t ORDER BY k");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), "b");
    EXPECT_EQ(rows.text(1), std::string("\0\1\2", 3));
    // Rows are sorted by k, so a surviving "a" would have come first and a second "b" would be
    // found here. One row proves both the rollback and the refusal.
    EXPECT_FALSE(rows.step());
    // Opening creates a missing database file but not a missing parent folder.
    EXPECT_THROW(Database::open(dir / "no-such-folder" / "x.sqlite3"), StoreError);
}

TEST(PlayerDataStore, ALoginBeyondTheSessionCapEndsTheOldestSession) {
    TempDir dir;
    PlayerDataStore store(dir / "pd.sqlite3");
    const std::int64_t t0 = 1'700'000'000;
    std::vector<std::string> tickets;
    // The bound is inclusive, which makes one login more than the cap. Times one second apart
    // leave no doubt which session is the oldest.
    for (std::size_t i = 0; i <= kSessionsPerPlayer; ++i)
        tickets.push_back(ok(store.loginWithCustomId("T", "dev", true, t0 + static_cast<std::int64_t>(i))).sessionTicket);
    auto oldest = store.authenticate(tickets.front(), t0 + 100);
    ASSERT_TRUE(std::holds_alternative<Failure>(oldest));
    EXPECT_EQ(std::get<Failure>(oldest).code, ErrorCode::NotAuthenticated);
    // The message tells a session pushed out by the cap from one that ran out of time, although
    // both share one error code.
    EXPECT_NE(std::get<Failure>(oldest).message.find("newer logins"), std::string::npos);
    for (std::size_t i = 1; i < tickets.size(); ++i) EXPECT_FALSE(std::holds_alternative<Failure>(store.authenticate(tickets[i], t0 + 100)));
    // Another player's sessions are not touched.
    const std::string other = ok(store.loginWithCustomId("T", "other", true, t0)).sessionTicket;
    // The other player's session dates from t0, older than every session "dev" has left, so a cap
    // that ignored the player would remove it first.
    for (int i = 0; i < 3; ++i) ok(store.loginWithCustomId("T", "dev", true, t0 + 50 + i));
    EXPECT_FALSE(std::holds_alternative<Failure>(store.authenticate(other, t0 + 100)));
}

TEST(PlayerDataStore, HealthFailsOnACorruptFile) {
    TempDir dir;
    const auto file = dir / "pd.sqlite3";
    {
        PlayerDataStore store(file);
        // Fifty players make the file large enough to have table pages beyond the first one.
        for (int i = 0; i < 50; ++i) ok(store.loginWithCustomId("T", "dev" + std::to_string(i), true, 1));
        EXPECT_FALSE(store.checkHealth());
    }
    // Keep the first page (header and schema), scribble over the tables' pages.
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 8192u);
    {
        // Opening for both reading and writing keeps the existing content; a plain output stream
        // would truncate the file and lose the first page.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4096);
        const std::string junk(size - 4096, '\x5a');
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // Construction must still succeed on the damaged file, so that the fault is reported by
    // checkHealth and not by an exception here.
    PlayerDataStore store(file);
    auto failure = store.checkHealth();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ErrorCode::Internal);
}

TEST(SqliteStore, FolderAndFilesAreOwnerOnlyWhateverTheUmask) {
    TempDir dir;
    // Under umask 022 new files would normally get 0644 and new folders 0755, so the owner-only
    // modes below must be set by the code itself. The umask belongs to the whole process and is
    // put back at the end.
    const mode_t previous = ::umask(022);
    const auto folder = dir / "data";
    std::string error;
    ASSERT_TRUE(makePrivateFolder(folder, error)) << error;
    // A file left readable by an earlier version is tightened too.
    { std::ofstream(folder / "old.sqlite3-wal") << ""; }
    std::filesystem::permissions(folder / "old.sqlite3-wal", std::filesystem::perms(0644));
    {
        auto db = Database::open(folder / "old.sqlite3");
        // A write is needed so that the -wal and -shm files exist beside the database when the
        // loop checks all three.
        db->exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
        for (const char* name : {"old.sqlite3", "old.sqlite3-wal", "old.sqlite3-shm"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(std::filesystem::exists(folder / name));
            EXPECT_EQ(std::filesystem::status(folder / name).permissions(), std::filesystem::perms(0600));
        }
    }
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
    // An existing open folder of ours is closed; a sticky shared one is refused, not changed.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_TRUE(makePrivateFolder(folder, error));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::permissions(dir / "shared", std::filesystem::perms(01777));
    EXPECT_FALSE(makePrivateFolder(dir / "shared", error));
    EXPECT_NE(error.find("open to other users"), std::string::npos);
    // The refusal must come before any chmod: tightening a shared folder would lock its other
    // users out.
    EXPECT_EQ(std::filesystem::status(dir / "shared").permissions(), std::filesystem::perms(01777));
    ::umask(previous);
}
