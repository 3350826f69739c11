// The bridge: which messages it answers, and the refusals that happen before any command runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "main/bridge.hpp"
#include "main/bridge_script.hpp"
#include "test_support.hpp"

namespace orlune {
// Drives the bridge with JSON text messages and checks both the reply and what reached the
// desktop. The fixture's bridge is wired to callbacks that append to the fixture's vectors, and
// its home is a temporary folder, so a refusal is shown by an error reply together with empty
// vectors and absent files. Messages pass through a helper that adds the token, except where a
// missing or wrong token is the subject. The last test needs no fixture and inspects the generated
// scripts as plain text.
extern const AssetTable fixture_assets;
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : config(buildConfig(fixture_assets)) {}

  // The callbacks capture this, so the bridge must not outlive the fixture. HOME is the only
  // variable in the environment, which sends saved pictures below the temporary home. A test that
  // changes config does so before calling this.
  Bridge makeBridge() {
    CommandContext ctx;
    ctx.env = test::fakeEnv({{"HOME", home.path().string()}});
    ctx.desktop.showInFileManager = [this](const fs::path& p) {
      shown.push_back(p);
      // An empty optional reports success; a text in it would be the error.
      return std::optional<std::string>();
    };
    ctx.desktop.openWithDefault = [](const fs::path&) { return std::optional<std::string>(); };
    BridgeServices services;
    services.notify = [this](const std::string& t, const std::string& b) {
      notes.emplace_back(t, b);
    };
    services.openExternal = [this](const std::string& url) {
      opened.push_back(url);
      return std::optional<std::string>();
    };
    return Bridge(config, ctx, services, "secret-token");
  }

  // Sends a message with the right token and returns the parsed reply.
  json send(const Bridge& bridge, json message) {
    // The message was taken by value, so the caller's JSON stays without a token.
    message["token"] = "secret-token";
    const auto reply = bridge.handle(message.dump());
    EXPECT_TRUE(reply.has_value());
    // EXPECT_TRUE does not end the function, so an absent reply must not be dereferenced here.
    return reply ? json::parse(*reply) : json();
  }

  // A discarded JSON value marks a call without any "args" key. An explicit null is not discarded
  // and would still be sent.
  json invoke(const Bridge& bridge, const std::string& cmd, json args) {
    json m = {{"kind", "invoke"}, {"cmd", cmd}};
    if (!args.is_discarded()) m["args"] = args;
    return send(bridge, m);
  }

  AppConfig config;
  test::TempDir home;
  std::vector<fs::path> shown;
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<std::string> opened;
};

TEST_F(BridgeTest, RefusesBadCallsBeforeAnyCommandRuns) {
  const Bridge bridge = makeBridge();
  struct Case {
    std::string cmd;
    json args;
    std::string error;
  };
  // Arguments are checked for presence, then for type: a null base64 counts as a wrong type, not
  // as missing. An array is refused even though it holds both values in order, and leaving out
  // args gives the same error as sending an array.
  const std::vector<Case> cases = {
      {"delete_everything", json::object(), "Command delete_everything not allowed"},
      {"download_and_open", json::object(),
       "Command download_and_open is missing the argument url"},
      {"share_image", {{"base64", "QUJD"}}, "Command share_image is missing the argument text"},
      {"save_image_to_gallery",
       {{"base64", "QUJD"}, {"fileName", 7}},
       "Command save_image_to_gallery: the argument fileName must be a text"},
      {"share_image",
       {{"base64", nullptr}, {"text", ""}},
       "Command share_image: the argument base64 must be a text"},
      {"save_image_to_gallery", json::array({"QUJD", "a.png"}),
       "Command save_image_to_gallery needs an object of arguments"},
      {"save_image_to_gallery", json(json::value_t::discarded),
       "Command save_image_to_gallery needs an object of arguments"},
  };
  for (const auto& c : cases) {
    const json r = invoke(bridge, c.cmd, c.args);
    EXPECT_EQ(r["ok"], false) << c.cmd;
    EXPECT_EQ(r["error"], c.error) << c.cmd;
  }
  EXPECT_FALSE(fs::exists(home.path() / "Pictures"));  // nothing ran
  // share_image shows its card in the file manager, so an entry here would mean that it had run.
  EXPECT_TRUE(shown.empty());
}

TEST_F(BridgeTest, CommandOutsideThePermissionSetIsRefused) {
  // This replaces the whole set, leaving one permission, whose hyphenated name admits the command
  // share_image.
  config.permissions = {"allow-share-image"};
  const Bridge bridge = makeBridge();
  const json r =
      invoke(bridge, "save_image_to_gallery", {{"base64", "QUJD"}, {"fileName", "a.png"}});
  // The arguments are complete, so the permission set is the only ground for refusal.
  EXPECT_EQ(r["error"], "Command save_image_to_gallery not allowed");
  EXPECT_FALSE(fs::exists(home.path() / "Pictures"));
  // The same bridge still runs the permitted command, so a refusal leaves it usable.
  EXPECT_EQ(invoke(bridge, "share_image", {{"base64", "QUJD"}, {"text", ""}})["ok"], true);
}

TEST_F(BridgeTest, PermittedCommandAnswersItsResult) {
  const Bridge bridge = makeBridge();
  const json r =
      invoke(bridge, "save_image_to_gallery", {{"base64", "QUJD"}, {"fileName", "x?.png"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  // The "?" in x?.png becomes "_", and the reply carries the full path of the file written.
  EXPECT_EQ(r["value"], (home.path() / "Pictures" / "Orlune" / "x_.png").string());
  EXPECT_EQ(test::readFile(r["value"].get<std::string>()), "ABC");
}

TEST_F(BridgeTest, VersionNotificationAndOutsideAddresses) {
  const Bridge bridge = makeBridge();
  EXPECT_EQ(send(bridge, {{"kind", "version"}})["value"], ORLUNE_VERSION);

  EXPECT_EQ(
      send(bridge, {{"kind", "notify"}, {"title", "⏰ 午休"}, {"body", "提醒时间 12:30"}})["ok"],
      true);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], std::make_pair(std::string("⏰ 午休"), std::string("提醒时间 12:30")));

  // The capital HTTP shows that the scheme is compared without regard to case.
  for (const char* url : {"https://example.org/a", "HTTP://example.org", "mailto:a@b.c", "tel:123"})
    EXPECT_EQ(send(bridge, {{"kind", "open"}, {"url", url}})["ok"], true) << url;
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "", "orlune://app/x", "ftp://x"})
    EXPECT_EQ(send(bridge, {{"kind", "open"}, {"url", url}})["ok"], false) << url;
  // Four addresses were accepted above; a higher count would mean that a refused one had still
  // reached openExternal.
  EXPECT_EQ(opened.size(), 4u);
}

TEST_F(BridgeTest, MessagesWithoutTheRunsTokenAreIgnored) {
  const Bridge bridge = makeBridge();
  // In turn: no token, a wrong one, one that is a number instead of a text, text that does not
  // parse, and JSON that is not an object.
  const std::vector<std::string> messages = {
      R"({"kind":"version"})",
      R"({"kind":"version","token":"guess"})",
      R"({"kind":"notify","title":"x","token":1})",
      R"(not json)",
      R"(["version"])",
  };
  // These get no reply at all, unlike a refused call with the right token, which is answered with
  // ok false.
  for (const auto& m : messages) EXPECT_FALSE(bridge.handle(m).has_value()) << m;
  EXPECT_TRUE(notes.empty());
}

// The page's world gets the global (and the service address as a text literal), never the
// token or the channel; those are the bridge world's alone.
TEST(BridgeScript, TheTokenAndChannelStayInTheBridgesWorld) {
  // The service address holds both kinds of quote, to show that it is escaped as a literal: the
  // double quote gains a backslash and the single quote stays as it is.
  const BridgeScripts s = bridgeScripts("abc123", "orlune://app", "http://127.0.0.1:9/'\"x");
  EXPECT_EQ(s.page.find("abc123"), std::string::npos);
  EXPECT_EQ(s.page.find("messageHandlers"), std::string::npos);
  EXPECT_NE(s.page.find("\"__ORLUNE_DESKTOP__\""), std::string::npos);
  EXPECT_NE(s.page.find(R"("http://127.0.0.1:9/'\"x")"), std::string::npos);
  EXPECT_NE(s.world.find("\"abc123\""), std::string::npos);
  EXPECT_NE(s.world.find("messageHandlers"), std::string::npos);
  EXPECT_EQ(s.world.find("127.0.0.1"), std::string::npos);
  for (const std::string* script : {&s.page, &s.world}) {
    EXPECT_NE(script->find("\"orlune://app\""), std::string::npos);
    EXPECT_EQ(script->find('@'), std::string::npos);  // every placeholder was filled
  }
  EXPECT_NE(Bridge::randomToken(), Bridge::randomToken());
  EXPECT_EQ(Bridge::randomToken().size(), 32u);
}

}  // namespace
}  // namespace orlune
