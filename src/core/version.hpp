// The program's version, as both executables print it.
#pragma once

#include <string_view>

namespace korvalen {

inline constexpr std::string_view kVersionLine = "Korvalen Matching 0.5.0";

}  // namespace korvalen
