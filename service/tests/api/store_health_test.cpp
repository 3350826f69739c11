// The health check tells the truth about a store that answers reads but cannot write, as
// on a full disk: the server's file writes are made to fail by the kernel (a file-size
// limit on the running process), so nothing is faked.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "core/json.hpp"
#include "http_client.hpp"
#include "server_process.hpp"

namespace orlune::testing {
namespace {

const std::string kCountedCheck =
    R"({"product":"orlune","platform":"windows","currentVersion":"1.9.0"})";

void limitFileSize(pid_t pid, rlim_t bytes) {
  rlimit current{};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &current), 0) << std::strerror(errno);
  rlimit wanted{bytes, current.rlim_max};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &wanted, nullptr), 0) << std::strerror(errno);
}

TEST(StoreHealth, AStoreThatCannotWriteIsReportedUntilItCanAgain) {
  TempDir dir;
  ServerProcess server(fixtureArgs(dir.path()));
  ASSERT_TRUE(server.ready()) << server.output();
  auto get = [&] { return request(server.port(), "GET", "/api/health"); };
  auto check = [&] {
    return request(server.port(), "POST", "/api/update/check",
                   {{"Content-Type", "application/json"}}, kCountedCheck);
  };
  auto healthy = get();
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);

  // From here every write of the server past a file's first byte fails: the database can
  // still be read, but nothing can be stored.
  limitFileSize(server.pid(), 1);
  auto answered = check();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200) << "the update check is answered, though not counted";
  for (int i = 0; i < 2; ++i) {
    auto sick = get();
    ASSERT_TRUE(sick);
    EXPECT_EQ(sick->status, 503) << sick->body;
    Json body = Json::parse(sick->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << sick->body;
    EXPECT_EQ(body["ok"], false);
    EXPECT_EQ(body["store"], "sqlite");
    EXPECT_NE(body.value("reason", "").find("health probe failed"), std::string::npos)
        << sick->body;
  }

  limitFileSize(server.pid(), RLIM_INFINITY);
  auto again = get();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
  ASSERT_TRUE(check());
  EXPECT_EQ(server.terminate(), 0);
}

}  // namespace
}  // namespace orlune::testing
