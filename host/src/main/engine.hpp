#pragma once
// The window and web view, behind a small interface: one backend per platform
// (platform/linux/gtk_webkit_engine.cpp now; a WebView2 backend later is a new file set).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/assets.hpp"
#include "main/bridge_script.hpp"
#include "main/config.hpp"

namespace orlune {

struct EngineOptions {
  std::filesystem::path dataFolder;  // the web view's storage (local storage, IndexedDB)
  std::filesystem::path cacheFolder;
  bool automation = false;  // let a WebDriver control the window
};

struct EngineHooks {
  // Answers a request for a path of the app origin.
  std::function<AssetResponse(std::string_view path)> serve;
  // Answers a bridge message from the app's page; nullopt ignores it.
  std::function<std::optional<std::string>(std::string_view message)> message;
  // An outside address the page tried to open in a new window or navigate to.
  std::function<void(const std::string& url)> openExternal;
  // A notification the page showed through the web platform's Notification API.
  std::function<void(const std::string& title, const std::string& body)> notify;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Shows the window with the page and runs until the window is closed; returns the exit
  // status. The web view is shut down and its storage flushed before this returns.
  virtual int run() = 0;
};

// nullptr with a message on stderr when the window system or web view cannot start.
std::unique_ptr<Engine> createEngine(int& argc, char**& argv, const AppConfig& config,
                                     const EngineOptions& options, EngineHooks hooks,
                                     BridgeScripts bridgeScripts);

}  // namespace orlune
