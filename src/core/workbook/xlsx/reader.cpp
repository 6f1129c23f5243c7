// Opening an xlsx package, reading the parts every sheet shares, and finding and reading one sheet.
#include "core/workbook/xlsx/reader.hpp"

#include <new>
#include <stdexcept>

#include "core/progress.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/sheet.hpp"

namespace korvalen {

namespace {

// A part the workbook may lack: absent gives its empty form, damaged fails the opening.
template <class Part>
ReadResult<Part> read_optional_part(Package& pkg, const std::string& name) {
    const ZipEntry* entry = name.empty() ? nullptr : pkg.zip.find(name);
    if (!entry) return Part{};
    return Part::read(pkg.zip, *entry);
}

// The parts a sheet's read inflates, in bytes, are the whole of its progress.
void report_reading(Package& pkg, std::string_view sheet, bool with_shared_parts, Progress& progress) {
    std::uint64_t total = 0;
    auto add = [&](const std::string& name) {
        if (const ZipEntry* entry = name.empty() ? nullptr : pkg.zip.find(name)) total += entry->size;
    };
    if (with_shared_parts) {
        add(pkg.shared_strings_part);
        add(pkg.styles_part);
    }
    for (const auto& s : pkg.sheets)
        if (s.name == sheet) {
            add(s.part);
            break;
        }
    progress.set_total(total);
}

}  // namespace

ReadResult<XlsxReader> XlsxReader::open(ByteSource source) {
    auto pkg = open_package(std::move(source));
    if (!pkg) return fail(pkg.error());
    return XlsxReader(std::move(*pkg));
}

ReadResult<void> XlsxReader::read_shared_parts(std::string_view sheet, Progress* progress) {
    // A read without a progress reports nowhere, not to the last read's.
    package_.zip.report_to(progress);
    if (progress) report_reading(package_, sheet, !shared_read_, *progress);
    if (shared_read_) return {};
    auto strings = read_optional_part<SharedStrings>(package_, package_.shared_strings_part);
    if (!strings) return fail(strings.error());
    strings_ = std::move(*strings);
    auto styles = read_optional_part<Styles>(package_, package_.styles_part);
    if (!styles) return fail(styles.error());
    styles_ = std::move(*styles);
    shared_read_ = true;
    return {};
}

ReadResult<SheetTexts> XlsxReader::read_sheet_texts(std::string_view sheet, bool keep_rows,
                                                    const ReadLimits& limits) {
    const SheetEntry* found = nullptr;
    for (const auto& s : package_.sheets)
        if (s.name == sheet) {
            found = &s;
            break;
        }
    if (!found) return fail(ReadError::no_such_sheet);
    const ZipEntry* part = found->part.empty() ? nullptr : package_.zip.find(found->part);
    if (!part) return fail(ReadError::missing_sheet_part, found->part);
    // Running out of memory in the sheet is the sheet's failure, not the opening's.
    try {
        return read_sheet(package_.zip, *part, strings_, styles_, keep_rows, limits);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return fail(ReadError::out_of_memory);
}

}  // namespace korvalen
