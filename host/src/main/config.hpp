#pragma once
// The compiled-in configuration: identity, window, asset table and the permission set.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/asset_table.hpp"

// ORLUNE_VERSION is the project version of the root CMakeLists.txt, defined by the build.
#ifndef ORLUNE_VERSION
#error "ORLUNE_VERSION must be defined by the build (root CMakeLists.txt)"
#endif

namespace orlune {

struct Identity {
  std::string productName = "Orlune";
  std::string version = ORLUNE_VERSION;
  std::string identifier = "com.orlune.app";
  std::string description = "Orlune — 作息打卡、番茄钟、阅读计划、里程碑追踪";
};

struct WindowConfig {
  std::string label = "main";
  std::string title = "Orlune";
  std::string page = "index.html";
  std::string icon = "/icons/icon-192.png";  // embedded asset used as the window icon
  int width = 1024, height = 720;            // inner size, logical pixels
  int minWidth = 360, minHeight = 480;
  bool resizable = true;
};

// One command the page may invoke, the permission that allows it and its arguments (all
// required, all text).
struct CommandRule {
  std::string name;
  std::string permission;
  std::vector<std::string> arguments;
};

struct AppConfig {
  Identity identity;
  WindowConfig window;
  // Local storage is bound to this origin: it must never change between versions.
  std::string origin = "orlune://app";
  std::string scheme = "orlune";
  const AssetTable* assets = nullptr;
  std::vector<CommandRule> commands;     // every command the host knows
  std::vector<std::string> permissions;  // the page's granted permissions

  const CommandRule* permittedCommand(std::string_view name) const;
};

AppConfig buildConfig(const AssetTable& assets);

// Builds the configuration on a helper thread with an 8 MiB stack and joins it before
// returning. nullopt when the thread cannot be created (the caller stops the process).
std::optional<AppConfig> buildConfigOnHelperThread(const AssetTable& assets);

}  // namespace orlune
