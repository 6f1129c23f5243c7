// The local clock with its UTC offset, written in RFC 3339 form.
#include "core/matching/timestamp.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/matching/cache.hpp"

namespace korvalen {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Whole 400-year cycles, rounded down: subtracting 399 first corrects the division, which
    // rounds toward zero, for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of the year counted from March 1, which is 0; April 1 gives (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A cycle has 146097 days, and the constant moves day 0 to 1970-01-01. That date has era 4 and
    // doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reads the fields as if they were UTC. For a local time the result is no real point in time; it
// serves only to be subtracted from another.
long long seconds_of(const std::tm& t) {
    return days_from_civil(t.tm_year + 1900LL, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) *
               86400 +
           t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

}  // namespace

std::string format_rfc3339(const LocalTime& t) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
    std::string out(buf, static_cast<std::size_t>(n));
    if (t.nanosecond != 0) {
        // Tries the shortest exact form first: 120000000 gives ".120", and 1500000 is no whole
        // number of milliseconds and gives ".001500".
        if (t.nanosecond % 1000000 == 0)
            n = std::snprintf(buf, sizeof buf, ".%03u", t.nanosecond / 1000000);
        else if (t.nanosecond % 1000 == 0)
            n = std::snprintf(buf, sizeof buf, ".%06u", t.nanosecond / 1000);
        else
            n = std::snprintf(buf, sizeof buf, ".%09u", t.nanosecond);
        out.append(buf, static_cast<std::size_t>(n));
    }
    const long minutes = std::lround(t.utc_offset_seconds / 60.0);
    // The sign is written apart, since dividing a negative number would put a minus into both
    // parts: -12600 seconds are -210 minutes and become "-03:30".
    const long magnitude = minutes < 0 ? -minutes : minutes;
    n = std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    out.append(buf, static_cast<std::size_t>(n));
    return out;
}

std::string local_timestamp_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto since_epoch = duration_cast<nanoseconds>(now.time_since_epoch());
    // Rounds down, not toward zero, so the remainder is never negative, even for a clock before
    // 1970, and fits the unsigned nanosecond field.
    const auto whole = floor<seconds>(since_epoch);
    const std::time_t tt = static_cast<std::time_t>(whole.count());
    // One thread only, so the static results of localtime/gmtime are copied before the next call.
    const std::tm local = *std::localtime(&tt);
    const std::tm utc = *std::gmtime(&tt);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.nanosecond = static_cast<std::uint32_t>((since_epoch - whole).count());
    // Both values come from the same instant, so their difference is the offset, daylight saving
    // time included. Whole dates are compared, so midnight does no harm: 00:30 on the 2nd against
    // 22:30 on the 1st gives 7200.
    t.utc_offset_seconds = static_cast<int>(seconds_of(local) - seconds_of(utc));
    return format_rfc3339(t);
}

}  // namespace korvalen
