#pragma once

#include <string_view>

// ORLUNE_VERSION is the project version of the root CMakeLists.txt, defined by the build.
#ifndef ORLUNE_VERSION
#error "ORLUNE_VERSION must be defined by the build (root CMakeLists.txt)"
#endif

namespace orlune {

// The one product this service publishes for; requests name it in `product`.
inline constexpr std::string_view kProduct = "orlune";
inline constexpr std::string_view kServiceVersion = ORLUNE_VERSION;

}  // namespace orlune
