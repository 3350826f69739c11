#pragma once
#include <string>
#include <system_error>

namespace orlune {

// The operating system's description of an error with its number in parentheses,
// e.g. os_error_text(2) == "No such file or directory (os error 2)".
std::string os_error_text(int errnum);
std::string os_error_text(const std::error_code& ec);

}  // namespace orlune
