#pragma once
// The result of a native command or a bridge call: a value, or an error text for the page.
// Errors cross to the page as plain texts, never as codes.
#include <string>
#include <utility>

namespace orlune {

struct Outcome {
  bool ok = true;
  std::string text;  // the result when ok (may be empty), the error text otherwise

  static Outcome success(std::string value = {}) { return {true, std::move(value)}; }
  static Outcome failure(std::string error) { return {false, std::move(error)}; }
};

}  // namespace orlune
