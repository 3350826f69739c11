// The deployment's configuration record and releases file are checked at start.
#include <gtest/gtest.h>

#include "handlers/client_config.hpp"
#include "handlers/update.hpp"

namespace orlune::handlers {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(ClientConfigCheck, KnownTextsMustHaveTheShapeTheAppReads) {
  std::vector<std::string> notes;
  OrderedJson good = OrderedJson::parse(R"({
    "texts": {"brand": {"name": "Orlune", "logo": null}, "tour": [{"title": "a", "text": "b"}],
              "pomodoro": ["x"], "footer": null, "seo": {"title": "t"}},
    "guideMdHtml": "<p>指南</p>"})");
  EXPECT_EQ(joined(checkClientConfig(good, notes)), "");
  EXPECT_TRUE(notes.empty()) << joined(notes);

  struct Case {
    const char* config;
    const char* expected;
  } cases[] = {
      {R"({"texts": {"tour": [{"title": 1}]}})",
       "text \"tour\" must be a list of {\"title\", \"text\"} objects"},
      {R"({"texts": {"tour": {"title": "a"}}})", "text \"tour\" must be a list"},
      {R"({"texts": {"pomodoro": "专注"}})", "text \"pomodoro\" must be a list of texts"},
      {R"({"texts": {"brand": "Orlune"}})", "text \"brand\" must be an object of texts"},
      {R"({"texts": {"footer": 3}})", "text \"footer\" must be a text"},
      {R"({"texts": []})", "\"texts\" must be an object"},
      {R"({"guideMdHtml": 1})", "\"guideMdHtml\" must be a text"},
      {R"([])", "must be an object"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> n;
    std::string problems = joined(checkClientConfig(OrderedJson::parse(c.config), n));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.config << "\n" << problems;
  }
}

TEST(ClientConfigCheck, UnknownMembersAreNotedNotRefused) {
  std::vector<std::string> notes;
  auto problems =
      checkClientConfig(OrderedJson::parse(R"({"texts": {"fotoer": "x"}, "extra": 1})"), notes);
  EXPECT_TRUE(problems.empty());
  std::string all = joined(notes);
  EXPECT_NE(all.find("\"fotoer\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"extra\""), std::string::npos) << all;
}

TEST(ReleasesCheck, EachPlatformNeedsAVersionAndAnAddress) {
  std::vector<std::string> errors;
  auto good = parseReleases(OrderedJson::parse(R"({"platforms": {
      "windows": {"version": "1.3.0", "minVersion": "1.2.0", "changelog": "新", "downloadUrl": "https://d.test/a.exe"},
      "android": {"version": "v1.2.1", "downloadUrl": "http://d.test/a.apk"}}})"),
                            errors, /*allowHttp=*/true);
  ASSERT_TRUE(good) << joined(errors);
  EXPECT_EQ(good->at("android").version.text(), "1.2.1");

  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {R"({"platforms": {"windows": {"version": "1.x", "downloadUrl": "https://d.test/a"}}})",
       "platform \"windows\": \"version\" \"1.x\" is not a version"},
      {R"({"platforms": {"windows": {"version": "1.2", "minVersion": "1.3", "downloadUrl": "https://d.test/a"}}})",
       "\"minVersion\" is above \"version\""},
      {R"j({"platforms": {"windows": {"version": "1.2", "downloadUrl": "javascript:alert(1)"}}})j",
       "\"downloadUrl\" must be an https:// address"},
      {R"({"platforms": {"android": {"version": "1.2", "downloadUrl": "http://d.test/a.apk"}}})",
       "\"downloadUrl\" must be an https:// address"},
      {R"({"platforms": {"windows": {"version": "1.2"}}})", "\"downloadUrl\" is missing"},
      {R"({"platforms": {"Win 10": {"version": "1.2", "downloadUrl": "https://d.test/a"}}})",
       "platform names are lower-case"},
      {R"({"windows": {}})", "must be an object with \"platforms\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> e;
    EXPECT_FALSE(parseReleases(OrderedJson::parse(c.file), e)) << c.file;
    std::string all = joined(e);
    EXPECT_NE(all.find(c.expected), std::string::npos) << c.file << "\n" << all;
  }
}

}  // namespace
}  // namespace orlune::handlers
