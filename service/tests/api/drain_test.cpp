// Stopping with SIGTERM: the requests under way are answered in full before the program
// exits with 0, and nothing that was answered goes uncounted or the other way round.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "core/files.hpp"
#include "handlers/update.hpp"
#include "http_client.hpp"
#include "server_process.hpp"
#include "store/store.hpp"

namespace orlune::testing {
namespace {

namespace fs = std::filesystem;
const std::string kCheck = R"({"product":"orlune","platform":"windows","currentVersion":"1.9.0"})";

// Far more than the sockets on both sides can hold, so the answer is still being written
// when the signal comes.
constexpr std::size_t kLargeFile = 24u << 20;

std::string randomBytes(std::size_t n) {
  std::mt19937_64 random(20);
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

TEST(Drain, ASlowReaderOfALargeAnswerGetsEveryByteAfterSigterm) {
  TempDir dir;
  fs::copy(std::string(ORLUNE_SERVICE_FIXTURES) + "/web", dir.path() + "/web",
           fs::copy_options::recursive);
  const std::string large = randomBytes(kLargeFile);
  std::ofstream(dir.path() + "/web/large.png", std::ios::binary) << large;
  auto args = fixtureArgs(dir.path());
  args.insert(args.end(), {"--web-root", dir.path() + "/web"});
  ServerProcess server(args);
  ASSERT_TRUE(server.ready()) << server.output();

  Connection reader(server.port());
  ASSERT_TRUE(reader.send("GET", "/large.png"));
  ASSERT_TRUE(reader.receiveSome()) << "the answer has begun";
  server.signal(SIGTERM);
  auto answer = reader.read();
  ASSERT_TRUE(answer) << "the answer was cut off";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.size(), large.size());
  EXPECT_TRUE(answer->body == large);
  EXPECT_TRUE(reader.closedByPeerWithin(5)) << "no keep-alive while stopping";
  EXPECT_EQ(server.waitForExit(30), 0);
}

TEST(Drain, EveryRequestSentBeforeSigtermIsAnsweredAndCountedOnce) {
  TempDir dir;
  ServerProcess server(fixtureArgs(dir.path()));
  ASSERT_TRUE(server.ready()) << server.output();

  // An idle kept-alive connection, and many connections with three update checks each
  // sent back to back: most are still queued for the store when the signal comes.
  Connection idle(server.port());
  ASSERT_TRUE(idle.send("GET", "/api/health"));
  ASSERT_TRUE(idle.read());
  constexpr int kConnections = 40, kEach = 3;
  std::vector<std::unique_ptr<Connection>> busy;
  std::string three;
  for (int i = 0; i < kEach; ++i)
    three +=
        "POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(kCheck.size()) + "\r\n\r\n" + kCheck;
  for (int i = 0; i < kConnections; ++i) {
    busy.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(busy.back()->sendRaw(three));
  }
  server.signal(SIGTERM);

  int answered = 0;
  for (auto& c : busy) {
    for (int i = 0; i < kEach; ++i) {
      auto r = c->read();
      ASSERT_TRUE(r) << "answer " << i << " on a connection";
      EXPECT_EQ(r->status, 200);
      // Answers written before the signal was taken keep the connection open; once
      // draining, an answer closes it unless another request is already waiting. Either
      // way no answer but the last may close it.
      if (i + 1 < kEach) EXPECT_EQ(r->header("connection"), "") << "answer " << i << " closed";
      ++answered;
    }
    EXPECT_TRUE(c->closedByPeerWithin(5)) << "the connection is closed after its last answer";
  }
  EXPECT_TRUE(idle.closedByPeerWithin(5)) << "an idle connection is closed at once";
  EXPECT_EQ(server.waitForExit(30), 0);
  EXPECT_FALSE(Connection(server.port()).connected()) << "nothing listens any more";

  auto opened = store::openStore("sqlite:" + dir.path() + "/orlune.db");
  ASSERT_TRUE(opened.store) << opened.error;
  std::int64_t counted = 0;
  auto rows = opened.store->updateChecks(handlers::utcDay());
  ASSERT_TRUE(rows.ok());
  for (const auto& row : rows.value) counted += row.count;
  EXPECT_EQ(counted, answered);
}

}  // namespace
}  // namespace orlune::testing
