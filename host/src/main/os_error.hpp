#pragma once
#include <string>
#include <system_error>

namespace orlune {

// The operating system's description of an error with its number in parentheses,
// e.g. osErrorText(2) == "No such file or directory (os error 2)".
std::string osErrorText(int errnum);
std::string osErrorText(const std::error_code& ec);

}  // namespace orlune
