// One harness for every entry point that reads text from outside: request bodies, the
// request headers and queries that steer an answer, and the deployment files. The first
// byte picks the entry point; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <sodium.h>

#include <spdlog/spdlog.h>

#include "core/json.hpp"
#include "core/secrets.hpp"
#include "core/version.hpp"
#include "handlers/accounts.hpp"
#include "handlers/catalogue.hpp"
#include "handlers/client_config.hpp"
#include "handlers/update.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/negotiation.hpp"
#include "http/router.hpp"
#include "store/store.hpp"

namespace {

using namespace orlune;

const http::Router& updateRouter() {
  static handlers::Releases releases = [] {
    std::vector<std::string> errors;
    return *handlers::parseReleases(OrderedJson::parse(R"({"platforms": {
        "windows": {"version": "1.10.0", "minVersion": "1.9.0", "downloadUrl": "https://d.test/a.exe"}}})"),
                                    errors);
  }();
  static handlers::UpdateHandler update(releases, nullptr,
                                        [] { return std::string("2026-09-14"); });
  static http::Router router = [] {
    std::string refused;
    http::Router r(http::CorsPolicy::make({"https://web.example"}, refused));
    r.add(http::Method::Post, "/api/update/check", std::cref(update));
    return r;
  }();
  return router;
}

void fuzzUpdateCheck(std::string_view body) {
  http::Request req;
  req.method = http::Method::Post;
  req.path = "/api/update/check";
  req.headers = {{"content-type", "application/json"}, {"origin", "orlune://app"}};
  req.body = std::string(body);
  http::Response r = updateRouter().handle(req);
  Json answer = Json::parse(*r.body);
  // Every answer is JSON with `ok`, and no input makes the handler fail inside (500).
  if (r.status >= 500 || !answer.contains("ok") || (r.status != 200 && answer["ok"] != false))
    __builtin_trap();
}

// The account calls over a throw-away database that holds one signed-in account, so
// input that names it gets past the token check: every answer is JSON with `ok`, and no
// input makes a call fail inside (500).
constexpr const char* kAnonId = "AAAAAAAA";
constexpr const char* kToken = "fuzz-session-token";

struct AccountRoute {
  http::Method method;
  const char* path;
};
constexpr AccountRoute kAccountRoutes[] = {
    {http::Method::Post, "/api/mine/register"},
    {http::Method::Post, "/api/mine/bind"},
    {http::Method::Post, "/api/mine/login"},
    {http::Method::Post, "/api/mine/rename"},
    {http::Method::Post, "/api/mine/change-password"},
    {http::Method::Post, "/api/mine/reset-password"},
    {http::Method::Post, "/api/mine/data"},
    {http::Method::Get, "/api/mine/data"},
    {http::Method::Post, "/api/mine/wx-login"},
    {http::Method::Post, "/api/mine/douyin-login"},
    {http::Method::Post, "/api/mine/wx-rebind"},
    {http::Method::Post, "/api/mine/wx-unbind"},
    {http::Method::Post, "/api/feedback"},
    {http::Method::Get, "/api/mine/sync"},
    {http::Method::Get, "/api/notifications"},
    {http::Method::Get, "/api/douyin/callback"},
};

struct AccountWorld {
  std::unique_ptr<store::Store> store;
  std::optional<handlers::Accounts> accounts;
  std::optional<http::Router> router;
  AccountWorld() {
    if (sodium_init() < 0) __builtin_trap();
    store = store::openStore("sqlite::memory:").store;
    if (!store) __builtin_trap();
    store->createGuest(kAnonId, "web", 0);
    store->bindUsername(kAnonId, "fuzzer", "not-a-hash");
    store->addSession(sha256Hex(kToken), {kAnonId, kAnonId, INT64_MAX / 2}, 0);
    handlers::AccountSettings settings;
    settings.passwordHashesAtOnce = 1;
    // Throttling never ends within a run: a long run only meets the 429 answers.
    settings.loginPerAddress.maxFailures = 1'000'000;
    settings.loginPerUser.maxFailures = 1'000'000;
    settings.registerPerAddress.maxFailures = 1'000'000;
    settings.feedbackPerUser.maxFailures = 1'000'000;
    settings.appOrigins = {"orlune://app"};
    accounts.emplace(*store, settings, [] { return store::Millis{1'800'000'000'000}; });
    std::string refused;
    router.emplace(http::CorsPolicy::make({}, refused));
    accounts->addRoutes(*router);
  }
};

void fuzzAccountCall(std::string_view input, unsigned which) {
  static AccountWorld world;
  const AccountRoute& route = kAccountRoutes[which % std::size(kAccountRoutes)];
  http::Request req;
  req.method = route.method;
  req.path = route.path;
  req.peer = "127.0.0.1";
  req.headers = {{"authorization", std::string("Bearer ") + kToken}};
  if (route.method == http::Method::Get) {
    req.query = std::string(input);
  } else {
    req.headers.emplace_back("content-type", "application/json");
    req.body = std::string(input);
  }
  http::Response r = world.router->handle(req);
  if (r.status >= 500 && r.status != 502 && r.status != 503) __builtin_trap();
  if (std::string_view(route.path) == "/api/douyin/callback") return;  // a page, not JSON
  Json answer = Json::parse(*r.body);
  if (!answer.contains("ok") || (r.status != 200 && answer["ok"] != false)) __builtin_trap();
}

void fuzzDeploymentFile(std::string_view text, int which) {
  ParsedFile parsed = parseFileJson(text);
  if (!parsed.value) return;
  std::vector<std::string> notes, errors;
  switch (which) {
    case 0: handlers::checkRecipes(*parsed.value); break;
    case 1: handlers::checkIngredients(*parsed.value); break;
    case 2: handlers::checkNutrients(*parsed.value); break;
    case 3: handlers::checkClientConfig(*parsed.value, notes); break;
    default: handlers::parseReleases(*parsed.value, errors); break;
  }
  dumpJson(*parsed.value);
}

void fuzzRequestText(std::string_view text) {
  http::chooseEncoding(text);
  http::etagMatches(text, "\"abc-br\"");
  http::queryParam(text, "product");
  std::string path, query;
  http::splitTarget(text, path, query);
  http::normaliseOrigin(text);
  if (auto v = parseVersion(text)) {
    // A version read back from its own text compares equal to itself.
    auto again = parseVersion(v->text());
    if (!again || compareVersions(*v, *again) != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  spdlog::set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // 0-6: the update check, request texts and deployment files; 7 and above: the account
  // calls, one per value.
  if (data[0] >= 7) {
    fuzzAccountCall(rest, data[0] - 7u);
    return 0;
  }
  switch (data[0]) {
    case 0: fuzzUpdateCheck(rest); break;
    case 1: fuzzRequestText(rest); break;
    default: fuzzDeploymentFile(rest, data[0] - 2); break;
  }
  return 0;
}
