// Starts the real orlune-service on 127.0.0.1 with a free port and waits until it says it
// listens (by reading its output: no sleeping). Stops it again on destruction.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orlune::testing {

// The fixture deployment: catalogue, configuration, releases, web root under
// tests/fixtures, and a fresh database in a temporary folder.
std::vector<std::string> fixtureArgs(const std::string& databaseDir);

// A temporary folder that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ServerProcess {
 public:
  // Starts the program with `args` (plus --bind 127.0.0.1 --port 0) and waits up to
  // 60 s for its "listening on" line; fails the calling test when it does not come.
  // With `wait` false, call waitUntilListening before use (to start several at once:
  // the program ends with the thread that started it).
  explicit ServerProcess(std::vector<std::string> args, bool wait = true);
  bool waitUntilListening();
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ready() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  void signal(int number);
  // Waits up to `seconds` for the program to end: its exit code, or -1 when it was killed
  // by a signal or had to be killed after the wait.
  int waitForExit(double seconds);
  int terminate(double seconds = 30) {
    signal(SIGTERM);
    return waitForExit(seconds);
  }
  const std::string& output() const { return output_; }  // what it wrote before ready

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::uint16_t port_ = 0;
  std::string output_;
};

struct RunResult {
  int exitCode = -1;
  std::string errorOutput;  // standard error
};

// Runs the program to its end with `args` and its standard error captured (for start-up
// failures); gives up after 60 s. With `honourFilePermissions`, a program started by root
// runs without root's power to read and search any file, as any other user would.
RunResult runToEnd(const std::vector<std::string>& args, bool honourFilePermissions = false);

// A suite whose tests share one server, started once with the fixture deployment plus the
// suite's own flags: derive, and call startServer from SetUpTestSuite.
class ServerSuite : public ::testing::Test {
 protected:
  static void startServer(const std::vector<std::string>& extraArgs = {}) {
    dir_ = std::make_unique<TempDir>();
    auto args = fixtureArgs(dir_->path());
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    server_ = std::make_unique<ServerProcess>(args);
  }
  static void TearDownTestSuite() {
    server_.reset();
    dir_.reset();
  }
  void SetUp() override { ASSERT_TRUE(server_ && server_->ready()); }

  static std::uint16_t port() { return server_->port(); }
  static const std::string& dataDir() { return dir_->path(); }

 private:
  // Suites run one after another, so one slot serves them all.
  inline static std::unique_ptr<TempDir> dir_;
  inline static std::unique_ptr<ServerProcess> server_;
};

}  // namespace orlune::testing
