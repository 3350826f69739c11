// download_and_open against a local HTTP server, with a throwaway minisign key made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "local_http_server.hpp"
#include "main/commands.hpp"
#include "main/minisign.hpp"
#include "minisign_signer.hpp"
#include "test_support.hpp"

namespace orlune {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpServer;
using test::Signer;

// Checks the update path from signature to opened installer. A small local server plays the
// release site, signing its files with a key made for the test, and the fixture points the
// temporary folder at its own directory and records what would be opened. Each refusal is judged
// by its error text, by the absence of the saved file or by nothing having been opened. The
// signature check, the trusted comment rules and the address helpers are also tested directly,
// without a server.
TEST(Minisign, AcceptsOnlyAValidSignatureByTheKey) {
  const Signer signer, stranger;
  const auto key = parseMinisignKey(signer.publicKeyFile());
  ASSERT_TRUE(key);
  const std::string file = "installer bytes";
  std::string forgedComment = signer.sign(file);
  // Both texts are ten characters long, so only the comment changes. The signature over the file
  // still holds, and the refusal has to come from the second signature, which covers the comment.
  forgedComment.replace(forgedComment.find("timestamp:"), 10, "timestamp-");

  struct Case {
    std::string signature;
    // Empty means that the signature is accepted.
    std::optional<std::string> error;
  };
  // The second argument of sign selects between two signature forms, and both must be accepted. A
  // web page or an empty text counts as no signature, while text with the right lines but unusable
  // contents counts as malformed.
  const std::vector<Case> cases = {
      {signer.sign(file, true), std::nullopt},
      {signer.sign(file, false), std::nullopt},
      {signer.sign("other bytes"), "signature does not match"},
      {stranger.sign(file), "signed with another key"},
      {forgedComment, "trusted comment signature does not match"},
      {"<html><body>404 Not Found</body></html>", "no signature"},
      {"", "no signature"},
      {"untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", "the signature is malformed"},
  };
  for (const auto& c : cases) EXPECT_EQ(verifyMinisign(file, c.signature, *key), c.error);

  EXPECT_FALSE(parseMinisignKey(""));
  EXPECT_FALSE(parseMinisignKey("RWQnot-base64"));
  EXPECT_TRUE(parseMinisignKey(
      signer.publicKeyFile().substr(signer.publicKeyFile().find('\n') + 1)));  // the key line alone
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The update folder lies in the temporary folder: keep it inside this test's own.
    savedTmpdir =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    ctx.updateKey = parseMinisignKey(signer.publicKeyFile());
    // Short limits keep the two stalling addresses from holding up the run.
    ctx.httpLimits = {std::chrono::milliseconds(400), std::chrono::milliseconds(400)};
    ctx.desktop.openWithDefault = [this](const fs::path& p) {
      opened.push_back(p);
      return std::optional<std::string>();
    };
    ctx.desktop.showInFileManager = [](const fs::path&) { return std::optional<std::string>(); };
  }
  // The environment belongs to the whole process, so later tests would inherit the changed folder.
  // A variable that was unset is removed again instead of being left empty.
  void TearDown() override {
    if (savedTmpdir)
      setenv("TMPDIR", savedTmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  LocalHttpServer::Reply serve(const std::string& path) {
    // The query is cut off first, so "?channel=web" does not affect which reply is chosen.
    const std::string p = path.substr(0, path.find('?'));
    // "/latest/" is eight characters, so /latest/Orlune-1.3.0.AppImage redirects to
    // /files/Orlune-1.3.0.AppImage.
    if (p.starts_with("/latest/")) return {302, "", {"Location: /files/" + p.substr(8)}};
    if (p == "/files/Orlune-1.3.0.AppImage") return {200, installer};
    if (p == "/files/Orlune-1.3.0.AppImage.minisig") return {200, signer.sign(installer)};
    // An old release, correctly signed.
    if (p == "/files/Orlune-1.0.0.AppImage") return {200, installer};
    if (p == "/files/Orlune-1.0.0.AppImage.minisig")
      return {200, signer.sign(installer, true, "timestamp:1\tfile:Orlune-1.0.0.AppImage")};
    // The new release re-served under another name.
    if (p == "/files/Orlune.desktop") return {200, installer};
    // The signature itself is valid, but its comment names Orlune-1.3.0.AppImage, which is not the
    // name in the address.
    if (p == "/files/Orlune.desktop.minisig") return {200, signer.sign(installer)};
    if (p == "/files/forged.msi") return {200, installer};
    if (p == "/files/forged.msi.minisig") return {200, signer.sign("something else")};
    if (p.starts_with("/stall/")) return {200, "", {}, true};
    if (p.starts_with("/slow-body/")) return {200, installer, {}, false, true};
    // This also answers for the .minisig of an unknown file, so a missing release yields a page
    // both times.
    return {404, "<html><body><h1>404 Not Found</h1></body></html>", {"Content-Type: text/html"}};
  }

  // The saved name is fixed and does not follow the address: even setup.exe would be stored as
  // update.AppImage.
  fs::path saved() const { return tmp.path() / "orlune-update" / "update.AppImage"; }

  test::TempDir tmp;
  Signer signer;
  std::string installer = std::string(100'000, 'x') + "installer";
  // The handler reads signer and installer, so the server is declared after them: it is then built
  // later and destroyed earlier.
  LocalHttpServer server{[this](const std::string& p) { return serve(p); }};
  CommandContext ctx;
  std::vector<fs::path> opened;
  // Kept as a copy, because the pointer from getenv may no longer be valid after setenv.
  std::optional<std::string> savedTmpdir;
};

TEST_F(Download, FollowsRedirectVerifiesAndStartsTheInstaller) {
  // A query string does not stop the signature from being found next to the file.
  const Outcome out = downloadAndOpen(server.url("/latest/Orlune-1.3.0.AppImage?channel=web"), ctx);
  ASSERT_TRUE(out.ok) << out.text;
  // Comparing the whole vector also shows that the installer was opened exactly once.
  ASSERT_EQ(opened, std::vector<fs::path>{saved()});
  EXPECT_EQ(test::readFile(saved()), installer);
  EXPECT_EQ(fs::status(saved().parent_path()).permissions() & fs::perms::group_all,
            fs::perms::none);
}

TEST_F(Download, NotFoundPageIsRefusedByTheSignatureCheckAndRemoved) {
  const Outcome out = downloadAndOpen(server.url("/missing/setup.exe"), ctx);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.text.find("签名"), std::string::npos) << out.text;
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(fs::exists(saved()));
}

TEST_F(Download, RefusesWhatDoesNotVerifyOrCannotBeFetchedAndLeavesNothing) {
  struct Case {
    std::string url;
    std::string errorPart;
  };
  // The first three files arrive in full and are refused for their signature, their version and
  // their name, in that order. The others already fail at the fetch: two time out, one is no
  // address, one has a scheme that is not accepted, and one finds no listener.
  const std::vector<Case> cases = {
      {server.url("/files/forged.msi"), "signature does not match"},
      {server.url("/files/Orlune-1.0.0.AppImage"), "not newer than the running 1.2.1"},
      {server.url("/files/Orlune.desktop"), "another file (Orlune-1.3.0.AppImage)"},
      {server.url("/stall/setup.exe"), "Timeout was reached"},
      {server.url("/slow-body/setup.exe"), "Timeout was reached"},
      {"not an address", "URL"},
      {"file:///etc/passwd", "not supported"},
      {"http://127.0.0.1:1/setup.exe", "connect"},
  };
  for (const auto& c : cases) {
    const Outcome out = downloadAndOpen(c.url, ctx);
    EXPECT_FALSE(out.ok) << c.url;
    EXPECT_NE(out.text.find(c.errorPart), std::string::npos) << c.url << ": " << out.text;
    // Checked within the loop because all cases share one saved path, so a later one could hide a
    // file left by an earlier one.
    EXPECT_FALSE(fs::exists(saved())) << c.url;
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(Download, InstallerOverTheSizeLimitIsRefusedAndRemoved) {
  ctx.maxDownloadBytes = 50'000;  // the installer is 100 009 bytes
  const Outcome out = downloadAndOpen(server.url("/files/Orlune-1.3.0.AppImage"), ctx);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.text.find("上限"), std::string::npos) << out.text;
  EXPECT_FALSE(fs::exists(saved()));
  EXPECT_TRUE(opened.empty());
}

TEST_F(Download, ALinkPlantedAtTheInstallerNameIsNotFollowed) {
  fs::create_directories(saved().parent_path());
  // The folder must be closed to others, or the download would be refused before it got as far as
  // the link.
  fs::permissions(saved().parent_path(), fs::perms::owner_all);
  const fs::path victim = tmp.path() / "victim.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // download starts.
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, saved());
  const Outcome out = downloadAndOpen(server.url("/files/Orlune-1.3.0.AppImage"), ctx);
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(test::readFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(saved()));
}

TEST_F(Download, WithoutAConfiguredKeyNothingIsOpened) {
  // The installer and a valid signature are both on offer, so the absent key alone causes the
  // refusal.
  ctx.updateKey.reset();
  const Outcome out = downloadAndOpen(server.url("/files/Orlune-1.3.0.AppImage"), ctx);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(opened.empty());
}

TEST_F(Download, UpdateFolderOwnedByAnotherAccountOrOpenToOthersIsRefused) {
  fs::create_directory(tmp.path() / "orlune-update");
  // Set explicitly after creation, since the mode given by create_directory is reduced by the
  // umask.
  fs::permissions(tmp.path() / "orlune-update", fs::perms::all);  // world-writable
  const Outcome out = downloadAndOpen(server.url("/files/Orlune-1.3.0.AppImage"), ctx);
  EXPECT_FALSE(out.ok);
  // 13 is EACCES, permission denied, on Linux.
  EXPECT_NE(out.text.find("(os error 13)"), std::string::npos) << out.text;
  EXPECT_TRUE(opened.empty());
}

TEST_F(Download, OpenActionFailureIsReported) {
  // Replaces the recording action from SetUp; its error text must come back unchanged.
  ctx.desktop.openWithDefault = [](const fs::path&) {
    return std::optional<std::string>("Failed to execute child process (8)");
  };
  const Outcome out = downloadAndOpen(server.url("/files/Orlune-1.3.0.AppImage"), ctx);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "Failed to execute child process (8)");
}

TEST(TrustedComment, NamesTheExpectedFileAndANewerVersion) {
  struct Case {
    std::string comment, file;
    bool ok;
  };
  // The version is taken from the file name or from a version field, and fields may be separated
  // by tabs or spaces. In the second case setup.exe carries no version, so 1.10.0 comes from its
  // field; it beats 1.2.1 because 10 is greater than 2 as a number, though it would sort lower as
  // text.
  const std::vector<Case> cases = {
      {"timestamp:1\tfile:Orlune-1.3.0.AppImage\thashed", "Orlune-1.3.0.AppImage", true},
      {"file:setup.exe version:1.10.0", "setup.exe", true},
      {"timestamp:1\tfile:Orlune-1.2.1.AppImage", "Orlune-1.2.1.AppImage", false},  // same
      {"timestamp:1\tfile:Orlune-1.0.0.AppImage", "Orlune-1.0.0.AppImage", false},  // older
      {"timestamp:1\tfile:Orlune-1.3.0.AppImage", "Orlune.desktop", false},
      {"timestamp:1", "Orlune-1.3.0.AppImage", false},
      {"file:setup.exe", "setup.exe", false},  // no version anywhere
      {"file:", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!checkTrustedComment(c.comment, c.file, "1.2.1").has_value(), c.ok) << c.comment;
  EXPECT_TRUE(isNewerVersion("1.10.0", "1.9.9"));
  // A missing part counts as zero, so the two are equal, and equal is not newer.
  EXPECT_FALSE(isNewerVersion("1.2.1", "1.2.1.0"));
  // Text that is not a version is never newer, which leads to a refusal.
  EXPECT_FALSE(isNewerVersion("x", "1.0"));
}

TEST(UpdateAddress, SignatureAndFileNameComeFromThePath) {
  // The query and fragment go before the suffix is added; otherwise .minisig would end up behind
  // "#f" and not in the path.
  EXPECT_EQ(signatureUrl("https://d.test/v/Orlune-1.3.0.AppImage?x=1#f"),
            "https://d.test/v/Orlune-1.3.0.AppImage.minisig");
  EXPECT_EQ(urlFileName("https://d.test/v/Orlune-1.3.0.AppImage?x=1"), "Orlune-1.3.0.AppImage");
  // The host is not mistaken for a file name. The empty name returned here is refused by
  // checkTrustedComment even when the comment's own file field is empty.
  EXPECT_EQ(urlFileName("https://d.test"), "");
  EXPECT_EQ(urlFileName("https://d.test/"), "");
}

}  // namespace
}  // namespace orlune
