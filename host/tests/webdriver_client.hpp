/*
 * Turns each call into one blocking HTTP exchange with the driver, carrying JSON both ways. The
 * other methods build a path and a body and leave sending, parsing and error checks to request.
 * startSession stores the id that inSession puts into later paths, so it has to come before
 * navigation, scripts, element and window calls; waitReady needs no session.
 */
#pragma once
// A minimal W3C WebDriver client over libcurl, enough to drive the host through
// WebKitWebDriver: sessions, scripts, elements, window size and closing.
#include <curl/curl.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

namespace orlune::test {

class WebDriverClient {
 public:
  using json = nlohmann::json;

  explicit WebDriverClient(std::string base) : base_(std::move(base)) {}

  // Sends one command; returns the "value" member. Throws on transport failure and on
  // WebDriver errors unless allowError is set.
  json request(const std::string& method, const std::string& path, const json& body = nullptr,
               bool allowError = false) const {
    CURL* c = curl_easy_init();
    std::string response;
    const std::string url = base_ + path;
    // Kept in a named variable because libcurl does not copy CURLOPT_POSTFIELDS: the text must
    // live until curl_easy_perform returns.
    const std::string payload = body.is_null() ? "" : body.dump();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    // Longer than the 30 second script limit set in startSession, so a stuck script comes back as
    // a driver error before the transfer itself is cut off.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning anything but s * n would make libcurl abort the transfer.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
          static_cast<std::string*>(u)->append(d, s * n);
          return s * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK)
      throw std::runtime_error(method + " " + path + ": " + curl_easy_strerror(rc));
    // With exceptions off, a body that is not JSON gives a discarded value, so the error below can
    // quote the raw response.
    const json answer = json::parse(response, nullptr, false);
    if (answer.is_discarded()) throw std::runtime_error(method + " " + path + ": " + response);
    const json value = answer.value("value", json());
    // allowError covers only this check; transport failures and unreadable answers have thrown
    // already.
    if (!allowError && status != 200)
      throw std::runtime_error(method + " " + path + ": " + value.dump());
    return value;
  }

  // Polls /status until the driver answers.
  bool waitReady(std::chrono::seconds limit) const {
    // The limit is tested between attempts, so a slow request can run past it. A refused
    // connection throws and counts as not ready yet.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      try {
        if (request("GET", "/status").value("ready", false)) return true;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void startSession(const std::string& binary, const json& args) {
    const json caps = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    session_ = request("POST", "/session", caps).at("sessionId").get<std::string>();
    // Both values are milliseconds. With implicit at 0, find fails at once when nothing matches
    // instead of waiting.
    request("POST", inSession("/timeouts"), {{"script", 30000}, {"implicit", 0}});
  }

  void endSession() {
    if (session_.empty()) return;
    // Errors are allowed because the driver may have dropped the session already, as when
    // closeWindow shut its last window.
    request("DELETE", "/session/" + session_, nullptr, true);
    session_.clear();
  }

  void navigate(const std::string& url) const {
    request("POST", inSession("/url"), {{"url", url}});
  }

  json execute(const std::string& script, const json& args = json::array()) const {
    return request("POST", inSession("/execute/sync"), {{"script", script}, {"args", args}});
  }
  // The script ends by calling done(value), the last argument.
  json executeAsync(const std::string& script, const json& args = json::array()) const {
    // The driver appends its callback to the arguments: with two args, done is arguments[2].
    return request(
        "POST", inSession("/execute/async"),
        {{"script", "const done = arguments[arguments.length - 1];\n" + script}, {"args", args}});
  }

  std::string find(const std::string& css) const {
    const json v =
        request("POST", inSession("/element"), {{"using", "css selector"}, {"value", css}});
    // An element reference is an object with a single member, so its value is taken without naming
    // the key.
    return v.begin().value().get<std::string>();
  }
  void click(const std::string& element) const {
    // The driver expects a JSON object even without parameters; a null body would be sent as empty
    // text.
    request("POST", inSession("/element/" + element + "/click"), json::object());
  }
  json setWindowRect(int width, int height) const {
    return request("POST", inSession("/window/rect"), {{"width", width}, {"height", height}});
  }
  void closeWindow() const { request("DELETE", inSession("/window"), nullptr, true); }

 private:
  std::string inSession(const std::string& path) const { return "/session/" + session_ + path; }

  std::string base_;
  std::string session_;
};

}  // namespace orlune::test
