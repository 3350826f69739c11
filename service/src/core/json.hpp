// JSON reading and writing rules shared by every entry point that takes outside input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlune {

using Json = nlohmann::json;
// Catalogue and configuration files keep their members in file order, because the app
// shows the nutrient table in the order of the service's object.
using OrderedJson = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted from outside. Request bodies and
// deployment files are shallow; the limit keeps a "[[[[…" body from exhausting the stack
// of the recursive writer and destructor.
inline constexpr int kMaxJsonDepth = 64;

// True when the arrays and objects of `text` nest at most `maxDepth` deep (brackets inside
// strings do not count). Example: `{"a":[1,{"b":"]]"}]}` nests 3 deep.
bool nestingWithin(std::string_view text, int maxDepth);

// Parses a request body: nothing when it is not JSON or nests too deep.
std::optional<Json> parseRequestJson(std::string_view text);

struct ParsedFile {
  std::optional<OrderedJson> value;
  std::string error;  // "parse error at line 4, column 12: …" when value is empty
};
// Parses a deployment file's text and, on failure, says where the text went wrong.
ParsedFile parseFileJson(std::string_view text);

// Serialises without ever throwing: text that is not valid UTF-8 is replaced by U+FFFD.
std::string dumpJson(const Json& value);
std::string dumpJson(const OrderedJson& value);

}  // namespace orlune
