// The app's configuration record, "/api/config": a set of interface texts that replaces the
// app's built-in ones, and the markup of the diet guide and its explanation. Read from a
// deployment file at start and served as {"ok": true, "config": <file>}.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "http/message.hpp"
#include "http/resource.hpp"

namespace orlune::handlers {

// Checks a configuration record: `texts` (an object), `guideMdHtml` and `algoMdHtml`
// (markup texts). Within `texts`, the members the app knows must have the shape it reads
// (`tour` a list of {title, text}, `pomodoro` a list of texts, `brand`, `guide` and `seo`
// objects of texts, the rest texts); null is allowed anywhere, since the app then shows
// nothing for that text. Problems go to the returned list; members the app does not know
// go to `notes`, as they are likely misspelt.
std::vector<std::string> checkClientConfig(const OrderedJson& config,
                                           std::vector<std::string>& notes);

class ClientConfigHandler {
 public:
  explicit ClientConfigHandler(const OrderedJson& config);
  http::Response operator()(const http::Request& request) const;

 private:
  http::Resource resource_;
};

}  // namespace orlune::handlers
