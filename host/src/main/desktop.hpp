#pragma once
// Desktop services of the platform: notifications, default handlers, the file manager and
// the per-user folders. Implemented once per platform backend.
#include <filesystem>
#include <optional>
#include <string>

#include "main/commands.hpp"
#include "main/config.hpp"

namespace orlune {

// Shows a desktop notification at once; failures are ignored.
void sendNotification(const Identity& identity, const std::string& title, const std::string& body);

// Hands an outside address to the system's default handler, without a shell.
std::optional<std::string> openWithDefaultHandler(const std::string& url);

// The file manager with the file selected; the open action for files.
DesktopActions desktopActions();

// Per-user folders named after the identifier, e.g. $XDG_DATA_HOME/com.orlune.app.
std::filesystem::path dataFolder(const Identity& identity);
std::filesystem::path cacheFolder(const Identity& identity);

}  // namespace orlune
