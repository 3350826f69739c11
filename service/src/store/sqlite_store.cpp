#include "store/sqlite_store.hpp"

#include "store/migrations.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <unordered_map>

namespace orlune::store {

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error("cannot open " + path + ": " + reason);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~SqliteDb() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  void begin() override { script("BEGIN IMMEDIATE"); }
  void commit() override { script("COMMIT"); }
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params) override {
    std::vector<Row> rows;
    run(sql, params, &rows);
    return rows;
  }
  std::int64_t execute(std::string_view sql, std::initializer_list<Value> params) override {
    run(sql, params, nullptr);
    return sqlite3_changes64(db_);
  }
  void script(std::string_view sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string reason = error ? error : "unknown error";
      sqlite3_free(error);
      throw DbError(reason, sqlite3_errcode(db_) == SQLITE_BUSY);
    }
  }

 private:
  sqlite3_stmt* prepared(std::string_view sql) {
    auto it = statements_.find(std::string(sql));
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
      throw DbError(std::string("preparing a statement failed: ") + sqlite3_errmsg(db_), false);
    statements_.emplace(std::string(sql), stmt);
    return stmt;
  }

  void run(std::string_view sql, std::initializer_list<Value> params, std::vector<Row>* rows) {
    sqlite3_stmt* stmt = prepared(sql);
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    int at = 1;
    for (const Value& v : params) {
      if (const auto* i = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(stmt, at, *i);
      else if (const auto* t = std::get_if<std::string_view>(&v))
        sqlite3_bind_text64(stmt, at, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      else
        sqlite3_bind_null(stmt, at);
      ++at;
    }
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW)
        throw DbError(sqlite3_errmsg(db_), rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
      if (!rows) continue;
      Row row;
      int n = sqlite3_column_count(stmt);
      row.cells.reserve(n);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.cells.emplace_back();
          continue;
        }
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row.cells.emplace_back(
            std::string(reinterpret_cast<const char*>(text),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
      }
      rows->push_back(std::move(row));
    }
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

SqliteStore::SqliteStore(const std::string& path) : db_(std::make_unique<SqliteDb>(path)) {
  Db& db = *db_;
  db.script("PRAGMA journal_mode = WAL");
  db.script("PRAGMA synchronous = NORMAL");
  db.script("PRAGMA foreign_keys = ON");
  int version = static_cast<int>(db.query("PRAGMA user_version", {}).front().integer(0));
  const std::vector<std::string> steps = migrations(Dialect::Sqlite);
  const int kLatest = static_cast<int>(steps.size());
  if (version > kLatest)
    throw std::runtime_error("the database has schema " + std::to_string(version) +
                             ", newer than this program (" + std::to_string(kLatest) + ")");
  for (int v = version; v < kLatest; ++v) {
    db.begin();
    try {
      db.script(steps[v]);
      db.script("PRAGMA user_version = " + std::to_string(v + 1));
      db.commit();
    } catch (...) {
      db.rollback();
      throw;
    }
  }
}

SqliteStore::~SqliteStore() = default;

int SqliteStore::schemaVersion() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(db_->query("PRAGMA user_version", {}).front().integer(0));
}

void SqliteStore::withDb(const std::function<void(Db&)>& use) {
  std::lock_guard lock(mutex_);
  use(*db_);
}

}  // namespace orlune::store
