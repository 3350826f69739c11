// A deliberately plain HTTP/1.1 client over POSIX sockets: it sends exactly the bytes a
// test asks for, so tests can also send what no proper client would (half a request head,
// an oversized body, a bad header).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlune::testing {

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
  // The body decoded by its Content-Encoding (br, gzip or none); nothing when undecodable.
  std::optional<std::string> decodedBody() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One TCP connection to 127.0.0.1 (or from another loopback address, to act as another client).
class Connection {
 public:
  explicit Connection(std::uint16_t port, const char* fromAddress = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool sendRaw(const std::string& bytes);
  // Sends a request; adds Host and, for a body, Content-Length.
  bool send(const std::string& method, const std::string& target, const Headers& headers = {},
            const std::string& body = {});
  // Reads one answer (Content-Length framed; HEAD answers have no body).
  std::optional<HttpResponse> read(bool headRequest = false);
  // Waits for the first bytes of an answer (kept for read()); false when none come.
  bool receiveSome() { return fill(); }
  // True when the server closed the connection within `seconds`.
  bool closedByPeerWithin(double seconds);

 private:
  bool fill();
  int fd_ = -1;
  std::string in_;
};

// One request on a new connection.
std::optional<HttpResponse> request(std::uint16_t port, const std::string& method,
                                    const std::string& target, const Headers& headers = {},
                                    const std::string& body = {});

}  // namespace orlune::testing
