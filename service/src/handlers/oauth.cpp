/*
 * Trades a sign-in code from WeChat or Douyin for a user id and, where possible, a nickname.
 * exchangeCode picks the provider; its function makes a token call and then an optional profile
 * call through the HttpFetch it is given, so this logic does not depend on libcurl. curlFetch
 * supplies the real transport. Failures come back as outcome kinds that separate missing settings,
 * a provider without a usable answer and a refused code.
 */
#include "handlers/oauth.hpp"

#include <curl/curl.h>

#include <memory>

#include "core/json.hpp"

namespace orlune::handlers {
namespace {

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned because isalnum and the shift below need values from 0 to 255.
  // Encoding goes byte by byte, so a UTF-8 "é" becomes %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A missing member and one that is not a string both read as empty, which the callers treat as
// absent.
std::string textOf(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A failed fetch, a status other than 200 and a body that is not a JSON object all end as nothing
// here, so callers have one case to handle.
std::optional<Json> jsonOf(const std::optional<FetchResult>& r) {
  if (!r || r->status != 200) return std::nullopt;
  auto j = parseRequestJson(r->body);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

OAuthOutcome down(std::string detail) {
  return {OAuthOutcome::Kind::ProviderDown, {}, {}, std::move(detail)};
}

// WeChat reports failures inside a 200 answer: {"errcode": 40163, "errmsg": "code been used"}.
bool wechatError(const Json& j, OAuthOutcome& out) {
  auto it = j.find("errcode");
  // An absent errcode or one of 0 means success, and `out` is then left untouched.
  if (it == j.end() || !it->is_number_integer() || it->get<long long>() == 0) return false;
  long long code = it->get<long long>();
  // -1 (system busy) and 45011 (too many calls) are the provider's trouble, not the code's.
  out.kind = code == -1 || code == 45011 ? OAuthOutcome::Kind::ProviderDown
                                         : OAuthOutcome::Kind::CodeRefused;
  out.detail = "errcode " + std::to_string(code);
  return true;
}

OAuthOutcome wechat(const OAuthSettings& s, const HttpFetch& fetch, OAuthFlow flow,
                    const std::string& code) {
  const OAuthApp& app = flow == OAuthFlow::WechatMini  ? s.wechatMini
                        : flow == OAuthFlow::WechatApp ? s.wechatApp
                                                       : s.wechatWeb;
  // Tested before the URL is built, so no request goes out with empty credentials.
  if (!app.configured()) return {OAuthOutcome::Kind::NotConfigured, {}, {}, "not configured"};
  std::string url = flow == OAuthFlow::WechatMini
                        ? s.wechatApi + "/sns/jscode2session?appid=" + urlEncode(app.appId) +
                              "&secret=" + urlEncode(app.secret) + "&js_code=" + urlEncode(code) +
                              "&grant_type=authorization_code"
                        : s.wechatApi + "/sns/oauth2/access_token?appid=" + urlEncode(app.appId) +
                              "&secret=" + urlEncode(app.secret) + "&code=" + urlEncode(code) +
                              "&grant_type=authorization_code";
  // An empty body and content type make this a GET in curlFetch.
  auto token = jsonOf(fetch(url, {}, {}));
  if (!token) return down("token endpoint did not answer with JSON");
  OAuthOutcome out;
  if (wechatError(*token, out)) return out;
  std::string openId = textOf(*token, "openid"), unionId = textOf(*token, "unionid");
  if (openId.empty()) return down("no openid in the answer");
  out.kind = OAuthOutcome::Kind::Ok;
  // An open id is valid only within one app, so the app id is made part of it: app "wx1" and open
  // id "abc" give "o:wx1:abc". A union id is shared between apps and stands without one. The
  // prefixes keep the two forms from colliding.
  out.id = unionId.empty() ? "o:" + app.appId + ":" + openId : "u:" + unionId;
  std::string accessToken = textOf(*token, "access_token");
  if (flow != OAuthFlow::WechatMini && !accessToken.empty()) {
    // The nickname is a nicety: a failure here does not fail the sign-in.
    auto info = jsonOf(fetch(s.wechatApi + "/sns/userinfo?access_token=" + urlEncode(accessToken) +
                                 "&openid=" + urlEncode(openId),
                             {}, {}));
    // A separate outcome takes any error of the profile call, so that it cannot overwrite the
    // success already stored in `out`.
    OAuthOutcome ignored;
    if (info && !wechatError(*info, ignored)) out.nick = textOf(*info, "nickname");
  }
  return out;
}

// Douyin answers {"data": {..., "error_code": 0, "description": ""}, "message": "success"}.
std::optional<Json> douyinData(const std::optional<Json>& j, OAuthOutcome& out) {
  // On each path that returns nothing, `out` has been filled with the reason, so the caller can
  // return it as it is.
  if (!j) {
    out = down("no JSON answer");
    return std::nullopt;
  }
  auto data = j->find("data");
  if (data == j->end() || !data->is_object()) {
    out = down("no data in the answer");
    return std::nullopt;
  }
  auto code = data->find("error_code");
  if (code != data->end() && code->is_number_integer() && code->get<long long>() != 0) {
    out.kind = OAuthOutcome::Kind::CodeRefused;
    out.detail = "error_code " + std::to_string(code->get<long long>());
    return std::nullopt;
  }
  // Returned as a copy, because the callers pass a temporary that is gone after the call.
  return *data;
}

OAuthOutcome douyin(const OAuthSettings& s, const HttpFetch& fetch, const std::string& code) {
  if (!s.douyin.configured()) return {OAuthOutcome::Kind::NotConfigured, {}, {}, "not configured"};
  Json request = {{"client_key", s.douyin.appId},
                  {"client_secret", s.douyin.secret},
                  {"code", code},
                  {"grant_type", "authorization_code"}};
  OAuthOutcome out;
  // The token call sends JSON, while the profile call further down sends a form; the content type
  // passed along must match the body.
  auto data = douyinData(
      jsonOf(fetch(s.douyinApi + "/oauth/access_token/", request.dump(), "application/json")), out);
  if (!data) return out;
  std::string openId = textOf(*data, "open_id"), unionId = textOf(*data, "union_id");
  std::string accessToken = textOf(*data, "access_token");
  if (openId.empty()) return down("no open_id in the answer");
  out.kind = OAuthOutcome::Kind::Ok;
  out.id = unionId.empty() ? "o:" + s.douyin.appId + ":" + openId : "u:" + unionId;
  if (!accessToken.empty()) {
    OAuthOutcome ignored;
    auto info = douyinData(
        jsonOf(fetch(s.douyinApi + "/oauth/userinfo/",
                     "access_token=" + urlEncode(accessToken) + "&open_id=" + urlEncode(openId),
                     "application/x-www-form-urlencoded")),
        ignored);
    if (info) out.nick = textOf(*info, "nickname");
  }
  return out;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto* out = static_cast<std::string*>(target);
  constexpr std::size_t kMaxAnswer = 64 * 1024;  // a provider's answer is small
  // Returning fewer bytes than were offered makes libcurl abort the transfer, so curl_easy_perform
  // fails and the answer counts as missing. With 60 KiB held, a further 8 KiB would exceed the 64
  // KiB limit and is refused.
  if (out->size() + size * count > kMaxAnswer) return 0;
  out->append(data, size * count);
  return size * count;
}

}  // namespace

HttpFetch curlFetch(long timeoutMs) {
  // A function-local static is initialised once even when threads race, so the global setup runs
  // on the first call to curlFetch, before any handle is created.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return [timeoutMs](const std::string& url, const std::string& body,
                     const std::string& contentType) -> std::optional<FetchResult> {
    if (!started) return std::nullopt;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::nullopt;
    FetchResult result;
    curl_slist* headers = nullptr;
    if (!contentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    // The request uses this list without copying it, so it must stay alive until curl_easy_perform
    // has returned.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would be a hazard in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // This limit covers the whole transfer, connecting included, so the two limits do not add up.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // Setting the fields turns the request into a POST; with an empty body it stays a GET. libcurl
    // keeps only the pointer, so `body` must outlive the transfer, as the caller's argument does.
    if (!body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // Success here means only that an answer arrived: a 404 or 500 passes too, and jsonOf turns it
    // away by its status.
    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
  };
}

OAuthOutcome exchangeCode(const OAuthSettings& settings, const HttpFetch& fetch, OAuthFlow flow,
                          const std::string& code) {
  return flow == OAuthFlow::Douyin ? douyin(settings, fetch, code)
                                   : wechat(settings, fetch, flow, code);
}

}  // namespace orlune::handlers
