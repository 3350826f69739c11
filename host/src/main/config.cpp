/*
 * Builds the table of page commands with the permissions granted for them, and answers whether a
 * command name may run. The asset table is kept by pointer, so it must outlive the config.
 */
#include "main/config.hpp"

#include <algorithm>

#include "main/threads.hpp"

namespace orlune {

// An unknown name and a known command without its granted permission both give nullptr. The result
// points into commands, so it must not be used after this config is gone.
const CommandRule* AppConfig::permittedCommand(std::string_view name) const {
  for (const auto& c : commands) {
    if (c.name != name) continue;
    const bool granted =
        std::find(permissions.begin(), permissions.end(), c.permission) != permissions.end();
    return granted ? &c : nullptr;
  }
  return nullptr;
}

AppConfig buildConfig(const AssetTable& assets) {
  AppConfig config;
  config.assets = &assets;
  config.commands = {
      {"download_and_open", "allow-download-and-open", {"url"}},
      {"share_image", "allow-share-image", {"base64", "text"}},
      {"save_image_to_gallery", "allow-save-image-to-gallery", {"base64", "fileName"}},
  };
  config.permissions = {"allow-download-and-open", "allow-save-image-to-gallery",
                        "allow-share-image"};
  return config;
}

std::optional<AppConfig> buildConfigOnHelperThread(const AssetTable& assets) {
  std::optional<AppConfig> result;
  // An exception must not leave the thread; it ends the process like a failed start.
  const bool ran = runOnThreadWithStack(8u << 20, [&]() noexcept { result = buildConfig(assets); });
  if (!ran) return std::nullopt;
  return result;
}

}  // namespace orlune
