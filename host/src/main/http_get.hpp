#pragma once
// GET with redirects and two time limits, through libcurl.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

struct HttpLimits {
  // Until the final response's headers have arrived (connecting and redirects included).
  std::chrono::milliseconds response{30'000};
  // From then on, for reading the body.
  std::chrono::milliseconds body{30'000};
  // The most body bytes taken; 0 for no limit. A larger body is refused.
  std::uint64_t maxBytes = 0;
};

struct HttpResult {
  bool ok = false;
  long status = 0;    // HTTP status; not judged here
  std::string body;   // whatever body arrived
  std::string error;  // libcurl's description of the failure when !ok
};

// Only http and https are followed, also across redirects.
HttpResult httpGet(const std::string& url, const HttpLimits& limits = {});

// Receives the body piece by piece; answering an error text stops the transfer with it.
using BodySink = std::function<std::optional<std::string>(std::string_view piece)>;

// As httpGet, but the body goes to the sink as it arrives (result.body stays empty).
HttpResult httpDownload(const std::string& url, const HttpLimits& limits, const BodySink& sink);

// The text for a body over the limit, e.g. "下载的文件超过 512 MiB 的上限，已停止".
std::string tooLargeText(std::uint64_t maxBytes);

}  // namespace orlune
