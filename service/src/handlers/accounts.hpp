// The account calls below "/api/mine/", the notices ("/api/notifications") and feedback
// ("/api/feedback"). The anonymous id names a user but proves nothing: a session token
// (`Authorization: Bearer`, 256 random bits, kept only as a hash) proves it, and every
// call but "login", "captcha" and "reset-password" (and a device's first "register")
// needs one whose user is the id the call names.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/secrets.hpp"
#include "handlers/oauth.hpp"
#include "http/router.hpp"
#include "store/store.hpp"

namespace orlune::handlers {

struct AccountSettings {
  store::Millis sessionLifetime = 90LL * 24 * 3600 * 1000;
  store::ThrottleRule loginPerUser{5, 15 * 60 * 1000, 15 * 60 * 1000};
  store::ThrottleRule loginPerAddress{30, 15 * 60 * 1000, 15 * 60 * 1000};
  store::ThrottleRule registerPerAddress{60, 3600 * 1000, 3600 * 1000};
  store::ThrottleRule feedbackPerUser{20, 24 * 3600 * 1000, 24 * 3600 * 1000};
  store::Millis captchaLifetime = 5 * 60 * 1000;
  store::Millis ticketLifetime = 10 * 60 * 1000;
  unsigned passwordHashesAtOnce = 2;
  OAuthSettings oauth;
  // Origins of the app's pages besides the service's own (the site's other origins and
  // "orlune://app"): the Douyin return page hands its code only to these.
  std::vector<std::string> appOrigins;
  store::Millis stateLifetime = 10 * 60 * 1000;  // a Douyin state is honoured this long
};

// The fourteen cloud items, and the size each may have as JSON text.
inline constexpr std::size_t kMaxCloudItemBytes = 256 * 1024;
bool isCloudKind(std::string_view kind);

class Accounts {
 public:
  Accounts(store::Store& store, AccountSettings settings,
           std::function<store::Millis()> clock = nullptr);
  ~Accounts();
  void addRoutes(http::Router& router);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Milliseconds since 1970 by the system clock.
store::Millis nowMillis();

}  // namespace orlune::handlers
