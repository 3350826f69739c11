// Program versions as the update check compares them: by number, part by part.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

struct Version {
  std::vector<std::uint32_t> parts;  // 1 to 4 numbers; missing parts count as 0
  std::string preRelease;            // "beta.2" of "1.3.0-beta.2"; empty for a release
  std::string text() const;          // "1.3.0-beta.2" (a leading "v" and "+build" dropped)
};

// Reads "1.2.1", "v1.10", "1.2.1.0", "1.3.0-beta.2", "1.2.1+bd41987" (build data ignored).
// Nothing for "", "1..2", "1.2.x", "01a", more than four parts or a part above 999999999.
std::optional<Version> parseVersion(std::string_view text);

// Numeric order: 1.10.0 > 1.9.9, 1.2 == 1.2.0, and a pre-release sorts before its release
// (1.3.0-beta < 1.3.0). Pre-releases of one version compare as text.
std::strong_ordering compareVersions(const Version& a, const Version& b);

}  // namespace orlune
