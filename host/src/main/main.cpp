// Process start: the compiled-in configuration, the desktop facilities and the native
// commands, then the window "main" with the embedded web app until the user closes it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "main/assets.hpp"
#include "main/bridge.hpp"
#include "main/bridge_script.hpp"
#include "main/commands.hpp"
#include "main/config.hpp"
#include "main/desktop.hpp"
#include "main/engine.hpp"
#include "main/files.hpp"

namespace orlune {
extern const AssetTable web_assets;
}

int main(int argc, char** argv) {
  using namespace orlune;
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    if (std::strcmp(argv[i], "--version") == 0) {
      const Identity identity;
      std::printf("%s %s\n", identity.productName.c_str(), identity.version.c_str());
      return 0;
    }
  }

  const auto config = buildConfigOnHelperThread(web_assets);
  if (!config) {
    std::fprintf(stderr, "orlune: cannot start the configuration thread\n");
    return 1;
  }

  // Notifications and outside links first, then the native commands.
  BridgeServices services;
  services.notify = [&](const std::string& title, const std::string& body) {
    sendNotification(config->identity, title, body);
  };
  services.openExternal = [](const std::string& url) { return openWithDefaultHandler(url); };

  CommandContext commands;
  commands.desktop = desktopActions();
  commands.updateKey = parseMinisignKey(ORLUNE_UPDATE_PUBLIC_KEY);
  commands.maxDownloadBytes = static_cast<std::uint64_t>(ORLUNE_MAX_DOWNLOAD_MIB) * 1024 * 1024;
  commands.runningVersion = config->identity.version;
  commands.installerName = installerFileName();
  const Bridge bridge(*config, std::move(commands), services, Bridge::randomToken());

  EngineHooks hooks;
  hooks.serve = [&](std::string_view path) { return serveAsset(*config->assets, path); };
  hooks.message = [&](std::string_view message) { return bridge.handle(message); };
  hooks.openExternal = [&](const std::string& url) {
    if (isOutsideAddress(url)) services.openExternal(url);
  };
  hooks.notify = services.notify;

  EngineOptions options;
  options.dataFolder = dataFolder(config->identity);
  options.cacheFolder = cacheFolder(config->identity);
  options.automation = automation;

  auto engine =
      createEngine(argc, argv, *config, options, std::move(hooks), bridgeScript(bridge.token()));
  if (!engine) return 1;
  return engine->run();
}
