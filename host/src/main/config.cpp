#include "main/config.hpp"

#include <pthread.h>

#include <algorithm>

namespace orlune {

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
  struct Job {
    const AssetTable* assets;
    std::optional<AppConfig> result;
  } job{&assets, std::nullopt};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->result = buildConfig(*j->assets);
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace orlune
