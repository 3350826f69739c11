// The picture commands and their pure helpers: lenient base64, file-name mend, folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "main/base64.hpp"
#include "main/commands.hpp"
#include "test_support.hpp"

namespace orlune {
namespace {

namespace fs = std::filesystem;
using test::fakeEnv;
using test::readFile;
using test::TempDir;

// Checks the picture commands from the inside out: tables for the decoder, the file-name mending
// and the choice of home folder, then whole save and share calls that write real files. Each call
// gets a new context whose HOME is a temporary folder and whose desktop actions only record paths.
// The tests compare the returned outcome, the file's bytes and the recorded paths, since a command
// can fail after its picture is already written.
struct Base64Case {
  const char* input;
  std::string bytes;
};

TEST(LenientBase64, DecodesTheTable) {
  // Each character gives six bits, and only full bytes are kept. "+++" is 18 bits, 11111011
  // 11101111 10, so it yields FB EF and the last two bits are dropped.
  const std::vector<Base64Case> cases = {
      {"QUJD", "ABC"},
      {"QU JD", "ABC"},               // space inside is skipped
      {"QUJD\r\n", "ABC"},            // line breaks are skipped
      {"QUJD=garbage+/QUJD", "ABC"},  // the first "=" ends the input
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QQ", "A"},  // missing padding: the leftover bits are dropped
      {"Q", ""},    // six bits make no byte
      {"", ""},
      {"   -_", ""},             // no alphabet character at all
      {"Q-U_J\tD", "ABC"},       // URL-safe letters are not part of the alphabet
      {"5Lit", "\xE4\xB8\xAD"},  // "中" in UTF-8
      {"QU中JD", "ABC"},         // non-ASCII characters are skipped whole
      {"////", "\xFF\xFF\xFF"},
      {"+++", "\xFB\xEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64Lenient(c.input), c.bytes) << c.input;
}

TEST(LenientBase64, DecodesALongInputLikeAStrictDecoder) {
  std::string raw;
  // 7 and 256 share no factor, so the bytes run through all 256 values before they repeat.
  for (int i = 0; i < 3000; ++i) raw += static_cast<char>(i * 7 % 256);
  // Encode with a plain reference encoder, then break it into lines.
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < raw.size(); i += 3) {
    // The cast keeps a byte above 127 from being sign-extended, which would set the high bits of
    // n.
    unsigned n = static_cast<unsigned char>(raw[i]) << 16;
    if (i + 1 < raw.size()) n |= static_cast<unsigned char>(raw[i + 1]) << 8;
    if (i + 2 < raw.size()) n |= static_cast<unsigned char>(raw[i + 2]);
    b64 += kAlphabet[(n >> 18) & 63];
    b64 += kAlphabet[(n >> 12) & 63];
    // Padding is needed only when the length is not a multiple of three; these 3000 bytes make
    // 1000 full groups.
    b64 += i + 1 < raw.size() ? kAlphabet[(n >> 6) & 63] : '=';
    b64 += i + 2 < raw.size() ? kAlphabet[n & 63] : '=';
    // i goes up in threes, so this holds after every 19th group and breaks the text into lines of
    // 76 characters.
    if (i % 57 == 54) b64 += "\n";
  }
  EXPECT_EQ(decodeBase64Lenient(b64), raw);
}

TEST(SafeFileName, ReplacesExactlyTheNineCharacters) {
  // Replacement is one for one, so the second case turns nine characters into nine underscores.
  // Names made only of dots, and empty names, pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b:c?.png", "a_b_c_.png"},
      {"\"*/:<>?\\|", "_________"},
      {"周报 2024-05-01.png", "周报 2024-05-01.png"},
      {"tab\there\x01.png", "tab\there\x01.png"},  // control characters stay
      {"..", ".."},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeFileName(in), out) << in;
}

TEST(HomeFolder, FollowsUserprofileThenHomeThenCurrentFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path home;
  };
  // A value that is not valid UTF-8 is passed over as if it were unset. \xC0\xAF is an overlong
  // form, and \xE4 opens a three-byte sequence that never continues, so that case falls through
  // both variables to the current folder.
  const std::vector<Case> cases = {
      {{{"USERPROFILE", "/u/profile"}, {"HOME", "/u/home"}}, "/u/profile"},
      {{{"HOME", "/u/home"}}, "/u/home"},
      {{}, "."},
      {{{"USERPROFILE", "/u/\xFF\xFE"}, {"HOME", "/u/home"}}, "/u/home"},  // not UTF-8
      {{{"USERPROFILE", "\xC0\xAF"}, {"HOME", "/h\xE4"}}, "."},            // neither serves
      {{{"HOME", "/家"}}, "/家"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(homeFolder(fakeEnv(c.env)), c.home);
    EXPECT_EQ(galleryFolder(fakeEnv(c.env)), c.home / "Pictures" / "Orlune");
  }
}

TEST(UpdateFolder, IsNamedForTheProgram) {
  EXPECT_EQ(updateFolder().filename(), "orlune-update");
}

// A desktop that records what it was asked to do.
struct RecordingDesktop {
  std::vector<fs::path> shown;
  std::vector<fs::path> opened;
  // When set, showInFileManager still records the path but answers with this text as its error.
  std::optional<std::string> showError;

  // The callbacks hold a pointer to this recorder, so it must stay in place as long as a context
  // uses them. showError is read at the time of the call, not when the actions are made.
  DesktopActions actions() {
    DesktopActions a;
    a.showInFileManager = [this](const fs::path& p) {
      shown.push_back(p);
      return showError;
    };
    a.openWithDefault = [this](const fs::path& p) {
      opened.push_back(p);
      return std::optional<std::string>();
    };
    return a;
  }
};

class PictureCommands : public ::testing::Test {
 protected:
  // Contexts are separate, but they share one home and one recorder, so shown grows across several
  // calls in a test.
  CommandContext context() {
    CommandContext ctx;
    ctx.env = fakeEnv({{"HOME", home.path().string()}});
    ctx.desktop = desktop.actions();
    return ctx;
  }
  fs::path gallery() const { return home.path() / "Pictures" / "Orlune"; }

  TempDir home;
  RecordingDesktop desktop;
};

TEST_F(PictureCommands, SaveWritesTheMendedNameIntoTheGallery) {
  const Outcome out = saveImageToGallery("QUJD", "a/b:c?.png", context());
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(fs::path(out.text), gallery() / "a_b_c_.png");
  EXPECT_EQ(readFile(gallery() / "a_b_c_.png"), "ABC");
  EXPECT_TRUE(desktop.shown.empty());  // saving opens no window
}

TEST_F(PictureCommands, EmptyPictureIsStillWrittenAndReported) {
  // An empty text decodes to no bytes, which counts as a picture of size zero and not as an error.
  const Outcome out = saveImageToGallery("", "empty.png", context());
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_TRUE(fs::exists(out.text));
  EXPECT_EQ(fs::file_size(out.text), 0u);
}

TEST_F(PictureCommands, ShareOverwritesTheSameCardAndShowsIt) {
  ASSERT_TRUE(shareImage("QUJD", "分享文字", context()).ok);
  // The second picture is shorter than the first, so a write that did not truncate would leave
  // "ABC" behind. The differing texts do not affect the file's name.
  const Outcome second = shareImage("QUI=", "", context());
  ASSERT_TRUE(second.ok) << second.text;
  const fs::path card = gallery() / "Orlune分享卡.png";
  EXPECT_EQ(fs::path(second.text), card);
  EXPECT_EQ(readFile(card), "AB");
  ASSERT_EQ(desktop.shown.size(), 2u);
  EXPECT_EQ(desktop.shown[1], card);
}

TEST_F(PictureCommands, FileManagerFailureIsReportedButThePictureStays) {
  // The picture is written before the file manager is asked, so this error comes too late to undo
  // the save.
  desktop.showError = "No such file or directory (os error 2)";
  const Outcome out = shareImage("QUJD", "", context());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "No such file or directory (os error 2)");
  EXPECT_EQ(readFile(gallery() / "Orlune分享卡.png"), "ABC");
}

TEST_F(PictureCommands, UnwritableGalleryAnswersTheSystemErrorText) {
  // "Pictures" is a file, so the gallery folder cannot be created.
  { std::ofstream(home.path() / "Pictures") << "x"; }
  const Outcome save = saveImageToGallery("QUJD", "x.png", context());
  EXPECT_FALSE(save.ok);
  EXPECT_NE(save.text.find("(os error "), std::string::npos) << save.text;
  const Outcome share = shareImage("QUJD", "", context());
  EXPECT_FALSE(share.ok);
  // Sharing stops at the failed write, so no path is handed to the file manager.
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(PictureCommands, ALinkPlantedAtTheNameIsReplacedNotFollowed) {
  fs::create_directories(gallery());
  const fs::path victim = home.path() / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  // Both commands are covered: the card has a fixed name, while the saved picture's name comes
  // from the caller.
  fs::create_symlink(victim, gallery() / "Orlune分享卡.png");
  fs::create_symlink(victim, gallery() / "x.png");
  ASSERT_TRUE(shareImage("QUJD", "", context()).ok);
  ASSERT_TRUE(saveImageToGallery("QUJD", "x.png", context()).ok);
  // Writing through either link would have changed this file.
  EXPECT_EQ(readFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(gallery() / "x.png"));
  EXPECT_EQ(readFile(gallery() / "x.png"), "ABC");
  // Nothing but the two pictures is left in the gallery (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(gallery()), fs::directory_iterator()), 2);
}

TEST_F(PictureCommands, WithoutHomeThePictureGoesBelowTheCurrentFolder) {
  TempDir cwd;
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  CommandContext ctx = context();
  // With neither variable set the home folder is ".", so the result depends on the current folder.
  ctx.env = fakeEnv({});
  const Outcome out = saveImageToGallery("QUJD", "here.png", ctx);
  // The current folder belongs to the whole process. It is put back before the assertions, because
  // a failing ASSERT returns at once and would leave later tests in the temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(out.ok) << out.text;
  // The home was relative, yet the outcome reports an absolute path.
  EXPECT_EQ(fs::path(out.text), cwd.path() / "Pictures" / "Orlune" / "here.png");
  EXPECT_EQ(readFile(cwd.path() / "Pictures" / "Orlune" / "here.png"), "ABC");
}

}  // namespace
}  // namespace orlune
