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

// What a server open to the public needs: bounded requests, bounded waits, a memory budget
// for request bodies, and a cap on connections in total and per client, so slow or
// half-open clients cannot take every slot. Each route names its own body limit
// (BodyLimit in router.hpp).
struct Limits {
  std::size_t maxHeaderBytes = 16u << 10;  // larger request heads get 431
  // All request bodies being received or handled at once, counted by their announced
  // length (or their route's limit while chunked); a body that does not fit gets 503.
  std::size_t bodyBudgetBytes = 64u << 20;
  std::chrono::milliseconds headerTimeout{10'000};  // whole request head, from its first byte
  std::chrono::milliseconds bodyTimeout{10'000};    // whole body, unless its route says more
  std::chrono::milliseconds idleTimeout{30'000};    // kept-alive connection between requests
  std::chrono::milliseconds writeTimeout{30'000};   // whole answer
  // On SIGTERM or SIGINT: time the requests in flight get to finish before the process
  // stops anyway.
  std::chrono::milliseconds drainTimeout{10'000};
  // When every slot is taken, a newcomer takes the slot of the connection that has waited
  // longest for a request head; it is refused with 503 only when none is waiting.
  std::size_t maxConnections = 4096;
  // Per client address (IPv6 clients per /64 network); 0: no cap (behind a proxy).
  std::size_t maxConnectionsPerClient = 256;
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

  // Serves until stop() is called or the process gets SIGINT or SIGTERM, which drain
  // first: no new connections, no more keep-alive, the requests in flight answered
  // (within the drain timeout) and the worker pool emptied. Returns once all is done.
  void run();
  void stop();  // at once, without draining

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orlune::http
