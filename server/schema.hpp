#pragma once

#include "server/database.hpp"

namespace gemwood::server {

// The one schema of both databases, as numbered migrations.

// The version this server's statements are written for.
int schemaVersion();

// Brings the database to schemaVersion(), applying the migrations it lacks in order in one
// transaction; servers that start together take turns. Throws DatabaseError for a database
// of a later version than this server knows.
void migrate(Database& db);

}  // namespace gemwood::server
