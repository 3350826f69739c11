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
EnvLookup process_environment();

// What the commands need from the desktop. Each returns nullopt on success, otherwise the
// error text. Neither waits for the program it starts.
struct DesktopActions {
  std::function<std::optional<std::string>(const fs::path& file)> show_in_file_manager;
  std::function<std::optional<std::string>(const fs::path& file)> open_with_default;
};

struct CommandContext {
  EnvLookup env = process_environment();
  DesktopActions desktop;
  HttpLimits http_limits;
  // The key installers must be signed with; without one no installer is opened.
  std::optional<MinisignKey> update_key;
};

inline constexpr std::string_view kShareFileName = "Orlune分享卡.png";

// USERPROFILE, else HOME (each only when set and valid UTF-8), else ".".
fs::path home_folder(const EnvLookup& env);
// home / "Pictures" / "Orlune"
fs::path gallery_folder(const EnvLookup& env);
// <temp folder> / "orlune-update"
fs::path update_folder();

// Replaces each of the nine characters " * / : < > ? \ | by "_":
// safe_file_name("a/b:c?.png") == "a_b_c_.png". Everything else stays.
std::string safe_file_name(std::string_view name);

// "update." + the text after the last "." of the address (the whole address if it has no
// "."): ".../setup.exe" -> "update.exe", ".../setup.exe?v=2" -> "update.exe?v=2".
std::string update_file_name(std::string_view url);

// Writes bytes to a file, replacing it; nullopt or the error text.
std::optional<std::string> write_file(const fs::path& path, std::string_view bytes,
                                      bool follow_links = true);

Outcome share_image(std::string_view base64, std::string_view text, const CommandContext& ctx);
Outcome save_image_to_gallery(std::string_view base64, std::string_view file_name,
                              const CommandContext& ctx);
Outcome download_and_open(const std::string& url, const CommandContext& ctx);

}  // namespace orlune
