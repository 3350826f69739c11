#pragma once
// GET with redirects and two time limits, through libcurl.
#include <chrono>
#include <string>

namespace orlune {

struct HttpLimits {
  // Until the final response's headers have arrived (connecting and redirects included).
  std::chrono::milliseconds response{30'000};
  // From then on, for reading the body.
  std::chrono::milliseconds body{30'000};
};

struct HttpResult {
  bool ok = false;
  long status = 0;    // HTTP status; not judged here
  std::string body;   // whatever body arrived
  std::string error;  // libcurl's description of the failure when !ok
};

// Only http and https are followed, also across redirects.
HttpResult httpGet(const std::string& url, const HttpLimits& limits = {});

}  // namespace orlune
