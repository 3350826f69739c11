// One database connection as the shared store logic sees it: parameterised statements
// (written with `?` placeholders; the PostgreSQL connection numbers them), rows of text,
// and transactions. Backends implement it; SqlStore holds the logic once for both.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlune::store {

// A statement parameter: NULL, a whole number or a text.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

struct Row {
  std::vector<std::optional<std::string>> cells;
  std::string text(std::size_t i) const { return cells.at(i).value_or(std::string()); }
  std::int64_t integer(std::size_t i) const {
    const auto& c = cells.at(i);
    return c ? std::stoll(*c) : 0;
  }
  bool isNull(std::size_t i) const { return !cells.at(i).has_value(); }
};

// The database refused or failed a statement. `retry` is set for failures that a fresh
// attempt of the whole transaction may not meet (serialisation conflicts, a busy file).
struct DbError : std::runtime_error {
  DbError(const std::string& what, bool retry) : std::runtime_error(what), retry(retry) {}
  bool retry;
};

class Db {
 public:
  virtual ~Db() = default;
  // Starts a transaction that may write (SQLite: BEGIN IMMEDIATE).
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  virtual std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params) = 0;
  // Runs a statement and answers how many rows it changed.
  virtual std::int64_t execute(std::string_view sql, std::initializer_list<Value> params) = 0;
  // Runs a script of statements without parameters (migrations).
  virtual void script(std::string_view sql) = 0;
};

}  // namespace orlune::store
