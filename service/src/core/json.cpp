#include "core/json.hpp"

namespace orlune {

bool nestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<Json> parseRequestJson(std::string_view text) {
  if (!nestingWithin(text, kMaxJsonDepth)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

ParsedFile parseFileJson(std::string_view text) {
  if (!nestingWithin(text, kMaxJsonDepth))
    return {std::nullopt, "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth)};
  try {
    return {OrderedJson::parse(text), {}};
  } catch (const OrderedJson::exception& e) {
    // Syntax errors and numbers beyond a double ("1e999", out_of_range) alike. The library
    // says "[json.exception.parse_error.101] parse error at line 4, column 12: syntax
    // error …"; the bracketed prefix means nothing to the person fixing the file.
    std::string what = e.what();
    if (std::size_t close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
    return {std::nullopt, what};
  }
}

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpJson(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace orlune
