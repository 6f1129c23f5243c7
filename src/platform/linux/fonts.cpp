// The window's fonts as Debian's packages install them (and where other distributions put them).
#include "platform/platform.hpp"

namespace korvalen::platform {

FontCandidates system_font_candidates() {
    return {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"},
            {"/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
             "/usr/share/fonts/truetype/ancient-scripts/Symbola.ttf"},
            {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"}};
}

}  // namespace korvalen::platform
