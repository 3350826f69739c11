#pragma once
#include <string>
#include <string_view>

namespace orlune {

// Lenient base64 decoding of picture data from the page. Never fails:
//  - characters outside A-Z a-z 0-9 + / are skipped (spaces, line breaks, "-", "_", ...);
//  - the first "=" ends the input;
//  - every complete group of eight bits is one byte; leftover bits are dropped.
// decodeBase64Lenient("QU JD") == "ABC"; decodeBase64Lenient("QUI=xyz") == "AB".
std::string decodeBase64Lenient(std::string_view text);

}  // namespace orlune
