// The service's requests and answers, against the real program on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "core/json.hpp"
#include "handlers/update.hpp"
#include "http_client.hpp"
#include "server_process.hpp"
#include "store/store.hpp"

namespace orlune::testing {
namespace {

const std::string kFixtures = ORLUNE_SERVICE_FIXTURES;
// The server is started with this as its web origin, and the CORS test expects it to be let in.
// One refused origin there begins with this very text, so comparing only the start of an origin
// would not pass.
constexpr const char* kWebOrigin = "https://orlune.example.com";

// The tests of this suite share one running server, which they reach through port(), so what one
// test does to the store is still there for the next. A test that reads stored counts therefore
// has to allow for checks made by others. The helpers are static because they keep nothing between
// calls: get and post fetch an answer, json reads its body, and expectJsonError checks the shape
// that refusals have in common.
class ApiTest : public ServerSuite {
 protected:
  // GoogleTest calls this once, before the first test of the suite, not before each test.
  static void SetUpTestSuite() { startServer({"--web-origin", kWebOrigin}); }

  // A missing answer is recorded as a failure and replaced by an empty HttpResponse, so the
  // caller's checks fail in turn instead of reading an empty optional. ASSERT macros cannot be
  // used here, since they return without a value.
  static HttpResponse get(const std::string& target, const Headers& headers = {}) {
    auto r = request(port(), "GET", target, headers);
    EXPECT_TRUE(r) << "no answer to GET " << target;
    return r.value_or(HttpResponse{});
  }
  // Headers passed by a caller replace the default instead of adding to it, so a test that adds an
  // Origin has to repeat the Content-Type.
  static HttpResponse post(const std::string& target, const std::string& body,
                           Headers headers = {{"Content-Type", "application/json"}}) {
    auto r = request(port(), "POST", target, headers, body);
    EXPECT_TRUE(r) << "no answer to POST " << target;
    return r.value_or(HttpResponse{});
  }
  // The body is decoded before parsing, so this works for compressed answers too. Parsing is told
  // not to throw: bad JSON, or a body that could not be decoded and became an empty string, gives
  // a discarded value, which is reported together with the raw body.
  static Json json(const HttpResponse& r) {
    auto body = r.decodedBody();
    EXPECT_TRUE(body);
    Json j = Json::parse(body.value_or(""), nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.body;
    return j;
  }
  // The code is compared exactly, but the message only has to be a string with something in it, so
  // its wording can change without touching the tests.
  static void expectJsonError(const HttpResponse& r, int status, const std::string& code) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    Json j = json(r);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], code);
    EXPECT_TRUE(j["message"].is_string() && !j["message"].get<std::string>().empty()) << j.dump();
  }
};

TEST_F(ApiTest, CataloguesAnswerOkWithTheMembersTheAppReads) {
  Json recipes = json(
      get("/api/recipes?product=orlune", {{"X-Product", "orlune"}, {"x-anon-id", "ABCD2345"}}));
  EXPECT_EQ(recipes["ok"], true);
  ASSERT_TRUE(recipes["list"].is_array());
  std::vector<std::string> ids;
  for (const auto& r : recipes["list"]) ids.push_back(r["id"]);
  // The checks by index below rest on this order: entry 1 is hg013, and entry 3 is hg022, whose
  // partner hg021 is entry 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"hg008", "hg013", "hg021", "hg022"}))
      << "catalogue order is kept";
  EXPECT_EQ(recipes["list"][1]["tags"], Json::array()) << "missing tags are sent as an empty list";
  EXPECT_EQ(recipes["list"][1]["allergy"], Json::array());
  EXPECT_EQ(recipes["list"][3]["partner"], "hg021");
  EXPECT_EQ(recipes["list"][1]["tips"], "番茄先去皮，口感更好。\n出锅前少放盐。");

  Json ingredients = json(get("/api/ingredients?product=orlune"));
  EXPECT_EQ(ingredients["ok"], true);
  ASSERT_EQ(ingredients["list"].size(), 4u);
  EXPECT_EQ(ingredients["list"][0]["id"], "ing-egg");
  EXPECT_EQ(ingredients["list"][1]["id"], "番茄")
      << "an ingredient without id is sent with its name as id";

  HttpResponse nutrients = get("/api/nutrients?product=orlune");
  EXPECT_EQ(nutrients.header("content-type"), "application/json; charset=utf-8");
  // The order of the table is the order of the file, not sorted by name.
  OrderedJson data = OrderedJson::parse(*nutrients.decodedBody())["data"];
  std::vector<std::string> foods;
  for (auto it = data.begin(); it != data.end(); ++it) foods.push_back(it.key());
  EXPECT_EQ(foods, (std::vector<std::string>{"鸡蛋", "番茄", "小米", "菜心"}));
  EXPECT_TRUE(data["菜心"]["kcal"].is_null());
}

// Each path is fetched without an encoding, as gzip and as Brotli. Decoding the last two must give
// the plain body byte for byte.
TEST_F(ApiTest, EveryEncodingDecodesToTheSameBytes) {
  for (const char* path : {"/api/recipes?product=orlune", "/api/ingredients?product=orlune",
                           "/api/nutrients?product=orlune"}) {
    HttpResponse plain = get(path);
    HttpResponse gz = get(path, {{"Accept-Encoding", "gzip"}});
    // Brotli is named last and without weights, yet it is the form expected, so the choice does
    // not follow the order of the client's list.
    HttpResponse br = get(path, {{"Accept-Encoding", "gzip, deflate, br"}});
    EXPECT_EQ(plain.header("content-encoding"), "") << path;
    EXPECT_EQ(gz.header("content-encoding"), "gzip") << path;
    EXPECT_EQ(br.header("content-encoding"), "br") << path;
    EXPECT_EQ(gz.decodedBody(), plain.body) << path;
    EXPECT_EQ(br.decodedBody(), plain.body) << path;
    EXPECT_LT(br.body.size(), plain.body.size()) << path;
    // A set drops duplicates, so a size of 3 proves that no two forms share a tag. The forms
    // differ in their bytes, and a strong tag stands for exact bytes.
    std::set<std::string> tags{plain.header("etag"), gz.header("etag"), br.header("etag")};
    EXPECT_EQ(tags.size(), 3u) << "one strong tag per form: " << path;
    for (const auto& t : tags)
      EXPECT_TRUE(t.size() > 2 && t.front() == '"' && t.back() == '"') << t;
    // The plain answer needs the same Vary as the others: a cache holding it must know that
    // another Accept-Encoding or Origin can get a different answer.
    for (const HttpResponse* r : {&plain, &gz, &br}) {
      EXPECT_EQ(r->header("cache-control"), "no-cache") << path;
      EXPECT_NE(r->header("vary").find("Accept-Encoding"), std::string::npos) << path;
      EXPECT_NE(r->header("vary").find("Origin"), std::string::npos) << path;
    }
  }
}

TEST_F(ApiTest, ATagTheClientHoldsGives304ForThatFormOnly) {
  const std::string path = "/api/recipes?product=orlune";
  HttpResponse br = get(path, {{"Accept-Encoding", "br"}});
  HttpResponse gz = get(path, {{"Accept-Encoding", "gzip"}});
  // Every 304 below must carry this tag, the one of the Brotli form.
  std::string tag = br.header("etag");
  // The tag matches alone, with a weak prefix, as the second entry of a list, and through the
  // star. The row accepting "gzip, br" still selects Brotli, so the Brotli tag fits there as well.
  // The last two rows hold no tag of the form that would be sent, so they get the full answer.
  struct Case {
    std::string ifNoneMatch, acceptEncoding;
    int status;
  } cases[] = {
      {tag, "br", 304},
      {"W/" + tag, "br", 304},
      {"\"stale\", " + tag, "gzip, br", 304},
      {"*", "br", 304},
      {gz.header("etag"), "br", 200},  // holds the gzip form but would now get Brotli
      {"\"stale\"", "br", 200},
  };
  for (const auto& c : cases) {
    HttpResponse r = get(path, {{"Accept-Encoding", c.acceptEncoding},
                                {"If-None-Match", c.ifNoneMatch},
                                {"Origin", "orlune://app"}});
    EXPECT_EQ(r.status, c.status) << c.ifNoneMatch;
    // The origin header is checked on 304 and 200 alike, because a browser applies the CORS check
    // to either.
    EXPECT_EQ(r.header("access-control-allow-origin"), "orlune://app");
    if (c.status == 304) {
      EXPECT_TRUE(r.body.empty());
      EXPECT_EQ(r.header("etag"), tag);
      EXPECT_EQ(r.header("cache-control"), "no-cache");
    }
  }
}

TEST_F(ApiTest, HeadSendsTheHeadersOfGetWithoutTheBody) {
  // The connection is kept in hand instead of using get, because the point is what remains on it
  // after the HEAD answer.
  Connection c(port());
  ASSERT_TRUE(c.send("HEAD", "/api/recipes?product=orlune", {{"Accept-Encoding", "br"}}));
  // A HEAD answer announces a length but no body follows, so the reader has to be told, or it
  // would wait for bytes that do not come.
  auto head = c.read(true);
  ASSERT_TRUE(head);
  HttpResponse full = get("/api/recipes?product=orlune", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-length"), std::to_string(full.body.size()));
  EXPECT_EQ(head->header("etag"), full.header("etag"));
  // The same connection still works, so no body bytes were left on it.
  ASSERT_TRUE(c.send("GET", "/api/health"));
  auto next = c.read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
}

TEST_F(ApiTest, AnotherProductIsRefused) {
  for (const char* path : {"/api/recipes?product=other", "/api/config?product=other"})
    expectJsonError(get(path), 404, "unknown product");
  EXPECT_EQ(get("/api/recipes").status, 200) << "a request without product is for this product";
}

TEST_F(ApiTest, ConfigServesTheDeploymentRecord) {
  Json answer = json(get("/api/config?product=orlune"));
  EXPECT_EQ(answer["ok"], true);
  // The whole record is compared, so an extra or a missing member fails. The markup must arrive
  // unescaped, and the null footer must stay a null instead of being dropped.
  Json expected = Json::parse(R"({
    "texts": {"brand": {"name": "Orlune 测试"}, "tour": [{"title": "第一步", "text": "看看 <b>设置</b>"}],
              "pomodoro": ["专注", "休息"], "footer": null},
    "guideMdHtml": "<h3>膳食指南</h3>"})");
  EXPECT_EQ(answer["config"], expected);
}

TEST_F(ApiTest, UpdateCheckAnswersFromTheReleasesFile) {
  // The two flags are separate: 1.9.10 is offered 1.10.0 but may stay, while 1.8.5 must move.
  struct Case {
    const char* platform;
    const char* current;
    bool hasUpdate, forceUpdate;
  } cases[] = {
      {"windows", "1.9.10", true, false},  // 1.10.0 is newer although "1.9.10" > "1.10.0" as text
      {"windows", "1.8.5", true, true},    // below the minimum
      {"windows", "1.10.0", false, false},
      {"linux", "1.2.1", false, false},  // no release for the platform
  };
  for (const auto& c : cases) {
    Json body = {{"product", "orlune"}, {"platform", c.platform}, {"currentVersion", c.current}};
    HttpResponse r = post("/api/update/check", body.dump());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("cache-control"), "no-store");
    Json a = json(r);
    EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(a["hasUpdate"], c.hasUpdate) << c.platform << " " << c.current;
    EXPECT_EQ(a["forceUpdate"], c.forceUpdate) << c.platform << " " << c.current;
    // These members must be strings even when there is no update, so a client can read them
    // without testing for null.
    for (const char* member : {"version", "changelog", "downloadUrl"})
      EXPECT_TRUE(a[member].is_string()) << member;
    if (c.hasUpdate) {
      EXPECT_EQ(a["version"], "1.10.0");
      EXPECT_EQ(a["changelog"], "修复若干问题\n新增功能");
      EXPECT_EQ(a["downloadUrl"], "https://downloads.test/orlune-1.10.0.exe");
    }
  }
}

TEST_F(ApiTest, UpdateCheckRefusesBadBodiesWithAJsonError) {
  // The rows with another product and with text/plain are otherwise well formed, so only the
  // product or the media type can be the cause of their refusal. The 10000 open brackets check
  // that deep nesting ends in an ordinary 400, and the last row holds bytes that are not valid
  // UTF-8.
  struct Case {
    std::string body;
    std::string contentType;
    int status;
    const char* code;
  } cases[] = {
      {"{\"product\": \"orlune\",", "application/json", 400, "invalid body"},
      {"[]", "application/json", 400, "invalid body"},
      {"", "application/json", 400, "invalid body"},
      {R"({"product":"orlune","platform":"windows"})", "application/json", 400, "invalid body"},
      {R"({"product":"orlune","platform":"windows","currentVersion":1.2})", "application/json", 400,
       "invalid body"},
      {R"({"product":"orlune","platform":"windows","currentVersion":"latest"})", "application/json",
       400, "invalid body"},
      {R"({"product":"other","platform":"windows","currentVersion":"1.0"})", "application/json",
       404, "unknown product"},
      {R"({"product":"orlune","platform":"windows","currentVersion":"1.0"})", "text/plain", 415,
       "unsupported media type"},
      {std::string(10000, '['), "application/json", 400, "invalid body"},
      {"{\"product\": \"\xff\xfe\"}", "application/json", 400, "invalid body"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 60 bytes so that a failure in the row of brackets does not print all
    // 10000 of them.
    SCOPED_TRACE(c.body.substr(0, 60));
    expectJsonError(post("/api/update/check", c.body, {{"Content-Type", c.contentType}}), c.status,
                    c.code);
  }
}

TEST_F(ApiTest, UpdateChecksAreCountedWithoutAnythingPersonal) {
  Json body = {{"product", "orlune"}, {"platform", "windows"}, {"currentVersion", "1.9.0"}};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(post("/api/update/check", body.dump()).status, 200);
  Json spoof = {{"product", "orlune"}, {"platform", "<script>"}, {"currentVersion", "99.0"}};
  ASSERT_EQ(post("/api/update/check", spoof.dump()).status, 200);

  // The store is opened a second time while the server is still running on it. The test reads
  // straight after the answers, so it relies on a check being stored by the time its answer
  // arrives.
  store::OpenedStore opened = store::openStore("sqlite:" + dataDir() + "/orlune.db");
  ASSERT_TRUE(opened.store) << opened.error;
  std::map<std::string, std::int64_t> counts;
  auto rows = opened.store->updateChecks(handlers::utcDay());
  ASSERT_TRUE(rows.ok());
  for (const auto& row : rows.value) counts[row.platform + " " + row.version] = row.count;
  // At least, not exactly: other tests of the suite send update checks to the same store.
  EXPECT_GE(counts["windows 1.9.0"], 2);
  // The version 99.0 is replaced along with the platform, so neither text sent by the client
  // becomes part of a row.
  EXPECT_GE(counts["other other"], 1) << "unknown platforms are not stored by name";
  // Uses count because indexing the map would insert the key it looks for.
  EXPECT_EQ(counts.count("<script> 99.0"), 0u);
}

TEST_F(ApiTest, CorsNamesOnlyAllowedOrigins) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"orlune://app", true},
      {kWebOrigin, true},
      {"null", false},
      {"https://evil.example", false},
      {"https://orlune.example.com.evil.example", false},
  };
  for (const auto& c : cases) {
    HttpResponse r = get("/api/config?product=orlune", {{"Origin", c.origin}});
    EXPECT_EQ(r.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.origin;
    // Vary names Origin on refused origins too, or a cache could hand an answer without the allow
    // header to an origin that is allowed.
    EXPECT_NE(r.header("vary").find("Origin"), std::string::npos) << c.origin;
  }
  HttpResponse post204 =
      post("/api/update/check", R"({"product":"orlune","platform":"x","currentVersion":"1"})",
           {{"Content-Type", "application/json"}, {"Origin", "orlune://app"}});
  EXPECT_EQ(post204.header("access-control-allow-origin"), "orlune://app");
}

TEST_F(ApiTest, PreflightAnswers204WithTheMethodsAndHeadersTheAppUses) {
  auto r = request(
      port(), "OPTIONS", "/api/update/check",
      {{"Origin", "orlune://app"},
       {"Access-Control-Request-Method", "POST"},
       {"Access-Control-Request-Headers", "content-type,x-product,x-anon-id,authorization"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(r->header("access-control-allow-origin"), "orlune://app");
  EXPECT_NE(r->header("access-control-allow-methods").find("POST"), std::string::npos);
  // The search is case-sensitive, so the server has to spell the names as listed here, although
  // the request asked for them in lower case.
  for (const char* h : {"Content-Type", "X-Product", "x-anon-id", "Authorization"})
    EXPECT_NE(r->header("access-control-allow-headers").find(h), std::string::npos) << h;

  for (const char* origin : {"null", "https://evil.example"}) {
    auto refused = request(port(), "OPTIONS", "/api/recipes",
                           {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}});
    ASSERT_TRUE(refused);
    // A refused preflight is a JSON error like the others, and it must not name any origin as
    // allowed.
    expectJsonError(*refused, 403, "origin not allowed");
    EXPECT_EQ(refused->header("access-control-allow-origin"), "");
  }
}

TEST_F(ApiTest, UnknownPathsGet404AndWrongMethods405) {
  expectJsonError(get("/api/nothing"), 404, "not found");
  // A path that merely begins with a known route is not served by that route.
  expectJsonError(get("/api/recipes/extra"), 404, "not found");
  auto del = request(port(), "DELETE", "/api/recipes");
  ASSERT_TRUE(del);
  expectJsonError(*del, 405, "method not allowed");
  // The Allow value is compared as a whole, so the order of the methods counts.
  EXPECT_EQ(del->header("allow"), "GET, HEAD, OPTIONS");
  HttpResponse getUpdate = get("/api/update/check");
  expectJsonError(getUpdate, 405, "method not allowed");
  EXPECT_EQ(getUpdate.header("allow"), "POST, OPTIONS");
}

TEST_F(ApiTest, AKeptAliveConnectionServesRequestsInTurn) {
  Connection c(port());
  ASSERT_TRUE(c.connected());
  // Two requests written at once (pipelined) and one after: all three answered in order.
  ASSERT_TRUE(c.sendRaw(
      "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\nGET /api/nothing HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The two answers have different statuses, 200 and then 404, so answering out of turn would
  // show.
  auto first = c.read();
  auto second = c.read();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(second->status, 404);
  // The connection has just carried a 404, so this also shows that an unknown path does not close
  // it.
  ASSERT_TRUE(c.send("GET", "/api/config?product=orlune"));
  auto third = c.read();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 200);
}

TEST_F(ApiTest, HealthSaysTheServiceAndItsStoreAnswer) {
  Json h = json(get("/api/health"));
  EXPECT_EQ(h["ok"], true);
  EXPECT_EQ(h["store"], "sqlite");
}

}  // namespace
}  // namespace orlune::testing
