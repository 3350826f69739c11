// The asset table generated from a small fixture folder, and serving from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/assets.hpp"
#include "main/navigation.hpp"
#include "test_support.hpp"

namespace orlune {
// Checks the asset table built from the fixture folder against the files on disk, then the replies
// served from it, the content type chosen for a path, and the rewriting of sign-in return
// addresses into app addresses. The tests share only read-only data, so their order does not
// matter. The later three walk tables of cases and print the failing input. This declaration must
// stay outside the unnamed namespace, where it would name a different object with internal
// linkage.
extern const AssetTable fixture_assets;
namespace {

namespace fs = std::filesystem;
// Must be the folder that the table was generated from, since the tests compare the two.
const fs::path kFixture = ORLUNE_FIXTURE_DIST;

// Equal counts, strictly rising paths and a matching file for each entry together show that table
// and folder correspond one to one.
TEST(AssetTable, HoldsEveryFileSortedWithIdenticalBodiesStoredOnce) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kFixture))
    if (e.is_regular_file())
      files.push_back("/" + fs::relative(e.path(), kFixture).generic_string());
  ASSERT_EQ(fixture_assets.count, files.size());

  // Holds addresses, not contents, so its size is the number of separately stored bodies.
  std::set<const unsigned char*> bodies;
  for (std::size_t i = 0; i < fixture_assets.count; ++i) {
    const AssetEntry& e = fixture_assets.entries[i];
    if (i > 0) EXPECT_LT(fixture_assets.entries[i - 1].path, e.path);
    // relative_path() drops the leading "/"; joining kFixture with an absolute path would discard
    // kFixture.
    EXPECT_EQ(decompress(e), test::readFile(kFixture / fs::path(e.path).relative_path())) << e.path;
    bodies.insert(e.brotli);
  }
  // icon.png and logo.png have the same bytes.
  EXPECT_EQ(bodies.size(), files.size() - 1);
  EXPECT_EQ(findAsset(fixture_assets, "/assets/icons/icon.png")->brotli,
            findAsset(fixture_assets, "/assets/icons/logo.png")->brotli);
}

TEST(AssetServing, AnswersPathsWithStatusTypeAndBody) {
  struct Case {
    const char* path;
    int status;
    const char* type;
    // Null for the 404 cases, whose body is not compared.
    const char* file;
  };
  // "%61" is an encoded "a" and "%2e%2e" an encoded "..". The ".." cases expect 404 even where the
  // resolved path would name an existing file, such as index.html.
  const std::vector<Case> cases = {
      {"/", 200, "text/html", "index.html"},
      {"", 200, "text/html", "index.html"},
      {"/index.html", 200, "text/html", "index.html"},
      {"/assets/app.js", 200, "text/javascript", "assets/app.js"},
      {"/assets/style.css", 200, "text/css", "assets/style.css"},
      {"/manifest.json", 200, "application/json", "manifest.json"},
      {"/favicon.ico", 200, "image/x-icon", "favicon.ico"},
      {"/assets/icons/logo.png", 200, "image/png", "assets/icons/logo.png"},
      {"/assets/%61pp.js", 200, "text/javascript", "assets/app.js"},  // percent-encoded
      {"/missing.js", 404, "text/plain", nullptr},
      {"/assets", 404, "text/plain", nullptr},
      {"/assets/../index.html", 404, "text/plain", nullptr},
      {"/assets/%2e%2e/index.html", 404, "text/plain", nullptr},
      {"/../../etc/passwd", 404, "text/plain", nullptr},
      {"index.html", 404, "text/plain", nullptr},  // paths always begin with "/"
  };
  for (const auto& c : cases) {
    const AssetResponse r = serveAsset(fixture_assets, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.contentType, c.type) << c.path;
    if (c.file) EXPECT_EQ(r.body, test::readFile(kFixture / c.file)) << c.path;
  }
}

TEST(AssetServing, ContentTypesByExtension) {
  // "/a.SVG" shows that case is ignored, and "/a.tar.gz" that a path with an unlisted last
  // extension gets the general binary type.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/a.html", "text/html"},
      {"/a.js", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.json", "application/json"},
      {"/a.png", "image/png"},
      {"/a.ico", "image/x-icon"},
      {"/a.SVG", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/a.tar.gz", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},  // the dot belongs to the folder
      {"/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

}  // namespace
}  // namespace orlune

namespace orlune {
namespace {

// The result holds code first and state second, whatever their order in the input:
// "?state=s1&code=c1&from=wx#top" becomes "?code=c1&state=s1" on the app's page. Values keep their
// percent-encoding, so "c%2B1" is not decoded.
TEST(SignInReturn, OnlyACodeAndStateAtTheRootComeBackIntoTheApp) {
  const std::string app = "orlune://app/index.html?code=";
  struct Case {
    const char* uri;
    std::optional<std::string> expected;
  };
  // A missing, empty or repeated code, markup characters in it, another scheme or an empty host
  // give no address. A stray quote in an unrelated parameter does no harm, because that parameter
  // is dropped.
  const std::vector<Case> cases = {
      {"https://api.example.com/?code=0a1B-c_2&state=k3j9x0.m4x1",
       app + "0a1B-c_2&state=k3j9x0.m4x1"},
      {"http://127.0.0.1:8787/?state=s1&code=c1&from=wx#top", app + "c1&state=s1"},
      {"HTTPS://api.example.com?code=c%2B1&state=s", app + "c%2B1&state=s"},
      {"https://api.example.com/center?code=c&state=s", std::nullopt},  // not the service's "/"
      {"https://api.example.com/?code=c", std::nullopt},
      {"https://api.example.com/?code=&state=s", std::nullopt},
      {"https://api.example.com/?code=c&code=d&state=s", std::nullopt},
      {"https://api.example.com/?code=c\"><script>&state=s", std::nullopt},
      {"https://api.example.com/?code=c&state=s&x=1'", app + "c&state=s"},
      {"javascript:alert(1)//?code=c&state=s", std::nullopt},
      {"orlune://app/index.html?code=c&state=s", std::nullopt},
      {"https:///?code=c&state=s", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signInReturnAddress(c.uri, "orlune://app", "index.html"), c.expected) << c.uri;
}

}  // namespace
}  // namespace orlune
