// libFuzzer target: the .xls read path (container, globals, shared strings, each sheet) over
// arbitrary bytes; a read is a rectangle, a failure one line, a header-only read agrees with the
// full one, and a handle read again gives what a fresh one gives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/workbook/workbook.hpp"

namespace {

using namespace korvalen;

void check_error(const ReadFailure& failure) {
    const std::string error = describe(failure);
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> bytes(data, size);
    auto book = Workbook::open(bytes);
    if (!book) {
        check_error(book.error());
        return 0;
    }
    std::size_t n = 0;
    for (const auto& name : book->sheet_names()) {
        if (++n > 4) break;
        auto sheet = book->read_sheet(name);
        auto header = book->read_header(name);
        auto fresh = Workbook::open(bytes);
        if (!fresh) __builtin_trap();
        auto first = fresh->read_sheet(name);
        if (first.has_value() != sheet.has_value()) __builtin_trap();
        if (!first && first.error() != sheet.error()) __builtin_trap();
        if (first && (first->headers != sheet->headers || !(first->rows == sheet->rows))) __builtin_trap();
        if (!sheet) check_error(sheet.error());
        if (!header) check_error(header.error());
        if (sheet) {
            for (std::size_t r = 0; r < sheet->rows.row_count(); ++r)
                if (sheet->rows.row(r).size() != sheet->headers.size()) __builtin_trap();
            if (!header || header->headers != sheet->headers || header->header_row != sheet->header_row) __builtin_trap();
        }
        // A small budget reaches the text limit on most inputs.
        ReadLimits small;
        small.sheet_text_bytes = 64;
        auto cut = book->read_sheet(name, small);
        if (!cut) check_error(cut.error());
    }
    return 0;
}
