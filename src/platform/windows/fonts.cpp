// The window's fonts as every Windows 10 and 11 has them.
#include "platform/platform.hpp"

namespace korvalen::platform {

FontCandidates system_font_candidates() {
    return {{"C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\arial.ttf"},
            {"C:\\Windows\\Fonts\\seguisym.ttf", "C:\\Windows\\Fonts\\seguiemj.ttf"},
            {"C:\\Windows\\Fonts\\segoeuib.ttf", "C:\\Windows\\Fonts\\arialbd.ttf"}};
}

}  // namespace korvalen::platform
