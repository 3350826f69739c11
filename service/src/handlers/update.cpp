/*
 * Checks a releases file into a table and answers update requests from such a table. UpdateHandler
 * keeps its own table, and its call operator is const, so requests do not change it. For a request
 * it reads three text members, lets answerFor compare the reported version with the platform's
 * release, counts the check if there is a store, and sends the answer as JSON. Counting comes
 * after the comparison, and its failure is only logged.
 */
#include "handlers/update.hpp"

#include <chrono>
#include <ctime>

#include <spdlog/spdlog.h>

#include "core/json_check.hpp"
#include "core/product.hpp"
#include "handlers/common.hpp"
#include "http/errors.hpp"

namespace orlune::handlers {
namespace {

constexpr std::size_t kMaxPlatformLength = 32;

bool isDownloadUrl(std::string_view url, bool allowHttp) {
  auto rest = [&](std::string_view scheme) {
    return url.starts_with(scheme) && url.size() > scheme.size();
  };
  return (rest("https://") || (allowHttp && rest("http://"))) &&
         url.find_first_of(" \t\r\n\"<>") == std::string_view::npos;
}

// Platform words are short lower-case names; anything else is counted as "other".
bool plainPlatform(std::string_view p) {
  if (p.empty() || p.size() > kMaxPlatformLength) return false;
  for (char c : p)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

std::optional<Releases> parseReleases(const OrderedJson& file, std::vector<std::string>& errors,
                                      bool allowHttp) {
  // The caller's list may already hold entries, so only growth past this count makes the parse
  // fail.
  std::size_t before = errors.size();
  auto platforms = file.is_object() ? file.find("platforms") : file.end();
  // The order of the tests matters: `platforms` may be dereferenced only once it is known not to
  // be the end iterator.
  if (!file.is_object() || platforms == file.end() || !platforms->is_object()) {
    errors.push_back(
        "must be an object with \"platforms\": {\"<platform>\": {\"version\", \"downloadUrl\", "
        "…}}");
    return std::nullopt;
  }
  Releases releases;
  for (auto it = platforms->begin(); it != platforms->end(); ++it) {
    std::string where = "platform " + inQuotes(it.key());
    if (!plainPlatform(it.key())) {
      errors.push_back(where + ": platform names are lower-case letters, digits, '-' and '_'");
      continue;
    }
    if (!it->is_object()) {
      errors.push_back(where + ": must be an object");
      continue;
    }
    MemberCheck check(*it, where, errors);
    Release release;
    const std::string* version = check.text("version", Need::Required);
    const std::string* minVersion = check.text("minVersion", Need::Optional);
    const std::string* changelog = check.text("changelog", Need::Optional);
    const std::string* url = check.text("downloadUrl", Need::Required);
    auto parsed = version ? parseVersion(*version) : std::nullopt;
    if (version && !parsed)
      check.problem("\"version\" " + inQuotes(*version) + " is not a version like 1.2.1");
    if (minVersion) {
      release.minVersion = parseVersion(*minVersion);
      // A minimum equal to the version is accepted, while minimum 1.3.0 with version 1.2.1 is a
      // problem. The comparison needs both values, so it is skipped when the version itself did
      // not parse.
      if (!release.minVersion)
        check.problem("\"minVersion\" " + inQuotes(*minVersion) + " is not a version like 1.2.1");
      else if (parsed && compareVersions(*release.minVersion, *parsed) > 0)
        check.problem("\"minVersion\" is above \"version\"");
    }
    if (url && !isDownloadUrl(*url, allowHttp))
      check.problem(allowHttp ? "\"downloadUrl\" must be an http:// or https:// address"
                              : "\"downloadUrl\" must be an https:// address");
    if (!parsed || !url) continue;
    release.version = *parsed;
    release.changelog = changelog ? *changelog : "";
    release.downloadUrl = *url;
    releases.emplace(it.key(), std::move(release));
  }
  // All platforms are gone through before this point, so one run can report problems of several. A
  // single new error drops the whole table, including the platforms that were fine.
  if (errors.size() != before) return std::nullopt;
  return releases;
}

UpdateAnswer answerFor(const Releases& releases, std::string_view platform,
                       const Version& current) {
  UpdateAnswer a;
  auto it = releases.find(platform);
  if (it == releases.end()) {
    // A platform without a release gets its own version back, with both flags false and the other
    // texts empty.
    a.version = current.text();
    return a;
  }
  const Release& r = it->second;
  a.version = r.version.text();
  a.changelog = r.changelog;
  a.downloadUrl = r.downloadUrl;
  a.hasUpdate = compareVersions(r.version, current) > 0;
  // Forced implies hasUpdate. `minVersion` is tested before it is dereferenced, so a release
  // without one never forces.
  a.forceUpdate = a.hasUpdate && r.minVersion && compareVersions(current, *r.minVersion) < 0;
  return a;
}

std::string utcDay() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // gmtime_r fills the local `tm`; std::gmtime would return a buffer shared between threads.
  gmtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return day;
}

// The store is held by plain pointer and not owned, so it must outlive the handler.
UpdateHandler::UpdateHandler(Releases releases, store::Store* store,
                             std::function<std::string()> today)
    : releases_(std::move(releases)), store_(store), today_(std::move(today)) {}

http::Response UpdateHandler::operator()(const http::Request& request) const {
  auto body = jsonObjectBody(request);
  if (auto* error = std::get_if<http::ApiError>(&body)) return http::errorResponse(*error);
  const Json& q = std::get<Json>(body);
  // Null stands for a missing member and for one that is not a string, so a numeric currentVersion
  // is answered with InvalidBody. The pointers lead into `q`, hence `body` must stay alive and
  // unchanged while they are used.
  auto text = [&](const char* key) -> const std::string* {
    auto it = q.find(key);
    return it != q.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* product = text("product");
  const std::string* platform = text("platform");
  const std::string* versionText = text("currentVersion");
  if (!product || !platform || !versionText)
    return http::errorResponse(http::ApiError::InvalidBody,
                               "请求须包含 product、platform 和 currentVersion");
  if (*product != kProduct) return http::errorResponse(http::ApiError::UnknownProduct);
  auto current = parseVersion(*versionText);
  if (!current) return http::errorResponse(http::ApiError::InvalidBody, "版本号格式错误");

  UpdateAnswer a = answerFor(releases_, *platform, *current);
  if (store_) {
    // With release 1.10.0, a program reporting 1.9.0 is counted under its version and one
    // reporting 9.9.9 under "other". Testing `known` first keeps the end iterator from being
    // dereferenced.
    bool known = releases_.contains(*platform);
    // Only published platforms and versions no newer than the release are counted by name.
    bool plausible =
        known && compareVersions(*current, releases_.find(*platform)->second.version) <= 0;
    if (store_->countUpdateCheck(today_(), known ? *platform : "other",
                                 plausible ? current->text() : "other") != store::StoreStatus::Ok)
      spdlog::warn("the update check was answered but not counted: the store is unavailable");
  }
  Json answer = {
      {"ok", true},           {"hasUpdate", a.hasUpdate}, {"forceUpdate", a.forceUpdate},
      {"version", a.version}, {"changelog", a.changelog}, {"downloadUrl", a.downloadUrl}};
  return http::jsonResponse(200, dumpJson(answer));
}

}  // namespace orlune::handlers
