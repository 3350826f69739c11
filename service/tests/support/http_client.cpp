/*
 * Speaks just enough HTTP/1.1 over a loopback TCP socket for a test to see an answer as it came. A
 * request is put together as text and written out whole; fill appends whatever arrives to in_, and
 * read cuts one answer off its front, so bytes of a following answer wait there for the next read.
 * Socket failures come back as false or as an empty optional, which leaves the verdict to the
 * test.
 */
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "http/codec.hpp"

namespace orlune::testing {
namespace {

constexpr int kReadTimeoutMs = 15'000;
// 64 MiB: a cap on the decompressed size passed to both decoders.
constexpr std::size_t kDecodeLimit = 64u << 20;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<std::string> HttpResponse::decodedBody() const {
  std::string coding = header("content-encoding");
  if (coding.empty()) return body;
  if (coding == "br") return http::brotliDecompress(body, kDecodeLimit);
  if (coding == "gzip") return http::gzipDecompress(body, kDecodeLimit);
  return std::nullopt;
}

Connection::Connection(std::uint16_t port, const char* fromAddress) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (fromAddress) {
    // The local port stays 0, so the kernel picks one and only the address is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, fromAddress, &local.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

bool Connection::sendRaw(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; SIGPIPE would end the whole test program.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool Connection::send(const std::string& method, const std::string& target, const Headers& headers,
                      const std::string& body) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) req += name + ": " + value + "\r\n";
  if (!body.empty() || method == "POST")
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  return sendRaw(req);
}

bool Connection::fill() {
  pollfd p{fd_, POLLIN, 0};
  // The limit holds for each wait, not for a whole answer: a server that keeps trickling bytes can
  // take longer in total.
  if (poll(&p, 1, kReadTimeoutMs) <= 0) return false;
  char buf[16384];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  in_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<HttpResponse> Connection::read(bool headRequest) {
  std::size_t end;
  // Searched again from the start after each fill, because the blank line may be split between two
  // reads.
  while ((end = in_.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return std::nullopt;
  HttpResponse r;
  std::string head = in_.substr(0, end);
  in_.erase(0, end + 4);
  std::size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  // "HTTP/1.1 200" is 12 characters long and its status code starts at index 9.
  if (statusLine.size() < 12) return std::nullopt;
  r.status = std::atoi(statusLine.c_str() + 9);
  std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // For a value of nothing but spaces the search gives npos, and erase then empties the
      // string.
      value.erase(0, value.find_first_not_of(' '));
      // A header sent twice keeps its last value.
      r.headers[lower(line.substr(0, colon))] = value;
    }
    pos = next + 2;
  }
  // These answers end at the blank line whatever Content-Length says; waiting for the announced
  // bytes of a HEAD answer would run into the timeout.
  bool bodyless = headRequest || r.status == 204 || r.status == 304 || r.status < 200;
  std::size_t length =
      bodyless ? 0 : std::strtoull(r.header("content-length").c_str(), nullptr, 10);
  while (in_.size() < length)
    if (!fill()) return std::nullopt;
  r.body = in_.substr(0, length);
  in_.erase(0, length);
  return r;
}

// Bytes that arrive in the meantime are dropped, not added to in_, so read cannot return them
// afterwards. The deadline is fixed once, so a server that keeps sending does not prolong the
// wait.
bool Connection::closedByPeerWithin(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;  // end of stream or reset
  }
}

std::optional<HttpResponse> request(std::uint16_t port, const std::string& method,
                                    const std::string& target, const Headers& headers,
                                    const std::string& body) {
  Connection c(port);
  if (!c.connected() || !c.send(method, target, headers, body)) return std::nullopt;
  return c.read(method == "HEAD");
}

}  // namespace orlune::testing
