// libFuzzer target: the whole read path (open, list sheets, read each sheet) over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/workbook/workbook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> bytes(data, size);
    auto names = korvalen::list_sheet_names(bytes);
    (void)korvalen::read_source_sheet(bytes);
    if (!names) return 0;
    std::size_t n = 0;
    for (const auto& name : *names) {
        if (++n > 4) break;
        auto sheet = korvalen::read_source_sheet(bytes, name);
        if (sheet) {
            for (std::size_t r = 0; r < sheet->rows.row_count(); ++r)
                if (sheet->rows.row(r).size() != sheet->headers.size()) __builtin_trap();
        }
        (void)korvalen::read_template_headers(bytes, name);
    }
    return 0;
}
