// Date and time recognition from number formats, for every workbook format.
#include "core/workbook/number_format.hpp"

namespace korvalen {

bool is_builtin_date_format(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

// A format shows a date or time when a d, m, y, h or s stands outside quotes, escapes and
// brackets; [h], [mm] and [ss] are elapsed times.
bool is_date_format_code(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        switch (c) {
            case '"': {
                std::size_t close = code.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*': ++i; break;
            case '[': {
                std::size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                std::string_view inner = code.substr(i + 1, close - i - 1);
                if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
                i = close;
                break;
            }
            case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
            case 'h': case 'H': case 's': case 'S': return true;
            default: break;
        }
    }
    return false;
}

}  // namespace korvalen
