/*
 * Reads whole files, and parses JSON files so that a failure becomes a line in the caller's error
 * list.
 */
#include "core/files.hpp"

#include <fstream>
#include <sstream>

namespace orlune {

std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit of `text`, not of `in`, so it is returned as "" and not as
  // unreadable.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::optional<OrderedJson> readJsonFile(const std::filesystem::path& file,
                                        std::vector<std::string>& errors) {
  auto text = readFile(file);
  if (!text) {
    errors.push_back(file.string() + ": cannot be read");
    return std::nullopt;
  }
  ParsedFile parsed = parseFileJson(*text);
  if (!parsed.value) errors.push_back(file.string() + ": not valid JSON: " + parsed.error);
  return std::move(parsed.value);
}

}  // namespace orlune
