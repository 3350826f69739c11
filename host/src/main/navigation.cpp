/*
 * Turns a sign-in return address into one on the app's own page, by string checks alone. An
 * address must pass in turn the scheme, an empty or "/" path, and exactly one plain `code` and one
 * plain `state` in its query; the first check that fails ends it with nullopt. The result is built
 * from the caller's origin and page plus those two values, copied without decoding.
 */
#include "main/navigation.hpp"

#include <algorithm>

namespace orlune {
namespace {

// Characters a query value may carry through unchanged (already percent-encoded by its sender).
bool plainValue(std::string_view v) {
  // Empty values and those over 512 bytes fail too. As & and # are outside the set, a value cannot
  // add a parameter or a fragment to the address built from it.
  return !v.empty() && v.size() <= 512 && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '%';
  });
}

// The prefix must be given in lower case, since only s is folded.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> signInReturnAddress(std::string_view uri, std::string_view appOrigin,
                                               std::string_view page) {
  std::size_t rest = 0;
  if (startsWithNoCase(uri, "https://"))
    rest = 8;
  else if (startsWithNoCase(uri, "http://"))
    rest = 7;
  else
    return std::nullopt;
  uri = uri.substr(0, uri.find('#'));
  const std::size_t pathAt = uri.find_first_of("/?", rest);
  if (pathAt == std::string_view::npos || pathAt == rest) return std::nullopt;
  std::string_view path = uri.substr(pathAt);
  const std::size_t queryAt = path.find('?');
  if (queryAt == std::string_view::npos) return std::nullopt;
  const std::string_view pathOnly = path.substr(0, queryAt);
  if (!pathOnly.empty() && pathOnly != "/") return std::nullopt;  // only the service's "/"
  std::string_view query = path.substr(queryAt + 1);

  std::optional<std::string_view> code;
  std::optional<std::string_view> state;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);
    if (name == "code") {
      if (code) return std::nullopt;  // two codes: not a return we can read
      code = value;
    } else if (name == "state") {
      if (state) return std::nullopt;
      state = value;
    }
  }
  if (!code || !state || !plainValue(*code) || !plainValue(*state)) return std::nullopt;
  std::string out(appOrigin);
  out += '/';
  out += page;
  out += "?code=";
  out += *code;
  out += "&state=";
  out += *state;
  return out;
}

}  // namespace orlune
