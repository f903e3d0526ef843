// An SQLite connection: statements prepared once and kept, parameters bound by their names
// ($1, $2, ...), the file in WAL mode so that readers never wait for the writer.
#include <sqlite3.h>

#include <string>
#include <unordered_map>

#include "server/connections.hpp"

namespace gemwood::server {
namespace {

// How long a statement waits for another connection's lock before SQLite gives up with
// SQLITE_BUSY, which callers see as Failure::Retry.
constexpr int kBusyTimeoutMs = 10'000;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Uniqueness shows only in the extended code, so it is tested first. The rest go by the low byte,
// the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY, hence Retry.
// Other constraint failures, such as a foreign key, come out as Other.
Failure failureOf(int extendedCode) {
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return Failure::Unique;
    default: break;
    }
    switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Failure::Retry;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL: return Failure::Unavailable;
    default: return Failure::Other;
    }
}

// A prepared statement and, for each of its parameters in order, which $N it is.
struct Prepared {
    StatementPtr statement;
    // SQLite numbers named parameters by first appearance, not by the number in the name. For "a =
    // $2 AND b = $1" this holds {1, 0}: the first slot takes params[1] and the second params[0]. A
    // name used twice has one slot.
    std::vector<std::size_t> valueOf;
};

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const std::string& file) {
        sqlite3* raw = nullptr;
        // NOMUTEX turns off SQLite's own locking for this connection, so two threads must not use
        // it at the same time.
        const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // A failed open can still return a handle that has to be closed, so it is owned before the
        // result is checked. The handle is null when SQLite could not allocate it, and the message
        // then comes from the code alone.
        db_.reset(raw);
        if (rc != SQLITE_OK)
            throw DatabaseError(Failure::Unavailable,
                                "cannot open the database " + file + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_.get(), 1);
        // WAL: readers see the last commit while one writer goes on. NORMAL syncs the log at
        // each checkpoint rather than at each commit: a power cut may lose the last commits,
        // never the file.
        script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
               "PRAGMA mmap_size = 268435456; PRAGMA cache_size = -16384;");
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    // Runs the statement to its end and returns the rows it read, which are all held in memory; a
    // statement that yields none returns an empty list.
    Rows query(std::string_view sql, std::span<const Value> params) override {
        Prepared& p = prepared(sql);
        sqlite3_stmt* s = p.statement.get();
        // Left ready for the next use whatever happens here.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{s};
        for (std::size_t i = 0; i < p.valueOf.size(); ++i) {
            // Values beyond those the statement names are ignored; a missing one throws before the
            // statement runs.
            if (p.valueOf[i] >= params.size()) throw DatabaseError(Failure::Other, "a statement wants a parameter it was not given");
            bind(s, static_cast<int>(i + 1), params[p.valueOf[i]]);
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE) return rows;
            // The error is read while the exception is being built, before unwinding resets the
            // statement.
            if (rc != SQLITE_ROW) fail();
            const int columns = sqlite3_column_count(s);
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) values.push_back(column(s, c));
            rows.emplace_back(std::move(values));
        }
    }

    // sqlite3_exec() needs text ending in a zero, which a string_view does not promise, hence the
    // copy. It may hold several statements, and they run in order until one fails.
    void script(std::string_view sql) override {
        const std::string text(sql);
        if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }

    // Builds one statement, such as INSERT INTO t (a, b) VALUES ($1, $2), and runs it for each
    // row, so it is prepared once. It opens no transaction: unless the caller has one open, each
    // row commits by itself and a failure leaves the earlier rows in place.
    void bulkInsert(std::string_view table, std::span<const std::string_view> columns,
                    std::span<const std::vector<Value>> rows) override {
        std::string sql = "INSERT INTO " + std::string(table) + " (";
        std::string values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + std::string(columns[i]);
            values += (i ? ", $" : "$") + std::to_string(i + 1);
        }
        sql += ") VALUES (" + values + ")";
        for (const auto& row : rows) query(sql, row);
    }

    // SQLite runs inside this process, so there is no link to a server that could drop.
    bool healthy() const override { return true; }

private:
    // Statements are kept by their exact text until the connection closes, so values belong in
    // parameters: text that varied with them would grow the cache. The reference returned stays
    // valid as more are added, since an unordered_map does not move its elements.
    Prepared& prepared(std::string_view sql) {
        const std::string key(sql);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_.get(), key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK)
            fail();
        // Owned before the parameters are checked, so a throw below finalizes the statement.
        Prepared p{StatementPtr(raw), {}};
        const int count = sqlite3_bind_parameter_count(raw);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(raw, i);
            if (!name || name[0] != '$') throw DatabaseError(Failure::Other, "a statement's parameter is not written $N");
            // "$3" gives index 2, as the params start at 0.
            p.valueOf.push_back(static_cast<std::size_t>(std::stoul(name + 1)) - 1);
        }
        return cache_.emplace(key, std::move(p)).first->second;
    }

    // Text is bound without a copy (SQLITE_STATIC), so the caller's values must stay in place
    // until the bindings are cleared, which query() does before it returns.
    void bind(sqlite3_stmt* s, int index, const Value& v) {
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(s, index, *n);
        else if (const auto* t = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text64(s, index, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
        else rc = sqlite3_bind_null(s, index);
        if (rc != SQLITE_OK) fail();
    }

    static Value column(sqlite3_stmt* s, int c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(s, c));
        // Value has no floating type here, so a fraction is cut off: 2.7 becomes 2.
        case SQLITE_FLOAT: return static_cast<std::int64_t>(sqlite3_column_double(s, c));
        case SQLITE_NULL: return nullptr;
        default: {
            // The text is fetched before its length, because fetching may convert the value and
            // the length must be that of the converted form. Taking the length also keeps zero
            // bytes inside the text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
        }
        }
    }

    [[noreturn]] void fail() {
        throw DatabaseError(failureOf(sqlite3_extended_errcode(db_.get())), std::string("SQLite: ") + sqlite3_errmsg(db_.get()));
    }

    // Declared before the cache and so destroyed after it: the statements are finalized first,
    // then the database is closed.
    DatabasePtr db_;
    std::unordered_map<std::string, Prepared> cache_;
};

}  // namespace

std::unique_ptr<Connection> connectSqlite(const std::string& file) { return std::make_unique<SqliteConnection>(file); }

}  // namespace gemwood::server
