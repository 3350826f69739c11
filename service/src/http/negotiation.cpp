/*
 * Parses raw header and query text into small decisions: which coding to send, whether the
 * client's copy is current, what a parameter holds. The list loops let nextItem cut one element at
 * a time off the front of a string_view and end when the view is empty. Coding weights pass
 * through weightOf as whole thousandths, so they compare as integers. Nothing here keeps state
 * between calls.
 */
#include "http/negotiation.hpp"

#include <algorithm>
#include <cctype>

#include "core/text.hpp"

namespace orlune::http {
namespace {

// Weight of one "coding;q=0.5" element in thousandths; a malformed weight counts as 0
// (RFC 9110 allows at most three decimals, "q=1" or "q=0.xyz").
int weightOf(std::string_view params) {
  int weight = 1000;
  while (!params.empty()) {
    std::string_view p = trimSpace(nextItem(params, ';'));
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    std::string_view v = trimSpace(p.substr(2));
    if (v.empty() || (v[0] != '0' && v[0] != '1')) return 0;
    int whole = v[0] - '0';
    // frac ends in thousandths however many decimals were sent: "0.5" reads 5 with one digit, then
    // two multiplications by ten give 500.
    int frac = 0, digits = 0;
    if (v.size() > 1) {
      if (v[1] != '.') return 0;
      for (std::size_t i = 2; i < v.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(v[i])) || ++digits > 3) return 0;
        frac = frac * 10 + (v[i] - '0');
      }
    }
    while (digits++ < 3) frac *= 10;
    weight = whole * 1000 + frac;
    if (weight > 1000) return 0;
  }
  return weight;
}

}  // namespace

std::string_view encodingToken(Encoding e) {
  switch (e) {
    case Encoding::Brotli: return "br";
    case Encoding::Gzip: return "gzip";
    case Encoding::Identity: break;
  }
  return "";
}

Encoding chooseEncoding(std::string_view accept) {
  // -1 means not named, which differs from a refusing 0: with "br;q=0, *" br stays 0 and only gzip
  // takes the star's 1000.
  int br = -1, gzip = -1, star = -1;
  while (!accept.empty()) {
    std::string_view item = nextItem(accept, ',');
    std::size_t semi = item.find(';');
    std::string_view coding = trimSpace(item.substr(0, semi));
    int w = semi == std::string_view::npos ? 1000 : weightOf(item.substr(semi + 1));
    if (equalsNoCase(coding, "br"))
      br = std::max(br, w);
    else if (equalsNoCase(coding, "gzip") || equalsNoCase(coding, "x-gzip"))
      gzip = std::max(gzip, w);
    else if (coding == "*")
      star = std::max(star, w);
  }
  if (br < 0) br = star;
  if (gzip < 0) gzip = star;
  // Equal weights go to Brotli, but a higher gzip weight wins: "br;q=0.5, gzip" compares 500 with
  // 1000 and gives Gzip.
  if (br > 0 && br >= gzip) return Encoding::Brotli;
  if (gzip > 0) return Encoding::Gzip;
  return Encoding::Identity;
}

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  auto strip = [](std::string_view t) {
    if (t.size() >= 2 && (t[0] == 'W' || t[0] == 'w') && t[1] == '/') t.remove_prefix(2);
    return t;
  };
  etag = strip(etag);
  while (!ifNoneMatch.empty()) {
    std::string_view item = trimSpace(nextItem(ifNoneMatch, ','));
    if (item == "*") return true;
    if (!item.empty() && strip(item) == etag) return true;
  }
  return false;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: for "%41" i + 2 is 2 and the size 3, while "%4" has size 2 and
      // fails.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    std::string_view pair = nextItem(query, '&');
    std::size_t eq = pair.find('=');
    auto key = percentDecode(pair.substr(0, eq), true);
    // A badly encoded name is skipped, but once a name matches, its value decides: a malformed one
    // ends the search with nothing.
    if (!key || *key != name) continue;
    if (eq == std::string_view::npos) return std::string{};
    return percentDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

}  // namespace orlune::http
