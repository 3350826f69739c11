/*
 * Serves canned HTTP replies on a loopback port chosen by the system, and keeps what clients sent
 * for later inspection. An acceptor thread hands each connection to its own thread, which reads
 * one request, records it, asks the handler for a reply, sends or stalls it, and closes the
 * socket. The blocking socket waits poll in 50 ms steps and check an atomic stop flag, so the
 * destructor can end and join the threads. One mutex guards the recorded requests and the list of
 * connection threads.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests and the stand-in service: one
// thread per connection, answers from a handler, can hold a reply back to exercise time limits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune::test {

class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    bool stallBeforeHeaders = false;   // never answer
    bool stallAfterHeaders = false;    // send headers and half the body, then nothing
  };
  struct Request {
    std::string method;
    std::string path;  // with its query
    std::string body;
  };
  using Handler = std::function<Reply(const std::string& path)>;
  using RequestHandler = std::function<Reply(const Request& request)>;

  // std::function accepts only callables that fit its signature, so a lambda taking a string
  // selects this overload and one taking a Request selects the other.
  explicit LocalHttpServer(Handler handler)
      : LocalHttpServer(RequestHandler(
            [h = std::move(handler)](const Request& request) { return h(request.path); })) {}

  explicit LocalHttpServer(RequestHandler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel pick a free one; getsockname then reads it back
    // for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Listening already: clients connect as soon as the constructor returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LocalHttpServer() {
    stop_ = true;
    acceptor_.join();  // no new connections after this
    std::vector<std::thread> connections;
    {
      // The threads are swapped out and joined without the lock, because serve() takes mutex_ to
      // record its request and would otherwise deadlock with the join.
      std::lock_guard<std::mutex> lock(mutex_);
      connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
    ::close(listener_);
  }

  // The raw head of every request received so far.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits until the server stops or the client goes away.
  void hold(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char c;
        // MSG_PEEK leaves data unread; zero means that the client closed its side, a negative
        // result an error.
        if (::recv(fd, &c, 1, MSG_PEEK) <= 0) return;
      }
    }
  }

  static std::string lowerCase(std::string s) {
    // tolower is undefined for negative char values, hence the cast. The length stays the same, so
    // offsets found in the result also fit the original text.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  static void sendAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      // send may take only part of the data. MSG_NOSIGNAL turns a closed connection into an error
      // return instead of a SIGPIPE that would kill the test process.
      const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 50) < 0) break;
      if (!(p.revents & POLLIN)) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // The body, as long as the head says (a reply sent over an unread body may be lost).
    const auto headEnd = request.find("\r\n\r\n");
    std::size_t length = 0;
    // The searched text is 17 characters long, and the search for the line's end starts at + 2 to
    // skip its own leading line break. With "POST /x HTTP/1.1", "Content-Length: 5" and body
    // "hello", at is 16, the number's text is " 5" and headEnd is 35, so reading goes on to 35 + 4
    // + 5 = 44 bytes.
    if (const auto at = lowerCase(request.substr(0, headEnd)).find("\r\ncontent-length:");
        headEnd != std::string::npos && at != std::string::npos)
      length = std::stoul(request.substr(at + 17, request.find("\r\n", at + 2) - at - 17));
    while (headEnd != std::string::npos && request.size() < headEnd + 4 + length) {
      pollfd p{fd, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 50) < 0) break;
      if (!(p.revents & POLLIN)) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the path "/a?b=1". Without
    // two spaces no reply is sent.
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so a stalled request is visible too. The entry holds all
      // bytes read, including a body, and is partial or empty if the client left early.
      requests_.push_back(request);
    }
    if (sp1 != std::string::npos && sp2 != std::string::npos) {
      const Request parsed{request.substr(0, sp1), request.substr(sp1 + 1, sp2 - sp1 - 1),
                           headEnd == std::string::npos ? "" : request.substr(headEnd + 4)};
      // Runs on the connection's thread without mutex_, so handlers may run concurrently and must
      // protect any state they share.
      const Reply r = handler_(parsed);
      if (r.stallBeforeHeaders) {
        hold(fd);
      } else {
        std::string head = "HTTP/1.1 " + std::to_string(r.status) +
                           " X\r\nContent-Length: " + std::to_string(r.body.size()) +
                           "\r\nConnection: close\r\n";
        for (const auto& h : r.headers) head += h + "\r\n";
        sendAll(fd, head + "\r\n");
        if (r.stallAfterHeaders) {
          // Content-Length already announced the full size: for a 10-byte body the client gets 5
          // bytes and keeps waiting for the rest.
          sendAll(fd, r.body.substr(0, r.body.size() / 2));
          hold(fd);
        } else {
          sendAll(fd, r.body);
        }
      }
    }
    ::close(fd);
  }

  RequestHandler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace orlune::test
