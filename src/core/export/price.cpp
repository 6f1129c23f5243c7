// The price rule. A value of a price column becomes a price only when the whole value reads as
// one amount; anything else stays exactly as it was, since a wrong number in an order import is
// worse than a text someone has to look at.
//
// Around the number only: white space, currency signs (Unicode category Sc, attached or apart:
// "€1.299", "1.299 €") and, as a token of its own at the start or the end, a currency code or
// word (EUR, USD, CHF, GBP, RUB, CNY, руб, руб., р.; any letter case). One minus ("-" or "−")
// right before the number, or before a currency sign that stands before it. Between digits:
// spaces (also no-break and thin ones) and apostrophes as group separators. Any other letter or
// sign anywhere, and the value is no price ("ca. 12", "1e3", "P-2024/07", "12 kg").
//
// Separators "." and ",":
// - both kinds: the last one is the decimal mark, the other kind groups (1.234,56; 12,345.67);
// - one kind several times: all group (1.234.567);
// - one kind once: the decimal mark, except when one to three digits not starting with 0 stand
//   before it and exactly three after it ("1.299", "12,500"): then the column decides.
// Groups: one to three digits before the first group separator, exactly three after each
// ("1 2" and "1.2.3" are no prices). Nothing may group after the decimal mark.
//
// The column decides: a value whose decimal mark is certain by the above ("79,90", "12.5",
// "1,299.00"; a number cell read as "12.5" too) is evidence of that mark; a mark with no digit on
// one side ("12.", ".5") is no evidence. With evidence of one kind only, an undecided separator of
// that kind is the decimal mark and one of the other kind groups ("1.299" beside "79,90" is
// 1299,00). Without evidence, or with both kinds, it is read as the decimal mark, as it always was,
// and the caller tells the user so.
//
// The amount is written with two decimals (the nearest hundredth of the double, to_chars'
// rounding), a decimal comma and no group separators.
#include "core/export/price.hpp"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <system_error>
#include <vector>

#include "core/unicode.hpp"

namespace korvalen {

namespace {

// ASCII, nearly every character of a price list, is answered without ICU.
bool is_white(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}
bool is_currency_sign(char32_t c) {
    if (c < 0x80) return c == U'$';
    return u_charType(static_cast<UChar32>(c)) == U_CURRENCY_SYMBOL;
}
bool is_minus(char32_t c) { return c == U'-' || c == U'\u2212'; }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_mark(char32_t c) { return c == U'.' || c == U','; }
// Groups between digits only: spaces of any width, and apostrophes (1'299, 1’299).
bool is_group_only(char32_t c) {
    if (c < 0x80) return c == U' ' || c == U'\'';
    return c == U'\u2019' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
    if (c >= U'\u0410' && c <= U'\u042F') return c + 0x20;  // А-Я
    return c;
}

bool is_currency_word(std::u32string_view token) {
    static constexpr std::array<std::u32string_view, 9> kWords = {U"eur", U"usd", U"chf", U"gbp", U"rub",
                                                                  U"cny", U"руб", U"руб.", U"р."};
    for (std::u32string_view word : kWords) {
        if (word.size() != token.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) same = lower(token[i]) == word[i];
        if (same) return true;
    }
    return false;
}

struct Amount {
    bool negative = false;
    std::string whole;           // digits, groups removed
    std::string fraction;        // digits after the decimal mark
    char32_t undecided = 0;      // "." or ",": whole, this, fraction; the column decides
    char32_t certain_mark = 0;   // the decimal mark when it is evidence
};

// The number between its surroundings: digit runs and the separators between them.
std::optional<Amount> read_number(std::u32string_view s, bool negative, std::pmr::memory_resource* arena) {
    Amount a;
    a.negative = negative;
    std::pmr::vector<std::u32string_view> runs(arena);  // runs.size() == seps.size() + 1
    std::pmr::vector<char32_t> seps(arena);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && is_digit(s[i])) continue;
        if (i < s.size() && !is_mark(s[i]) && !is_group_only(s[i])) return std::nullopt;
        runs.push_back(s.substr(start, i - start));
        if (i < s.size()) seps.push_back(s[i]);
        start = i + 1;
    }
    bool any_digit = false;
    for (std::u32string_view run : runs) any_digit |= !run.empty();
    if (!any_digit) return std::nullopt;
    // Only the decimal mark may have no digit on one side, and only at either end.
    for (std::size_t k = 0; k < seps.size(); ++k) {
        bool before = !runs[k].empty(), after = !runs[k + 1].empty();
        if (before && after) continue;
        if (!is_mark(seps[k]) || (!before && k != 0) || (!after && k + 1 != seps.size())) return std::nullopt;
    }

    std::size_t points = 0, commas = 0;
    std::optional<std::size_t> last_mark;
    for (std::size_t k = 0; k < seps.size(); ++k) {
        if (seps[k] == U'.') ++points;
        if (seps[k] == U',') ++commas;
        if (is_mark(seps[k])) last_mark = k;
    }
    std::optional<std::size_t> decimal;  // index into seps
    bool certain = false;
    if (points && commas) {
        decimal = last_mark;
        if ((seps[*decimal] == U'.' ? points : commas) != 1) return std::nullopt;
        certain = true;
    } else if (points + commas == 1) {
        decimal = last_mark;
        std::size_t k = *decimal;
        std::u32string_view before = runs[k];
        bool lone_group = k == 0 && seps.size() == 1 && before.size() <= 3 && !before.empty() &&
                          before[0] != U'0' && runs[1].size() == 3;
        if (lone_group) {
            a.whole.assign(before.begin(), before.end());
            a.fraction.assign(runs[1].begin(), runs[1].end());
            a.undecided = seps[0];
            return a;
        }
        certain = true;
    }
    if (decimal) {
        if (runs[*decimal].empty() || runs[*decimal + 1].empty()) certain = false;
        if (*decimal + 1 != seps.size()) return std::nullopt;  // grouping after the decimal mark
    }

    std::size_t whole_runs = decimal ? *decimal + 1 : runs.size();
    if (whole_runs > 1) {
        if (runs[0].empty() || runs[0].size() > 3) return std::nullopt;
        for (std::size_t k = 1; k < whole_runs; ++k)
            if (runs[k].size() != 3) return std::nullopt;
    }
    for (std::size_t k = 0; k < whole_runs; ++k) a.whole.append(runs[k].begin(), runs[k].end());
    if (decimal) a.fraction.assign(runs.back().begin(), runs.back().end());
    if (certain) a.certain_mark = seps[*decimal];
    return a;
}

// Every value of a price column is read twice, so what reading needs lives on the stack
// (beyond it only for long values).
std::optional<Amount> read_amount(std::string_view value) {
    std::array<std::byte, 2048> buffer;
    std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
    std::pmr::u32string text(&arena);
    bool ascii = true;
    for (char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        text.assign(value.begin(), value.end());
    } else {
        std::u32string decoded = decode_utf8(value);
        text.assign(decoded.begin(), decoded.end());
    }
    std::u32string_view s = text;
    bool negative = false;
    // Leading white space, signs and words; a minus may stand before a sign.
    for (;;) {
        if (s.empty()) return std::nullopt;
        if (is_white(s[0]) || is_currency_sign(s[0])) {
            s.remove_prefix(1);
            continue;
        }
        if (is_minus(s[0]) && !negative && s.size() > 1 && is_currency_sign(s[1])) {
            negative = true;
            s.remove_prefix(1);
            continue;
        }
        std::size_t end = 0;
        while (end < s.size() && !is_white(s[end])) ++end;
        if (end < s.size() && is_currency_word(s.substr(0, end))) {
            s.remove_prefix(end);
            continue;
        }
        break;
    }
    // Trailing ones.
    for (;;) {
        if (is_white(s.back()) || is_currency_sign(s.back())) {
            s.remove_suffix(1);
            continue;
        }
        std::size_t begin = s.size();
        while (begin > 0 && !is_white(s[begin - 1])) --begin;
        if (begin > 0 && is_currency_word(s.substr(begin))) {
            s.remove_suffix(s.size() - begin);
            continue;
        }
        break;
    }
    if (is_minus(s[0])) {
        if (negative) return std::nullopt;
        negative = true;
        s.remove_prefix(1);
    }
    return read_number(s, negative, &arena);
}

std::optional<std::string> two_decimals(const Amount& a) {
    std::string number;
    if (a.negative) number += '-';
    number += a.whole.empty() ? "0" : a.whole;
    if (!a.fraction.empty()) number += '.' + a.fraction;
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (end != number.data() + number.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is zero to the hundredth; too large has no two-decimal form.
        if (a.whole.find_first_not_of('0') != std::string::npos) return std::nullopt;
        value = a.negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    std::array<char, 400> buf;  // the largest double in fixed form has 309 digits
    auto written = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 2);
    std::string out(buf.data(), written.ptr);
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

}  // namespace

void PriceColumn::add_evidence(std::string_view value) {
    if (point_ && comma_) return;
    auto amount = read_amount(value);
    if (!amount) return;
    point_ |= amount->certain_mark == U'.';
    comma_ |= amount->certain_mark == U',';
}

std::optional<PriceColumn::Reading> PriceColumn::read(std::string_view value) const {
    auto amount = read_amount(value);
    if (!amount) return std::nullopt;
    Reading reading;
    if (amount->undecided) {
        const bool is_point = amount->undecided == U'.';
        const bool groups = point_ != comma_ && (is_point ? comma_ : point_);
        reading.guessed = point_ == comma_;
        if (groups) {
            amount->whole += amount->fraction;
            amount->fraction.clear();
        }
    }
    auto text = two_decimals(*amount);
    if (!text) return std::nullopt;
    reading.text = std::move(*text);
    return reading;
}

}  // namespace korvalen
