#pragma once
#include <memory>
#include <string>

#include "server/database.hpp"

namespace gemwood::server {

// The two kinds of connection behind connect(); each throws DatabaseError (Unavailable)
// when it cannot open.

// An SQLite file, made when missing, in WAL mode.
std::unique_ptr<Connection> connectSqlite(const std::string& file);
// A PostgreSQL server; `address` is libpq's (postgresql://...), whose missing parts libpq
// takes from the PG* environment variables.
std::unique_ptr<Connection> connectPostgres(const std::string& address);

}  // namespace gemwood::server
