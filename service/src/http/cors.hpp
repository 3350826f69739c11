// Cross-origin rules for the "/api/" paths: the desktop page's origin and the configured
// web origins may call the service from their pages; no other origin is named in answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace orlune::http {

// The origin of the desktop program's page; fixed forever, since its storage is bound to it.
inline constexpr std::string_view kDesktopOrigin = "orlune://app";

class CorsPolicy {
 public:
  // Takes the configured web origins ("https://orlune.example.com"). Adds the desktop
  // origin. A malformed origin (with a path, spaces, …) or "null" is refused: the result
  // holds the first refused entry in `refused`.
  static CorsPolicy make(const std::vector<std::string>& webOrigins, std::string& refused);

  bool allows(std::string_view origin) const;

  // Adds Access-Control-Allow-Origin for an allowed Origin and `Vary: Origin` always, so
  // that a shared cache never hands one origin's answer to another.
  void decorate(const Request& request, Response& response) const;

  // Answers an OPTIONS preflight: 204 with the methods and headers the app uses for an
  // allowed origin, 403 otherwise.
  Response preflight(const Request& request) const;

  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
};

// "https://a.example:8443" -> itself; "https://A.example/" -> "https://a.example";
// "null", "", "https://a.example/path", "a.example" -> nothing.
std::optional<std::string> normaliseOrigin(std::string_view origin);

}  // namespace orlune::http
