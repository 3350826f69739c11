// Several service processes behind one address share one database: whatever decides a
// request (sessions, captchas, throttling counters) is in the database, so any process
// may answer any step.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "accounts_support.hpp"

namespace orlune::testing {
namespace {

class MultiProcessTest : public AccountSuite {
 protected:
  static void SetUpTestSuite() {
    startAccounts({"--login-attempts", "8", "--login-attempts-per-address", "1000"});
  }
  void SetUp() override {
    AccountSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = startAnother();
    ASSERT_TRUE(other_->ready());
  }
  void TearDown() override { other_.reset(); }

  std::unique_ptr<ServerProcess> other_;
};

TEST_P(MultiProcessTest, ASessionOrCaptchaFromOneProcessIsHonouredByTheOther) {
  const std::uint16_t a = port(), b = other_->port();
  std::string id = registerGuest();  // at a
  std::string name = "twin" + id;
  ASSERT_EQ(call("GET", "/api/mine/sync?anonId=" + id, {}, tokenOf(id), nullptr, b).status, 200);
  ASSERT_EQ(
      call("POST", "/api/mine/bind", {{"anonId", id}, {"username", name}, {"password", "twin1234"}},
           tokenOf(id), nullptr, b)
          .status,
      200);

  // Signed in at a, signed out at b: a no longer takes the token.
  Answer in = call("POST", "/api/mine/login", {{"username", name}, {"password", "twin1234"}}, "",
                   nullptr, a);
  ASSERT_EQ(in.status, 200) << in.body;
  std::string token = in.json["sessionToken"];
  ASSERT_EQ(call("POST", "/api/mine/logout", Json::object(), token, nullptr, b).status, 200);
  expectError(call("GET", "/api/mine/sync?anonId=" + id, {}, token, nullptr, a), 401,
              "session expired");

  // A captcha drawn by a is answered at b, once: the same answer sent to both at the same
  // moment resets the password exactly once.
  std::string numId = call("GET", "/api/mine/sync?anonId=" + id, {}, tokenOf(id)).json["numId"];
  Captcha c = captcha(a);
  ASSERT_EQ(c.answer.size(), 4u);
  Json reset = {{"username", name},
                {"numLast4", numId.substr(numId.size() - 4)},
                {"newPwd", "twin5678"},
                {"captchaToken", c.token},
                {"captchaAnswer", c.answer}};
  Answer atA, atB;
  std::thread ta([&] { atA = call("POST", "/api/mine/reset-password", reset, "", nullptr, a); });
  std::thread tb([&] { atB = call("POST", "/api/mine/reset-password", reset, "", nullptr, b); });
  ta.join();
  tb.join();
  EXPECT_EQ((atA.status == 200) + (atB.status == 200), 1) << atA.body << " / " << atB.body;
  expectError(atA.status == 200 ? atB : atA, 400, "captcha invalid");
  EXPECT_FALSE(login(name, "twin5678").empty());
}

TEST_P(MultiProcessTest, FailedSignInsAtBothProcessesAtOnceAreAllCounted) {
  std::string id = registerGuest();
  std::string name = "many" + id;
  ASSERT_EQ(bindAccount(id, name, "right123"), 200);
  // Eight failures, four at each process and all at once, lock the account (the limit is
  // eight here): none of them may be lost between two processes' reads and writes.
  const std::uint16_t ports[] = {port(), other_->port()};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      Answer a = call("POST", "/api/mine/login", {{"username", name}, {"password", "wrong123"}}, "",
                      nullptr, ports[i % 2]);
      if (a.status == 401) ++refused;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused.load(), 8);
  for (std::uint16_t p : ports)
    expectError(call("POST", "/api/mine/login", {{"username", name}, {"password", "right123"}}, "",
                     nullptr, p),
                429, "too many attempts");
}

INSTANTIATE_STORES(MultiProcessTest);

// PostgreSQL deployments: processes starting together on a fresh database, and a refused
// connection at start.
TEST(PostgresDeployment, TwoProcessesStartTogetherOnAFreshDatabase) {
  PostgresServer& pg = PostgresServer::shared();
  if (!pg.ready()) GTEST_SKIP() << "no PostgreSQL for this run: " << pg.error();
  std::string url = pg.createDatabase("fresh");
  ASSERT_FALSE(url.empty()) << pg.error();
  TempDir dir;
  auto args = fixtureArgs(dir.path());
  args.insert(args.end(), {"--database", url});
  ServerProcess one(args, false), two(args, false);
  ASSERT_TRUE(one.waitUntilListening() && two.waitUntilListening())
      << "each migrates or waits for the other";
  auto health = request(two.port(), "GET", "/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_NE(health->body.find("\"store\":\"postgresql\""), std::string::npos) << health->body;
}

TEST(PostgresDeployment, AWrongPasswordStopsTheStartAndIsNeverShown) {
  PostgresServer& pg = PostgresServer::shared();
  if (!pg.ready()) GTEST_SKIP() << "no PostgreSQL for this run: " << pg.error();
  std::string url = pg.createDatabase("refused");
  ASSERT_FALSE(url.empty()) << pg.error();
  // postgresql://orlune:PASSWORD@… with a password that is not it.
  std::size_t colon = url.find(':', 13), at = url.find('@');
  std::string wrong = url.substr(0, colon + 1) + "not-the-password-4711" + url.substr(at);
  TempDir dir;
  auto args = fixtureArgs(dir.path());
  args.insert(args.end(), {"--database", wrong, "--port", "0"});
  RunResult r = runToEnd(args);
  EXPECT_EQ(r.exitCode, 2) << r.errorOutput;
  EXPECT_NE(r.errorOutput.find("not started"), std::string::npos) << r.errorOutput;
  EXPECT_NE(r.errorOutput.find("password authentication failed"), std::string::npos)
      << r.errorOutput;
  EXPECT_EQ(r.errorOutput.find("not-the-password-4711"), std::string::npos) << r.errorOutput;
}

}  // namespace
}  // namespace orlune::testing
