#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "store/sql_store.hpp"

namespace orlune::store {

class SqliteDb;

// One SQLite connection in WAL mode, shared by the worker threads under a mutex; writes
// take the database lock at once (BEGIN IMMEDIATE), so a read-modify-write never meets a
// writer half-way. Statements are prepared once and kept.
class SqliteStore final : public SqlStore {
 public:
  // Opens or creates the database and brings its schema up to date; throws
  // std::runtime_error with SQLite's reason when it cannot.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::string_view backend() const override { return "sqlite"; }
  int schemaVersion();

 protected:
  void withDb(const std::function<void(Db&)>& use) override;

 private:
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace orlune::store
