// Plain request and response records that the handlers work on. The Beast server turns
// wire messages into these and back, so nothing but server.cpp needs Beast's headers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune::http {

enum class Method { Get, Head, Post, Put, Delete, Options, Patch, Other };

std::string_view methodName(Method m);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  Method method = Method::Get;
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded path, without the query
  std::string query;   // the raw text after '?', without it
  HeaderList headers;  // names in lower case
  std::string body;
  bool keepAlive = true;
  std::string peer;  // the client's address ("127.0.0.1"), for per-address throttling

  // The first header of that name (lower case), or an empty view.
  std::string_view header(std::string_view lowerName) const;
};

struct Response {
  int status = 200;
  HeaderList headers;
  // Shared so that a precompressed catalogue is written from the one copy made at start.
  std::shared_ptr<const std::string> body;
  // For HEAD: the length of the body that GET would send, while no body is sent.
  bool omitBody = false;

  void set(std::string name, std::string value);
  std::string_view header(std::string_view name) const;  // case-insensitive
  std::size_t bodySize() const { return body ? body->size() : 0; }
};

// Splits "/api/config?product=orlune" into path "/api/config" (percent-decoded) and query
// "product=orlune". Returns false when the target is not an origin-form path, or when the
// path holds an encoded NUL or malformed escapes; the request is then answered 400.
bool splitTarget(std::string_view target, std::string& path, std::string& query);

}  // namespace orlune::http
