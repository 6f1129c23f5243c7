// libFuzzer target: the whole read path (open, list sheets, read each sheet from one handle) over
// arbitrary bytes, and the sheet reader's plain-cell path against its general scan.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "core/workbook/workbook.hpp"
#include "core/workbook/xlsx/package.hpp"
#include "core/workbook/xlsx/sheet.hpp"

namespace {

using namespace korvalen;

// Fills part from the named entry. An empty name or an absent entry counts as success and leaves
// part as constructed; false means that the entry is there but could not be read.
template <class Part>
bool read_part(Package& pkg, const std::string& name, Part& part) {
    const ZipEntry* entry = name.empty() ? nullptr : pkg.zip.find(name);
    if (!entry) return true;
    auto read = Part::read(pkg.zip, *entry);
    if (!read) return false;
    part = std::move(*read);
    return true;
}

// Both ways of reading a cell must give the same texts, or the same error.
void compare_cell_paths(std::span<const unsigned char> bytes) {
    auto pkg = open_package(ByteSource::in_memory(bytes));
    if (!pkg) return;
    SharedStrings strings;
    Styles styles;
    if (!read_part(*pkg, pkg->shared_strings_part, strings) || !read_part(*pkg, pkg->styles_part, styles)) return;
    // Without this entry strings is still empty and there is nothing to compare.
    if (const ZipEntry* entry = pkg->zip.find(pkg->shared_strings_part); entry && !pkg->shared_strings_part.empty()) {
        auto general = SharedStrings::read(pkg->zip, *entry, false);
        // The first read succeeded, so an error here is a difference too. Equal sizes are settled
        // before the loop uses at(i) on both.
        if (!general || general->size() != strings.size()) __builtin_trap();
        for (std::size_t i = 0; i < strings.size(); ++i)
            if (general->at(i) != strings.at(i)) __builtin_trap();
    }
    std::size_t n = 0;
    for (const auto& sheet : pkg->sheets) {
        // Four sheets at most, to keep a single input quick.
        if (++n > 4) break;
        const ZipEntry* entry = sheet.part.empty() ? nullptr : pkg->zip.find(sheet.part);
        if (!entry) continue;
        // The two calls differ in the last argument alone, so any difference in the result comes
        // from the cell path.
        auto plain = read_sheet(pkg->zip, *entry, strings, styles, true, {}, true);
        auto general = read_sheet(pkg->zip, *entry, strings, styles, true, {}, false);
        if (plain.has_value() != general.has_value()) __builtin_trap();
        if (!plain) {
            if (plain.error() != general.error()) __builtin_trap();
            // Both failed with the same error, which counts as agreement, and there are no values
            // to look into.
            continue;
        }
        if (plain->has_values != general->has_values || plain->headers != general->headers ||
            !(plain->rows == general->rows))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> bytes(data, size);
    auto book = korvalen::Workbook::open(bytes);
    // Running out of memory during the comparison is no finding. The calls outside this block are
    // not covered, so an exception from them ends the run.
    try {
        compare_cell_paths(bytes);
    } catch (const std::bad_alloc&) {
    }
    // Refusing arbitrary bytes is an ordinary outcome.
    if (!book) return 0;
    (void)book->read_sheet(std::nullopt);
    std::size_t n = 0;
    for (const auto& name : book->sheet_names()) {
        if (++n > 4) break;
        auto sheet = book->read_sheet(name);
        if (sheet) {
            // Each row must be exactly as wide as the header; the trap stops the process, which
            // libFuzzer reports together with the input.
            for (std::size_t r = 0; r < sheet->rows.row_count(); ++r)
                if (sheet->rows.row(r).size() != sheet->headers.size()) __builtin_trap();
        }
        (void)book->read_header(name);
    }
    return 0;
}
