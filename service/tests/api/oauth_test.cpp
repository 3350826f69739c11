// WeChat and Douyin sign-in against a fake provider on 127.0.0.1 that answers as the real
// token endpoints do: failures inside a 200 answer, codes that work once, secrets checked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "accounts_support.hpp"
#include "http/negotiation.hpp"

namespace orlune::testing {
namespace {

// One request per connection; enough of HTTP/1.1 for libcurl.
class FakeProvider {
 public:
  FakeProvider() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeProvider() { stop(); }
  void stop() {
    if (stopped_.exchange(true)) return;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Codes seen so far are fresh again (for the next store's run of the same tests).
  void forget() {
    std::lock_guard lock(mutex_);
    used_.clear();
  }

 private:
  void serve() {
    while (!stopped_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string in;
      char buf[4096];
      for (;;) {
        std::size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos) {
          std::size_t length = 0;
          std::size_t at = in.find("Content-Length: ");
          if (at != std::string::npos && at < head) length = std::stoul(in.substr(at + 16));
          if (in.size() >= head + 4 + length) break;
        }
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
      }
      std::string body = answer(in);
      std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      send(c, out.data(), out.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  // Codes: "ok-<name>" signs in <name> (once), "bad-…" is refused, "junk-…" gets an answer
  // that is not JSON.
  std::string answer(const std::string& request) {
    std::size_t lineEnd = request.find("\r\n");
    std::string line = request.substr(0, lineEnd);
    std::string target = line.substr(line.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    std::string path = target.substr(0, target.find('?'));
    std::string query =
        target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    auto q = [&](const char* name) { return http::queryParam(query, name).value_or(""); };
    std::lock_guard lock(mutex_);
    if (path == "/sns/oauth2/access_token" || path == "/sns/jscode2session") {
      std::string code = path == "/sns/jscode2session" ? q("js_code") : q("code");
      std::string appId = q("appid"), secret = q("secret");
      if (secret != "secret-of-" + appId)
        return R"({"errcode":40125,"errmsg":"invalid appsecret"})";
      if (code.starts_with("junk-")) return "<html>busy</html>";
      if (!code.starts_with("ok-")) return R"({"errcode":40029,"errmsg":"invalid code"})";
      if (!used_.insert(code).second) return R"({"errcode":40163,"errmsg":"code been used"})";
      std::string who = code.substr(3, code.find('#') - 3);
      return Json{{"access_token", "at-" + who},
                  {"openid", "open-" + who + "-" + appId},
                  {"unionid", "union-" + who},
                  {"session_key", "sk"},
                  {"expires_in", 7200}}
          .dump();
    }
    if (path == "/sns/userinfo") {
      std::string who = q("access_token").substr(3);
      return Json{{"openid", q("openid")}, {"nickname", "微信" + who}}.dump();
    }
    if (path == "/oauth/access_token/") {
      Json j = Json::parse(body, nullptr, false);
      std::string code = j.value("code", "");
      if (j.value("client_secret", "") != "secret-of-" + j.value("client_key", ""))
        return R"({"data":{"error_code":10013,"description":"invalid client"},"message":"error"})";
      if (!code.starts_with("ok-") || !used_.insert(code).second)
        return R"({"data":{"error_code":10007,"description":"code expired"},"message":"error"})";
      std::string who = code.substr(3, code.find('#') - 3);
      return Json{{"data",
                   {{"access_token", "at-" + who},
                    {"open_id", "dy-" + who},
                    {"error_code", 0},
                    {"description", ""}}},
                  {"message", "success"}}
          .dump();
    }
    if (path == "/oauth/userinfo/") {
      std::string token = http::queryParam(body, "access_token").value_or("at-");
      return Json{{"data", {{"nickname", "抖音" + token.substr(3)}, {"error_code", 0}}}}.dump();
    }
    return "{}";
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::set<std::string> used_;
};

class OAuthTest : public AccountSuite {
 protected:
  static void SetUpTestSuite() {
    fake_ = std::make_unique<FakeProvider>();
    // The service reads application ids and secrets from its environment.
    setenv("ORLUNE_WX_WEB_APPID", "wxweb0000000000001", 1);
    setenv("ORLUNE_WX_APP_APPID", "wxapp0000000000002", 1);
    setenv("ORLUNE_DOUYIN_CLIENT_KEY", "dyclientkey00001", 1);
    setenv("ORLUNE_WX_WEB_SECRET", "secret-of-wxweb0000000000001", 1);
    setenv("ORLUNE_WX_APP_SECRET", "secret-of-wxapp0000000000002", 1);
    setenv("ORLUNE_DOUYIN_CLIENT_SECRET", "secret-of-dyclientkey00001", 1);
    unsetenv("ORLUNE_WX_MINI_APPID");
    startAccounts({"--wechat-api", fake_->address(), "--douyin-api", fake_->address()});
  }
  static void TearDownTestSuite() {
    AccountSuite::TearDownTestSuite();
    fake_.reset();
  }

  void SetUp() override {
    // Each store's server is new to the provider's codes; the service's own record of
    // used codes is what a replay test checks.
    if (lastStore_ != GetParam()) fake_->forget();
    lastStore_ = GetParam();
    AccountSuite::SetUp();
  }

  static Answer wx(const std::string& path, const std::string& code, const std::string& anonId,
                   const std::string& token = "") {
    return call("POST", "/api/mine/" + path,
                {{"code", code}, {"anonId", anonId}, {"product", "orlune"}, {"platform", "web"}},
                token);
  }

  static void expectHtml(const Answer& a, int status) {
    EXPECT_EQ(a.status, status) << a.body;
    EXPECT_NE(a.header("content-type").find("text/html"), std::string::npos);
    EXPECT_EQ(a.body.find("orlune-douyin-code"), std::string::npos) << a.body;
  }

  inline static std::unique_ptr<FakeProvider> fake_;
  inline static std::optional<StoreKind> lastStore_;
};

TEST_P(OAuthTest, ACodeSignsInOnceAndTheProvidersRefusalsAreClearErrors) {
  std::string device = freshId();
  Answer first = wx("wx-web-login", "ok-alice", device);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json["isNew"], true);
  std::string alice = first.json["anonId"];
  EXPECT_NE(alice, device) << "an id without its token is never taken over";
  std::string token = first.json["sessionToken"];
  Answer sync = call("GET", "/api/mine/sync?anonId=" + alice, {}, token);
  EXPECT_EQ(sync.json["wxBound"], true);
  EXPECT_EQ(sync.json["wxNick"], "微信alice");

  struct Case {
    const char* path;
    std::string code;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"wx-web-login", "ok-alice", 400, "code invalid"},        // replayed here
      {"wx-web-login", "bad-code", 400, "code invalid"},        // refused inside a 200 answer
      {"wx-web-login", "junk-1", 502, "provider unavailable"},  // not JSON
      {"wx-login", "ok-alice#mini", 503, "provider not configured"},
      {"douyin-login", "bad-2", 400, "code invalid"},
      {"wx-web-login", "", 400, "invalid body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.code);
    expectError(wx(c.path, c.code, freshId()), c.status, c.error);
  }

  // The same person through the mobile app: the union id finds the same account.
  Answer again = wx("wx-app-login", "ok-alice#app", freshId());
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json["anonId"], alice);
  EXPECT_EQ(again.json["isNew"], false);

  Answer dy = call("POST", "/api/mine/douyin-login",
                   {{"code", "ok-dora"}, {"anonId", freshId()}, {"channel", "web"}});
  ASSERT_EQ(dy.status, 200) << dy.body;
  Answer dySync = call("GET", "/api/mine/sync?anonId=" + dy.json["anonId"].get<std::string>(), {},
                       dy.json["sessionToken"]);
  EXPECT_EQ(dySync.json["douyinBound"], true);
  EXPECT_EQ(dySync.json["dyNick"], "抖音dora");
}

TEST_P(OAuthTest, ABindingHeldElsewhereMovesOnlyWithItsTicket) {
  // Bob's WeChat signed in on its own: an account with nothing but WeChat.
  Answer bob = wx("wx-web-login", "ok-bob", freshId());
  ASSERT_EQ(bob.status, 200);
  std::string bobId = bob.json["anonId"], bobToken = bob.json["sessionToken"];
  std::string bobNum = call("GET", "/api/mine/sync?anonId=" + bobId, {}, bobToken).json["numId"];

  // A guest signing in with Bob's WeChat becomes Bob.
  std::string guest = registerGuest();
  Answer asBob = wx("wx-web-login", "ok-bob#2", guest, tokenOf(guest));
  ASSERT_EQ(asBob.status, 200);
  EXPECT_EQ(asBob.json["anonId"], bobId);

  // An account with a user name asking for Bob's WeChat gets a conflict and a ticket.
  std::string carol = registerGuest();
  ASSERT_EQ(bindAccount(carol, "carol" + carol, "carol123"), 200);
  Answer conflict = wx("wx-web-login", "ok-bob#3", carol, tokenOf(carol));
  expectError(conflict, 409, "wx_bound_conflict");
  EXPECT_EQ(conflict.json["boundNumTail"], bobNum.substr(bobNum.size() - 4));
  std::string ticket = conflict.json["rebindTicket"];

  Json rebind = {{"ticket", ticket}, {"anonId", carol}, {"product", "orlune"}};
  std::string mallory = registerGuest();
  expectError(call("POST", "/api/mine/wx-rebind", {{"ticket", ticket}, {"anonId", mallory}},
                   tokenOf(mallory)),
              400, "ticket invalid");
  expectError(call("POST", "/api/mine/douyin-rebind", rebind, tokenOf(carol)), 400,
              "ticket invalid");
  // Those refusals used the ticket up: a fresh conflict gives a fresh one.
  conflict = wx("wx-web-login", "ok-bob#4", carol, tokenOf(carol));
  rebind["ticket"] = conflict.json["rebindTicket"];
  Answer moved = call("POST", "/api/mine/wx-rebind", rebind, tokenOf(carol));
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json["anonId"], carol);
  expectError(call("POST", "/api/mine/wx-rebind", rebind, tokenOf(carol)), 400, "ticket invalid");
  EXPECT_EQ(call("GET", "/api/mine/sync?anonId=" + carol, {}, tokenOf(carol)).json["wxBound"],
            true);
  // Bob had no other way to sign in: his guest profile is gone with its sessions.
  expectError(call("GET", "/api/mine/sync?anonId=" + bobId, {}, bobToken), 401, "session expired");
  EXPECT_EQ(wx("wx-web-login", "ok-bob#5", freshId()).json["anonId"], carol);

  // Unbinding: not the last way to sign in, and only what is bound.
  expectError(call("POST", "/api/mine/douyin-unbind", {{"anonId", carol}}, tokenOf(carol)), 409,
              "not bound");
  ASSERT_EQ(call("POST", "/api/mine/wx-unbind", {{"anonId", carol}}, tokenOf(carol)).status, 200);
  Answer dave = wx("wx-web-login", "ok-dave", freshId());
  expectError(call("POST", "/api/mine/wx-unbind", {{"anonId", dave.json["anonId"]}},
                   dave.json["sessionToken"]),
              409, "last sign-in");
}

TEST_P(OAuthTest, AProviderThatDoesNotAnswerIsReportedAsSuch) {
  fake_->stop();
  expectError(wx("wx-web-login", "ok-erin", freshId()), 502, "provider unavailable");
}

TEST_P(OAuthTest, TheDouyinReturnPageHandsTheCodeOnToTheAppOnce) {
  // In the sign-in box: a page that posts the code to the app's page around it.
  Answer framed = call("GET", "/api/douyin/callback?code=dy.code-1&state=login.f.k3j9x0mfz1");
  ASSERT_EQ(framed.status, 200) << framed.body;
  EXPECT_NE(framed.header("content-type").find("text/html"), std::string::npos);
  EXPECT_NE(framed.body.find(R"("type":"orlune-douyin-code")"), std::string::npos) << framed.body;
  EXPECT_NE(framed.body.find(R"("code":"dy.code-1")"), std::string::npos);
  EXPECT_NE(framed.body.find(R"("orlune://app")"), std::string::npos) << "the desktop app's origin";
  std::string policy = framed.header("content-security-policy");
  EXPECT_NE(policy.find("script-src 'nonce-"), std::string::npos) << policy;
  EXPECT_EQ(framed.header("referrer-policy"), "no-referrer");
  // The same state again (a reload, a replayed address) is refused.
  expectHtml(call("GET", "/api/douyin/callback?code=dy.code-1&state=login.f.k3j9x0mfz1"), 400);

  // A full-page sign-in goes back to the app with the code in its address.
  Answer page = call("GET", "/api/douyin/callback?code=abc_DEF&state=login.p2q8mfz1");
  EXPECT_EQ(page.status, 303);
  EXPECT_EQ(page.header("location"), "/?dy_code=abc_DEF&dy_state=login.p2q8mfz1");

  // Declined in the box: the app hears why.
  Answer declined = call("GET", "/api/douyin/callback?state=login.f.declined1");
  EXPECT_EQ(declined.status, 200);
  EXPECT_NE(declined.body.find(R"("error":"no_code")"), std::string::npos) << declined.body;

  // No state, or a state the app never makes.
  for (const char* target :
       {"/api/douyin/callback?code=abc", "/api/douyin/callback?code=abc&state=evil",
        "/api/douyin/callback?code=abc&state=login.f.%3Cscript%3E"}) {
    SCOPED_TRACE(target);
    expectHtml(call("GET", target), 400);
  }
  // A code that is not a code is never written into the page.
  Answer hostile = call("GET", "/api/douyin/callback?code=%3C%2Fscript%3E%3Cb%3E&state=login.f.h1");
  EXPECT_EQ(hostile.status, 200);
  EXPECT_NE(hostile.body.find(R"("error":"bad_code")"), std::string::npos) << hostile.body;
  EXPECT_EQ(hostile.body.find("<b>"), std::string::npos) << hostile.body;
}

INSTANTIATE_STORES(OAuthTest);

}  // namespace
}  // namespace orlune::testing
