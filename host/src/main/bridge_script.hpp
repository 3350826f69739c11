#pragma once
#include <string>
#include <string_view>

namespace orlune {

// The page finds the desktop bridge under this global.
inline constexpr std::string_view kBridgeGlobal = "__ORLUNE_DESKTOP__";
// The script-message channel the bridge posts to. It is registered in a script world of its
// own (kBridgeWorld), so the page's world, and frames of any other origin, never see it.
inline constexpr std::string_view kMessageChannel = "orlune";
inline constexpr std::string_view kBridgeWorld = "orlune-bridge";
// The two DOM events by which the page's world and the bridge's world talk: a call (its
// detail the JSON text of the call) and an answer (the JSON text of the reply).
inline constexpr std::string_view kCallEvent = "orlune-bridge-call";
inline constexpr std::string_view kAnswerEvent = "orlune-bridge-answer";

// The two scripts injected, before the page's own scripts and only into the top frame of the
// app's page:
// - page: runs in the page's world. The bridge global with invoke/version/notification (and
//   the service address, when the host has one for the page), and the hand-over of outside
//   links and window.open to the system's default handler. It holds no secret and no channel:
//   each call goes to the bridge's world as a DOM event.
// - world: runs in the bridge's own script world, the only world where the message channel
//   exists. It adds the run's token to each call, posts it and hands the reply back.
struct BridgeScripts {
  std::string page;
  std::string world;
};

// serviceBase: the address of the maker's service the page is to use ("" leaves the page to
// its own build setting).
BridgeScripts bridgeScripts(std::string_view token, std::string_view origin,
                            std::string_view serviceBase = {});

}  // namespace orlune
