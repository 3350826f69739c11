/*
 * Carries out the commands the page may ask for: storing a picture, showing it in the file
 * manager, and fetching and opening an update. The picture commands share savePicture, which
 * decodes, creates the folder and writes the file. The update path downloads the installer,
 * verifies its signature, checks the signed comment for file name and version, and only then opens
 * it. Helpers that can fail return an optional error text, which the commands turn into a failed
 * Outcome. Environment, desktop and limits come in through the context.
 */
#include "main/commands.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "main/base64.hpp"
#include "main/files.hpp"
#include "main/os_error.hpp"

namespace orlune {
namespace {

// The first byte gives the sequence length; continuation bytes, C0, C1 and F5 upwards cannot start
// one and give 0. A sequence cut off by the end of the text is refused.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80                 ? 1
                            : c >= 0xC2 && c <= 0xDF ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> createFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return osErrorText(ec);
  return std::nullopt;
}

Outcome savePicture(std::string_view base64, const fs::path& folder, const std::string& name) {
  const std::string bytes = decodeBase64Lenient(base64);
  if (auto err = createFolder(folder)) return Outcome::failure(*err);
  const fs::path file = fs::absolute(folder) / name;
  if (auto err = replaceFile(file, bytes)) return Outcome::failure(*err);
  return Outcome::success(file.lexically_normal().string());
}

}  // namespace

EnvLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

// USERPROFILE is asked before HOME. A value that fails the UTF-8 test is passed over like an unset
// one, and with neither the current folder serves.
fs::path homeFolder(const EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto v = env(name); v && validUtf8(*v)) return fs::path(*v);
  }
  return fs::path(".");
}

fs::path galleryFolder(const EnvLookup& env) {
  return homeFolder(env) / "Pictures" / "Orlune";
}

fs::path updateFolder() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "orlune-update";
}

std::string safeFileName(std::string_view name) {
  std::string out(name);
  // Turns separators and other characters that Windows file names forbid into "_", one for one:
  // "a/b:c.png" becomes "a_b_c.png".
  for (char& c : out) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': c = '_'; break;
      default: break;
    }
  }
  return out;
}

std::string withoutQuery(std::string_view url) {
  return std::string(url.substr(0, url.find_first_of("?#")));
}

// The query is cut before the suffix is added: "app.bin?x=1" gives "app.bin.minisig".
std::string signatureUrl(std::string_view url) {
  return withoutQuery(url) + ".minisig";
}

std::string urlFileName(std::string_view url) {
  const std::string path = withoutQuery(url);
  const auto scheme = path.find("://");
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || (scheme != std::string::npos && slash < scheme + 3)) return {};
  return path.substr(slash + 1);
}

namespace {

// "1.10.2" -> {1, 10, 2}; nullopt unless it is dot-separated decimal numbers.
std::optional<std::vector<unsigned long>> versionParts(std::string_view text) {
  std::vector<unsigned long> parts;
  std::size_t i = 0;
  // The <= lets a closing dot produce an empty last part, so "1." and the empty text are refused.
  while (i <= text.size()) {
    const auto dot = text.find('.', i);
    const auto part =
        text.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i);
    // Nine digits at most keep the number within a 32-bit unsigned long, so stoul cannot overflow.
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    parts.push_back(std::stoul(std::string(part)));
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return parts;
}

// The first "x.y.z" (digits and dots, at least one dot) in a text, e.g. in "Orlune-1.3.0.AppImage".
std::string versionIn(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    std::size_t j = i;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
      ++j;
    std::string_view run = text.substr(i, j - i);
    while (!run.empty() && run.back() == '.') run.remove_suffix(1);
    // In "x86-1.3.0.AppImage" the run "86" has no dot and is passed over; "1.3.0." loses its last
    // dot and is returned.
    if (run.find('.') != std::string_view::npos && versionParts(run)) return std::string(run);
    i = j;
  }
  return {};
}

}  // namespace

bool isNewerVersion(std::string_view candidate, std::string_view running) {
  auto a = versionParts(candidate), b = versionParts(running);
  if (!a || !b) return false;
  const std::size_t n = std::max(a->size(), b->size());
  // Missing parts count as 0, so "1.3" is not newer than "1.3.0"; parts compare as numbers, so
  // "1.10" is newer than "1.9".
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

std::optional<std::string> checkTrustedComment(std::string_view comment,
                                               std::string_view expectedFile,
                                               std::string_view runningVersion) {
  std::string file, version;
  std::istringstream words{std::string(comment)};
  // Words are split at white space, so a file name with a space cannot match; a repeated field
  // keeps its last value.
  for (std::string word; words >> word;) {
    if (word.starts_with("file:")) file = word.substr(5);
    if (word.starts_with("version:")) version = word.substr(8);
  }
  if (expectedFile.empty() || file != expectedFile)
    return "the signature was made for another file (" + (file.empty() ? "none named" : file) + ")";
  if (version.empty()) version = versionIn(file);
  if (version.empty()) return "the signature names no version";
  if (!isNewerVersion(version, runningVersion))
    return "version " + version + " is not newer than the running " + std::string(runningVersion);
  return std::nullopt;
}

Outcome shareImage(std::string_view base64, std::string_view /*text: unused on this host*/,
                   const CommandContext& ctx) {
  // The name is fixed, so each share writes to the same path. The picture is not removed if the
  // file manager then fails.
  Outcome saved = savePicture(base64, galleryFolder(ctx.env), std::string(kShareFileName));
  if (!saved.ok) return saved;
  if (auto err = ctx.desktop.showInFileManager(saved.text)) return Outcome::failure(*err);
  return saved;
}

Outcome saveImageToGallery(std::string_view base64, std::string_view fileName,
                           const CommandContext& ctx) {
  return savePicture(base64, galleryFolder(ctx.env), safeFileName(fileName));
}

Outcome downloadAndOpen(const std::string& url, const CommandContext& ctx) {
  const fs::path folder = updateFolder();
  if (auto err = createPrivateFolder(folder)) return Outcome::failure(*err);
  const fs::path file = folder / ctx.installerName;
  std::error_code ignored;
  // Whatever is refused from here on does not stay behind.
  const auto refuse = [&](std::string text) {
    // The error code overload keeps a failed removal from throwing and hiding the reason for the
    // refusal.
    fs::remove(file, ignored);
    return Outcome::failure(std::move(text));
  };

  {
    // The block ends the writer's life before the file is read back for verification.
    NewFile out;
    if (auto err = out.create(file)) return refuse(*err);
    HttpLimits limits = ctx.httpLimits;
    limits.maxBytes = ctx.maxDownloadBytes;
    const HttpResult download =
        httpDownload(url, limits, [&](std::string_view piece) { return out.append(piece); });
    if (!download.ok) return refuse(download.error);
    if (auto err = out.close()) return refuse(*err);
  }

  // The trust check: a detached minisign signature next to the installer, made for this
  // file and for a version newer than the one running.
  const std::string refused = "安装包没有有效的签名，未打开: ";
  if (!ctx.updateKey) return refuse(refused + "this build has no update signing key");
  const HttpResult signature = httpGet(signatureUrl(url), ctx.httpLimits);
  if (!signature.ok) return refuse(refused + "no signature (" + signature.error + ")");
  std::string comment;
  if (auto why = verifyMinisignFile(file, signature.body, *ctx.updateKey, &comment))
    return refuse(refused + *why);
  // Runs after the signature check, since the comment counts only once verified. The name expected
  // is the one in the address, not installerName, under which the file is stored.
  if (auto why = checkTrustedComment(comment, urlFileName(url), ctx.runningVersion))
    return refuse(refused + *why);

  // No refuse here: the installer has passed the checks and is kept even if opening fails.
  if (auto err = ctx.desktop.openWithDefault(file)) return Outcome::failure(*err);
  return Outcome::success();
}

}  // namespace orlune
