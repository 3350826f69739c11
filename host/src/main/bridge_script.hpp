#pragma once
#include <string>
#include <string_view>

namespace orlune {

// The page finds the desktop bridge under this global.
inline constexpr std::string_view kBridgeGlobal = "__ORLUNE_DESKTOP__";
// The script-message channel the bridge posts to.
inline constexpr std::string_view kMessageChannel = "orlune";

// The script injected into the app's page before its own scripts: the bridge global with
// invoke/version/notification, and the hand-over of outside links and window.open to the
// system's default handler. Messages carry the run's token; the native side ignores
// messages without it.
std::string bridgeScript(std::string_view token);

}  // namespace orlune
