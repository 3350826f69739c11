#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/sql_store.hpp"

namespace orlune::store {

class PgDb;

// PostgreSQL for a deployment of several service processes: one connection per worker
// thread, every call a SERIALIZABLE transaction (tried again when the database reports a
// conflict with another process), so a read-modify-write never sees a half-done change
// from anywhere. A lost connection is opened again on its next use.
class PgStore final : public SqlStore {
 public:
  // Connects `connections` times to `url` (a libpq connection URI) and brings the schema
  // up to date, one process at a time; throws std::runtime_error with the reason when it
  // cannot.
  PgStore(const std::string& url, int connections);
  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  std::string_view backend() const override { return "postgresql"; }
  int schemaVersion();

 protected:
  void withDb(const std::function<void(Db&)>& use) override;

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgDb>> connections_;
  std::vector<PgDb*> idle_;
};

}  // namespace orlune::store
