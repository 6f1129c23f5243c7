// libFuzzer target: the text-file reader over arbitrary bytes; what it reads is valid UTF-8 laid
// out as a rectangle, a header-only read agrees with the full one, an error is one line; a
// chosen encoding and delimiter are the ones read.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "core/workbook/text/text_file.hpp"

namespace {

using namespace korvalen;

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void check(std::span<const unsigned char> bytes, bool tab_hint) {
    auto full = read_text_file(bytes, tab_hint, true);
    auto headers = read_text_file(bytes, tab_hint, false);
    for (const auto* read : {&full, &headers})
        if (!*read &&
            (describe(read->error()).empty() || describe(read->error()).find('\n') != std::string::npos))
            __builtin_trap();
    // Only the full read stores the rows, so only it can find them too large and sparse.
    if (!full || !headers) return;
    const SheetTexts& sheet = full->sheet;
    if (!sheet.has_values && (!sheet.headers.empty() || sheet.rows.row_count() != 0)) __builtin_trap();
    if (sheet.headers != headers->sheet.headers || full->encoding != headers->encoding ||
        full->delimiter != headers->delimiter || full->damaged != headers->damaged)
        __builtin_trap();
    // Only the Unicode encodings have sequences to damage.
    if (full->damaged > 0 && full->encoding != TextEncoding::utf8 &&
        full->encoding != TextEncoding::utf16le && full->encoding != TextEncoding::utf16be)
        __builtin_trap();
    if (tab_hint && full->delimiter != '\t') __builtin_trap();
    for (const auto& h : sheet.headers)
        if (!valid_utf8(h)) __builtin_trap();
    for (std::size_t r = 0; r < sheet.rows.row_count(); ++r) {
        auto row = sheet.rows.row(r);
        if (row.size() != sheet.headers.size()) __builtin_trap();
        for (std::size_t c = 0; c < row.size(); ++c)
            if (!valid_utf8(row[c])) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> bytes(data, size);
    check(bytes, false);
    check(bytes, true);
    // A small budget reaches the rectangle's text limit on most inputs.
    ReadLimits small;
    small.sheet_text_bytes = 64;
    (void)read_text_file(bytes, false, true, small);
    // The first byte picks an encoding and a delimiter for the rest.
    if (size > 0) {
        const auto names = text_encoding_names();
        constexpr char kDelimiters[] = {';', ',', '\t', '|', ' '};
        ReadLimits chosen;
        chosen.text.encoding = std::string(names[data[0] % names.size()]);
        chosen.text.delimiter = kDelimiters[data[0] / names.size() % std::size(kDelimiters)];
        auto read = read_text_file(bytes.subspan(1), false, true, chosen);
        if (read) {
            if (read->encoding_name() != *chosen.text.encoding || read->delimiter != *chosen.text.delimiter)
                __builtin_trap();
            for (const auto& h : read->sheet.headers)
                if (!valid_utf8(h)) __builtin_trap();
        } else if (describe(read.error()).empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
