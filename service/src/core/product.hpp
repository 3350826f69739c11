#pragma once

#include <string_view>

namespace orlune {

// The one product this service publishes for; requests name it in `product`.
inline constexpr std::string_view kProduct = "orlune";
inline constexpr std::string_view kServiceVersion = "1.2.1";

}  // namespace orlune
