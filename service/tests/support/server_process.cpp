/*
 * Runs the service binary as a child process and follows it through a pipe. spawn forks and
 * redirects one output stream, and readSome collects that stream against a deadline. ServerProcess
 * reads standard output until the port is announced and later signals and reaps the child, whereas
 * runToEnd reads standard error until it closes and then takes the exit code. pid_ is positive
 * only while there is a child left to reap.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace orlune::testing {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);

// Starts the program; its standard output (and standard error when `captureErrors`) goes to
// the returned pipe.
pid_t spawn(const std::vector<std::string>& args, int& readEnd, bool captureErrors,
            bool honourFilePermissions = false) {
  int fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile, whose copy of the write
  // end would hold back the end of output. The copy made by dup2 does not carry the flag and
  // survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test leaves no server behind
    if (honourFilePermissions && geteuid() == 0) {
      // Out of the bounding set, these are not given to the program that exec starts.
      prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    dup2(fds[1], captureErrors ? STDERR_FILENO : STDOUT_FILENO);
    std::vector<char*> argv;
    std::string program = ORLUNE_SERVICE_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its own write end, or reading would never meet the end of output.
  close(fds[1]);
  readEnd = fds[0];
  return pid;
}

// Reads what is available within the time left; false at end of output or timeout.
bool readSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::vector<std::string> fixtureArgs(const std::string& databaseDir) {
  std::string f = ORLUNE_SERVICE_FIXTURES;
  return {"--catalogue",     f + "/catalogue",
          "--client-config", f + "/client-config.json",
          "--releases",      f + "/releases.json",
          "--web-root",      f + "/web",
          "--database",      "sqlite:" + databaseDir + "/orlune.db",
          "--log-level",     "warn"};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orlune-test-XXXXXX").string();
  // On failure path_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

ServerProcess::ServerProcess(std::vector<std::string> args, bool wait) {
  // Port 0 lets the kernel choose, so several servers can run side by side; the real number comes
  // from the server's own output.
  args.insert(args.end(), {"--bind", "127.0.0.1", "--port", "0"});
  pid_ = spawn(args, out_, false);
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << ORLUNE_SERVICE_BINARY;
    return;
  }
  if (wait) waitUntilListening();
}

bool ServerProcess::waitUntilListening() {
  if (pid_ < 0) return false;
  const std::string marker = "listening on http://127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (readSome(out_, output_, deadline)) {
    std::size_t at = output_.find(marker);
    // The line must be complete before the number is read: a read that stops after ":41" of
    // ":41873" would otherwise give port 41.
    if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::atoi(output_.c_str() + at + marker.size()));
      return true;
    }
  }
  ADD_FAILURE() << "orlune-service did not report that it listens; its output:\n" << output_;
  return false;
}

void ServerProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

// Without a child, as after an earlier call, it returns -1 at once.
int ServerProcess::waitForExit(double seconds) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(10'000);
  // done stays 0 on this path, so the result is -1 whatever status the killed child leaves.
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // The child is reaped and its number may be given to another process, so signal must not use it
  // again.
  pid_ = -1;
  return done != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::~ServerProcess() {
  // Does nothing when the test has already ended the server, since signal and waitForExit both
  // check pid_. The pipe is closed afterwards, so a server that still writes while stopping does
  // not hit a closed pipe.
  terminate();
  if (out_ >= 0) close(out_);
}

RunResult runToEnd(const std::vector<std::string>& args, bool honourFilePermissions) {
  RunResult result;
  int err = -1;
  pid_t pid = spawn(args, err, true, honourFilePermissions);
  if (pid < 0) return result;
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // Read to the end before waiting: a child that fills the pipe would block and never exit.
  while (readSome(err, result.errorOutput, deadline)) {
  }
  close(err);
  // Past the deadline the child may still be running, and the waitpid below would block on it
  // without end. A killed child is reported as -1.
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace orlune::testing
