// The limits a public server needs: bounded bodies and heads, timeouts, connection caps,
// and slow or half-open clients that cannot keep others from being served.
#include <gtest/gtest.h>

#include <memory>

#include "core/json.hpp"
#include "http_client.hpp"
#include "server_process.hpp"

namespace orlune::testing {
namespace {

constexpr int kPerClientCap = 40;
const std::string kCheck = R"({"product":"orlune","platform":"windows","currentVersion":"1.9.0"})";

class LimitsTest : public ServerSuite {
 protected:
  static void SetUpTestSuite() {
    startServer({"--header-timeout", "1", "--idle-timeout", "1", "--body-timeout", "1",
                 "--max-connections-per-client", std::to_string(kPerClientCap)});
  }

  static std::string errorCode(const HttpResponse& r) {
    Json j = Json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
  }
};

TEST_F(LimitsTest, ABodyOverItsRoutesLimitGets413BeforeItIsReadAndOneAtTheLimitIsRead) {
  // The update check takes a small JSON body: 16 KiB at most.
  std::string atLimit = kCheck + std::string((16u << 10) - kCheck.size(), ' ');
  auto ok =
      request(port(), "POST", "/api/update/check", {{"Content-Type", "application/json"}}, atLimit);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);

  auto tooLarge =
      request(port(), "POST", "/api/update/check",
              {{"Content-Type", "application/json"}, {"Origin", "orlune://app"}}, atLimit + " ");
  ASSERT_TRUE(tooLarge) << "the 413 must reach the client although it sent its whole body";
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_EQ(errorCode(*tooLarge), "body too large");
  EXPECT_NE(tooLarge->body.find("16 KB"), std::string::npos) << tooLarge->body;
  EXPECT_EQ(tooLarge->header("connection"), "close");
  EXPECT_EQ(tooLarge->header("access-control-allow-origin"), "orlune://app")
      << "the page must be able to read it";

  // A head announcing a mebibyte is answered at once: the server does not wait for it.
  Connection c(port());
  ASSERT_TRUE(
      c.sendRaw("POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Content-Length: 1048576\r\n\r\n{"));
  auto early = c.read();
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 413);
}

TEST_F(LimitsTest, AChunkedBodyOverTheLimitGets413) {
  Connection c(port());
  std::string chunk(4 * 1024, ' ');
  char size[16];
  std::snprintf(size, sizeof size, "%zx", chunk.size());
  ASSERT_TRUE(
      c.sendRaw("POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n"));
  for (int i = 0; i < 5; ++i)
    if (!c.sendRaw(std::string(size) + "\r\n" + chunk + "\r\n")) break;
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
}

TEST_F(LimitsTest, AnOversizedOrMalformedHeadIsAnsweredAndClosed) {
  auto big = request(port(), "GET", "/api/health", {{"X-Padding", std::string(20000, 'a')}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 431);
  EXPECT_EQ(errorCode(*big), "header too large");

  for (const char* raw :
       {"GARBAGE\r\n\r\n", "GET /api/health HTTP/1.1\r\nHost x\r\n\r\n",
        "GET /api/health HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "GET api HTTP/1.1\r\n\r\n"}) {
    Connection c(port());
    ASSERT_TRUE(c.sendRaw(raw));
    auto r = c.read();
    ASSERT_TRUE(r) << raw;
    EXPECT_EQ(r->status, 400) << raw;
    EXPECT_TRUE(c.closedByPeerWithin(5)) << raw;
  }
}

TEST_F(LimitsTest, HalfOpenConnectionsDoNotStopOthersFromBeingServed) {
  // Clients on other loopback addresses open as many connections as they may and send
  // half a request head each, then stop.
  std::vector<std::unique_ptr<Connection>> halfOpen;
  auto stall = [&](const char* from) {
    for (int i = 0; i < kPerClientCap; ++i) {
      auto c = std::make_unique<Connection>(port(), from);
      ASSERT_TRUE(c->connected());
      ASSERT_TRUE(c->sendRaw("GET /api/recipes HTTP/1.1\r\nHost: x\r\nAccept-Enc"));
      halfOpen.push_back(std::move(c));
    }
  };
  stall("127.0.0.2");
  // A client over its own cap is turned away at once, with a reason (asked right away,
  // well within the header timeout that frees the stalled slots).
  Connection over(port(), "127.0.0.2");
  ASSERT_TRUE(over.connected());
  auto busy = over.read();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(errorCode(*busy), "busy");
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) stall(from);

  // Everyone else is served meanwhile.
  auto served =
      request(port(), "POST", "/api/update/check", {{"Content-Type", "application/json"}}, kCheck);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);

  // And the stalled heads are cut off by the header timeout.
  for (auto& c : halfOpen) EXPECT_TRUE(c->closedByPeerWithin(10));
}

TEST_F(LimitsTest, TricklingAHeadDoesNotExtendItsTimeout) {
  Connection c(port());
  std::string head = "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'a');
  auto started = std::chrono::steady_clock::now();
  bool closed = false;
  // One byte every 100 ms would take 10 s; the head must be cut after about 1 s.
  for (char ch : head) {
    if (!c.sendRaw(std::string(1, ch)) || c.closedByPeerWithin(0.1)) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(LimitsTest, AnIdleKeptAliveConnectionIsClosed) {
  Connection c(port());
  ASSERT_TRUE(c.send("GET", "/api/health"));
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(c.closedByPeerWithin(10));
}

TEST_F(LimitsTest, ABodyThatStopsComingIsCutOff) {
  Connection c(port());
  ASSERT_TRUE(
      c.sendRaw("POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Content-Length: 100\r\n\r\n{\"product\""));
  EXPECT_TRUE(c.closedByPeerWithin(10));
}

}  // namespace
}  // namespace orlune::testing
