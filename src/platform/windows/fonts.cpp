// The window's fonts as every Windows 10 and 11 has them.
#include "platform/platform.hpp"

namespace korvalen::platform {

FontCandidates system_font_candidates() {
    return {{"C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\arial.ttf"},
            {"C:\\Windows\\Fonts\\seguisym.ttf", "C:\\Windows\\Fonts\\seguiemj.ttf"},
            {"C:\\Windows\\Fonts\\segoeuib.ttf", "C:\\Windows\\Fonts\\arialbd.ttf"},
            // Chinese first, then Korean and Japanese; Segoe UI has Arabic and Hebrew, Leelawadee
            // Thai, Lao and Khmer, Nirmala the Indic scripts.
            {{"C:\\Windows\\Fonts\\msyh.ttc", 0},
             {"C:\\Windows\\Fonts\\simsun.ttc", 0},
             {"C:\\Windows\\Fonts\\malgun.ttf", 0},
             {"C:\\Windows\\Fonts\\YuGothR.ttc", 0},
             {"C:\\Windows\\Fonts\\segoeui.ttf", 0},
             {"C:\\Windows\\Fonts\\LeelawUI.ttf", 0},
             {"C:\\Windows\\Fonts\\leelawad.ttf", 0},
             {"C:\\Windows\\Fonts\\Nirmala.ttf", 0},
             {"C:\\Windows\\Fonts\\Nirmala.ttc", 0},
             {"C:\\Windows\\Fonts\\ebrima.ttf", 0},
             {"C:\\Windows\\Fonts\\sylfaen.ttf", 0}}};
}

}  // namespace korvalen::platform
