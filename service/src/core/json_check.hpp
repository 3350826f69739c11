// Checks the members of one JSON object from a deployment file and words each problem for
// the person who edits that file: `record 4 (id "hg004"): "steps" must be a list of texts`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orlune {

enum class Need { Optional, Required };

class MemberCheck {
 public:
  // `where` names the object ("record 4 (id \"hg004\")"); problems are appended to `out`.
  MemberCheck(const OrderedJson& object, std::string where, std::vector<std::string>& out)
      : object_(object), where_(std::move(where)), out_(out) {}

  // The text member `key`, or nullptr when it is absent or has a problem. A required text
  // must also not be blank.
  const std::string* text(std::string_view key, Need need);
  // A list of non-blank texts. Returns false when it is absent (and required) or wrong.
  bool textList(std::string_view key, Need need);
  void flag(std::string_view key);  // optional boolean
  // A number >= 0, or null; `Need::Required` asks for the member to be present.
  void amount(std::string_view key, Need need);

  void problem(std::string_view what);
  bool has(std::string_view key) const { return object_.contains(key); }

 private:
  const OrderedJson& object_;
  std::string where_;
  std::vector<std::string>& out_;
};

// "hg001" -> `"hg001"`; long texts are cut with "…" so one bad record keeps the message short.
std::string inQuotes(std::string_view text);

// True for a text that holds nothing but white space (ASCII, and the ideographic space).
bool isBlank(std::string_view text);

}  // namespace orlune
