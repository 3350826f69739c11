// The update check, POST "/api/update/check": the app sends its product, platform and
// version; the answer says whether the releases file has a newer version for that
// platform, whether it is mandatory, and where to get it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/version.hpp"
#include "http/message.hpp"
#include "store/store.hpp"

namespace orlune::handlers {

struct Release {
  Version version;
  std::optional<Version> minVersion;  // older programs must update (forceUpdate)
  std::string changelog;
  std::string downloadUrl;
};

// platform ("windows", "linux", "android", "ios", …) -> its current release
using Releases = std::map<std::string, Release, std::less<>>;

// Reads {"platforms": {"<platform>": {"version", "minVersion"?, "changelog"?,
// "downloadUrl"}}}. Problems (a version that is no version, a minimum above the version, a
// download address that is not https) go to `errors`. Plain http:// addresses are taken
// only with `allowHttp`, a switch for tests on this machine: an installer fetched in the
// clear could be swapped on the way.
std::optional<Releases> parseReleases(const OrderedJson& file, std::vector<std::string>& errors,
                                      bool allowHttp = false);

struct UpdateAnswer {
  bool hasUpdate = false;
  bool forceUpdate = false;
  std::string version, changelog, downloadUrl;
};

// The answer for one platform and the version the program runs. A platform without a
// release has no update. Example: release 1.10.0 with minimum 1.9.0, program 1.8.5 ->
// hasUpdate and forceUpdate; program 1.9.0 -> hasUpdate only; program 1.10 -> neither.
UpdateAnswer answerFor(const Releases& releases, std::string_view platform, const Version& current);

class UpdateHandler {
 public:
  // `store` may be null (nothing is counted); `today` gives the UTC day for the counts.
  UpdateHandler(Releases releases, store::Store* store, std::function<std::string()> today);
  http::Response operator()(const http::Request& request) const;

 private:
  Releases releases_;
  store::Store* store_;
  std::function<std::string()> today_;
};

// Today's date in UTC, "2026-09-14".
std::string utcDay();

}  // namespace orlune::handlers
