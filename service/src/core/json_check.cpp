/*
 * Checks members of one JSON object and appends a worded problem for what is wrong, so one pass
 * over a record can report several faults. The member checks look the key up, settle what its
 * absence means, and test the type before reading the value. Problems go through `problem`, which
 * puts the object's name in front.
 */
#include "core/json_check.hpp"

#include <cmath>

namespace orlune {

std::string inQuotes(std::string_view text) {
  constexpr std::size_t kMax = 40;
  if (text.size() <= kMax) return '"' + std::string(text) + '"';
  // When byte 40 is a continuation byte, the loop steps back to the start of its character: with
  // three-byte characters it stops at 39 and keeps 13 of them.
  std::size_t cut = kMax;
  // Do not cut a UTF-8 sequence in the middle: back up over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return '"' + std::string(text.substr(0, cut)) + "…\"";
}

bool isBlank(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  while (!text.empty()) {
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
        text.front() == '\r') {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else {
      return false;
    }
  }
  return true;
}

void MemberCheck::problem(std::string_view what) {
  out_.push_back(where_ + ": " + std::string(what));
}

const std::string* MemberCheck::text(std::string_view key, Need need) {
  auto it = object_.find(key);
  if (it == object_.end()) {
    if (need == Need::Required) problem(inQuotes(key) + " is missing");
    return nullptr;
  }
  if (!it->is_string()) {
    problem(inQuotes(key) + " must be a text");
    return nullptr;
  }
  const std::string& value = it->get_ref<const std::string&>();
  // An optional text may be blank and is returned as it is.
  if (need == Need::Required && isBlank(value)) {
    problem(inQuotes(key) + " must not be empty");
    return nullptr;
  }
  return &value;
}

bool MemberCheck::textList(std::string_view key, Need need) {
  auto it = object_.find(key);
  if (it == object_.end()) {
    if (need == Need::Required) problem(inQuotes(key) + " is missing");
    return need == Need::Optional;
  }
  if (!it->is_array()) {
    problem(inQuotes(key) + " must be a list of texts");
    return false;
  }
  for (std::size_t i = 0; i < it->size(); ++i) {
    const auto& item = (*it)[i];
    // The type test must come first, as `get_ref` throws on another type. The first wrong item
    // ends the check, so a list yields one problem at most.
    if (!item.is_string() || isBlank(item.get_ref<const std::string&>())) {
      problem(inQuotes(key) + " item " + std::to_string(i + 1) +
              " must be a text that is not empty");
      return false;
    }
  }
  return true;
}

void MemberCheck::flag(std::string_view key) {
  auto it = object_.find(key);
  if (it != object_.end() && !it->is_boolean()) problem(inQuotes(key) + " must be true or false");
}

void MemberCheck::amount(std::string_view key, Need need) {
  auto it = object_.find(key);
  if (it == object_.end()) {
    if (need == Need::Required) problem(inQuotes(key) + " is missing (use null when unknown)");
    return;
  }
  // null means "unknown" and satisfies a required amount; leaving the member out does not.
  if (it->is_null()) return;
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
    problem(inQuotes(key) + " must be a number of at least 0, or null");
}

}  // namespace orlune
