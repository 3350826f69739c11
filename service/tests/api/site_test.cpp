// The web app served at "/": the right types, and caching that fits each file.
#include <gtest/gtest.h>

#include <memory>

#include "core/files.hpp"
#include "http_client.hpp"
#include "server_process.hpp"

namespace orlune::testing {
namespace {

// Asks one running server for pages over HTTP and compares the answers with the files in the
// fixture web folder on disk. SiteTest starts that server once for the suite, and its get() helper
// sends the GET requests for the tests. The tests cover types, caching and compression, the page's
// security policy, revalidation by etag, and paths or methods that must be refused. They only read
// from the server, so they can run in any order.
const std::string kWeb = std::string(ORLUNE_SERVICE_FIXTURES) + "/web";

class SiteTest : public ServerSuite {
 protected:
  static void SetUpTestSuite() { startServer(); }
  static HttpResponse get(const std::string& target,
                          const Headers& headers = {{"Accept-Encoding", "gzip, br"}}) {
    // The reply is empty when no answer came. EXPECT_TRUE records that, and the blank response
    // lets the caller's checks carry on without dereferencing nothing.
    auto r = request(port(), "GET", target, headers);
    EXPECT_TRUE(r) << target;
    return r.value_or(HttpResponse{});
  }
};

TEST_F(SiteTest, FilesComeWithTheirTypeAndCaching) {
  struct Case {
    const char* target;
    const char* file;
    const char* type;
    // A year (31536000 s = 365 days) and "immutable" are expected only for the script with a hash
    // in its name, whose address changes with its content. The icon also lies under /assets/ but
    // must be revalidated, so the folder alone does not earn long caching.
    const char* cache;
    bool compressed;
  } cases[] = {
      {"/", "index.html", "text/html; charset=utf-8", "no-cache", true},
      {"/index.html", "index.html", "text/html; charset=utf-8", "no-cache", true},
      {"/assets/index-Ab3dE9xZ.js", "assets/index-Ab3dE9xZ.js", "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable", true},
      {"/manifest.json", "manifest.json", "application/json; charset=utf-8", "no-cache", true},
      {"/sw.js", "sw.js", "text/javascript; charset=utf-8", "no-cache",
       false},  // too small to shrink
      {"/assets/icons/icon-192.png", "assets/icons/icon-192.png", "image/png", "no-cache", false},
  };
  for (const auto& c : cases) {
    HttpResponse r = get(c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.header("content-type"), c.type) << c.target;
    EXPECT_EQ(r.header("cache-control"), c.cache) << c.target;
    // Checks both ways: a compressed answer must name its encoding, and a file sent as it is must
    // not have the header.
    EXPECT_EQ(!r.header("content-encoding").empty(), c.compressed) << c.target;
    EXPECT_EQ(r.decodedBody(), readFile(kWeb + "/" + c.file)) << c.target;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << c.target;
  }
}

TEST_F(SiteTest, ThePageForbidsFramingAndForeignCode) {
  HttpResponse page = get("/");
  std::string policy = page.header("content-security-policy");
  // The semicolon after the script and frame sources is part of the match, so adding another
  // source at the end of either list fails the test.
  for (const char* rule : {"frame-ancestors 'none'", "script-src 'self' https://res.wx.qq.com;",
                           "frame-src 'self' https://open.weixin.qq.com https://open.douyin.com;",
                           "object-src 'none'", "form-action 'none'", "base-uri 'none'"})
    EXPECT_NE(policy.find(rule), std::string::npos) << rule << " in " << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
  EXPECT_EQ(page.header("x-frame-options"), "DENY");
}

TEST_F(SiteTest, ThePageIsRevalidatedWith304) {
  HttpResponse page = get("/");
  // Headers passed here replace the helper's default, so Accept-Encoding is repeated to ask for
  // the same encoded form the etag came with.
  HttpResponse again =
      get("/", {{"Accept-Encoding", "gzip, br"}, {"If-None-Match", page.header("etag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

TEST_F(SiteTest, NothingOutsideTheBuiltFilesIsServed) {
  // "/assets/../index.html" would resolve to a page that is served, yet 404 is expected: dot
  // segments are refused, plain or percent-encoded, not resolved.
  for (const char* target :
       {"/.hidden/notes.txt", "/missing.js", "/assets/../index.html", "/assets/%2e%2e/index.html",
        "/assets/", "/../service/tests/fixtures/web/index.html"}) {
    HttpResponse r = get(target);
    EXPECT_EQ(r.status, 404) << target;
  }
  auto post = request(port(), "POST", "/", {{"Content-Type", "application/json"}}, "{}");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->header("allow"), "GET, HEAD");
}

}  // namespace
}  // namespace orlune::testing
