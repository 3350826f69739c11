/*
 * Reads version texts into numbers plus a pre-release and orders them. `parseVersion` strips the
 * "v", the build data and the pre-release in turn, so that only dotted numbers remain for its
 * loop.
 */
#include "core/version.hpp"

#include <algorithm>
#include <cctype>

namespace orlune {

std::string Version::text() const {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('.');
    out += std::to_string(parts[i]);
  }
  if (!preRelease.empty()) out += "-" + preRelease;
  return out;
}

std::optional<Version> parseVersion(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // Build data goes before the dash is looked for, as it may hold one itself: "1.2.1+a-b" has no
  // pre-release.
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos)
    text = text.substr(0, plus);
  Version v;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    if (pre.empty() || pre.size() > 32) return std::nullopt;
    for (char c : pre)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return std::nullopt;
    v.preRelease = std::string(pre);
    text = text.substr(0, dash);
  }
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    // Nine digits give at most 999999999, which fits 32 bits, so `n` cannot overflow.
    if (part.empty() || part.size() > 9 || v.parts.size() == 4) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    v.parts.push_back(n);
    if (dot == std::string_view::npos) break;
    text = text.substr(dot + 1);
  }
  return v;
}

std::strong_ordering compareVersions(const Version& a, const Version& b) {
  std::size_t n = std::max(a.parts.size(), b.parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t x = i < a.parts.size() ? a.parts[i] : 0;
    std::uint32_t y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return x <=> y;
  }
  // Reached with equal numbers: the side without a pre-release is the finished release and ranks
  // higher.
  if (a.preRelease.empty() != b.preRelease.empty())
    return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Text order puts "beta.10" before "beta.9".
  return a.preRelease <=> b.preRelease;
}

}  // namespace orlune
