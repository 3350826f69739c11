// The HTTP/1.1 server (Boost.Beast, asynchronous): accepts connections, reads requests
// within the limits below, hands them to the router and writes the answers. This header
// and server.cpp are the only places that know Beast, so it is compiled once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/router.hpp"

namespace orlune::http {

// What a server open to the public needs: bounded requests, bounded waits, and a cap on
// connections in total and per client address, so slow or half-open clients cannot take
// every slot.
struct Limits {
  std::size_t maxBodyBytes = 1u << 20;              // larger bodies get 413
  std::size_t maxHeaderBytes = 16u << 10;           // larger request heads get 431
  std::chrono::milliseconds headerTimeout{10'000};  // whole request head, from its first byte
  std::chrono::milliseconds bodyTimeout{30'000};    // whole body
  std::chrono::milliseconds idleTimeout{30'000};    // kept-alive connection between requests
  std::chrono::milliseconds writeTimeout{30'000};   // whole answer
  std::size_t maxConnections = 4096;
  std::size_t maxConnectionsPerClient = 256;  // 0: no cap per address (behind a proxy)
};

struct ServerOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 8787;  // 0 picks a free port
  unsigned ioThreads = 2;
  unsigned workerThreads = 2;
  Limits limits;
};

class Server {
 public:
  // Binds and listens; throws std::runtime_error when the address cannot be used.
  Server(const ServerOptions& options, const Router& router);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;          // the bound port (useful with port 0)
  std::size_t maxConnections() const;  // after fitting the cap to the open-file limit

  // Serves until stop() is called or the process gets SIGINT or SIGTERM.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orlune::http
