#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace orlune {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file);

// Reads and parses a deployment file; on failure appends "<path>: cannot be read" or
// "<path>: not valid JSON: parse error at line 3, column 7: …" to `errors`.
std::optional<OrderedJson> readJsonFile(const std::filesystem::path& file,
                                        std::vector<std::string>& errors);

}  // namespace orlune
