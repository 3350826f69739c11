// The schema, as numbered migrations written once for both databases. A migration names
// the few types that differ with placeholders: {int} a 64-bit whole number, {id} a
// growing 64-bit key, {norowid} SQLite's table without row ids (nothing on PostgreSQL).
#pragma once

#include <string>
#include <vector>

namespace orlune::store {

enum class Dialect { Sqlite, Postgres };

// Entry i brings the schema from version i to i + 1.
std::vector<std::string> migrations(Dialect dialect);

}  // namespace orlune::store
