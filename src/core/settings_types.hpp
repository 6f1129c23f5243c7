// The two choices of the Settings window, apart from the model so that the texts need only these.
#pragma once

#include <cstdint>

namespace korvalen {

enum class Language : std::uint8_t { German, English, Russian };
enum class Theme : std::uint8_t { Light, Dark, System };

}  // namespace korvalen
