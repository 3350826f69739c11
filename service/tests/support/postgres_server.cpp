/*
 * Sets up a throw-away PostgreSQL cluster and keeps its server running as a child process. The
 * constructor runs start: find the programs, make the folder, run initdb, then launch postgres on
 * a guessed port until one launch answers. pid_ carries the state, since a positive value is what
 * ready reports, so every failed start has to leave it at -1. createDatabase builds on a ready
 * server, and the destructor stops the process before it removes the folder.
 */
#include "postgres_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/secrets.hpp"

namespace orlune::testing {
namespace {

namespace fs = std::filesystem;

std::string findBinaries() {
  if (const char* dir = std::getenv("ORLUNE_PG_BIN"); dir && *dir) return dir;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // With the error code given, a missing folder yields an empty loop and so an empty result
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    // Compared as numbers, so 16 beats 9, which a comparison of the names as text would get wrong.
    int version = std::atoi(entry.path().filename().c_str());
    if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb")) {
      bestVersion = version;
      best = (entry.path() / "bin").string();
    }
  }
  return best;
}

// The user the server runs as: the caller, or "nobody" for root.
struct RunAs {
  bool drop = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

RunAs runAs() {
  RunAs r;
  if (geteuid() != 0) return r;
  if (const passwd* pw = getpwnam("nobody")) {
    r.drop = true;
    r.uid = pw->pw_uid;
    r.gid = pw->pw_gid;
  }
  return r;
}

// Starts `args` as the server's user with output to `log`; the child ends with the test
// program (SIGQUIT makes PostgreSQL stop at once).
pid_t spawnAs(const RunAs& as, const std::vector<std::string>& args, const std::string& log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (as.drop) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. _exit leaves without running the exit handlers and static destructors copied from
    // the test program.
    if (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0) _exit(126);
  }
  // Set after the change of user, which clears it.
  prctl(PR_SET_PDEATHSIG, SIGQUIT);
  // Opened after the change of user, so the file belongs to the server's user. Appending keeps the
  // output of initdb and of each launch in one log.
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
  }
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv failed; the parent sees it as exit code 127.
  _exit(127);
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed before the return so that the server can bind the port; 0 means that no port
// was found.
std::uint16_t freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

std::string tail(const std::string& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  return server;
}

PostgresServer::PostgresServer() {
  // When the server is still running but never answered, start returns false with pid_ set. It is
  // stopped and reaped here, or ready would report true.
  if (!start() && pid_ > 0) {
    kill(pid_, SIGQUIT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

PostgresServer::~PostgresServer() {
  if (pid_ > 0) {
    kill(pid_, SIGINT);  // fast shutdown: clients are cut off, nothing is waited for
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // waitpid answers 0 as long as the child runs. After 20 s it is killed, so a stuck server
    // cannot hang the end of the tests.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Removed only now that the server no longer writes there; the error code keeps the destructor
  // from throwing.
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool PostgresServer::start() {
  bin_ = findBinaries();
  if (bin_.empty()) {
    error_ = "PostgreSQL is not installed (apt install postgresql, or set ORLUNE_PG_BIN)";
    return false;
  }
  std::string pattern = (fs::temp_directory_path() / "orlune-pg-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  dir_ = pattern;
  RunAs as = runAs();
  password_ = randomToken(18);
  const std::string passwordFile = dir_ + "/password", log = dir_ + "/server.log";
  {
    std::ofstream out(passwordFile);
    out << password_ << "\n";
  }
  // mkdtemp opens the folder to its owner alone, so without this the user nobody could neither
  // enter it nor read the password file.
  if (as.drop && (chown(dir_.c_str(), as.uid, as.gid) != 0 ||
                  chown(passwordFile.c_str(), as.uid, as.gid) != 0)) {
    error_ = "cannot hand the temporary folder to the user nobody";
    return false;
  }
  // Local socket connections (in the private folder) are trusted; over TCP the password
  // is needed.
  pid_t init = spawnAs(
      as,
      {bin_ + "/initdb", "-D", dir_ + "/data", "-U", "orlune", "--pwfile=" + passwordFile,
       "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8", "--no-locale", "--no-sync"},
      log);
  int status = 0;
  // A fork that failed, an end by signal and any exit code but 0, including the 126 and 127 of
  // spawnAs, all count as failure.
  if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error_ = "initdb failed:\n" + tail(log);
    return false;
  }
  fs::remove(passwordFile);
  // A port picked now may be taken before the server binds it: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = freePort();
    // The settings that turn off flushing trade crash safety for speed, which costs nothing in a
    // cluster that is deleted at the end.
    pid_ = spawnAs(as,
                   {bin_ + "/postgres", "-D", dir_ + "/data", "-p", std::to_string(port_), "-c",
                    "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + dir_, "-c",
                    "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off", "-c",
                    "shared_buffers=32MB", "-c", "max_connections=60"},
                   log);
    if (pid_ < 0) break;
    // No password is needed here: PQping only tells whether the server accepts connections, not
    // whether a login would succeed.
    const std::string probe = "host=127.0.0.1 port=" + std::to_string(port_) +
                              " dbname=postgres user=orlune connect_timeout=2";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (PQping(probe.c_str()) == PQPING_OK) return true;
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // it ended: the port was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // 0 means it still runs, so the time ran out, and pid_ stays set for the constructor to stop
    // it. A child already reaped in the loop gives -1 here, which leads on to the next port.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      error_ = "PostgreSQL did not answer within 60 s:\n" + tail(log);
      return false;
    }
    pid_ = -1;
  }
  error_ = "PostgreSQL did not start:\n" + tail(log);
  return false;
}

std::string PostgresServer::url(const std::string& database) const {
  return "postgresql://orlune:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

std::string PostgresServer::createDatabase(const std::string& name) {
  if (!ready()) return {};
  // CREATE DATABASE needs a session in an existing database, and initdb always makes "postgres". A
  // failure here fills error_ although the server stays ready.
  PGconn* c = PQconnectdb(url("postgres").c_str());
  std::string created;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, ("CREATE DATABASE \"" + name + "\"").c_str());
    if (PQresultStatus(r) == PGRES_COMMAND_OK)
      created = url(name);
    else
      error_ = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error_ = PQerrorMessage(c);
  }
  // Needed after a failed connection too, as the connection object is allocated either way.
  PQfinish(c);
  return created;
}

}  // namespace orlune::testing
