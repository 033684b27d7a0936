// The dialect-independent pieces of SqlConnection: integer cells, migrations, choosing a backend.
#include "server/store/sql_connection.h"

#include <sqlite3.h>

#include <charconv>

namespace ludo::store {

// Parses text cells as integers, brings a schema up to the code's version and picks the backend
// from the connection string. The migration reads its stored version through the same cell
// parsing, so a version that is not a number throws before any schema step runs.
std::int64_t SqlRow::integer(std::size_t column) const {
    const auto& cell = cells.at(column);
    if (!cell) return 0;
    std::int64_t value = 0;
    const char* begin = cell->data();
    const char* end = begin + cell->size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 without an error
    // and only the ptr check refuses it.
    if (ec != std::errc() || ptr != end) throw StoreError(SQLITE_MISMATCH, "not an integer: " + *cell);
    return value;
}

void migrate(SqlConnection& db, const std::vector<SqlMigration>& migrations) {
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    const int known = migrations.empty() ? 0 : migrations.back().version;
    // The version is read under the write lock, and a throw further down rolls back all the steps
    // together.
    SqlTransaction tx(db);
    SqlRows rows = db.query("SELECT version FROM schema_version");
    int current = 0;
    if (rows.empty())
        db.query("INSERT INTO schema_version (version) VALUES (0)");
    else
        current = static_cast<int>(rows[0].integer(0));
    if (current > known)
        throw StoreError(SQLITE_ERROR, "the database has schema version " + std::to_string(current) +
                                           ", newer than this program's " + std::to_string(known));
    // With 2 stored and migrations 1 to 4, only 3 and 4 run.
    for (const SqlMigration& m : migrations) {
        if (m.version <= current) continue;
        db.exec(m.sql);
        db.query("UPDATE schema_version SET version = ?", {std::int64_t{m.version}});
    }
    tx.commit();
}

std::unique_ptr<SqlConnection> openSqlConnection(const std::string& database) {
    if (database.rfind("postgres", 0) == 0) return openPostgresConnection(database);
    return openSqliteConnection(database);
}

}  // namespace ludo::store
