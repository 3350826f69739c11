#pragma once
// The native side of the page's bridge. The injected script (bridgeScript) posts JSON
// messages {token, kind, ...}; handle() answers each with a JSON reply
// {"ok":true,"value":...} or {"ok":false,"error":"text"} that the script turns into a
// fulfilled or rejected promise.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "main/commands.hpp"
#include "main/config.hpp"
#include "main/outcome.hpp"

namespace orlune {

struct BridgeServices {
  std::function<void(const std::string& title, const std::string& body)> notify;
  // nullopt on success, otherwise the error text
  std::function<std::optional<std::string>(const std::string& url)> openExternal;
};

// True for a non-empty address beginning with http://, https://, mailto: or tel:
// (letter case of the scheme ignored): the addresses handed to the system's default handler.
bool isOutsideAddress(std::string_view url);

class Bridge {
 public:
  Bridge(const AppConfig& config, CommandContext commands, BridgeServices services,
         std::string token);

  // The reply to one message, or nullopt when the message does not carry this run's token
  // (it did not come from the injected script of the app's page) and is ignored. Safe to
  // call from any thread; it never throws (a failure becomes an error reply).
  std::optional<std::string> handle(std::string_view message) const;

  // Checks a command and its arguments against the permission set, then runs it.
  Outcome invoke(std::string_view command, const nlohmann::json& args) const;

  const std::string& token() const { return token_; }

  // A fresh random token for one run of the program.
  static std::string randomToken();

 private:
  std::optional<std::string> handleMessage(std::string_view message) const;

  const AppConfig& config_;
  CommandContext commands_;
  BridgeServices services_;
  std::string token_;
};

}  // namespace orlune
