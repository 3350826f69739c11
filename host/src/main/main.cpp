// Process start: the compiled-in configuration, the desktop facilities and the native
// commands, then the window "main" with the embedded web app until the user closes it.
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
      std::printf("%s %s\n", identity.product_name.c_str(), identity.version.c_str());
      return 0;
    }
  }

  const auto config = build_config_on_helper_thread(web_assets);
  if (!config) {
    std::fprintf(stderr, "orlune: cannot start the configuration thread\n");
    return 1;
  }

  // Notifications and outside links first, then the native commands.
  BridgeServices services;
  services.notify = [&](const std::string& title, const std::string& body) {
    send_notification(config->identity, title, body);
  };
  services.open_external = [](const std::string& url) { return open_with_default_handler(url); };

  CommandContext commands;
  commands.desktop = desktop_actions();
  commands.update_key = parse_minisign_key(ORLUNE_UPDATE_PUBLIC_KEY);
  const Bridge bridge(*config, std::move(commands), services, Bridge::random_token());

  EngineHooks hooks;
  hooks.serve = [&](std::string_view path) { return serve_asset(*config->assets, path); };
  hooks.message = [&](std::string_view message) { return bridge.handle(message); };
  hooks.open_external = [&](const std::string& url) {
    if (is_outside_address(url)) services.open_external(url);
  };
  hooks.notify = services.notify;

  EngineOptions options;
  options.data_folder = data_folder(config->identity);
  options.cache_folder = cache_folder(config->identity);
  options.automation = automation;

  auto engine =
      create_engine(argc, argv, *config, options, std::move(hooks), bridge_script(bridge.token()));
  if (!engine) return 1;
  return engine->run();
}
