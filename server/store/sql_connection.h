// One SQL connection that the same statements run on whether the data lives in SQLite or in
// PostgreSQL: parameters are written `?` and always bound (never spliced into the text), results
// come back as text cells, and schema text may use {ID} for an auto-numbered primary key column.
//
// Failure behaviour: every failing call throws StoreError; a constraint refusal (unique key,
// check) answers isConstraint() on both databases. A connection is not thread-safe: callers
// serialise access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/store/sqlite_store.h"

namespace ludo::store {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct SqlRow {
    std::vector<std::optional<std::string>> cells;
    bool isNull(std::size_t column) const { return !cells.at(column).has_value(); }
    std::string text(std::size_t column) const { return cells.at(column).value_or(std::string()); }
    // 0 for NULL; throws StoreError on a cell that is not an integer.
    std::int64_t integer(std::size_t column) const;
};
using SqlRows = std::vector<SqlRow>;

class SqlConnection {
public:
    enum class Dialect { Sqlite, Postgres };
    virtual ~SqlConnection() = default;
    virtual Dialect dialect() const = 0;
    // Schema text without parameters; several statements allowed. {ID} becomes the dialect's
    // auto-numbered 64-bit primary key.
    virtual void exec(std::string_view sql) = 0;
    virtual SqlRows query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Write transactions: begin takes the write lock up front (SQLite BEGIN IMMEDIATE).
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Never throws: a connection that already rolled back has nothing left to undo.
    virtual void rollback() noexcept = 0;
};

struct SqlMigration {
    int version;      // 1, 2, 3, ... in order
    std::string sql;  // schema text, run in one transaction with the version bump
};

// Brings the schema up to date, keeping the version in table schema_version. Throws StoreError
// when the database was written by a newer schema than the code knows.
void migrate(SqlConnection& db, const std::vector<SqlMigration>& migrations);

// SQLite file: created mode 0600 (SQLite gives its -wal and -shm files the same mode), WAL
// journal, synchronous=FULL so a committed transaction survives power loss.
std::unique_ptr<SqlConnection> openSqliteConnection(const std::filesystem::path& file);

// PostgreSQL through libpq, from a "postgresql://..." address or a key=value connection string.
std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& conninfo);

// Either of the above: an address starting with "postgres" is PostgreSQL, anything else a file.
std::unique_ptr<SqlConnection> openSqlConnection(const std::string& database);

// RAII write transaction over a SqlConnection: rolled back unless committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& db) : db_(db) { db_.begin(); }
    ~SqlTransaction() {
        if (open_) db_.rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit() {
        db_.commit();
        open_ = false;
    }

private:
    SqlConnection& db_;
    bool open_ = true;
};

}  // namespace ludo::store
