#include "http/server.hpp"

// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/text.hpp"
#include "http/errors.hpp"

namespace orlune::http {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

using WireResponse = bhttp::response<bhttp::span_body<const char>>;

// After an answer that closes the connection, the rest of what the client still sends is
// read and dropped for a moment: closing with unread data would reset the connection and
// could destroy the answer (a 413, say) before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 2u << 20;
constexpr auto kRejectTime = std::chrono::seconds(2);

Method methodOf(bhttp::verb v) {
  switch (v) {
    case bhttp::verb::get: return Method::Get;
    case bhttp::verb::head: return Method::Head;
    case bhttp::verb::post: return Method::Post;
    case bhttp::verb::put: return Method::Put;
    case bhttp::verb::delete_: return Method::Delete;
    case bhttp::verb::options: return Method::Options;
    case bhttp::verb::patch: return Method::Patch;
    default: return Method::Other;
  }
}

// Counts open connections in total and per client address.
class ConnectionCounter {
 public:
  ConnectionCounter(std::size_t total, std::size_t perClient)
      : maxTotal_(total), maxPerClient_(perClient) {}

  bool tryAdd(const net::ip::address& peer) {
    std::lock_guard lock(mutex_);
    if (total_ >= maxTotal_) return false;
    std::size_t& mine = perClient_[peer];
    if (maxPerClient_ != 0 && mine >= maxPerClient_) {
      if (mine == 0) perClient_.erase(peer);
      return false;
    }
    ++mine;
    ++total_;
    return true;
  }

  void remove(const net::ip::address& peer) {
    std::lock_guard lock(mutex_);
    auto it = perClient_.find(peer);
    if (it == perClient_.end()) return;
    --total_;
    if (--it->second == 0) perClient_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::size_t maxTotal_, maxPerClient_;
  std::size_t total_ = 0;
  std::map<net::ip::address, std::size_t> perClient_;
};

struct Shared {
  const Router& router;
  Limits limits;
  net::thread_pool& workers;
  ConnectionCounter counter;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, Shared& shared, net::ip::address peer, bool counted)
      : stream_(std::move(socket)), shared_(shared), peer_(std::move(peer)), counted_(counted) {}

  ~Session() {
    if (counted_) shared_.counter.remove(peer_);
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

  // Over the connection cap: say so at once and close.
  void reject() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->rejecting_ = true;
      self->sendError(ApiError::Busy, kRejectTime);
    });
  }

 private:
  const Limits& limits() const { return shared_.limits; }

  // Between requests on a kept-alive connection: wait for the next request's first bytes
  // with the idle timeout; the head then has the header timeout from there.
  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(limits().idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  void readHeader() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
    parser_->body_limit(limits().maxBodyBytes);
    stream_.expires_after(limits().headerTimeout);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(error_code ec) {
    if (ec) return onReadError(ec);
    if (auto length = parser_->content_length(); length && *length > limits().maxBodyBytes)
      return refuseBody();
    if (parser_->is_done()) return onRequest();
    stream_.expires_after(limits().bodyTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](error_code ec, std::size_t) {
                        if (ec) return self->onReadError(ec);
                        self->onRequest();
                      });
  }

  void onReadError(error_code ec) {
    if (ec == bhttp::error::header_limit)
      return sendError(ApiError::HeaderTooLarge, limits().writeTimeout);
    if (ec == bhttp::error::body_limit) return refuseBody();
    // A request that does not parse gets a 400; a closed, reset or timed-out connection
    // gets nothing (there is nobody to tell, or telling would only help a slow client).
    if (ec.category() == error_code(bhttp::error::end_of_stream).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return sendError(ApiError::BadRequest, limits().writeTimeout);
    close();
  }

  // The request as far as it was read: its line and head (a body only once read whole).
  std::optional<Request> requestFromHead() {
    auto& wire = parser_->get();
    Request request;
    request.method = methodOf(wire.method());
    request.target = std::string(wire.target());
    request.keepAlive = wire.keep_alive();
    request.peer = peer_.to_string();
    version_ = wire.version();
    if (!splitTarget(request.target, request.path, request.query)) return std::nullopt;
    request.headers.reserve(std::distance(wire.begin(), wire.end()));
    for (const auto& field : wire) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(), asciiLower);
      request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    return request;
  }

  // 413 with the CORS headers the page needs to see it, then close: the rest of the body
  // is not read.
  void refuseBody() {
    std::optional<Request> request = requestFromHead();
    if (!request) return sendError(ApiError::BadRequest, limits().writeTimeout);
    request->keepAlive = false;
    respond(std::move(*request), errorResponse(ApiError::BodyTooLarge));
  }

  void onRequest() {
    std::optional<Request> head = requestFromHead();
    if (!head) return sendError(ApiError::BadRequest, limits().writeTimeout);
    Request request = std::move(*head);
    request.body = std::move(parser_->get().body());
    const Router& router = shared_.router;
    Router::Dispatch d = router.dispatch(request);
    if (d.immediate) return respond(std::move(request), std::move(*d.immediate));
    if (d.work == Work::Inline) {
      Response response = Router::run(*d.handler, request);
      return respond(std::move(request), std::move(response));
    }
    // Slow work goes to the worker pool; the answer comes back to this connection's thread.
    net::post(shared_.workers, [self = shared_from_this(), request = std::move(request),
                                handler = d.handler]() mutable {
      Response response = Router::run(*handler, request);
      net::post(self->stream_.get_executor(),
                [self, request = std::move(request), response = std::move(response)]() mutable {
                  self->respond(std::move(request), std::move(response));
                });
    });
  }

  void respond(Request request, Response response) {
    shared_.router.finish(request, response);
    if (spdlog::should_log(spdlog::level::debug))
      spdlog::debug("{} {} {} {}", methodName(request.method), request.path, response.status,
                    response.bodySize());
    write(std::move(response), request.keepAlive, limits().writeTimeout);
  }

  void sendError(ApiError error, std::chrono::milliseconds timeout) {
    Response response = errorResponse(error);
    response.set("X-Content-Type-Options", "nosniff");
    write(std::move(response), false, timeout);
  }

  void write(Response&& response, bool keepAlive, std::chrono::milliseconds timeout) {
    answer_ = std::move(response);
    wire_.emplace(static_cast<bhttp::status>(answer_.status), version_);
    for (const auto& [name, value] : answer_.headers) wire_->set(name, value);
    wire_->set(bhttp::field::server, "orlune-service");
    bool bodyless = answer_.status == 204 || answer_.status == 304 || answer_.status < 200;
    if (!bodyless) {
      wire_->content_length(answer_.bodySize());
      if (!answer_.omitBody && answer_.body)
        wire_->body() =
            WireResponse::body_type::value_type(answer_.body->data(), answer_.body->size());
    }
    wire_->keep_alive(keepAlive);
    stream_.expires_after(timeout);
    bhttp::async_write(stream_, *wire_,
                       [self = shared_from_this(), keepAlive](error_code ec, std::size_t) {
                         // A rejected client is not waited for: its slot is not counted, so it must
                         // go at once.
                         if (ec || self->rejecting_) return self->close();
                         if (!keepAlive) return self->lingerClose();
                         self->awaitRequest();
                       });
  }

  void lingerClose() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    if (drained_ > kLingerBytes) return close();
    stream_.async_read_some(net::buffer(scratch_),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec) return self->close();
                              self->drain();
                            });
  }

  void close() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Shared& shared_;
  net::ip::address peer_;
  bool counted_;
  bool rejecting_ = false;
  unsigned version_ = 11;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Response answer_;  // owns what wire_'s body points into while it is written
  std::optional<WireResponse> wire_;
  std::array<char, 8192> scratch_{};
  std::size_t drained_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Accepts on the first context and hands each connection to the next context in turn.
  Listener(std::vector<std::unique_ptr<net::io_context>>& contexts, tcp::endpoint endpoint,
           Shared& shared)
      : contexts_(contexts),
        acceptor_(*contexts.front()),
        retry_(acceptor_.get_executor()),
        shared_(shared) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  void start() { accept(); }

  void stop() {
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
      error_code ignored;
      self->retry_.cancel();
      self->acceptor_.close(ignored);
    });
  }

 private:
  void accept() {
    net::io_context& target = *contexts_[next_++ % contexts_.size()];
    acceptor_.async_accept(target, [self = shared_from_this()](error_code ec, tcp::socket socket) {
      self->onAccept(ec, std::move(socket));
    });
  }

  void onAccept(error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of file descriptors and the like: wait a little instead of spinning.
      spdlog::warn("accepting a connection failed: {}", ec.message());
      retry_.expires_after(std::chrono::milliseconds(100));
      retry_.async_wait([self = shared_from_this()](error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (!peerError) {
      error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      bool counted = shared_.counter.tryAdd(peer.address());
      auto session = std::make_shared<Session>(std::move(socket), shared_, peer.address(), counted);
      if (counted)
        session->start();
      else
        session->reject();
    }
    accept();
  }

  std::vector<std::unique_ptr<net::io_context>>& contexts_;
  std::size_t next_ = 0;
  tcp::acceptor acceptor_;
  net::steady_timer retry_;
  Shared& shared_;
};

// Raises the open-file limit to its hard maximum and returns the connection cap that fits
// under it, keeping some descriptors for the store, logs and the web root.
std::size_t fitConnectionCap(std::size_t wanted) {
  constexpr rlim_t kReserve = 64;
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return wanted;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur <= kReserve) return wanted;
  return std::min<std::size_t>(wanted, static_cast<std::size_t>(lim.rlim_cur - kReserve));
}

}  // namespace

struct Server::Impl {
  // One I/O context per thread: a connection lives on one thread for its whole life, so
  // its handlers need no strand and the contexts share no locks.
  //
  // Order matters for destruction: the worker pool goes first (its pending jobs hold
  // sessions whose sockets need their context), then the listener, then the contexts;
  // the counter outlives all sessions.
  Shared shared;
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
  std::optional<net::signal_set> signals;
  std::shared_ptr<Listener> listener;
  net::thread_pool workers;

  Impl(const ServerOptions& o, const Router& router, std::size_t cap)
      : shared{router, o.limits, workers, ConnectionCounter(cap, o.limits.maxConnectionsPerClient)},
        workers(std::max(1u, o.workerThreads)) {
    shared.limits.maxConnections = cap;
    for (unsigned i = 0; i < std::max(1u, o.ioThreads); ++i) {
      contexts.push_back(std::make_unique<net::io_context>(1));
      keepRunning.push_back(net::make_work_guard(*contexts.back()));
    }
    signals.emplace(*contexts.front(), SIGINT, SIGTERM);
  }
};

Server::Server(const ServerOptions& options, const Router& router) {
  std::size_t cap = fitConnectionCap(options.limits.maxConnections);
  impl_ = std::make_unique<Impl>(options, router, cap);
  error_code ec;
  auto address = net::ip::make_address(options.bind, ec);
  if (ec) throw std::runtime_error("--bind " + options.bind + " is not an IP address");
  try {
    impl_->listener = std::make_shared<Listener>(
        impl_->contexts, tcp::endpoint(address, options.port), impl_->shared);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + options.bind + ":" +
                             std::to_string(options.port) + ": " + e.code().message());
  }
}

Server::~Server() = default;

std::uint16_t Server::port() const {
  return impl_->listener->port();
}
std::size_t Server::maxConnections() const {
  return impl_->shared.limits.maxConnections;
}

void Server::run() {
  impl_->signals->async_wait([this](error_code ec, int signal) {
    if (!ec) {
      spdlog::info("signal {} received, stopping", signal);
      stop();
    }
  });
  impl_->listener->start();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    threads.emplace_back([this, i] { impl_->contexts[i]->run(); });
  impl_->contexts.front()->run();
  for (auto& t : threads) t.join();
  impl_->workers.join();
}

void Server::stop() {
  impl_->listener->stop();
  for (auto& c : impl_->contexts) c->stop();
}

}  // namespace orlune::http
