#include "core/json.hpp"

#include <functional>
#include <set>
#include <vector>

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

namespace {

// Thrown out of the parser's callback to stop at a key that its object already has.
struct DuplicateKey {
  std::string message;
};

// Watches the keys of every open object while a file is parsed, and names the object
// whose key comes twice as the file's checks name records. Examples: in
// {"platforms": {"windows": {…}, "windows": {…}}} the second "windows" is reported as
// `the key "windows" appears twice in "platforms"`; in a list of recipes, a record with
// two "id" members as `the key "id" appears twice in record 4`.
class KeyWatch {
 public:
  bool operator()(int, OrderedJson::parse_event_t event, OrderedJson& value) {
    using Event = OrderedJson::parse_event_t;
    if (event == Event::key) {
      lastKey_ = value.get<std::string>();
      if (!open_.back().keys.insert(lastKey_).second)
        throw DuplicateKey{"the key \"" + lastKey_ + "\" appears twice in " + label()};
      return true;
    }
    if (event == Event::object_start || event == Event::array_start || event == Event::value) {
      std::string name;
      if (!open_.empty() && !open_.back().isObject) {
        Open& list = open_.back();
        ++list.entries;
        name = (open_.size() == 1 ? "record " : "entry ") + std::to_string(list.entries) +
               (open_.size() == 1 ? "" : " of " + list.name);
      } else if (!open_.empty()) {
        name = "\"" + lastKey_ + "\"";
      }
      if (event != Event::value)
        open_.push_back(Open{event == Event::object_start, std::move(name), {}, 0});
    } else if (event == Event::object_end || event == Event::array_end) {
      open_.pop_back();
    }
    return true;
  }

 private:
  std::string label() const {
    return open_.back().name.empty() ? "the top object" : open_.back().name;
  }

  struct Open {
    bool isObject;
    std::string name;  // how a message names it
    std::set<std::string> keys;
    std::size_t entries = 0;  // of a list, so far
  };
  std::vector<Open> open_;
  std::string lastKey_;
};

}  // namespace

ParsedFile parseFileJson(std::string_view text) {
  if (!nestingWithin(text, kMaxJsonDepth))
    return {std::nullopt, "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth)};
  try {
    KeyWatch watch;
    return {OrderedJson::parse(text, std::ref(watch)), {}};
  } catch (const DuplicateKey& e) {
    return {std::nullopt, e.message};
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
