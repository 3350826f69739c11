// Small text helpers shared by the parsers.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orlune {

inline char asciiLower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

// Strips spaces and tabs at both ends (the optional white space of HTTP header lists).
inline std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Takes the next element of a `sep`-separated list off the front of `list`.
inline std::string_view nextItem(std::string_view& list, char sep) {
  std::size_t at = list.find(sep);
  std::string_view item = list.substr(0, at);
  list = at == std::string_view::npos ? std::string_view{} : list.substr(at + 1);
  return item;
}

}  // namespace orlune
