/*
 * Turns JSON messages from the page into host actions and JSON replies. handle wraps handleMessage
 * so that exceptions become error replies; handleMessage checks the token first, then branches on
 * the kind of call. Commands go on to invoke, which checks them against the configured rules
 * before running them. The work itself is done by the injected services and the command functions.
 */
#include "main/bridge.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace orlune {
namespace {

using nlohmann::json;

// An outcome as the reply text. nullValue swaps the success text for JSON null, for calls with
// nothing to return; errors ignore it.
std::string reply(const Outcome& outcome, bool nullValue = false) {
  json r;
  r["ok"] = outcome.ok;
  if (outcome.ok)
    r["value"] = nullValue ? json(nullptr) : json(outcome.text);
  else
    r["error"] = outcome.text;
  // The replace handler puts U+FFFD for invalid UTF-8, which may sit in an error text; the default
  // handler would throw here.
  return r.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string textMember(const json& obj, const char* name) {
  const auto it = obj.find(name);
  return (it != obj.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

}  // namespace

bool isOutsideAddress(std::string_view url) {
  std::string head(url.substr(0, 8));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"})
    if (head.starts_with(prefix)) return true;
  return false;
}

// config is held by reference and must outlive the bridge; the other arguments are moved in.
Bridge::Bridge(const AppConfig& config, CommandContext commands, BridgeServices services,
               std::string token)
    : config_(config),
      commands_(std::move(commands)),
      services_(std::move(services)),
      token_(std::move(token)) {}

std::string Bridge::randomToken() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

Outcome Bridge::invoke(std::string_view command, const json& args) const {
  const CommandRule* rule = config_.permittedCommand(command);
  if (!rule) return Outcome::failure("Command " + std::string(command) + " not allowed");
  if (!args.is_object())
    return Outcome::failure("Command " + rule->name + " needs an object of arguments");
  // Checks just the arguments the rule lists, so extra ones pass unnoticed, and arg() below throws
  // for a name that is absent.
  for (const auto& name : rule->arguments) {
    const auto it = args.find(name);
    if (it == args.end())
      return Outcome::failure("Command " + rule->name + " is missing the argument " + name);
    if (!it->is_string())
      return Outcome::failure("Command " + rule->name + ": the argument " + name +
                              " must be a text");
  }
  const auto arg = [&](const char* name) { return args.at(name).get<std::string>(); };
  if (rule->name == "download_and_open") return downloadAndOpen(arg("url"), commands_);
  if (rule->name == "share_image") return shareImage(arg("base64"), arg("text"), commands_);
  if (rule->name == "save_image_to_gallery")
    return saveImageToGallery(arg("base64"), arg("fileName"), commands_);
  // Reached when the configuration permits a command that has no branch above.
  return Outcome::failure("Command " + rule->name + " not allowed");
}

std::optional<std::string> Bridge::handle(std::string_view message) const {
  try {
    return handleMessage(message);
  } catch (const std::exception& e) {
    return reply(Outcome::failure(std::string("The bridge call failed: ") + e.what()));
  } catch (...) {
    return reply(Outcome::failure("The bridge call failed"));
  }
}

std::optional<std::string> Bridge::handleMessage(std::string_view message) const {
  // Bad JSON yields a discarded value instead of an exception; that is not an object, so it gets
  // no reply.
  const json msg = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return std::nullopt;
  const auto token = msg.find("token");
  if (token == msg.end() || !token->is_string() || token->get<std::string>() != token_)
    return std::nullopt;

  const std::string kind = textMember(msg, "kind");
  if (kind == "version") return reply(Outcome::success(config_.identity.version));
  if (kind == "notify") {
    services_.notify(textMember(msg, "title"), textMember(msg, "body"));
    return reply(Outcome::success(), true);
  }
  if (kind == "open") {
    const std::string url = textMember(msg, "url");
    if (!isOutsideAddress(url)) return reply(Outcome::failure("Not an outside address"));
    if (auto err = services_.openExternal(url)) return reply(Outcome::failure(*err));
    return reply(Outcome::success(), true);
  }
  if (kind == "invoke") {
    const auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string())
      return reply(Outcome::failure("The command name must be a text"));
    const auto args = msg.find("args");
    const Outcome out = invoke(cmd->get<std::string>(), args == msg.end() ? json() : *args);
    // download_and_open has no result to show, so its success is null; the picture commands return
    // the saved path.
    return reply(out, out.ok && cmd->get<std::string>() == "download_and_open");
  }
  return reply(Outcome::failure("Unknown bridge call " + kind));
}

}  // namespace orlune
