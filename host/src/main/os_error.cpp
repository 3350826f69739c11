/*
 * Formats error numbers as text; codes from the generic and system categories share the errno
 * form, others use their own category's message.
 */
#include "main/os_error.hpp"

#include <cstring>

namespace orlune {

std::string osErrorText(int errnum) {
  return std::strerror(errnum) + std::string(" (os error ") + std::to_string(errnum) + ")";
}

std::string osErrorText(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return osErrorText(ec.value());
  return ec.message() + " (" + std::to_string(ec.value()) + ")";
}

}  // namespace orlune
