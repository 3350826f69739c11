#pragma once
#include <string>
#include <string_view>

namespace orlune {

// Lenient base64 decoding of picture data from the page. Never fails:
//  - characters outside A-Z a-z 0-9 + / are skipped (spaces, line breaks, "-", "_", ...);
//  - the first "=" ends the input;
//  - every complete group of eight bits is one byte; leftover bits are dropped.
// decode_base64_lenient("QU JD") == "ABC"; decode_base64_lenient("QUI=xyz") == "AB".
std::string decode_base64_lenient(std::string_view text);

}  // namespace orlune
