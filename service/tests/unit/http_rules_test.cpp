// The pure rules behind every answer: content coding, entity tags, queries, targets,
// origins, the web app's file rules and the JSON depth guard.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "http/client_key.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/negotiation.hpp"
#include "http/resource.hpp"
#include "http/static_site.hpp"

namespace orlune::http {
namespace {

TEST(ContentCoding, PrefersBrotliThenGzipAmongAcceptedCodings) {
  struct Case {
    const char* accept;
    Encoding expected;
  } cases[] = {
      {"gzip, deflate, br", Encoding::Brotli},
      {"gzip, deflate", Encoding::Gzip},
      {"BR", Encoding::Brotli},
      {"", Encoding::Identity},
      {"identity", Encoding::Identity},
      {"br;q=0, gzip", Encoding::Gzip},
      {"gzip;q=1, br;q=0", Encoding::Gzip},
      {"br;q=0.0, *;q=0.5", Encoding::Gzip},
      {"*", Encoding::Brotli},
      {"*;q=0", Encoding::Identity},
      {"gzip;q=0.001", Encoding::Gzip},
      {"br;q=2", Encoding::Identity},               // weights above 1 are malformed, so refused
      {"br;q=0.1234, gzip;q=0.5", Encoding::Gzip},  // at most three decimals
      {"x-gzip", Encoding::Gzip},
      {" br ; q=0.8 , gzip ; q=0.9", Encoding::Gzip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseEncoding(c.accept), c.expected) << '"' << c.accept << '"';
}

TEST(EntityTags, IfNoneMatchUsesTheWeakComparison) {
  struct Case {
    const char* header;
    bool matches;
  } cases[] = {
      {"\"abc-br\"", true},     {"W/\"abc-br\"", true}, {"\"x\", \"abc-br\"", true}, {"*", true},
      {"\"abc\"", false},       {"\"abc-gz\"", false},  {"abc-br", false},           {"", false},
      {" , \"abc-br\" ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(etagMatches(c.header, "\"abc-br\""), c.matches) << c.header;
}

TEST(Queries, ParametersAreDecodedAndMalformedOnesRefused) {
  EXPECT_EQ(queryParam("product=orlune", "product"), "orlune");
  EXPECT_EQ(queryParam("a=1&product=orl%75ne&product=x", "product"), "orlune");
  EXPECT_EQ(queryParam("q=a+b%20c", "q"), "a b c");
  EXPECT_EQ(queryParam("flag", "flag"), "");
  EXPECT_EQ(queryParam("productx=1", "product"), std::nullopt);
  EXPECT_EQ(queryParam("product=%G1", "product"), std::nullopt);
  EXPECT_EQ(queryParam("product=%4", "product"), std::nullopt);
  EXPECT_EQ(queryParam("", "product"), std::nullopt);
}

TEST(Targets, PathAndQueryAreSplitAndThePathDecoded) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    const char* query;
  } cases[] = {
      {"/api/config?product=orlune", true, "/api/config", "product=orlune"},
      {"/", true, "/", ""},
      {"/assets/a%20b.js", true, "/assets/a b.js", ""},
      {"/x?y#frag", true, "/x", "y"},
      {"http://127.0.0.1:8787/api/recipes?p=1", true, "/api/recipes", "p=1"},
      {"*", false, "", ""},
      {"api/recipes", false, "", ""},
      {"/a%00b", false, "", ""},
      {"/a%zz", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string path, query;
    EXPECT_EQ(splitTarget(c.target, path, query), c.ok) << c.target;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.target;
      EXPECT_EQ(query, c.query) << c.target;
    }
  }
}

TEST(Origins, OnlyWellFormedOriginsAreAllowedAndNeverNull) {
  EXPECT_EQ(normaliseOrigin("https://Orlune.Example.com/"), "https://orlune.example.com");
  EXPECT_EQ(normaliseOrigin("http://127.0.0.1:5173"), "http://127.0.0.1:5173");
  EXPECT_EQ(normaliseOrigin("orlune://app"), "orlune://app");
  for (const char* bad :
       {"null", "", "https://a.example/path", "a.example", "https:// a", "://a", "https://"})
    EXPECT_EQ(normaliseOrigin(bad), std::nullopt) << bad;

  std::string refused;
  CorsPolicy p = CorsPolicy::make({"https://web.example", "null"}, refused);
  EXPECT_EQ(refused, "null");
  EXPECT_TRUE(p.allows("orlune://app"));
  EXPECT_TRUE(p.allows("https://web.example"));
  EXPECT_FALSE(p.allows("null"));
  EXPECT_FALSE(p.allows("https://web.example.evil"));
}

TEST(WebApp, OnlyContentNamedAssetsAreCachedForever) {
  EXPECT_TRUE(isHashedAsset("/assets/index-OpGAaYTW.js"));
  EXPECT_TRUE(isHashedAsset("/assets/icon-192-Dg68OXUo.png"));
  EXPECT_TRUE(isHashedAsset("/assets/web-Bn4c_D-D.js"));
  EXPECT_FALSE(isHashedAsset(
      "/assets/icons/icon-original.png"));  // "original" is no tag: not in /assets/ itself
  EXPECT_FALSE(isHashedAsset("/assets/icons/icon-72.png"));
  EXPECT_FALSE(isHashedAsset("/index.html"));
  EXPECT_FALSE(isHashedAsset("/sw.js"));
  EXPECT_FALSE(isHashedAsset("/assets/index-OpGAaYT.js"));  // seven characters
  EXPECT_FALSE(isHashedAsset("/assets/index-OpGA.aYT.js"));

  EXPECT_EQ(contentTypeFor("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/index-OpGAaYTW.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/index-B7wSZFsS.css"), "text/css; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/manifest.json"), "application/json; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/favicon.ico"), "image/x-icon");
  EXPECT_EQ(contentTypeFor("/icons/icon-512.PNG"), "image/png");
  EXPECT_EQ(contentTypeFor("/LICENSE"), "application/octet-stream");
  EXPECT_EQ(contentTypeFor("/v1.2/file"), "application/octet-stream");
}

TEST(Resources, EachFormHasItsOwnTagAndDecodesToTheBody) {
  std::string body(5000, 'a');
  Resource res(body, "application/json", "no-cache", true);
  Request req;
  req.headers = {{"accept-encoding", "br"}};
  Response br = res.respond(req);
  req.headers = {{"accept-encoding", "gzip"}};
  Response gz = res.respond(req);
  req.headers = {};
  Response plain = res.respond(req);
  EXPECT_EQ(br.header("Content-Encoding"), "br");
  EXPECT_EQ(gz.header("Content-Encoding"), "gzip");
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  EXPECT_EQ(*plain.body, body);
  EXPECT_NE(br.header("ETag"), gz.header("ETag"));
  EXPECT_NE(br.header("ETag"), plain.header("ETag"));

  req.headers = {{"accept-encoding", "br"}, {"if-none-match", std::string(gz.header("ETag"))}};
  EXPECT_EQ(res.respond(req).status, 200) << "the gzip tag must not validate the Brotli form";
  req.headers = {{"accept-encoding", "br"}, {"if-none-match", std::string(br.header("ETag"))}};
  Response notModified = res.respond(req);
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(notModified.bodySize(), 0u);
  EXPECT_EQ(notModified.header("ETag"), br.header("ETag"));
}

TEST(Resources, BodiesThatDoNotShrinkAreSentAsTheyAre) {
  Resource tiny("{}", "application/json", "no-cache", true);
  Request req;
  req.headers = {{"accept-encoding", "br, gzip"}};
  Response r = tiny.respond(req);
  EXPECT_EQ(r.header("Content-Encoding"), "");
  EXPECT_EQ(r.header("Vary"), "");
  EXPECT_EQ(*r.body, "{}");
}

TEST(JsonInput, DeepNestingIsRefusedBeforeParsing) {
  EXPECT_TRUE(nestingWithin(R"({"a":[1,{"b":"]]]]"}]})", 3));
  EXPECT_FALSE(nestingWithin("[[[[1]]]]", 3));
  EXPECT_TRUE(nestingWithin(R"(["[[[[\"[[["])", 1));
  EXPECT_FALSE(parseRequestJson(std::string(100000, '[')).has_value());
  EXPECT_FALSE(parseRequestJson("{").has_value());
  EXPECT_TRUE(parseRequestJson(R"({"a":1})").has_value());
}

TEST(JsonInput, ANumberTooLargeForADoubleIsAnErrorNotACrash) {
  EXPECT_FALSE(parseRequestJson(R"({"currentVersion": 1e999})").has_value());
  ParsedFile parsed = parseFileJson("[\n  84e848\n]");
  EXPECT_FALSE(parsed.value);
  EXPECT_NE(parsed.error.find("84e848"), std::string::npos) << parsed.error;
}

TEST(JsonInput, ADeploymentFileWithADuplicateKeyIsRefusedWithTheKeyNamed) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {R"({"platforms": {"windows": {"v": 1}, "windows": {"v": 2}}})",
       R"(the key "windows" appears twice in "platforms")"},
      {R"({"a": 1, "a": 1})", R"(the key "a" appears twice in the top object)"},
      {R"([{"id": "x"}, {"id": "x", "id": "y"}])", R"(the key "id" appears twice in record 2)"},
      {R"({"a": [1, {"k": 1, "k": 2}]})", R"(the key "k" appears twice in entry 2 of "a")"},
      {R"({"a": {"k": 1}, "b": {"k": 1}, "k": [{"k": 1}, {"k": 2}]})", ""},
      {R"({"texts": {"a": {"x": 1}, "b": 2, "x": 3}})", ""},
  };
  for (const auto& c : cases) {
    ParsedFile parsed = parseFileJson(c.text);
    EXPECT_EQ(parsed.value.has_value(), *c.error == 0) << c.text;
    if (*c.error) EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

TEST(ClientKey, IPv6ClientsCountPerSlash64AndMappedIPv4AsIPv4) {
  namespace ip = boost::asio::ip;
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
      {"2001:db8:1:2::1", "2001:db8:1:2::"},
      {"2001:db8:1:3::1", "2001:db8:1:3::"},
      {"::1", "::"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clientKey(ip::make_address(c.address)).to_string(), c.key) << c.address;
}

}  // namespace
}  // namespace orlune::http
