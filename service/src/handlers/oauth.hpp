// Exchanging a WeChat or Douyin authorization code for the user's identity at the
// provider's documented token endpoints (addresses are settings, so tests point them at a
// fake on 127.0.0.1). Application secrets come from the environment, never from the code.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orlune::handlers {

struct OAuthApp {
  std::string appId, secret;
  bool configured() const { return !appId.empty() && !secret.empty(); }
};

struct OAuthSettings {
  std::string wechatApi = "https://api.weixin.qq.com";
  std::string douyinApi = "https://open.douyin.com";
  OAuthApp wechatMini;  // the mini program (jscode2session)
  OAuthApp wechatApp;   // the mobile app (open platform)
  OAuthApp wechatWeb;   // the QR sign-in of the web site
  OAuthApp douyin;      // client key and secret
  long timeoutMs = 5000;
};

enum class OAuthFlow { WechatMini, WechatApp, WechatWeb, Douyin };

struct OAuthOutcome {
  enum class Kind { Ok, CodeRefused, ProviderDown, NotConfigured } kind = Kind::ProviderDown;
  std::string id;      // stable identity: "u:" + union id, else "o:" + app id + ":" + open id
  std::string nick;    // may be empty
  std::string detail;  // for the log: the provider's error code, or what went wrong
};

struct FetchResult {
  long status = 0;
  std::string body;
};
// One HTTP request: GET when `body` is empty; nothing when the provider cannot be reached.
using HttpFetch = std::function<std::optional<FetchResult>(
    const std::string& url, const std::string& body, const std::string& contentType)>;

// The libcurl client used by the service (time limit from the settings, no redirects).
HttpFetch curlFetch(long timeoutMs);

OAuthOutcome exchangeCode(const OAuthSettings& settings, const HttpFetch& fetch, OAuthFlow flow,
                          const std::string& code);

}  // namespace orlune::handlers
