/*
 * Implements the store's connection interface on libpq and shares a fixed set of such connections
 * between threads. The constructor opens the connections, brings the schema up to date on the
 * first one and only then fills the idle list. withDb() lends a connection to one caller at a
 * time, so PgDb itself needs no lock. Statements with parameters go through run(), which prepares
 * each text once per connection, while transaction control and scripts go through simple().
 * Failures of either kind end in fail(), which decides whether the transaction may be tried again.
 */
#include "store/pg_store.hpp"

#include <libpq-fe.h>

#include <stdexcept>
#include <unordered_map>

#include "store/migrations.hpp"

namespace orlune::store {
namespace {

// The statements are written with `?`; PostgreSQL numbers its parameters ($1, $2, …).
// Question marks inside quoted texts and names stay.
std::string numberedParameters(std::string_view sql) {
  // "a = ? AND b = '?'" becomes "a = $1 AND b = '?'". A doubled quote inside a text closes and
  // reopens the quoted state, so it needs no case of its own.
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Serialisation failures and deadlocks leave nothing behind: the whole transaction may
// simply run again.
bool retryable(const char* sqlState) {
  return sqlState &&
         (std::string_view(sqlState) == "40001" || std::string_view(sqlState) == "40P01");
}

constexpr std::int64_t kMigrationLock = 0x6f726c756e65;  // one process migrates at a time

}  // namespace

class PgDb final : public Db {
 public:
  explicit PgDb(std::string url) : url_(std::move(url)) { connect(); }
  ~PgDb() override {
    if (conn_) PQfinish(conn_);
  }

  void begin() override {
    // libpq marks a connection bad only after a call has failed on it. The transaction that meets
    // the loss therefore fails, and a later begin() on this connection opens it again.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) connect();
    simple("BEGIN ISOLATION LEVEL SERIALIZABLE");
  }
  void commit() override {
    committing_ = true;
    // If COMMIT throws, committing_ stays set until the caller runs rollback(), so a failed commit
    // must be followed by one.
    simple("COMMIT");
    committing_ = false;
  }
  void rollback() noexcept override {
    committing_ = false;
    // With a lost connection there is nothing to send, because the server drops the open
    // transaction itself.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
  }

  // Plain BEGIN (READ COMMITTED), for the schema's own transaction under its lock.
  void beginPlain() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) connect();
    simple("BEGIN");
  }

  std::vector<Row> query(std::string_view sql, std::initializer_list<Value> params) override {
    std::vector<Row> rows;
    Result r = run(sql, params);
    int n = PQntuples(r.get()), columns = PQnfields(r.get());
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      Row row;
      row.cells.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue gives an empty string for NULL too, so only this test keeps NULL and an empty
        // text apart.
        if (PQgetisnull(r.get(), i, c))
          row.cells.emplace_back();
        else
          row.cells.emplace_back(std::string(PQgetvalue(r.get(), i, c),
                                             static_cast<std::size_t>(PQgetlength(r.get(), i, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::int64_t execute(std::string_view sql, std::initializer_list<Value> params) override {
    Result r = run(sql, params);
    const char* changed = PQcmdTuples(r.get());
    // PQcmdTuples answers an empty string for commands that count no rows, and std::stoll would
    // throw on it.
    return changed && *changed ? std::stoll(changed) : 0;
  }

  void script(std::string_view sql) override { simple(std::string(sql)); }

 private:
  struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
  };
  using Result = std::unique_ptr<PGresult, Clear>;

  void connect() {
    if (conn_) PQfinish(conn_);
    // Prepared statements live in the server's session. Names kept from the old connection would
    // be unknown to the new one.
    prepared_.clear();
    // The address's own settings come first; the encoding is always UTF-8 (every text the
    // service stores is), and a database that does not answer is given up on in time.
    const char* keys[] = {"dbname", "client_encoding", "connect_timeout",
                          "fallback_application_name", nullptr};
    const char* values[] = {url_.c_str(), "UTF8", "10", "orlune-service", nullptr};
    // The final 1 makes libpq expand the dbname entry as a whole connection string. Entries after
    // it win over the same settings in the url, except the fallback name, which applies only if
    // the url gives none.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string reason = conn_ ? PQerrorMessage(conn_) : "out of memory";
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      throw DbError("cannot connect to PostgreSQL: " + reason, true);
    }
    // The server's notices ("already exists, skipping") are not the service's business.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // A statement or a transaction left open never holds the database for long.
    simple(
        "SET statement_timeout = '15s'; SET lock_timeout = '10s'; "
        "SET idle_in_transaction_session_timeout = '60s'");
  }

  [[noreturn]] void fail(const PGresult* r) {
    std::string reason = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    // Without a result there is no SQLSTATE, so only the state of the connection can then allow a
    // retry.
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    bool lost = PQstatus(conn_) != CONNECTION_OK;
    // A connection lost during COMMIT leaves the outcome unknown: never run that again.
    bool retry = retryable(state) || (lost && !committing_);
    throw DbError(reason.empty() ? "PostgreSQL failed without a reason" : reason, retry);
  }

  void check(const Result& r) {
    ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    // An empty statement text reports neither of these two states and so counts as a failure.
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail(r.get());
  }

  void simple(const std::string& sql) {
    Result r(PQexec(conn_, sql.c_str()));
    check(r);
  }

  Result run(std::string_view sql, std::initializer_list<Value> params) {
    // The map has no limit, so statement texts must come from a small fixed set, with changing
    // values passed as parameters. The same text must also come with the same number of
    // parameters.
    std::string key(sql);
    auto it = prepared_.find(key);
    if (it == prepared_.end()) {
      std::string name = "s" + std::to_string(prepared_.size() + 1);
      Result r(PQprepare(conn_, name.c_str(), numberedParameters(sql).c_str(),
                         static_cast<int>(params.size()), nullptr));
      check(r);
      it = prepared_.emplace(std::move(key), std::move(name)).first;
    }
    std::vector<std::string> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Value& v : params) {
      if (const auto* i = std::get_if<std::int64_t>(&v)) {
        texts.push_back(std::to_string(*i));
      } else if (const auto* t = std::get_if<std::string_view>(&v)) {
        // Parameters travel as C strings: a NUL inside would cut the text short unseen.
        if (t->find('\0') != std::string_view::npos)
          throw DbError("a text with a NUL character cannot be stored", false);
        texts.emplace_back(*t);
      } else {
        // NULL takes an empty slot here so that texts[at] below stays in step with params.
        texts.emplace_back();
      }
    }
    // Pointers are taken in a second pass, once texts has its final contents, so no later push can
    // move a string they point into.
    std::size_t at = 0;
    for (const Value& v : params) {
      values.push_back(std::holds_alternative<std::nullptr_t>(v) ? nullptr : texts[at].c_str());
      ++at;
    }
    Result r(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                            values.data(), nullptr, nullptr, 0));
    check(r);
    return r;
  }

  std::string url_;
  PGconn* conn_ = nullptr;
  bool committing_ = false;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> its name
};

PgStore::PgStore(const std::string& url, int connections) {
  if (connections < 1) connections = 1;
  try {
    for (int i = 0; i < connections; ++i) connections_.push_back(std::make_unique<PgDb>(url));
  } catch (const DbError& e) {
    throw std::runtime_error(e.what());
  }
  PgDb& db = *connections_.front();
  const std::vector<std::string> steps = migrations(Dialect::Postgres);
  const int latest = static_cast<int>(steps.size());
  db.beginPlain();
  try {
    // The lock belongs to the transaction, so commit or rollback releases it. A second process
    // waits here until the first has finished.
    db.query("SELECT pg_advisory_xact_lock(?)", {kMigrationLock});
    db.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // Under READ COMMITTED this statement takes a fresh snapshot after the wait, and so sees the
    // version that the previous lock holder committed.
    auto rows = db.query("SELECT version FROM schema_version", {});
    int version = 0;
    if (rows.empty())
      db.execute("INSERT INTO schema_version (version) VALUES (0)", {});
    else
      version = static_cast<int>(rows.front().integer(0));
    if (version > latest)
      throw std::runtime_error("the database has schema " + std::to_string(version) +
                               ", newer than this program (" + std::to_string(latest) + ")");
    // From version 2 with four steps, steps[2] runs and 3 is stored, then steps[3] and 4. One
    // transaction covers them, so a failing step undoes the earlier ones too.
    for (int v = version; v < latest; ++v) {
      db.script(steps[static_cast<std::size_t>(v)]);
      db.execute("UPDATE schema_version SET version = ?", {std::int64_t{v + 1}});
    }
    db.commit();
  } catch (const std::exception& e) {
    db.rollback();
    throw std::runtime_error(std::string("bringing the schema up to date failed: ") + e.what());
  }
  // idle_ only borrows: connections_ owns the objects and does not change after this point.
  for (auto& c : connections_) idle_.push_back(c.get());
}

// Defined here because the unique_ptr members need the complete PgDb to destroy it.
PgStore::~PgStore() = default;

int PgStore::schemaVersion() {
  int version = 0;
  // Runs without begin() or transact(), so a DbError reaches the caller. front() relies on the row
  // the constructor made sure of.
  withDb([&](Db& db) {
    version =
        static_cast<int>(db.query("SELECT version FROM schema_version", {}).front().integer(0));
  });
  return version;
}

void PgStore::withDb(const std::function<void(Db&)>& use) {
  PgDb* db = nullptr;
  {
    std::unique_lock lock(mutex_);
    // With no idle connection the caller blocks here. A `use` that called withDb() again could
    // therefore wait for the connection it holds itself.
    freed_.wait(lock, [&] { return !idle_.empty(); });
    db = idle_.back();
    idle_.pop_back();
  }
  struct GiveBack {
    PgStore& store;
    PgDb* db;
    // Runs when `use` throws as well, so a failed call does not shrink the pool.
    ~GiveBack() {
      {
        std::lock_guard lock(store.mutex_);
        store.idle_.push_back(db);
      }
      store.freed_.notify_one();
    }
  } giveBack{*this, db};
  use(*db);
}

}  // namespace orlune::store
