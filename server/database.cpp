#include "server/database.hpp"

#include <charconv>
#include <chrono>
#include <thread>

#include "server/connections.hpp"

namespace gemwood::server {

std::int64_t Row::integer(std::size_t column) const {
    const Value& v = values_.at(column);
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
        if (ec == std::errc() && end == s->data() + s->size()) return n;
    }
    throw DatabaseError(Failure::Other, "column " + std::to_string(column) + " is not a whole number");
}

std::string Row::text(std::size_t column) const {
    const Value& v = values_.at(column);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    throw DatabaseError(Failure::Other, "column " + std::to_string(column) + " is null");
}

bool Row::isNull(std::size_t column) const { return std::holds_alternative<std::nullptr_t>(values_.at(column)); }

bool isPostgresAddress(std::string_view address) {
    return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

std::unique_ptr<Connection> connect(const std::string& address) {
    return isPostgresAddress(address) ? connectPostgres(address) : connectSqlite(address);
}

Database::Database(std::string address, std::size_t connections)
    : address_(std::move(address)), dialect_(isPostgresAddress(address_) ? Dialect::Postgres : Dialect::Sqlite),
      capacity_(std::max<std::size_t>(connections, 1)) {
    // The first connection is made now, so that a database that cannot open stops the start.
    made_ = 1;
    giveBack(connect(address_));
}

Database::Lease::~Lease() {
    if (pool_) pool_->giveBack(std::move(connection_));
}

Database::Lease Database::lease() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        if (made_ < capacity_) {
            ++made_;
            lock.unlock();
            try {
                return Lease(*this, connect(address_));
            } catch (...) {
                lock.lock();
                --made_;
                throw;
            }
        }
        returned_.wait(lock);
    }
}

void Database::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    // A lost connection is dropped; the next lease that finds none idle makes a new one.
    if (connection && connection->healthy()) idle_.push_back(std::move(connection));
    else if (made_ > 0) --made_;
    returned_.notify_one();
}

void Database::begin(Connection& connection, Intent intent) {
    if (dialect_ == Dialect::Sqlite) {
        // A writer takes the file's write lock at once, so it never has to give up a read
        // snapshot halfway through to become one.
        connection.script(intent == Intent::Read ? "BEGIN" : "BEGIN IMMEDIATE");
        return;
    }
    switch (intent) {
    case Intent::Read: connection.script("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); break;
    case Intent::Write: connection.script("BEGIN"); break;
    case Intent::PassingWrite: connection.script("BEGIN; SET LOCAL synchronous_commit = off"); break;
    }
}

void Database::rollback(Connection& connection) {
    try {
        connection.script("ROLLBACK");
    } catch (const DatabaseError&) {
        // A transaction that never began, or a connection that is gone: nothing to undo.
    }
}

void Database::pause(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt * attempt)); }

}  // namespace gemwood::server
