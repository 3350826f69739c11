/*
 * Fetches an address with libcurl and hands the body to a sink in pieces. One Transfer on the
 * caller's stack is shared by the three callbacks during curl_easy_perform: they count bytes, note
 * when the headers ended and record why they stopped. httpDownload then turns that record and
 * libcurl's code into one error text.
 */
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
  const BodySink* sink = nullptr;
  std::uint64_t received = 0;
  std::optional<std::string> stopped;  // why the sink or the size limit ended the transfer
};

// Returning fewer bytes than offered makes libcurl abort the transfer, so each refusal stores its
// reason in stopped first and then returns 0.
size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  t->received += len;
  // The check comes before the sink sees the piece. With a limit of 10, pieces of 6 and 5 bytes
  // deliver the first and refuse the second at 11; a body of exactly 10 passes.
  if (t->limits.maxBytes && t->received > t->limits.maxBytes) {
    t->stopped = tooLargeText(t->limits.maxBytes);
    return 0;
  }
  try {
    if (auto err = (*t->sink)(std::string_view(data, len))) {
      t->stopped = std::move(err);
      return 0;
    }
  } catch (const std::exception& e) {
    // Not across libcurl's C frames.
    t->stopped = e.what();
    return 0;
  }
  return len;
}

// A blank header line ends one response's headers; a redirect's headers do not end the
// first phase, since the response that counts is the one after the last redirect.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    // 304 lies in the 3xx range but leads nowhere else, so its headers do start the body phase.
    const bool redirect = code >= 300 && code < 400 && code != 304;
    if (!redirect) t->responseAt = Clock::now();
  }
  return size * n;
}

// libcurl calls this regularly even while no data arrives, so a stalled server is noticed too; a
// nonzero answer aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  // With both limits at 30 s and headers complete after 12 s, the body may take until 42 s.
  const bool over = t->responseAt == Clock::time_point{} ? now - t->started > t->limits.response
                                                         : now - t->responseAt > t->limits.body;
  if (over) t->timedOut = true;
  return over ? 1 : 0;
}

}  // namespace

std::string tooLargeText(std::uint64_t maxBytes) {
  // Whole MiB, rounded down: a limit of 1,572,864 bytes is shown as 1.
  return "下载的文件超过 " + std::to_string(maxBytes / (1024 * 1024)) + " MiB 的上限，已停止";
}

HttpResult httpGet(const std::string& url, const HttpLimits& limits) {
  std::string body;
  const BodySink sink = [&body](std::string_view piece) -> std::optional<std::string> {
    body.append(piece);
    return std::nullopt;
  };
  HttpResult result = httpDownload(url, limits, sink);
  // On failure the pieces gathered so far are dropped and the body stays empty.
  if (result.ok) result.body = std::move(body);
  return result;
}

HttpResult httpDownload(const std::string& url, const HttpLimits& limits, const BodySink& sink) {
  // Global setup must happen once before any handle is made; simultaneous first callers wait here
  // for it.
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
  t.sink = &sink;
  char errbuf[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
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
  // Without this libcurl never calls onProgress, and neither time limit would be enforced there.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  // A body announced as larger than the limit is refused before it is read.
  if (limits.maxBytes)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));

  const CURLcode rc = curl_easy_perform(c);
  // Read on failure as well; it stays 0 when no response came.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  if (rc == CURLE_OK) {
    result.ok = true;
  } else if (t.stopped) {
    // Checked before the code, since a stop from onBody reaches here only as a general write
    // error.
    result.error = *t.stopped;
  } else if (rc == CURLE_FILESIZE_EXCEEDED) {
    result.error = tooLargeText(limits.maxBytes);
  } else if (t.timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
    result.error = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
  } else {
    result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  }
  return result;
}

}  // namespace orlune
