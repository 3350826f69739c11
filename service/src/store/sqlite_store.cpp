#include "store/sqlite_store.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <unordered_map>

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
    R"sql(
      CREATE TABLE users (
        id            INTEGER PRIMARY KEY AUTOINCREMENT,
        anon_id       TEXT    NOT NULL UNIQUE,
        username      TEXT    UNIQUE,
        password_hash TEXT,
        platform      TEXT    NOT NULL DEFAULT '',
        wx_id         TEXT    UNIQUE,
        wx_nick       TEXT    NOT NULL DEFAULT '',
        dy_id         TEXT    UNIQUE,
        dy_nick       TEXT    NOT NULL DEFAULT '',
        created_at    INTEGER NOT NULL
      );
      CREATE TABLE sessions (
        token_hash TEXT    PRIMARY KEY,
        anon_id    TEXT    NOT NULL REFERENCES users (anon_id) ON DELETE CASCADE,
        device     TEXT    NOT NULL,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE INDEX sessions_by_user ON sessions (anon_id);
      CREATE TABLE captchas (
        token_hash TEXT    PRIMARY KEY,
        answer     TEXT    NOT NULL,
        expires_at INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE TABLE used_codes (
        code_hash  TEXT    PRIMARY KEY,
        expires_at INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE TABLE rebind_tickets (
        ticket_hash  TEXT    PRIMARY KEY,
        provider     TEXT    NOT NULL,
        provider_id  TEXT    NOT NULL,
        nick         TEXT    NOT NULL,
        from_anon_id TEXT    NOT NULL,
        to_anon_id   TEXT    NOT NULL,
        expires_at   INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE TABLE throttle (
        key          TEXT    PRIMARY KEY,
        failures     INTEGER NOT NULL,
        window_start INTEGER NOT NULL,
        locked_until INTEGER NOT NULL
      ) WITHOUT ROWID;
      CREATE TABLE cloud_items (
        anon_id    TEXT    NOT NULL REFERENCES users (anon_id) ON DELETE CASCADE,
        kind       TEXT    NOT NULL,
        data       TEXT    NOT NULL,
        updated_at INTEGER NOT NULL,
        PRIMARY KEY (anon_id, kind)
      ) WITHOUT ROWID;
      CREATE TABLE notifications (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        anon_id    TEXT,
        title      TEXT    NOT NULL,
        body       TEXT    NOT NULL,
        body_html  TEXT    NOT NULL,
        created_at INTEGER NOT NULL
      );
      CREATE INDEX notifications_by_user ON notifications (anon_id);
      CREATE TABLE feedback (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        anon_id    TEXT    NOT NULL,
        type       TEXT    NOT NULL,
        content    TEXT    NOT NULL,
        contact    TEXT    NOT NULL,
        status     TEXT    NOT NULL,
        reply      TEXT    NOT NULL,
        created_at INTEGER NOT NULL
      );
      CREATE INDEX feedback_by_user ON feedback (anon_id, id);
    )sql",
};

}  // namespace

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
  constexpr int kLatest = static_cast<int>(std::size(kMigrations));
  if (version > kLatest)
    throw std::runtime_error("the database has schema " + std::to_string(version) +
                             ", newer than this program (" + std::to_string(kLatest) + ")");
  for (int v = version; v < kLatest; ++v) {
    db.begin();
    try {
      db.script(kMigrations[v]);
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
