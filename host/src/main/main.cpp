// Process start: the compiled-in configuration, the desktop facilities and the native
// commands, then the window "main" with the embedded web app until the user closes it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "main/assets.hpp"
#include "main/bridge.hpp"
#include "main/bridge_script.hpp"
#include "main/commands.hpp"
#include "main/config.hpp"
#include "main/desktop.hpp"
#include "main/engine.hpp"
#include "main/files.hpp"

// The address of the maker's service the page is to use; empty leaves the page to the web
// build's own setting.
#ifndef ORLUNE_SERVICE_BASE
#define ORLUNE_SERVICE_BASE ""
#endif

namespace orlune {
extern const AssetTable web_assets;

namespace {

// The build settings a run goes by. A test build of the program (ORLUNE_TEST_SETTINGS, made
// only for the end-to-end tests and never installed) takes them from its command line, so a
// test can sign installers with a key made for the run and bring its own service.
struct RunSettings {
  std::string updatePublicKey = ORLUNE_UPDATE_PUBLIC_KEY;
  std::string serviceBase = ORLUNE_SERVICE_BASE;
};

bool isServiceAddress(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace
}  // namespace orlune

int main(int argc, char** argv) {
  using namespace orlune;
  bool automation = false;
  RunSettings settings;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
#ifdef ORLUNE_TEST_SETTINGS
    const std::string_view arg = argv[i];
    if (arg.starts_with("--update-key=")) settings.updatePublicKey = arg.substr(13);
    if (arg.starts_with("--service-base=")) settings.serviceBase = arg.substr(15);
#endif
    if (std::strcmp(argv[i], "--version") == 0) {
      const Identity identity;
      std::printf("%s %s\n", identity.productName.c_str(), identity.version.c_str());
      return 0;
    }
  }

  if (!settings.serviceBase.empty() && !isServiceAddress(settings.serviceBase)) {
    std::fprintf(stderr, "orlune: the service address must begin with https:// or http://\n");
    settings.serviceBase.clear();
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
  commands.updateKey = parseMinisignKey(settings.updatePublicKey);
  if (!settings.updatePublicKey.empty() && !commands.updateKey)
    std::fprintf(stderr, "orlune: the update signing key cannot be read; no installer opens\n");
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

  auto engine = createEngine(argc, argv, *config, options, std::move(hooks),
                             bridgeScripts(bridge.token(), config->origin, settings.serviceBase));
  if (!engine) return 1;
  return engine->run();
}
