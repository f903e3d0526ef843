#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace gemwood::server {

// The service's database: SQLite in one file, or PostgreSQL for a postgresql:// address.
// Every statement takes its values as bound parameters, written $1, $2, ... in its text for
// both; nothing a client sent is ever part of a statement's text.

enum class Dialect { Sqlite, Postgres };

// A parameter, or a value of a row.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Row {
public:
    explicit Row(std::vector<Value> values) : values_(std::move(values)) {}
    // The column as a whole number; throws for a null or a text that is none.
    std::int64_t integer(std::size_t column) const;
    // The column as text (a number in decimal); throws for a null.
    std::string text(std::size_t column) const;
    bool isNull(std::size_t column) const;

private:
    std::vector<Value> values_;
};
using Rows = std::vector<Row>;

// What a failed statement means to its caller.
enum class Failure {
    Unique,       // a row with that unique value is there already
    Retry,        // a conflict with another writer: the transaction may be run again
    Unavailable,  // the database cannot be reached
    Other,
};

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(Failure failure, const std::string& what) : std::runtime_error(what), failure_(failure) {}
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

// One connection to the database, used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Runs one statement with `params` bound to $1, $2, ...; the rows it gives.
    virtual Rows query(std::string_view sql, std::span<const Value> params = {}) = 0;
    Rows query(std::string_view sql, std::initializer_list<Value> params) {
        return query(sql, std::span<const Value>(params.begin(), params.size()));
    }
    // Runs statements that take no parameters (the schema's).
    virtual void script(std::string_view sql) = 0;
    // Adds `rows` to `table`, whose `columns` they fill in order, in the fastest way the
    // database has (inside the caller's transaction).
    virtual void bulkInsert(std::string_view table, std::span<const std::string_view> columns,
                            std::span<const std::vector<Value>> rows) = 0;
    // False once the connection is lost; the pool then makes a new one.
    virtual bool healthy() const = 0;
};

// Whether `address` names a PostgreSQL database (postgresql:// or postgres://).
bool isPostgresAddress(std::string_view address);

// Opens a connection; throws DatabaseError (Unavailable) when it cannot.
std::unique_ptr<Connection> connect(const std::string& address);

// A pool of at most `connections` connections, made as they are first wanted. Writes go
// through write(), which runs a transaction again when it met another writer.
class Database {
public:
    Database(std::string address, std::size_t connections);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return dialect_; }

    // A connection borrowed from the pool for one scope.
    class Lease {
    public:
        Lease(Database& pool, std::unique_ptr<Connection> connection) : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        Database* pool_;
        std::unique_ptr<Connection> connection_;
    };
    // Waits for a free connection.
    Lease lease();

    // Runs `work(connection)` in a transaction that writes and commits it; on a conflict
    // with another writer, rolls back and runs it again (a few times), so `work` must do
    // nothing outside the database. Returns what `work` returns.
    template <typename Work>
    auto write(Work&& work) {
        return transaction(Intent::Write, std::forward<Work>(work));
    }
    // The same for what a crash may lose without harm (request counts): the commit does not
    // wait for the disk. SQLite in WAL mode waits only at checkpoints anyway.
    template <typename Work>
    auto writePassing(Work&& work) {
        return transaction(Intent::PassingWrite, std::forward<Work>(work));
    }
    // Runs `work(connection)` on one snapshot of the database.
    template <typename Work>
    auto read(Work&& work) {
        return transaction(Intent::Read, std::forward<Work>(work));
    }

private:
    enum class Intent { Read, Write, PassingWrite };
    static constexpr int kAttempts = 6;

    template <typename Work>
    auto transaction(Intent intent, Work&& work) {
        Lease connection = lease();
        for (int attempt = 1;; ++attempt) {
            // SQLite has one writer at a time: this process's writers wait their turn here
            // instead of in SQLite's busy handler, which sleeps.
            std::unique_lock<std::mutex> turn(sqliteWriter_, std::defer_lock);
            if (intent != Intent::Read && dialect_ == Dialect::Sqlite) turn.lock();
            try {
                begin(*connection, intent);
                auto result = work(*connection);
                connection->script("COMMIT");
                return result;
            } catch (const DatabaseError& e) {
                rollback(*connection);
                if (e.failure() != Failure::Retry || attempt == kAttempts) throw;
            } catch (...) {
                rollback(*connection);
                throw;
            }
            if (turn.owns_lock()) turn.unlock();
            pause(attempt);
        }
    }
    void begin(Connection& connection, Intent intent);
    static void rollback(Connection& connection);
    static void pause(int attempt);
    void giveBack(std::unique_ptr<Connection> connection);

    std::string address_;
    Dialect dialect_;
    std::size_t capacity_;
    std::size_t made_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::mutex sqliteWriter_;
};

}  // namespace gemwood::server
