// libFuzzer target: the .xls read path (container, globals, shared strings, each sheet) over
// arbitrary bytes; a read is a rectangle, a failure one line, a header-only read agrees with the
// full one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/workbook/workbook.hpp"

namespace {

using namespace korvalen;

void check_error(const std::string& error) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> bytes(data, size);
    auto names = list_sheet_names(bytes);
    if (!names) {
        check_error(names.error());
        return 0;
    }
    std::size_t n = 0;
    for (const auto& name : *names) {
        if (++n > 4) break;
        auto sheet = read_source_sheet(bytes, name);
        auto header = read_template_headers(bytes, name);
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
        auto cut = read_source_sheet(bytes, name, small);
        if (!cut) check_error(cut.error());
    }
    return 0;
}
