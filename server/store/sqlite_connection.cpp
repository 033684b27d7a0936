// SqlConnection over one SQLite file, on the shared SQLite opener (WAL) with synchronous=FULL.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "server/store/sql_connection.h"

namespace ludo::store {

namespace {

// Runs SQL on one SQLite handle and returns each result as text cells. Schema text goes through
// exec, which expands {ID}; query leaves its text as it is, compiles it once and reuses the
// statement with fresh bindings. Transactions are plain SQL on the same handle, so calls made
// between begin and commit belong to them.
std::string withIds(std::string_view sql) {
    std::string out(sql);
    const std::string from = "{ID}", to = "INTEGER PRIMARY KEY AUTOINCREMENT";
    // The search resumes after the inserted text, so the replacement itself is never scanned.
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
    return out;
}

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(std::unique_ptr<Database> db) : db_(std::move(db)) {}
    ~SqliteConnection() override {
        // This body runs before db_ is destroyed; SQLite's statements must be finalized before
        // their connection is closed.
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    void exec(std::string_view sql) override { db_->exec(withIds(sql)); }

    SqlRows query(const std::string& sql, const std::vector<SqlValue>& params) override {
        sqlite3* h = db_->handle();
        sqlite3_stmt* stmt = nullptr;
        // The key is the exact SQL text, so statements that differ only in bound values share one
        // entry.
        if (auto it = cache_.find(sql); it != cache_.end()) {
            stmt = it->second;
        } else {
            const int rc = sqlite3_prepare_v3(h, sql.c_str(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK) throw StoreError(rc, std::string("prepare: ") + sqlite3_errmsg(h));
            cache_[sql] = stmt;
        }
        // SQLite refuses to bind to a statement that is still mid-run, and a reset keeps the old
        // bindings. Clearing them makes a parameter left out of params NULL instead of the
        // previous call's value.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // SQLite numbers parameters from 1.
        int index = 1;
        for (const SqlValue& p : params) {
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::int64_t>(p))
                rc = sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(p));
            else if (std::holds_alternative<std::string>(p)) {
                const auto& s = std::get<std::string>(p);
                rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else
                rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) throw StoreError(rc, std::string("bind: ") + sqlite3_errmsg(h));
            ++index;
        }
        SqlRows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Code and message are taken before the reset, since later calls on the handle may
                // overwrite them. The extended code tells a unique key refusal from a failed
                // check.
                const int extended = sqlite3_extended_errcode(h);
                std::string message = std::string("step: ") + sqlite3_errmsg(h);
                sqlite3_reset(stmt);
                throw StoreError(extended, message);
            }
            SqlRow row;
            const int columns = sqlite3_column_count(stmt);
            row.cells.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.cells.emplace_back();
                    continue;
                }
                // The text call comes first because it may convert the cell: an integer 42 becomes
                // "42", and the byte count then describes that text. Using the count keeps
                // embedded zero bytes.
                const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.cells.emplace_back(std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(stmt);
        return rows;
    }

    // Taking the write lock now means a read followed by a write cannot fail halfway because
    // another connection wrote in between.
    void begin() override { db_->exec("BEGIN IMMEDIATE"); }
    void commit() override { db_->exec("COMMIT"); }
    void rollback() noexcept override {
        try {
            // Autocommit is off only while a transaction is open, so this skips a ROLLBACK that
            // SQLite would refuse.
            if (!sqlite3_get_autocommit(db_->handle())) db_->exec("ROLLBACK");
        } catch (const StoreError&) {
            // SQLite already rolled back (a full disk, an I/O error); nothing is left to undo.
        }
    }

private:
    std::unique_ptr<Database> db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> cache_;
};

}  // namespace

std::unique_ptr<SqlConnection> openSqliteConnection(const std::filesystem::path& file) {
    // Database::open creates the file owner-only, whatever the umask.
    auto db = Database::open(file);
    // SQLite keeps this setting per connection, not in the file, so every open must set it again.
    db->exec("PRAGMA synchronous=FULL");
    return std::make_unique<SqliteConnection>(std::move(db));
}

}  // namespace ludo::store
