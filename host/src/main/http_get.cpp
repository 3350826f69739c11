#include "main/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orlune {
namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  HttpLimits limits;
  Clock::time_point started = Clock::now();
  Clock::time_point responseAt{};  // zero until the final headers are complete
  bool timedOut = false;
  CURL* curl = nullptr;
  std::string body;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body.append(data, size * n);
  return size * n;
}

// A blank header line ends one response's headers; a redirect's headers do not end the
// first phase, since the response that counts is the one after the last redirect.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    const bool redirect = code >= 300 && code < 400 && code != 304;
    if (!redirect) t->responseAt = Clock::now();
  }
  return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  const bool over = t->responseAt == Clock::time_point{} ? now - t->started > t->limits.response
                                                         : now - t->responseAt > t->limits.body;
  if (over) t->timedOut = true;
  return over ? 1 : 0;
}

}  // namespace

HttpResult httpGet(const std::string& url, const HttpLimits& limits) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  Transfer t;
  t.limits = limits;
  t.curl = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orlune");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.response.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  if (rc == CURLE_OK) {
    result.ok = true;
    result.body = std::move(t.body);
  } else if (t.timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
    result.error = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
  } else {
    result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  }
  return result;
}

}  // namespace orlune
