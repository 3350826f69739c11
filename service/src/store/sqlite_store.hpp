#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "store/store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace orlune::store {

// One SQLite connection in WAL mode, shared by the worker threads under a mutex; the
// statements are prepared once, with named parameters.
class SqliteStore final : public Store {
 public:
  // Opens or creates the database and brings its schema up to date; throws
  // std::runtime_error with SQLite's reason when it cannot.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::string_view backend() const override { return "sqlite"; }
  StoreStatus ping() override;
  StoreStatus countUpdateCheck(std::string_view day, std::string_view platform,
                               std::string_view version) override;
  std::vector<UpdateCheckCount> updateChecks(std::string_view day) override;

  int schemaVersion();

 private:
  class Statement;
  void migrate();
  void exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> ping_, rowExists_, rowsOfDay_, bump_, listDay_;
};

}  // namespace orlune::store
