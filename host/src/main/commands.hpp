#pragma once
// The three native commands the page may call: plain functions over plain values, so that
// they can be tested without a window. Each answers a value or an error text.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/http_get.hpp"
#include "main/minisign.hpp"
#include "main/outcome.hpp"

namespace orlune {

namespace fs = std::filesystem;

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup processEnvironment();

// What the commands need from the desktop. Each returns nullopt on success, otherwise the
// error text. Neither waits for the program it starts.
struct DesktopActions {
  std::function<std::optional<std::string>(const fs::path& file)> showInFileManager;
  std::function<std::optional<std::string>(const fs::path& file)> openWithDefault;
};

inline constexpr std::uint64_t kDefaultMaxDownloadBytes = 512ull * 1024 * 1024;

struct CommandContext {
  EnvLookup env = processEnvironment();
  DesktopActions desktop;
  HttpLimits httpLimits;
  // The key installers must be signed with; without one no installer is opened.
  std::optional<MinisignKey> updateKey;
  // A larger installer is refused (a build setting).
  std::uint64_t maxDownloadBytes = kDefaultMaxDownloadBytes;
  // Only an installer signed for a newer version than this is opened.
  std::string runningVersion = "1.2.1";
  // The name the installer is saved under in the update folder (the platform's).
  std::string installerName = "update.AppImage";
};

inline constexpr std::string_view kShareFileName = "Orlune分享卡.png";

// USERPROFILE, else HOME (each only when set and valid UTF-8), else ".".
fs::path homeFolder(const EnvLookup& env);
// home / "Pictures" / "Orlune"
fs::path galleryFolder(const EnvLookup& env);
// <temp folder> / "orlune-update"
fs::path updateFolder();

// Replaces each of the nine characters " * / : < > ? \ | by "_":
// safeFileName("a/b:c?.png") == "a_b_c_.png". Everything else stays.
std::string safeFileName(std::string_view name);

// The address without its query and fragment: "https://d.test/a.AppImage?x=1" ->
// "https://d.test/a.AppImage". The signature lives at that + ".minisig".
std::string withoutQuery(std::string_view url);
std::string signatureUrl(std::string_view url);
// The last segment of the address's path: "https://d.test/v/Orlune-1.3.0.AppImage?x" ->
// "Orlune-1.3.0.AppImage"; empty when the path has none.
std::string urlFileName(std::string_view url);

// Dot-separated decimal versions compared part by part: isNewerVersion("1.10.0", "1.9.9").
bool isNewerVersion(std::string_view candidate, std::string_view running);

// The signed trusted comment must name the expected file ("file:Orlune-1.3.0.AppImage") and
// a version newer than the running one ("version:1.3.0", else the version in the file name).
// nullopt when it does, otherwise the reason.
std::optional<std::string> checkTrustedComment(std::string_view comment,
                                               std::string_view expectedFile,
                                               std::string_view runningVersion);

Outcome shareImage(std::string_view base64, std::string_view text, const CommandContext& ctx);
Outcome saveImageToGallery(std::string_view base64, std::string_view fileName,
                           const CommandContext& ctx);
Outcome downloadAndOpen(const std::string& url, const CommandContext& ctx);

}  // namespace orlune
