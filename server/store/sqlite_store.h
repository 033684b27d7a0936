// SQLite access for the services: one connection per Database, opened in WAL mode, a schema
// brought up to date by numbered migrations (kept in PRAGMA user_version), statements prepared once
// and cached, values only ever passed as bound parameters, and scoped transactions.
//
// Failure behaviour: every failing SQLite call throws StoreError carrying SQLite's message; nothing
// here returns a half-done result. A Database is not thread-safe: callers serialise access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ludo::store {

class StoreError : public std::runtime_error {
public:
    StoreError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }  // the SQLite result code
    bool isConstraint() const;          // a UNIQUE / PRIMARY KEY / FOREIGN KEY refusal

private:
    int code_;
};

// A prepared statement owned by its Database's cache. Parameters are numbered from 1, columns
// from 0. Reading a column is valid only after step() answered true.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindNull(int index);

    // Binds the arguments to parameters 1, 2, ... in order.
    template <class... Args>
    Statement& bindAll(const Args&... args) {
        int index = 1;
        (bind(index++, args), ...);
        return *this;
    }

    // True when a row is available, false when the statement is done.
    bool step();
    // Steps to the end; for statements that return no rows.
    void run();

    std::int64_t int64(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

    // Ready for a new execution with no bindings.
    void reset();

private:
    void check(int rc, const char* what) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

struct Migration {
    int version;      // 1, 2, 3, ... in order
    std::string sql;  // one or more statements, run in one transaction with the version bump
};

// Creates the folder (and its parents) and makes it readable by its owner only (0700), whatever
// the umask. Refuses, with a message in error, a folder that others may enter and that is not
// ours to close (another user's, or sticky like /tmp).
bool makePrivateFolder(const std::filesystem::path& dir, std::string& error);

// chmod 0600, whatever the umask; a missing file is fine. Throws StoreError otherwise.
void makeOwnerOnly(const std::filesystem::path& file);

class Database {
public:
    // Opens or creates the file: WAL journal, synchronous NORMAL, foreign keys on, a busy wait.
    // The file and its -wal and -shm files are owner-only (0600) whatever the umask.
    // Throws StoreError when the file cannot be opened or is not a database.
    static std::unique_ptr<Database> open(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL without parameters (schema text).
    void exec(std::string_view sql);

    // The cached statement for this SQL text, reset and with no bindings. The reference stays
    // valid while the Database lives; one use at a time per SQL text.
    Statement& prepare(const std::string& sql);

    int schemaVersion();
    // Applies every migration newer than the file's version, each in its own transaction. Throws
    // StoreError when the file was written by a newer schema than the code knows.
    void migrate(const std::vector<Migration>& migrations);

    std::int64_t lastInsertRowId() const;
    std::int64_t changes() const;  // rows touched by the last statement
    std::string journalMode();

    sqlite3* handle() const { return db_; }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> cache_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed, so an exception
// between the two leaves the file as it was.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace ludo::store
