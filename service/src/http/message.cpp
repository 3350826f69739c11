/*
 * Looks up and sets headers on request and response records and splits a request target into path
 * and query. Request names are compared exactly and response names without regard to case. Header
 * lookups return views into the record, which end with it or when its headers change.
 */
#include "http/message.hpp"

#include "core/text.hpp"
#include "http/negotiation.hpp"

namespace orlune::http {

std::string_view methodName(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Head: return "HEAD";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Options: return "OPTIONS";
    case Method::Patch: return "PATCH";
    case Method::Other: break;
  }
  return "OTHER";
}

// `lowerName` must be in lower case: "Content-Type" would find nothing.
std::string_view Request::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return {};
}

// Replaces the first match in place, keeping its position and the spelling of its name.
void Response::set(std::string name, std::string value) {
  for (auto& [n, v] : headers) {
    if (equalsNoCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

std::string_view Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (equalsNoCase(n, name)) return v;
  return {};
}

bool splitTarget(std::string_view target, std::string& path, std::string& query) {
  // Absolute form ("http://host/path"), which a proxy may pass on: keep the path only.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && equalsNoCase(target.substr(0, scheme.size()), scheme)) {
      std::size_t slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? std::string_view{"/"} : target.substr(slash);
      break;
    }
  }
  if (target.empty() || target.front() != '/') return false;
  std::size_t q = target.find('?');
  // The query is cut off before decoding, so an encoded question mark stays in the path:
  // "/a%3Fb?x=1" gives path "/a?b" and query "x=1".
  std::string_view rawPath = target.substr(0, q);
  std::size_t hash = rawPath.find('#');
  if (hash != std::string_view::npos) rawPath = rawPath.substr(0, hash);
  auto decoded = percentDecode(rawPath, false);
  if (!decoded || decoded->find('\0') != std::string::npos) return false;
  // Assigned only after the last check, so a false return leaves both outputs untouched.
  path = std::move(*decoded);
  query = q == std::string_view::npos ? std::string{} : std::string(target.substr(q + 1));
  if (std::size_t h = query.find('#'); h != std::string::npos) query.resize(h);
  return true;
}

}  // namespace orlune::http
