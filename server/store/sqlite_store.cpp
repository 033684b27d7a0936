// SQLite wrapper: error codes become StoreError, statements live in a per-connection cache.
#include "server/store/sqlite_store.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ludo::store {

namespace {

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    std::string message = what + ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw StoreError(rc, message);
}

}  // namespace

bool StoreError::isConstraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc, const char* what) const {
    if (rc != SQLITE_OK) fail(db_, rc, what);
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    check(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Extended code so callers can tell a constraint refusal from a storage failure.
    const int extended = sqlite3_extended_errcode(db_);
    std::string message = std::string("step: ") + sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw StoreError(extended, message);
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool makePrivateFolder(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create data folder " + dir.string() + ": " + ec.message();
        return false;
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "data folder " + dir.string() + " is not a folder";
        return false;
    }
    if ((info.st_mode & 077) == 0) return true;
    // A shared folder such as /tmp (sticky) or another user's is not ours to close.
    if (info.st_uid != ::geteuid() || (info.st_mode & S_ISVTX)) {
        error = "data folder " + dir.string() +
                " is open to other users and not ours to close; choose a private folder";
        return false;
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        error = "cannot make data folder " + dir.string() + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

void makeOwnerOnly(const std::filesystem::path& file) {
    // chmod follows a symbolic link; one placed in a private folder was placed by its owner.
    if (::chmod(file.c_str(), 0600) != 0 && errno != ENOENT)
        throw StoreError(SQLITE_CANTOPEN, "cannot make " + file.string() + " private: " + std::strerror(errno));
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& file) {
    // SQLite would create the file 0644 less the umask and gives its -wal and -shm files the
    // database's own mode: create it owner-only first (SQLite takes an empty file as an empty
    // database), and tighten files an earlier version left open.
    if (file != ":memory:" && !file.empty()) {
        // Only a file that does not exist yet is opened here: closing a descriptor of a database
        // drops the POSIX locks every other connection of this process holds on it.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        else if (errno != EEXIST)
            throw StoreError(SQLITE_CANTOPEN, "open " + file.string() + ": " + std::strerror(errno));
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) makeOwnerOnly(file.string() + suffix);
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "open " + file.string() + ": " +
                              (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_close_v2(raw);
        throw StoreError(rc, message);
    }
    std::unique_ptr<Database> db(new Database(raw));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    if (db->journalMode() != "wal") throw StoreError(SQLITE_ERROR, "open " + file.string() + ": WAL mode refused");
    return db;
}

Database::~Database() {
    cache_.clear();  // statements must be finalised before the connection closes
    sqlite3_close_v2(db_);
}

void Database::exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string what = std::string("exec: ") + (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw StoreError(rc, what);
    }
}

Statement& Database::prepare(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        it->second->reset();
        return *it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    auto& slot = cache_[sql];
    slot = std::make_unique<Statement>(db_, stmt);
    return *slot;
}

int Database::schemaVersion() {
    Statement& s = prepare("PRAGMA user_version");
    s.step();
    const int version = static_cast<int>(s.int64(0));
    s.reset();
    return version;
}

void Database::migrate(const std::vector<Migration>& migrations) {
    const int current = schemaVersion();
    const int known = migrations.empty() ? 0 : migrations.back().version;
    if (current > known)
        throw StoreError(SQLITE_ERROR, "the data file has schema version " + std::to_string(current) +
                                           ", newer than this program's " + std::to_string(known));
    for (const Migration& m : migrations) {
        if (m.version <= current) continue;
        Transaction tx(*this);
        exec(m.sql);
        // PRAGMA takes no bound parameters; the version is our own integer.
        exec("PRAGMA user_version=" + std::to_string(m.version));
        tx.commit();
    }
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

std::string Database::journalMode() {
    Statement& s = prepare("PRAGMA journal_mode");
    s.step();
    std::string mode = s.text(0);
    s.reset();
    return mode;
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.exec("ROLLBACK");
    } catch (const StoreError&) {
        // SQLite already rolled back (for instance after a full disk); nothing is left to undo.
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

}  // namespace ludo::store
