#include "http/server.hpp"

// Boost 1.74's asio/awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <list>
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
#include "http/client_key.hpp"
#include "http/errors.hpp"

namespace orlune::http {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

using WireResponse = bhttp::response<bhttp::span_body<const char>>;

// After an answer that closes the connection, the rest of what the client still sends is
// read and dropped for a moment: closing with unread data would reset the connection and
// could destroy the answer (a 413, say) before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 2u << 20;
constexpr auto kRejectTime = std::chrono::seconds(2);
// Bytes asked of the socket at a time while a request head arrives. Small, because an
// idle or slow connection holds this much for as long as it waits.
constexpr std::size_t kHeadReadBytes = 2048;
// A read buffer that grew past this for one request is given back afterwards.
constexpr std::size_t kKeptBufferBytes = 64u << 10;
// Memory freed by a burst of connections or bodies goes back to the system once the
// connections fell by this many, or the bodies by this much, since the last look.
constexpr auto kTrimEvery = std::chrono::seconds(2);
constexpr std::size_t kTrimAfterSessions = 256;
constexpr std::size_t kTrimAfterBodyBytes = 8u << 20;
constexpr auto kDrainPoll = std::chrono::milliseconds(20);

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

// Sees a request head's bytes as they arrive and finds obsolete line folding: a header
// line that begins with a space or tab continues the line before it. Parsers disagree on
// such heads (one joins the lines, another ends the header there), so they are refused.
// Stops looking at the blank line that ends the head; empty lines before the request
// line are allowed.
class FoldScanner {
 public:
  // False once a folded line was seen.
  bool feed(std::string_view bytes) {
    for (char c : bytes) {
      if (done_) return true;
      if (c == '\n') {
        if (lineLength_ == 0 && !firstLine_) done_ = true;
        if (lineLength_ > 0) firstLine_ = false;
        lineLength_ = 0;
        continue;
      }
      if (c == '\r') continue;
      if (lineLength_ == 0 && !firstLine_ && (c == ' ' || c == '\t')) return false;
      ++lineLength_;
    }
    return true;
  }

 private:
  std::size_t lineLength_ = 0;  // characters of the current line, CR not counted
  bool firstLine_ = true;
  bool done_ = false;
};

// True when the head frames its body in a way every HTTP/1.1 implementation reads alike:
// no Transfer-Encoding, or exactly one that is just "chunked". Anything else ("identity",
// "gzip, chunked", "chunked, identity", "xchunked", two fields) could be read with another
// length by a proxy in front, and what this server took for a body would be its next
// request (request smuggling).
template <class Fields>
bool plainFraming(const Fields& fields) {
  int seen = 0;
  bool chunked = false;
  for (const auto& field : fields) {
    if (field.name() != bhttp::field::transfer_encoding) continue;
    ++seen;
    chunked = equalsNoCase(trimSpace(field.value()), "chunked");
  }
  return seen == 0 || (seen == 1 && chunked);
}

// "16 KB", "1 MB": a limit as the 413 answer names it.
std::string sizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string((bytes + 1023) >> 10) + " KB";
}

void raiseToAtLeast(std::atomic<std::size_t>& peak, std::size_t value) {
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (seen < value && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// The memory all request bodies may take together. A body takes its share when its head
// has been read (the announced length, or its route's limit while chunked) and gives it
// back once the request is answered.
class BodyBudget {
 public:
  explicit BodyBudget(std::size_t total) : total_(total) {}

  bool tryTake(std::size_t bytes) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (bytes > total_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    raiseToAtLeast(peak_, used + bytes);
    return true;
  }
  void give(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t used() const { return used_.load(std::memory_order_relaxed); }
  // The most in use since the last call; starts over from what is in use now.
  std::size_t takePeak() { return peak_.exchange(used(), std::memory_order_relaxed); }

 private:
  const std::size_t total_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> peak_{0};
};

class Session;
struct Slot;
using WaitingList = std::list<std::pair<std::weak_ptr<Session>, Slot*>>;

// A connection's place in the connection table. Guarded by the table's mutex.
struct Slot {
  net::ip::address client;     // clientKey of the peer
  bool counted = false;        // holds one of the capped slots
  bool waiting = false;        // in the list of connections waiting for a request head
  WaitingList::iterator at{};  // its entry there while waiting
};

// Counts open connections in total and per client, and keeps the connections that wait
// for a request head in the order they began to wait, so that a full server makes room
// by closing the one that has waited longest instead of turning newcomers away.
class ConnectionTable {
 public:
  ConnectionTable(std::size_t total, std::size_t perClient)
      : maxTotal_(total), maxPerClient_(perClient) {}

  // Gives `slot` a place. When every place is taken, the connection that has waited
  // longest for its request head loses its own: it is handed back in `shed` to be closed
  // (empty when it is already going). False when the client is at its own cap, or the
  // server is full and nobody waits.
  bool admit(Slot& slot, std::shared_ptr<Session>& shed) {
    std::lock_guard lock(mutex_);
    if (maxPerClient_ != 0) {
      auto it = perClient_.find(slot.client);
      if (it != perClient_.end() && it->second >= maxPerClient_) return false;
    }
    if (total_ >= maxTotal_) {
      if (waiting_.empty()) return false;
      // Its slot stays valid while it is listed: a dying session takes itself off the list
      // under this lock before its slot goes.
      shed = waiting_.front().first.lock();
      Slot* other = waiting_.front().second;
      stopWaitingLocked(*other);
      releaseLocked(*other);
    }
    ++perClient_[slot.client];
    ++total_;
    slot.counted = true;
    return true;
  }

  // The session no longer needs its place (it is being destroyed).
  void leave(Slot& slot) {
    std::lock_guard lock(mutex_);
    stopWaitingLocked(slot);
    releaseLocked(slot);
  }

  // False while draining: a connection without a request under way is closed instead.
  bool startWaiting(const std::shared_ptr<Session>& session, Slot& slot) {
    std::lock_guard lock(mutex_);
    if (draining_) return false;
    if (!slot.waiting && slot.counted) {
      slot.at = waiting_.insert(waiting_.end(), {session, &slot});
      slot.waiting = true;
    }
    return true;
  }

  void stopWaiting(Slot& slot) {
    std::lock_guard lock(mutex_);
    stopWaitingLocked(slot);
  }

  // From now on no connection starts to wait; returns those waiting now.
  std::vector<std::shared_ptr<Session>> beginDrain() {
    std::lock_guard lock(mutex_);
    draining_ = true;
    std::vector<std::shared_ptr<Session>> waiting;
    for (const auto& entry : waiting_)
      if (auto s = entry.first.lock()) waiting.push_back(std::move(s));
    return waiting;
  }

 private:
  void stopWaitingLocked(Slot& slot) {
    if (!slot.waiting) return;
    waiting_.erase(slot.at);
    slot.waiting = false;
  }

  void releaseLocked(Slot& slot) {
    if (!slot.counted) return;
    slot.counted = false;
    --total_;
    auto it = perClient_.find(slot.client);
    if (it != perClient_.end() && --it->second == 0) perClient_.erase(it);
  }

  std::mutex mutex_;
  const std::size_t maxTotal_, maxPerClient_;
  std::size_t total_ = 0;
  std::map<net::ip::address, std::size_t> perClient_;
  WaitingList waiting_;  // oldest first
  bool draining_ = false;
};

struct Shared {
  const Router& router;
  Limits limits;
  net::thread_pool& workers;
  ConnectionTable table;
  BodyBudget budget;
  std::atomic<bool> draining{false};
  std::atomic<std::size_t> sessions{0};  // alive, counted or not
  std::atomic<std::size_t> peakSessions{0};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, Shared& shared, net::ip::address peer)
      : stream_(std::move(socket)), shared_(shared), peer_(std::move(peer)) {
    slot_.client = clientKey(peer_);
    raiseToAtLeast(shared_.peakSessions, ++shared_.sessions);
  }

  ~Session() {
    shared_.table.leave(slot_);
    giveBackBody();
    --shared_.sessions;
  }

  // Runs on the acceptor's thread, before the session starts.
  bool admit(std::shared_ptr<Session>& shed) { return shared_.table.admit(slot_, shed); }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->awaitRequest(); });
  }

  // Over the connection cap: say so at once and close.
  void reject() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->rejecting_ = true;
      self->sendError(ApiError::Busy, kRejectTime);
    });
  }

  // Its place was given to a newcomer while it waited for a request head.
  void shed() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

  // Draining: a connection with no request under way closes; one whose request has begun
  // to arrive (even if only in the socket's buffer) is answered first.
  void closeIfIdle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->headBegun_ || self->requestPending()) return;
      // The read waiting for the next request may already have taken its first bytes from
      // the socket, its handler queued behind this one: closing now would drop a request
      // the client has sent. Cancelling ends only a read that has nothing (its handler
      // then closes); one that has bytes goes on to be answered.
      self->stream_.cancel();
    });
  }

 private:
  const Limits& limits() const { return shared_.limits; }

  // Between requests: wait for the next request's first bytes with the idle timeout; the
  // head then has the header timeout from there.
  void awaitRequest() {
    headBegun_ = false;
    if (buffer_.size() > 0) return readHeader();
    // Draining: only a request that has already begun to arrive is still read.
    if (!shared_.table.startWaiting(shared_from_this(), slot_) && !requestPending()) return close();
    stream_.expires_after(limits().idleTimeout);
    stream_.async_read_some(buffer_.prepare(kHeadReadBytes),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  void readHeader() {
    headBegun_ = true;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
    // The route, and so its limit, is known once the head is read; until then the
    // largest limit keeps the parser from refusing what the route would take.
    parser_->body_limit(shared_.router.largestBodyLimit());
    headBytes_ = 0;
    folds_ = FoldScanner();
    if (!folds_.feed(bufferText())) return sendError(ApiError::BadRequest, limits().writeTimeout);
    shared_.table.startWaiting(shared_from_this(), slot_);
    stream_.expires_after(limits().headerTimeout);
    parseHead();
  }

  std::string_view bufferText() const {
    auto data = buffer_.data();
    return {static_cast<const char*>(data.data()), data.size()};
  }

  // Feeds what has arrived to the parser; reads more until the head is complete.
  void parseHead() {
    if (buffer_.size() > 0) {
      error_code ec;
      std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      headBytes_ += used;
      if (ec && ec != bhttp::error::need_more) return onReadError(ec);
      if (parser_->is_header_done()) return onHeader();
      // The parser takes a head field by field, so its own limit sees one field at a time.
      if (headBytes_ + buffer_.size() >= limits().maxHeaderBytes)
        return sendError(ApiError::HeaderTooLarge, limits().writeTimeout);
    }
    stream_.async_read_some(
        buffer_.prepare(kHeadReadBytes), [self = shared_from_this()](error_code ec, std::size_t n) {
          if (ec) return self->close();
          self->buffer_.commit(n);
          std::string_view text = self->bufferText();
          if (!self->folds_.feed(text.substr(text.size() - n)))
            return self->sendError(ApiError::BadRequest, self->limits().writeTimeout);
          self->parseHead();
        });
  }

  void onHeader() {
    shared_.table.stopWaiting(slot_);
    if (!plainFraming(parser_->get()))
      return sendError(ApiError::BadRequest, limits().writeTimeout);
    std::optional<Request> head = requestFromHead();
    if (!head) return sendError(ApiError::BadRequest, limits().writeTimeout);
    BodyLimit rule = shared_.router.bodyLimit(*head);
    auto length = parser_->content_length();
    if (length && *length > rule.maxBytes) return refuseBody(std::move(*head));
    if (parser_->is_done()) return onRequest();
    if (!takeBody(length ? static_cast<std::size_t>(*length) : rule.maxBytes)) {
      head->keepAlive = false;
      Response busy = errorResponse(ApiError::Busy);
      busy.set("Retry-After", "5");
      return respond(std::move(*head), std::move(busy));
    }
    parser_->body_limit(rule.maxBytes);
    stream_.expires_after(rule.timeout.count() > 0 ? rule.timeout : limits().bodyTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](error_code ec, std::size_t) {
                        if (ec) return self->onReadError(ec);
                        self->onRequest();
                      });
  }

  bool takeBody(std::size_t bytes) {
    if (!shared_.budget.tryTake(bytes)) return false;
    bodyHeld_ = bytes;
    return true;
  }
  void giveBackBody() {
    if (bodyHeld_ == 0) return;
    shared_.budget.give(bodyHeld_);
    bodyHeld_ = 0;
  }

  void onReadError(error_code ec) {
    if (ec == bhttp::error::header_limit)
      return sendError(ApiError::HeaderTooLarge, limits().writeTimeout);
    if (ec == bhttp::error::body_limit) {
      if (std::optional<Request> head = requestFromHead()) return refuseBody(std::move(*head));
      return sendError(ApiError::BadRequest, limits().writeTimeout);
    }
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
  void refuseBody(Request request) {
    request.keepAlive = false;
    std::size_t limit = shared_.router.bodyLimit(request).maxBytes;
    respond(std::move(request),
            errorResponse(ApiError::BodyTooLarge, "请求内容过大（上限 " + sizeText(limit) + "）"));
  }

  void onRequest() {
    std::optional<Request> head = requestFromHead();
    if (!head) return sendError(ApiError::BadRequest, limits().writeTimeout);
    Request request = std::move(*head);
    request.body = std::move(parser_->get().body());
    parser_.reset();
    if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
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
    bool keepAlive = request.keepAlive;
    request = Request();  // the body's memory goes now, not after the answer is written
    giveBackBody();
    write(std::move(response), keepAlive, limits().writeTimeout);
  }

  void sendError(ApiError error, std::chrono::milliseconds timeout) {
    shared_.table.stopWaiting(slot_);
    Response response = errorResponse(error);
    response.set("X-Content-Type-Options", "nosniff");
    write(std::move(response), false, timeout);
  }

  // Bytes of a next request have arrived, in the read buffer or the socket's.
  bool requestPending() {
    error_code ec;
    return buffer_.size() > 0 || (stream_.socket().available(ec) > 0 && !ec);
  }

  void write(Response&& response, bool keepAlive, std::chrono::milliseconds timeout) {
    // While draining, an answer is the connection's last unless the client has already
    // sent another request.
    if (shared_.draining.load()) keepAlive = keepAlive && requestPending();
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
                         self->wire_.reset();
                         self->answer_ = Response();
                         // A rejected client is not waited for: its slot is not counted, so it
                         // must go at once.
                         if (ec || self->rejecting_) return self->close();
                         if (!keepAlive) return self->lingerClose();
                         self->awaitRequest();
                       });
  }

  void lingerClose() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    buffer_.clear();
    buffer_.shrink_to_fit();
    drain();
  }

  void drain() {
    if (drained_ > kLingerBytes) return close();
    stream_.async_read_some(buffer_.prepare(kHeadReadBytes),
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
  Slot slot_;
  bool rejecting_ = false;
  bool headBegun_ = false;  // some of a request has arrived since the last answer
  unsigned version_ = 11;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::size_t headBytes_ = 0;  // of the current head, already taken by the parser
  FoldScanner folds_;
  std::size_t bodyHeld_ = 0;  // of the body budget
  Response answer_;           // owns what wire_'s body points into while it is written
  std::optional<WireResponse> wire_;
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

  // Stops accepting. With `takeBacklog`, the connections the system has already
  // completed (their clients may have sent a request) are accepted first, so that a
  // drain answers them instead of resetting them.
  void stop(bool takeBacklog = false) {
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this(), takeBacklog] {
      error_code ignored;
      self->retry_.cancel();
      if (takeBacklog && self->acceptor_.is_open()) {
        self->acceptor_.cancel(ignored);
        self->acceptor_.non_blocking(true, ignored);
        for (;;) {
          tcp::socket socket(self->nextContext());
          error_code ec;
          self->acceptor_.accept(socket, ec);
          if (ec) break;
          self->serve(std::move(socket));
        }
      }
      self->acceptor_.close(ignored);
    });
  }

 private:
  net::io_context& nextContext() { return *contexts_[next_++ % contexts_.size()]; }

  void accept() {
    acceptor_.async_accept(nextContext(),
                           [self = shared_from_this()](error_code ec, tcp::socket socket) {
                             self->onAccept(ec, std::move(socket));
                           });
  }

  void onAccept(error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) serve(std::move(socket));
    if (!acceptor_.is_open()) return;
    if (ec) {
      // Out of file descriptors and the like: wait a little instead of spinning.
      spdlog::warn("accepting a connection failed: {}", ec.message());
      retry_.expires_after(std::chrono::milliseconds(100));
      retry_.async_wait([self = shared_from_this()](error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    accept();
  }

  void serve(tcp::socket socket) {
    error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (peerError) return;
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(std::move(socket), shared_, peer.address());
    std::shared_ptr<Session> shed;
    if (session->admit(shed)) {
      if (shed) shed->shed();
      session->start();
    } else {
      session->reject();
    }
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
  // sessions whose sockets need their context), then the timers and the listener, then
  // the contexts; the shared state outlives all sessions.
  Shared shared;
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
  std::optional<net::signal_set> signals;
  std::optional<net::steady_timer> trimTimer, drainTimer;
  std::shared_ptr<Listener> listener;
  net::thread_pool workers;
  Clock::time_point drainDeadline{};

  Impl(const ServerOptions& o, const Router& router, std::size_t cap)
      : shared{router, o.limits, workers, ConnectionTable(cap, o.limits.maxConnectionsPerClient),
               BodyBudget(o.limits.bodyBudgetBytes)},
        workers(std::max(1u, o.workerThreads)) {
    shared.limits.maxConnections = cap;
    for (unsigned i = 0; i < std::max(1u, o.ioThreads); ++i) {
      contexts.push_back(std::make_unique<net::io_context>(1));
      keepRunning.push_back(net::make_work_guard(*contexts.back()));
    }
    net::io_context& first = *contexts.front();
    signals.emplace(first, SIGINT, SIGTERM);
    trimTimer.emplace(first);
    drainTimer.emplace(first);
  }

  void awaitSignal() {
    signals->async_wait([this](error_code ec, int signal) {
      if (ec) return;
      if (shared.draining.load()) {
        spdlog::warn("signal {} received again: stopping at once", signal);
        return stopAll();
      }
      spdlog::info("signal {} received: finishing the requests under way", signal);
      beginDrain();
      awaitSignal();
    });
  }

  // Gives the memory of a past burst back to the system. Large bodies are mapped and
  // unmapped on their own (see Server::Server); this returns what smaller allocations of
  // many connections left spread over the heap.
  void trimMemory() {
    trimTimer->expires_after(kTrimEvery);
    trimTimer->async_wait([this](error_code ec) {
      if (ec) return;
      std::size_t now = shared.sessions.load();
      std::size_t peak = shared.peakSessions.exchange(now);
      std::size_t bodyNow = shared.budget.used();
      std::size_t bodyPeak = shared.budget.takePeak();
      if (peak >= now + kTrimAfterSessions || bodyPeak >= bodyNow + kTrimAfterBodyBytes)
        malloc_trim(0);
      trimMemory();
    });
  }

  void beginDrain() {
    shared.draining = true;
    listener->stop(/*takeBacklog=*/true);
    for (auto& session : shared.table.beginDrain()) session->closeIfIdle();
    drainDeadline = Clock::now() + shared.limits.drainTimeout;
    watchDrain();
  }

  void watchDrain() {
    drainTimer->expires_after(kDrainPoll);
    drainTimer->async_wait([this](error_code ec) {
      if (ec) return;
      std::size_t left = shared.sessions.load();
      if (left == 0) {
        spdlog::info("every request answered");
        return stopAll();
      }
      if (Clock::now() >= drainDeadline) {
        spdlog::warn("{} connection(s) still open after the drain timeout; closing them", left);
        return stopAll();
      }
      watchDrain();
    });
  }

  void stopAll() {
    listener->stop();
    for (auto& c : contexts) c->stop();
  }
};

Server::Server(const ServerOptions& options, const Router& router) {
  // Request bodies above this size get their own mapping and are handed back to the
  // system when freed. Without a fixed threshold the allocator raises it after the first
  // large free, and a burst of large bodies then stays in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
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
  impl_->awaitSignal();
  impl_->trimMemory();
  impl_->listener->start();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    threads.emplace_back([this, i] { impl_->contexts[i]->run(); });
  impl_->contexts.front()->run();
  for (auto& t : threads) t.join();
  // Handlers still running on the worker pool finish; their answers have nowhere to go.
  impl_->workers.join();
}

void Server::stop() {
  impl_->stopAll();
}

}  // namespace orlune::http
