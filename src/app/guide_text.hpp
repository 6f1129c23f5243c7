// The body of the Guide window in the three languages; kept here rather than in Texts
// because nothing else shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/model.hpp"

namespace korvalen::app {

struct GuideItem {
    enum class Kind : std::uint8_t { Heading, Line, Space, Separator };
    Kind kind;
    std::string_view text;  // Heading and Line
    float height;           // Space
};

// Top to bottom, as drawn.
std::span<const GuideItem> guide_for(Language language);

}  // namespace korvalen::app
