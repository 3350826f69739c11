// A deployment with a fault does not start, and says which file and record to fix.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_client.hpp"
#include "server_process.hpp"

namespace orlune::testing {
namespace {

namespace fs = std::filesystem;
// Runs the service as a separate process on good and spoiled deployments and judges it by its exit
// code and error output. spoiledDeployment() builds a private copy of the fixtures in a temporary
// folder and returns the matching command line; tests append their own options to it and pass it
// to runToEnd(), which gives back the finished run. The last test instead keeps a ServerProcess
// alive and sends it requests.
const std::string kFixtures = ORLUNE_SERVICE_FIXTURES;

// Copies the fixture deployment into `dir` and overwrites one of its files with `text`
// (or removes it when `text` is null).
std::vector<std::string> spoiledDeployment(const std::string& dir, const std::string& file,
                                           const char* text) {
  // The copies come before the spoiling step, which needs the catalogue folder to exist and must
  // have the last word on the file. copy_file also throws when its target exists, so each call
  // needs a fresh `dir`.
  fs::copy(kFixtures + "/catalogue", dir + "/catalogue", fs::copy_options::recursive);
  fs::copy_file(kFixtures + "/client-config.json", dir + "/client-config.json");
  fs::copy_file(kFixtures + "/releases.json", dir + "/releases.json");
  // A `file` name the service is not pointed at, such as "unused" with empty text, just adds a
  // stray empty file and leaves the deployment sound. Tests that need a valid starting point use
  // it that way.
  if (text)
    std::ofstream(dir + "/" + file, std::ios::trunc) << text;
  else
    fs::remove(dir + "/" + file);
  // The web root is the shared fixture folder, not a copy, so a test must not change files in it.
  // Port 0 lets the system pick a free port, so runs do not collide.
  return {"--catalogue",     dir + "/catalogue",
          "--client-config", dir + "/client-config.json",
          "--releases",      dir + "/releases.json",
          "--web-root",      kFixtures + "/web",
          "--database",      "sqlite:" + dir + "/orlune.db",
          "--bind",          "127.0.0.1",
          "--port",          "0"};
}

TEST(Startup, AFaultyDeploymentStopsWithAMessageNamingFileAndRecord) {
  struct Case {
    const char* file;
    const char* text;
    // Fragments that must each appear somewhere in the error output; their order is not checked.
    std::vector<std::string> expected;
  } cases[] = {
      {"catalogue/recipes.json",
       R"([{"id":"hg001","name":"粥","meal":"breakfast","ingredients":["米"],"steps":["煮"]},
           {"id":"hg002","name":"汤","meal":"lunch","stage":["3-6"],"ingredients":["水"],"steps":["煮"]}])",
       {"catalogue/recipes.json", "record 2 (id \"hg002\")",
        "\"meal\" must be \"breakfast\" or \"dinner\""}},
      {"catalogue/recipes.json",
       "[\n  {\"id\": \"hg001\",\n   \"name\" \"粥\"}\n]",
       {"catalogue/recipes.json", "not valid JSON", "line 3"}},
      {"catalogue/ingredients.json",
       R"([{"name":"蛋"},{"name":"蛋"}])",
       {"catalogue/ingredients.json", "record 2 (name \"蛋\")", "used by record 1"}},
      {"catalogue/nutrients.json",
       R"({"鸡蛋": {"kcal": "多", "p": 1, "f": 1, "c": 1}})",
       {"catalogue/nutrients.json", "food \"鸡蛋\"", "\"kcal\""}},
      {"catalogue/nutrients.json", nullptr, {"catalogue/nutrients.json", "cannot be read"}},
      {"releases.json",
       R"({"platforms": {"windows": {"version": "1.3", "downloadUrl": "ftp://x"}}})",
       {"releases.json", "platform \"windows\"", "\"downloadUrl\""}},
      {"client-config.json",
       R"({"texts": {"tour": "no"}})",
       {"client-config.json", "text \"tour\""}},
      {"releases.json",
       R"({"platforms": {"windows": {"version": "1.3.0", "downloadUrl": "https://a.test/1"},
                         "windows": {"version": "1.4.0", "downloadUrl": "https://a.test/2"}}})",
       {"releases.json", "the key \"windows\" appears twice in \"platforms\""}},
      {"catalogue/recipes.json",
       R"([{"id":"hg001","name":"粥","meal":"breakfast","ingredients":["米"],"steps":["煮"],
            "name":"汤"}])",
       {"catalogue/recipes.json", "the key \"name\" appears twice in record 1"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunResult run = runToEnd(spoiledDeployment(dir.path(), c.file, c.text));
    EXPECT_EQ(run.exitCode, 2) << c.file << "\n" << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("not started"), std::string::npos) << run.errorOutput;
    for (const auto& words : c.expected)
      EXPECT_NE(run.errorOutput.find(words), std::string::npos)
          << "missing \"" << words << "\" in:\n"
          << run.errorOutput;
    // The fault has to end the run before the service reports that it is listening.
    EXPECT_EQ(run.errorOutput.find("listening"), std::string::npos);
  }
}

TEST(Startup, UnusableSettingsAreRefused) {
  struct Case {
    std::vector<std::string> extra;
    const char* expected;
  } cases[] = {
      {{"--web-origin", "null"}, "web origin null"},
      {{"--web-origin", "https://ok.example https://a.example/path"},
       "web origin https://a.example/path"},
      {{"--database", "postgresql://localhost/orlune"}, "PostgreSQL"},
      {{"--bind", "not-an-address"}, "not an IP address"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto args = spoiledDeployment(dir.path(), "unused", "");
    // The extra options go after the standard ones, so "--bind" and "--database" then occur twice.
    // These cases pass only if the later value counts: "not-an-address" has to override 127.0.0.1.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult run = runToEnd(args);
    // Only a non-zero code is required here, while the tests around this one pin the exact number.
    EXPECT_NE(run.exitCode, 0) << c.expected;
    EXPECT_NE(run.errorOutput.find(c.expected), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("not started"), std::string::npos) << run.errorOutput;
  }
}

TEST(Startup, APortInUseEndsInTheServicesOwnMessage) {
  // This socket occupies a port for the service to collide with. sin_port stays 0, so the system
  // chooses a free one, and getsockname() reads back which it was.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t size = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  TempDir dir;
  auto args = spoiledDeployment(dir.path(), "unused", "");
  // Overrides the "--port 0" already in the arguments; ntohs() turns the port from network to host
  // byte order before it is printed.
  args.insert(args.end(), {"--port", std::to_string(ntohs(addr.sin_port))});
  RunResult run = runToEnd(args);
  // Closed only after the run has ended, because closing it earlier would free the port and let
  // the service start.
  close(fd);
  // A port that cannot be opened ends with code 1, unlike the code 2 expected for faulty
  // deployment files.
  EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("not started: cannot listen"), std::string::npos)
      << run.errorOutput;
}

TEST(Startup, AWebAppFileThatCannotBeReadStopsTheStartInsteadOfAborting) {
  TempDir dir;
  auto args = spoiledDeployment(dir.path(), "unused", "");
  // A private copy of the web folder, since the next step takes away a file's permissions and the
  // fixture is shared with other tests.
  fs::copy(kFixtures + "/web", dir.path() + "/web", fs::copy_options::recursive);
  fs::permissions(dir.path() + "/web/sw.js", fs::perms::none);
  args.insert(args.end(), {"--web-root", dir.path() + "/web"});
  // Root can read a file whatever its permission bits say, so without this flag a test run as root
  // would find sw.js readable and prove nothing.
  RunResult run = runToEnd(args, /*honourFilePermissions=*/true);
  EXPECT_EQ(run.exitCode, 2) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("sw.js cannot be read"), std::string::npos) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("not started"), std::string::npos) << run.errorOutput;
  // "terminate called" is what the C++ runtime prints for an uncaught exception; its absence shows
  // the error was handled and reported.
  EXPECT_EQ(run.errorOutput.find("terminate called"), std::string::npos) << run.errorOutput;
}

TEST(Startup, TheRepositoryDeploymentStartsAndPublishesItsCatalogue) {
  // The repository's own catalogue and configuration files must pass the start-up checks.
  TempDir dir;
  // The fixtures lie two levels below the service folder, in tests/fixtures, so going up twice
  // reaches the real catalogue and config.
  std::string service = kFixtures + "/../..";
  // `server` is declared after `dir` and so is destroyed first, before the folder that holds its
  // database.
  ServerProcess server({"--catalogue", service + "/catalogue", "--client-config",
                        service + "/config/client-config.json", "--releases",
                        service + "/config/releases.json", "--web-root", kFixtures + "/web",
                        "--database", "sqlite:" + dir.path() + "/orlune.db"});
  ASSERT_TRUE(server.ready()) << server.output();
  for (const char* path : {"/api/recipes?product=orlune", "/api/ingredients?product=orlune",
                           "/api/nutrients?product=orlune", "/api/config?product=orlune"}) {
    // Brotli is the only encoding offered, so the check below can insist on "br" for each of these
    // answers.
    auto r = request(server.port(), "GET", path, {{"Accept-Encoding", "br"}});
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->header("content-encoding"), "br") << path;
  }
}

}  // namespace
}  // namespace orlune::testing
