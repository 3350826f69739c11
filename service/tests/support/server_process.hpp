// Starts the real orlune-service on 127.0.0.1 with a free port and waits until it says it
// listens (by reading its output: no sleeping). Stops it again on destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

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
  explicit ServerProcess(std::vector<std::string> args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ready() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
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
// failures); gives up after 60 s.
RunResult runToEnd(const std::vector<std::string>& args);

}  // namespace orlune::testing
