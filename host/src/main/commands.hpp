#pragma once
// The three native commands the page may call: plain functions over plain values, so that
// they can be tested without a window. Each answers a value or an error text.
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

struct CommandContext {
  EnvLookup env = processEnvironment();
  DesktopActions desktop;
  HttpLimits httpLimits;
  // The key installers must be signed with; without one no installer is opened.
  std::optional<MinisignKey> updateKey;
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

// "update." + the text after the last "." of the address (the whole address if it has no
// "."): ".../setup.exe" -> "update.exe", ".../setup.exe?v=2" -> "update.exe?v=2".
std::string updateFileName(std::string_view url);

// Writes bytes to a file, replacing it; nullopt or the error text.
std::optional<std::string> writeFile(const fs::path& path, std::string_view bytes,
                                     bool followLinks = true);

Outcome shareImage(std::string_view base64, std::string_view text, const CommandContext& ctx);
Outcome saveImageToGallery(std::string_view base64, std::string_view fileName,
                           const CommandContext& ctx);
Outcome downloadAndOpen(const std::string& url, const CommandContext& ctx);

}  // namespace orlune
