// The service's storage, behind one interface per backend: SQLite for a single machine
// (the default, "sqlite:var/orlune.db") and, with the accounts, PostgreSQL for a shared
// deployment. Handlers see only this interface; each call runs on the worker pool.
//
// Areas that come later (accounts and sessions, cloud copies, notices, feedback) add their
// own calls here, each returning a StoreStatus and plain records, implemented by both
// backends; the schema grows by numbered migrations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::store {

enum class StoreStatus { Ok, Unavailable };

// How many update checks one day saw from one platform and program version.
struct UpdateCheckCount {
  std::string day;  // "2026-09-14" (UTC)
  std::string platform;
  std::string version;
  std::int64_t count = 0;
};

// Rows one day may add before further platform and version pairs are counted together
// under "other": the counted texts come from anonymous requests and must not fill the disk.
inline constexpr std::int64_t kMaxUpdateCheckRowsPerDay = 500;

class Store {
 public:
  virtual ~Store() = default;

  virtual std::string_view backend() const = 0;  // "sqlite"
  virtual StoreStatus ping() = 0;                // the database answers

  // Adds one to the day's count for the platform and version (no id, no address: only
  // the number of checks, to know which versions are still in use).
  virtual StoreStatus countUpdateCheck(std::string_view day, std::string_view platform,
                                       std::string_view version) = 0;
  virtual std::vector<UpdateCheckCount> updateChecks(std::string_view day) = 0;
};

struct OpenedStore {
  std::unique_ptr<Store> store;
  std::string error;  // why it could not be opened, when store is empty
};

// Opens the database named by `url`: "sqlite:PATH" (the folder is created when missing;
// "sqlite::memory:" for a throw-away database). Other schemes are refused with a reason.
OpenedStore openStore(std::string_view url);

}  // namespace orlune::store
