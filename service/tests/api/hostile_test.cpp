// Requests shaped to attack the server: bodies framed two ways, folded heads, bodies that
// would take more memory than the server has set aside, and floods of slow connections.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "http_client.hpp"
#include "server_process.hpp"

namespace orlune::testing {
namespace {

std::string errorCode(const HttpResponse& r) {
  Json j = Json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : "";
}

class FramingTest : public ServerSuite {
 protected:
  static void SetUpTestSuite() { startServer(); }
};

// Each request hides a second one ("GET /api/nope") where a server that framed the body
// differently would read it as the next request. The answer must be a 400 that closes the
// connection, so nothing after the head is ever taken for a request.
TEST_F(FramingTest, AmbiguousFramingAndFoldedHeadsGet400AndTheConnectionCloses) {
  const std::string smuggled = "GET /api/nope HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string lengthOfSmuggled = std::to_string(smuggled.size());
  auto post = [&](const std::string& fields) {
    return "POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
           fields + "\r\n" + smuggled;
  };
  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"identity", post("Transfer-Encoding: identity\r\n")},
      {"gzip", post("Transfer-Encoding: gzip\r\n")},
      {"chunked, identity", post("Transfer-Encoding: chunked, identity\r\n")},
      {"gzip, chunked", post("Transfer-Encoding: gzip, chunked\r\n")},
      {"xchunked", post("Transfer-Encoding: xchunked\r\n")},
      {"identity with a length",
       post("Transfer-Encoding: identity\r\nContent-Length: " + lengthOfSmuggled + "\r\n")},
      {"chunked twice", post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n")},
      {"chunked and a length",
       post("Transfer-Encoding: chunked\r\nContent-Length: " + lengthOfSmuggled + "\r\n")},
      {"two lengths", post("Content-Length: 0\r\nContent-Length: " + lengthOfSmuggled + "\r\n")},
      {"folded Transfer-Encoding", post("Transfer-Encoding:\r\n chunked\r\n")},
      {"folded with a tab", post("X-Note: a\r\n\tb\r\nContent-Length: 0\r\n")},
      {"folded GET", "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\n\r\n" + smuggled},
  };
  for (const auto& c : cases) {
    Connection conn(port());
    ASSERT_TRUE(conn.sendRaw(c.request)) << c.what;
    auto first = conn.read();
    ASSERT_TRUE(first) << c.what;
    EXPECT_EQ(first->status, 400) << c.what;
    EXPECT_EQ(first->header("connection"), "close") << c.what;
    auto second = conn.read();
    EXPECT_FALSE(second) << c.what << ": answered what came after the head, status "
                         << second->status;
  }
}

TEST_F(FramingTest, PlainChunkedAndLengthFramedBodiesAreStillServed) {
  const std::string body = R"({"product":"orlune","platform":"windows","currentVersion":"1.9.0"})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  Connection conn(port());
  ASSERT_TRUE(conn.sendRaw(
      "POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n" +
      std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"));
  auto chunked = conn.read();
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 200) << chunked->body;
  ASSERT_TRUE(conn.send("POST", "/api/update/check", {{"Content-Type", "application/json"}}, body));
  auto framed = conn.read();
  ASSERT_TRUE(framed) << "the connection stays open after a well-framed request";
  EXPECT_EQ(framed->status, 200);
}

// Bodies share one memory budget: here 40 KiB, room for two update checks at their 16 KiB
// limit but not three.
class BodyBudgetTest : public ServerSuite {
 protected:
  static void SetUpTestSuite() { startServer({"--body-budget", "40KiB"}); }

  static std::unique_ptr<Connection> startBody(std::size_t length) {
    auto c = std::make_unique<Connection>(port());
    EXPECT_TRUE(c->sendRaw(
        "POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(length) + "\r\n\r\n{\"product\":\"orlune\","));
    return c;
  }
};

TEST_F(BodyBudgetTest, ABodyBeyondTheBudgetGets503AndTheBudgetComesBackAfterwards) {
  constexpr std::size_t kLength = 16u << 10;
  auto first = startBody(kLength);
  auto second = startBody(kLength);
  // The two heads must be read before the third comes. Connections are handed to the
  // server's two threads in turn, and each thread takes its work in order, so a request
  // answered on each thread shows that both heads have been seen.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(request(port(), "GET", "/api/health"));

  auto third = startBody(kLength);
  auto busy = third->read();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(errorCode(*busy), "busy");
  EXPECT_EQ(busy->header("retry-after"), "5");
  EXPECT_EQ(busy->header("connection"), "close");

  // The first body completes; its share comes back and a new body fits again.
  std::string rest = R"("platform":"windows","currentVersion":"1.9.0"})";
  std::string sent = "{\"product\":\"orlune\",";
  ASSERT_TRUE(first->sendRaw(rest + std::string(kLength - sent.size() - rest.size(), ' ')));
  auto done = first->read();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  auto fourth = startBody(kLength);
  ASSERT_TRUE(fourth->sendRaw(rest + std::string(kLength - sent.size() - rest.size(), ' ')));
  auto served = fourth->read();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
}

// A full server makes room by closing the connection that has waited longest for its
// request head, instead of turning away the newcomer.
class SheddingTest : public ServerSuite {
 protected:
  static constexpr int kCap = 24;
  static void SetUpTestSuite() {
    startServer({"--max-connections", std::to_string(kCap), "--max-connections-per-client", "0"});
  }
};

TEST_F(SheddingTest, WhenFullTheOldestConnectionWaitingForItsHeadMakesRoom) {
  std::vector<std::unique_ptr<Connection>> stalled;
  for (int i = 0; i < kCap; ++i) {
    auto c = std::make_unique<Connection>(port(), "127.0.0.2");
    ASSERT_TRUE(c->connected());
    ASSERT_TRUE(c->sendRaw("GET /api/recipes HTTP/1.1\r\nHost: x\r\nAccept-Enc"));
    stalled.push_back(std::move(c));
  }
  // Every slot is taken by a stalled head; a newcomer takes the oldest one's. (A stalled
  // connection is listed as waiting once its thread has started it, a moment after it was
  // accepted, so a newcomer may be early: it is then asked again at once.)
  int refusals = 0;
  std::optional<HttpResponse> served;
  while (refusals < 20 && (served = request(port(), "GET", "/api/health")) && served->status == 503)
    ++refusals;
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_TRUE(stalled.front()->closedByPeerWithin(5)) << "the oldest stalled head was shed";
  EXPECT_FALSE(stalled.back()->closedByPeerWithin(0.2)) << "the newest stalled head was kept";
}

TEST_F(SheddingTest, ConnectionsWhoseRequestsAreUnderWayAreNotShed) {
  // Every slot holds a request whose body is still coming: nobody waits for a head, so a
  // newcomer is refused rather than cutting a request off.
  std::vector<std::unique_ptr<Connection>> bodies;
  for (int i = 0; i < kCap; ++i) {
    auto c = std::make_unique<Connection>(port(), "127.0.0.3");
    ASSERT_TRUE(c->sendRaw(
        "POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: 100\r\n\r\n{"));
    bodies.push_back(std::move(c));
  }
  // Until the server has read a connection's head it counts as waiting for one and may be
  // shed; give its threads a moment to read them all (a busy machine may need it).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Heads are read in turn; keep asking until the table is full of bodies.
  bool refused = false;
  for (int i = 0; i < 50 && !refused; ++i) {
    auto r = request(port(), "GET", "/api/health");
    ASSERT_TRUE(r);
    refused = r->status == 503;
  }
  EXPECT_TRUE(refused);
  for (auto& c : bodies) EXPECT_FALSE(c->closedByPeerWithin(0.01));
}

}  // namespace
}  // namespace orlune::testing
