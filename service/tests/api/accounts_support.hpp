// What the account suites share: a server per store kind (started on first use), calls
// with a session token, and the small steps most tests begin with.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/secrets.hpp"
#include "handlers/captcha.hpp"
#include "http_client.hpp"
#include "postgres_server.hpp"
#include "server_process.hpp"

namespace orlune::testing {

// Runs account tests over HTTP against a real service process, once for each store. SetUp finds or
// starts the server for the test's store and points current_ at it; raw, call, captcha and admin
// then work on that server or its database. A suite must call startAccounts before its first test,
// because the extra arguments are read when a server is started. registerGuest puts session tokens
// in a shared map, from which tokenOf hands them out.
enum class StoreKind { Sqlite, Postgres };

inline std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "sqlite" : "postgresql";
}

#define INSTANTIATE_STORES(Suite)         \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite, \
                           ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), storeName)

// What raw read back. Status 0 means that no response came, because raw returns the default when
// sending or reading fails.
struct Answer {
  int status = 0;
  std::string body;
  Json json;
  std::map<std::string, std::string> headers;
  // The lookup is case sensitive, and the tests ask in lower case, as in "retry-after". A missing
  // header and an empty one both give "".
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

struct Captcha {
  std::string token, svg, answer;
};

// exitCode stays -1 when the command could not be run or did not exit normally.
struct AdminResult {
  int exitCode = -1;
  std::string output;
};

class AccountSuite : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Only keeps the arguments; SetUp starts the server. extra_ lives in this base class and so is
  // shared by the suites, which is why each one sets its own, even an empty list.
  static void startAccounts(std::vector<std::string> extraArgs) {
    extra_ = std::move(extraArgs);
    if (sodium_init() < 0) ADD_FAILURE() << "libsodium cannot start";
  }
  // current_ points into instances_, so it is reset before the map is emptied. Emptying it makes
  // the next suite start servers with its own arguments.
  static void TearDownTestSuite() {
    current_ = nullptr;
    instances_.clear();
  }
  // A server per store kind, started on the first test of that kind; a PostgreSQL one on
  // a database of its own.
  void SetUp() override {
    // The first use of a kind creates an empty Instance. A std::map does not move its elements, so
    // current_ stays valid when the other kind is added.
    Instance& in = instances_[GetParam()];
    if (!in.server) {
      in.dir = std::make_unique<TempDir>();
      in.args = fixtureArgs(in.dir->path());
      in.database = "sqlite:" + in.dir->path() + "/orlune.db";
      if (GetParam() == StoreKind::Postgres) {
        PostgresServer& pg = PostgresServer::shared();
        // The skip leaves SetUp before a server is set, so later PostgreSQL tests come here again
        // and skip too.
        if (!pg.ready()) GTEST_SKIP() << "no PostgreSQL for this run: " << pg.error();
        in.database = pg.createDatabase("suite" + std::to_string(++databases_));
        ASSERT_FALSE(in.database.empty()) << pg.error();
      }
      in.args.insert(in.args.end(), {"--database", in.database});
      in.args.insert(in.args.end(), extra_.begin(), extra_.end());
      in.server = std::make_unique<ServerProcess>(in.args);
    }
    current_ = &in;
    // Checked before every test: a server that failed to start fails each test of its kind and is
    // not started anew.
    ASSERT_TRUE(in.server->ready());
  }

  // Another service process on the same database and settings (for tests of several
  // processes behind one address).
  static std::unique_ptr<ServerProcess> startAnother() {
    // The caller owns the process and reaches it by passing its port as the last argument of raw
    // or call.
    return std::make_unique<ServerProcess>(current_->args);
  }
  static std::uint16_t port() { return current_->server->port(); }
  static const std::string& database() { return current_->database; }

  // Sends one request on a connection of its own. A port of 0 in `to` means the current server;
  // `from` lets a test choose the client's address.
  static Answer raw(const std::string& method, const std::string& target, const std::string& body,
                    const std::string& token = "",
                    const std::string& contentType = "application/json", const char* from = nullptr,
                    std::uint16_t to = 0) {
    Headers h;
    if (!body.empty()) h.emplace_back("Content-Type", contentType);
    if (!token.empty()) h.emplace_back("Authorization", "Bearer " + token);
    h.emplace_back("X-Product", "orlune");
    Answer a;
    Connection c(to ? to : port(), from);
    if (!c.send(method, target, h, body)) return a;
    auto r = c.read();
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
    a.json = Json::parse(r->body, nullptr, false);
    return a;
  }
  static Answer call(const std::string& method, const std::string& target, const Json& body = {},
                     const std::string& token = "", const char* from = nullptr,
                     std::uint16_t to = 0) {
    // The default body {} is a null Json and sends no body at all; a test that wants an empty
    // object on the wire passes Json::object().
    return raw(method, target, body.is_null() ? "" : body.dump(), token, "application/json", from,
               to);
  }
  static void expectError(const Answer& a, int status, const std::string& code) {
    EXPECT_EQ(a.status, status) << a.body;
    // The fallbacks are the failing values: without "ok" this reads true, and without "message"
    // the text is empty, so a missing field fails the check.
    EXPECT_EQ(a.json.value("ok", true), false) << a.body;
    EXPECT_EQ(a.json.value("error", ""), code) << a.body;
    EXPECT_FALSE(a.json.value("message", "").empty()) << a.body;
  }

  static std::string freshId() { return randomIdText(8); }
  // A new guest; its token is kept for tokenOf.
  static std::string registerGuest() {
    std::string id = freshId();
    Answer a = call("POST", "/api/mine/register", {{"anonId", id}, {"product", "orlune"}});
    EXPECT_EQ(a.status, 200) << a.body;
    tokens_[id] = a.json.value("sessionToken", "");
    return id;
  }
  // An id that registerGuest did not make gives an empty token, and raw then sends no
  // Authorization header.
  static std::string tokenOf(const std::string& id) { return tokens_[id]; }
  static int bindAccount(const std::string& id, const std::string& name,
                         const std::string& password) {
    return call("POST", "/api/mine/bind",
                {{"anonId", id}, {"username", name}, {"password", password}}, tokenOf(id))
        .status;
  }
  // The new token is returned but not stored, so tokenOf still gives the one from registration.
  static std::string login(const std::string& name, const std::string& password) {
    Answer a = call("POST", "/api/mine/login", {{"username", name}, {"password", password}});
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.value("sessionToken", "");
  }

  // A captcha and its answer, read back from the picture: each character is one of the
  // service's glyph paths.
  static Captcha captcha(std::uint16_t to = 0) {
    Answer a = call("GET", "/api/mine/captcha", {}, "", nullptr, to);
    EXPECT_EQ(a.status, 200) << a.body;
    Captcha c{a.json.value("token", ""), a.json.value("svg", ""), ""};
    std::size_t at = 0;
    while ((at = c.svg.find("scale(", at)) != std::string::npos) {
      // Skips the three characters of d=" to reach the path data, which runs to the next quote.
      std::size_t d = c.svg.find("d=\"", at) + 3;
      std::string path = c.svg.substr(d, c.svg.find('"', d) - d);
      for (char ch : kIdAlphabet)
        if (handlers::glyphPath(ch) == path) c.answer += ch;
      // Moves past this "scale(", otherwise the search would find the same one again.
      at = d;
    }
    return c;
  }
  static std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  // Runs `orlune-service admin` on the suite's database.
  static AdminResult admin(const std::vector<std::string>& args) {
    std::string command =
        std::string("'") + ORLUNE_SERVICE_BINARY + "' admin --database '" + database() + "'";
    for (const auto& a : args) {
      std::string quoted;
      // A quote inside an argument closes the quoting, adds an escaped quote and opens it again:
      // it's becomes 'it'\''s'.
      for (char ch : a) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      command += " '" + quoted + "'";
    }
    // popen reads standard output only, so error messages are sent there too.
    command += " 2>&1";
    AdminResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

 private:
  // Members are destroyed from last to first, so the server goes before the directory that holds
  // its SQLite file.
  struct Instance {
    std::unique_ptr<TempDir> dir;
    std::vector<std::string> args;
    std::string database;
    std::unique_ptr<ServerProcess> server;
  };
  inline static std::vector<std::string> extra_;
  inline static std::map<StoreKind, Instance> instances_;
  inline static Instance* current_ = nullptr;
  // Not reset between suites, so that database names such as suite1 and suite2 do not repeat
  // within a run.
  inline static int databases_ = 0;
  inline static std::map<std::string, std::string> tokens_;
};

}  // namespace orlune::testing
