#include "store/sqlite_store.hpp"

#include <sqlite3.h>

#include <stdexcept>

#include <spdlog/spdlog.h>

namespace orlune::store {
namespace {

// Each entry brings the schema from version i to i + 1; applied in one transaction each.
constexpr const char* kMigrations[] = {
    R"sql(
      CREATE TABLE update_checks (
        day      TEXT    NOT NULL,
        platform TEXT    NOT NULL,
        version  TEXT    NOT NULL,
        count    INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (day, platform, version)
      ) WITHOUT ROWID;
    )sql",
};

}  // namespace

// A prepared statement, reset after each use. Parameters are bound by name.
class SqliteStore::Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("preparing a statement failed: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(const char* name, std::string_view text) {
    int at = sqlite3_bind_parameter_index(stmt_, name);
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW or SQLITE_DONE on success.
  int step() { return sqlite3_step(stmt_); }
  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  // One use of the statement; resetting it afterwards ends its read of the database.
  class Use {
   public:
    explicit Use(Statement& s) : s_(s) {}
    ~Use() { s_.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() { return &s_; }

   private:
    Statement& s_;
  };
  Use use() { return Use(*this); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

SqliteStore::SqliteStore(const std::string& path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path + ": " + reason);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    exec("PRAGMA foreign_keys = ON");
    migrate();
    ping_ = std::make_unique<Statement>(db_, "SELECT 1");
    rowExists_ = std::make_unique<Statement>(db_,
                                             "SELECT 1 FROM update_checks WHERE day = :day AND "
                                             "platform = :platform AND version = :version");
    rowsOfDay_ =
        std::make_unique<Statement>(db_, "SELECT count(*) FROM update_checks WHERE day = :day");
    bump_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO update_checks (day, platform, version, count) "
        "VALUES (:day, :platform, :version, 1) "
        "ON CONFLICT (day, platform, version) DO UPDATE SET count = count + 1");
    listDay_ = std::make_unique<Statement>(db_,
                                           "SELECT platform, version, count FROM update_checks "
                                           "WHERE day = :day ORDER BY platform, version");
  } catch (...) {
    // close_v2 waits for the statements made so far, which are finalised after this.
    sqlite3_close_v2(db_);
    throw;
  }
}

// The statements are finalised after this body runs; close_v2 lets the connection go then.
SqliteStore::~SqliteStore() {
  sqlite3_close_v2(db_);
}

void SqliteStore::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string reason = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(reason);
  }
}

int SqliteStore::schemaVersion() {
  std::lock_guard lock(mutex_);
  Statement s(db_, "PRAGMA user_version");
  return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : -1;
}

void SqliteStore::migrate() {
  int version = 0;
  {
    Statement s(db_, "PRAGMA user_version");
    if (s.step() == SQLITE_ROW) version = static_cast<int>(s.integer(0));
  }
  constexpr int kLatest = static_cast<int>(std::size(kMigrations));
  if (version > kLatest)
    throw std::runtime_error("the database has schema " + std::to_string(version) +
                             ", newer than this program (" + std::to_string(kLatest) + ")");
  for (int v = version; v < kLatest; ++v) {
    exec("BEGIN IMMEDIATE");
    try {
      exec(kMigrations[v]);
      exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

StoreStatus SqliteStore::ping() {
  std::lock_guard lock(mutex_);
  return ping_->use()->step() == SQLITE_ROW ? StoreStatus::Ok : StoreStatus::Unavailable;
}

StoreStatus SqliteStore::countUpdateCheck(std::string_view day, std::string_view platform,
                                          std::string_view version) {
  std::lock_guard lock(mutex_);
  bool exists;
  {
    auto q = rowExists_->use();
    int rc = q->bind(":day", day).bind(":platform", platform).bind(":version", version).step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StoreStatus::Unavailable;
    exists = rc == SQLITE_ROW;
  }
  if (!exists) {
    // The last free row of the day is kept for "other".
    auto q = rowsOfDay_->use();
    if (q->bind(":day", day).step() != SQLITE_ROW) return StoreStatus::Unavailable;
    if (q->integer(0) >= kMaxUpdateCheckRowsPerDay - 1) platform = version = "other";
  }
  auto q = bump_->use();
  int rc = q->bind(":day", day).bind(":platform", platform).bind(":version", version).step();
  if (rc != SQLITE_DONE) {
    spdlog::warn("counting an update check failed: {}", sqlite3_errmsg(db_));
    return StoreStatus::Unavailable;
  }
  return StoreStatus::Ok;
}

std::vector<UpdateCheckCount> SqliteStore::updateChecks(std::string_view day) {
  std::lock_guard lock(mutex_);
  auto q = listDay_->use();
  q->bind(":day", day);
  std::vector<UpdateCheckCount> rows;
  while (q->step() == SQLITE_ROW)
    rows.push_back({std::string(day), q->text(0), q->text(1), q->integer(2)});
  return rows;
}

}  // namespace orlune::store
