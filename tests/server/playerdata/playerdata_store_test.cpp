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

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

template <class T>
T ok(const Outcome<T>& outcome) {
    if (auto* failure = std::get_if<Failure>(&outcome)) throw std::runtime_error(failure->message);
    return std::get<T>(outcome);
}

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
        PlayerDataStore store(dir / "pd.sqlite3");
        const LoginResult login = ok(store.loginWithCustomId("T", "dev", true, t0));
        ticket = login.sessionTicket;
        player = login.playerId;
        EXPECT_EQ(ok(store.authenticate(ticket, t0 + kSessionSeconds - 1)), player);
        auto expired = store.authenticate(ticket, t0 + kSessionSeconds);
        ASSERT_TRUE(std::holds_alternative<Failure>(expired));
        EXPECT_EQ(std::get<Failure>(expired).code, ErrorCode::NotAuthenticated);
        EXPECT_NE(std::get<Failure>(expired).message.find("expired"), std::string::npos);
        // A later login clears the player's expired sessions and the new ticket works.
        const std::string fresh = ok(store.loginWithCustomId("T", "dev", true, t0 + kSessionSeconds)).sessionTicket;
        EXPECT_EQ(ok(store.authenticate(fresh, t0 + kSessionSeconds)), player);
    }
    const std::string bytes = fileBytes(dir / "pd.sqlite3") + fileBytes(dir / "pd.sqlite3-wal");
    EXPECT_NE(bytes.find(player), std::string::npos);  // the file is the one written
    EXPECT_EQ(bytes.find(ticket), std::string::npos);
}

TEST(PlayerDataStore, HostileTextIsStoredVerbatim) {
    TempDir dir;
    PlayerDataStore store(dir / "pd.sqlite3");
    const std::string player = ok(store.loginWithCustomId("T", "x'); DROP TABLE players; --", true, 1)).playerId;
    const std::string value = "'; DELETE FROM user_data; -- \xE2\x9C\x93 \"q\" %_";
    ASSERT_FALSE(store.updateUserData(player, {{"k'--", value}}, true, 2));
    const UserData data = ok(store.getUserData(player, player));
    ASSERT_EQ(data.count("k'--"), 1u);
    EXPECT_EQ(data.at("k'--").value, value);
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
        db->migrate({v2[0]});
        EXPECT_EQ(db->schemaVersion(), 1);
        db->migrate(v2);
        db->migrate(v2);  // already current: nothing runs twice
        EXPECT_EQ(db->schemaVersion(), 2);
        auto& count = db->prepare("SELECT count(*) FROM a");
        count.step();
        EXPECT_EQ(count.int64(0), 1);
        count.reset();
    }
    auto db = Database::open(dir / "s.sqlite3");
    std::vector<Migration> broken = v2;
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
        s.bind(1, k).bindBlob(2, std::string("\0\1\2", 3)).run();
        s.reset();
    };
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
    EXPECT_FALSE(rows.step());
    EXPECT_THROW(Database::open(dir / "no-such-folder" / "x.sqlite3"), StoreError);
}
