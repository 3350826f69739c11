/*
 * Decides which web origins may read the service's answers and writes the matching CORS headers.
 * Configured origins are normalised once in make, and requests are then compared with that list
 * exactly. preflight sets neither Access-Control-Allow-Origin nor Vary, so its answer needs
 * decorate as well before a browser will accept it.
 */
#include "http/cors.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "http/errors.hpp"

namespace orlune::http {
namespace {

constexpr std::string_view kAllowMethods = "GET, POST, DELETE, OPTIONS";
constexpr std::string_view kAllowHeaders = "Content-Type, X-Product, x-anon-id, Authorization";

}  // namespace

std::optional<std::string> normaliseOrigin(std::string_view origin) {
  // Only one trailing slash is forgiven; a second one is refused as a host character below.
  if (origin.ends_with('/')) origin.remove_suffix(1);
  std::size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 >= origin.size()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    char c = origin[i];
    bool schemeChar =
        std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    bool hostChar = schemeChar || c == ':' || c == '[' || c == ']' || c == '_';
    if (i < sep ? !schemeChar : (i >= sep + 3 && !hostChar)) return std::nullopt;
    out.push_back(asciiLower(c));
  }
  return out;
}

CorsPolicy CorsPolicy::make(const std::vector<std::string>& webOrigins, std::string& refused) {
  CorsPolicy p;
  p.origins_.emplace_back(kDesktopOrigin);
  refused.clear();
  for (const std::string& o : webOrigins) {
    auto norm = normaliseOrigin(o);
    if (!norm) {
      if (refused.empty()) refused = o;
      // A bad entry is skipped, not fatal: the valid ones after it still enter the policy, and the
      // caller learns of the problem through `refused`.
      continue;
    }
    if (std::find(p.origins_.begin(), p.origins_.end(), *norm) == p.origins_.end())
      p.origins_.push_back(std::move(*norm));
  }
  return p;
}

bool CorsPolicy::allows(std::string_view origin) const {
  // Browsers send the origin in lower case; compare exactly, so "null" never matches.
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

// An existing Vary is extended, not replaced: "Accept-Encoding" becomes "Accept-Encoding, Origin".
// A disallowed origin gets no error here, just no allow header.
void CorsPolicy::decorate(const Request& request, Response& response) const {
  std::string_view origin = request.header("origin");
  if (!origin.empty() && allows(origin))
    response.set("Access-Control-Allow-Origin", std::string(origin));
  std::string_view vary = response.header("vary");
  if (vary.empty())
    response.set("Vary", "Origin");
  else if (vary.find("Origin") == std::string_view::npos)
    response.set("Vary", std::string(vary) + ", Origin");
}

Response CorsPolicy::preflight(const Request& request) const {
  std::string_view origin = request.header("origin");
  if (origin.empty() || !allows(origin)) return errorResponse(ApiError::OriginNotAllowed);
  Response r;
  r.status = 204;
  r.set("Access-Control-Allow-Methods", std::string(kAllowMethods));
  r.set("Access-Control-Allow-Headers", std::string(kAllowHeaders));
  // In seconds: a browser may reuse this preflight answer for up to ten minutes.
  r.set("Access-Control-Max-Age", "600");
  return r;
}

}  // namespace orlune::http
