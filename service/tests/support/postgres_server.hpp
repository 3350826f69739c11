// A private PostgreSQL server for the tests: a fresh cluster (initdb) in a temporary folder,
// started on a free port of 127.0.0.1 and stopped again at the end; no system service, no
// fixed password. A test run as root runs the server as the user "nobody" (PostgreSQL
// refuses root). The programs are found in ORLUNE_PG_BIN, else the newest
// /usr/lib/postgresql/*/bin.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace orlune::testing {

class PostgresServer {
 public:
  // The server of this test program, started on first use.
  static PostgresServer& shared();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool ready() const { return pid_ > 0; }
  const std::string& error() const { return error_; }  // why it is not ready
  // Creates an empty database and answers its postgresql:// address; empty on failure.
  std::string createDatabase(const std::string& name);

 private:
  PostgresServer();
  bool start();
  std::string url(const std::string& database) const;

  std::string bin_, dir_, password_, error_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace orlune::testing
