// Cell texts: numbers in shortest round-trip positional form, dates as serial numbers.
#include "core/workbook/cell.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace korvalen {

// Up to 15 significant digits, no exponent, no redundant zeros: such a decimal is the unique
// shortest form of the double it reads to, so it can be copied unchanged.
bool is_canonical_number(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    if (i == n) return false;
    std::size_t int_begin = i;
    // A leading zero must be the whole integer part: for "007" the scan stops after the first 0,
    // and the next character is not a point, so the text is refused.
    if (s[i] == '0') {
        ++i;
    } else {
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    }
    std::size_t int_digits = i - int_begin;
    if (int_digits == 0 || int_digits > 15) return false;
    // A lone 0 before the point is not significant, nor are the zeros that follow the point
    // directly: "0.00123" has three significant digits.
    std::size_t significant = s[int_begin] == '0' ? 0 : int_digits;
    if (i == n) return true;
    if (s[i] != '.') return false;
    ++i;
    std::size_t frac_begin = i;
    bool leading = significant == 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        if (leading && s[i] == '0') continue;
        leading = false;
        ++significant;
    }
    std::size_t frac_digits = n - frac_begin;
    // Refuses "1." for its missing fraction and "1.50" for its redundant zero.
    return frac_digits > 0 && frac_digits <= 15 && s[n - 1] != '0' && significant <= 15;
}

namespace {

// For a valid number out of double range: true when it is too large, false when too small.
bool overflows(std::string_view s) {
    std::size_t i = s[0] == '-' ? 1 : 0;
    std::size_t int_begin = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::string_view int_part = s.substr(int_begin, i - int_begin), frac_part;
    if (i < s.size() && s[i] == '.') {
        std::size_t f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        frac_part = s.substr(f, i - f);
    }
    long magnitude = 0;  // the value lies in [10^(magnitude-1), 10^magnitude) before the exponent
    bool found = false;
    if (std::size_t k = int_part.find_first_not_of('0'); k != std::string_view::npos) {
        // Leading zeros do not count: "00123" has k = 2 and magnitude 3.
        magnitude = static_cast<long>(int_part.size() - k);
        found = true;
    } else if (std::size_t j = frac_part.find_first_not_of('0'); j != std::string_view::npos) {
        // Zeros after the point lower the magnitude: "0.0012" has j = 2 and magnitude -2, as it
        // lies between 0.001 and 0.01.
        magnitude = -static_cast<long>(j);
        found = true;
    }
    if (!found) return false;
    long exp = 0;
    if (i < s.size()) {
        std::size_t k = i + 1;
        bool neg = k < s.size() && s[k] == '-';
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
        // Stopping at 100000 keeps a very long exponent from overflowing exp, while leaving it far
        // beyond the range of a double.
        for (; k < s.size() && exp < 100000; ++k) exp = exp * 10 + (s[k] - '0');
        if (neg) exp = -exp;
    }
    // The number is already known to be out of range, so the sign of the sum decides: 1e400 gives
    // 401, 1e-400 gives -399.
    return magnitude + exp > 0;
}

}  // namespace

void append_number_text(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buf[40];
    // Without a precision, to_chars gives the shortest digits that read back to the same double,
    // at most 17, so both buffers suffice.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // buf holds [-]d[.ddd]e(+|-)xx
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[20];
    std::size_t nd = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    int exp = 0;
    // from_chars takes a minus but no plus, so a plus is skipped along with the 'e'.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exp);
    int point = exp + 1;  // digits before the decimal point
    // 1.5e-03 has point -2: "0.", two zeros, then "15" make 0.0015.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, nd);
    } else if (static_cast<std::size_t>(point) >= nd) {
        out.append(digits, nd);
        out.append(static_cast<std::size_t>(point) - nd, '0');
    } else {
        // 1.2345e+02 has point 3, which splits the digits into 123.45.
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, nd - static_cast<std::size_t>(point));
    }
}

bool append_stored_number_text(std::string& out, std::string_view stored) {
    if (is_canonical_number(stored)) {
        out += stored;
        return true;
    }
    // from_chars refuses a leading plus, which a stored number may carry.
    if (!stored.empty() && stored[0] == '+') stored.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(stored.data(), stored.data() + stored.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: the nearest representable value, as strtod gives.
        v = overflows(stored) ? HUGE_VAL : 0.0;
        // from_chars leaves v unchanged when out of range, so the sign is put back here. "-1e400"
        // becomes "-inf" and "-1e-400" becomes "-0".
        if (stored[0] == '-') v = -v;
    } else if (r.ec != std::errc() || r.ptr != stored.data() + stored.size() || stored.empty()) {
        return false;
    }
    append_number_text(out, v);
    return true;
}

std::uint8_t zero_format_digits(std::string_view format_code) {
    if (format_code.empty() || format_code.size() > 255) return 0;
    if (format_code.find_first_not_of('0') != std::string_view::npos) return 0;
    // The bound of 255 above also makes the count fit the return type.
    return static_cast<std::uint8_t>(format_code.size());
}

void pad_whole_number(std::string& text, std::size_t digits) {
    std::size_t sign = text.starts_with('-') ? 1 : 0;
    std::size_t have = text.size() - sign;
    // A digit count of 0, which marks a cell without a zero format, ends here too.
    if (have == 0 || have >= digits) return;
    // A point stops the padding, and so do the letters of "NaN" and "inf".
    for (std::size_t i = sign; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return;
    text.insert(sign, digits - have, '0');
}

std::string cell_to_text(const CellValue& cell) {
    std::string out;
    switch (cell.kind) {
        case CellKind::empty: break;
        case CellKind::integer:
            out = std::to_string(cell.integer);
            pad_whole_number(out, cell.zero_digits);
            break;
        case CellKind::number:
            append_number_text(out, cell.number);
            // A whole double prints without a point, so 4711.0 with five zero digits becomes
            // "04711" just like an integer cell, while 4711.5 stays as it is.
            pad_whole_number(out, cell.zero_digits);
            break;
        case CellKind::date_time: append_number_text(out, cell.number); break;
        case CellKind::text:
        case CellKind::iso_text: out = cell.text; break;
        case CellKind::boolean: out = cell.boolean ? "true" : "false"; break;
        // The error code held in cell.text is dropped: every error cell gives the same text.
        case CellKind::error: out = "ERROR"; break;
    }
    return out;
}

}  // namespace korvalen
