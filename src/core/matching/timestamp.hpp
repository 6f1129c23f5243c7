// RFC 3339 local timestamps for remembered mappings ("last_used").
#pragma once

#include <cstdint>
#include <string>

namespace korvalen {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    int utc_offset_seconds = 0;
};

// Fraction only when not zero (3, 6 or 9 digits, as few as are exact); offset to the nearest minute,
// never "Z".
std::string format_rfc3339(const LocalTime& t);

}  // namespace korvalen
