// One harness for every entry point that reads text from outside: request bodies, the
// request headers and queries that steer an answer, and the deployment files. The first
// byte picks the entry point; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "core/json.hpp"
#include "core/version.hpp"
#include "handlers/catalogue.hpp"
#include "handlers/client_config.hpp"
#include "handlers/update.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/negotiation.hpp"
#include "http/router.hpp"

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
  switch (data[0] % 7) {
    case 0: fuzzUpdateCheck(rest); break;
    case 1: fuzzRequestText(rest); break;
    default: fuzzDeploymentFile(rest, data[0] % 7 - 2); break;
  }
  return 0;
}
