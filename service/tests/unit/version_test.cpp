// Versions compare by number, and the update answer follows from the releases.
#include <gtest/gtest.h>

#include "core/version.hpp"
#include "handlers/update.hpp"

namespace orlune {
namespace {

Version v(const char* text) {
  auto parsed = parseVersion(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(Versions, ReadTheFormsProgramsReport) {
  for (const char* good :
       {"1.2.1", "v1.10", "1.2.1.0", "1.3.0-beta.2", "1.2.1+bd41987", "0", "999999999.0"})
    EXPECT_TRUE(parseVersion(good)) << good;
  for (const char* bad : {"", "v", "1..2", "1.2.x", "01a", "1.2.3.4.5", "1000000000", "1.2.", ".1",
                          "1.2-", "1 .2", "-1"})
    EXPECT_FALSE(parseVersion(bad)) << bad;
  EXPECT_EQ(v("v1.2.1+bd41987").text(), "1.2.1");
  EXPECT_EQ(v("1.3.0-rc.1").text(), "1.3.0-rc.1");
}

TEST(Versions, CompareByNumberNotByText) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"1.10.0", "1.9.9", 1},
      {"1.2", "1.2.0", 0},
      {"1.2.0.1", "1.2", 1},
      {"2", "10", -1},
      {"1.3.0-beta", "1.3.0", -1},
      {"1.3.0-beta", "1.2.9", 1},
      {"1.3.0-beta.2", "1.3.0-beta.10", 1},  // pre-releases compare as text
      {"v1.2.1", "1.2.1+abc", 0},
  };
  for (const auto& c : cases) {
    auto order = compareVersions(v(c.a), v(c.b));
    int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
  }
}

TEST(UpdateAnswer, FollowsTheReleaseOfThePlatform) {
  handlers::Releases releases;
  releases["windows"] = {v("1.10.0"), v("1.9.0"), "修复", "https://d.test/o.exe"};
  releases["android"] = {v("1.2.1"), std::nullopt, "", "https://d.test/o.apk"};
  struct Case {
    const char* platform;
    const char* current;
    bool hasUpdate, forceUpdate;
    const char* version;
  } cases[] = {
      {"windows", "1.9.9", true, false, "1.10.0"},
      {"windows", "1.9.10", true, false, "1.10.0"},
      {"windows", "1.8.5", true, true, "1.10.0"},
      {"windows", "1.10", false, false, "1.10.0"},
      {"windows", "2.0.0", false, false, "1.10.0"},
      {"windows", "1.10.0-beta", true, false, "1.10.0"},
      {"android", "1.2.1", false, false, "1.2.1"},
      {"android", "0.9", true, false, "1.2.1"},   // no minimum: never forced
      {"linux", "1.0.0", false, false, "1.0.0"},  // no release for the platform
  };
  for (const auto& c : cases) {
    handlers::UpdateAnswer a = handlers::answerFor(releases, c.platform, v(c.current));
    EXPECT_EQ(a.hasUpdate, c.hasUpdate) << c.platform << " " << c.current;
    EXPECT_EQ(a.forceUpdate, c.forceUpdate) << c.platform << " " << c.current;
    EXPECT_EQ(a.version, c.version) << c.platform << " " << c.current;
  }
}

}  // namespace
}  // namespace orlune
