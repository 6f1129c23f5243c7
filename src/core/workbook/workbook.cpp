// The workbook operations: open, choose the sheet, read it, and the naming of columns.
#include "core/workbook/workbook.hpp"

#include <new>
#include <stdexcept>

#include "core/progress.hpp"
#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/package.hpp"
#include "core/workbook/xlsx/sheet.hpp"

namespace korvalen {

namespace {

constexpr std::string_view kOpenError = "Failed to open Excel file: ";
constexpr std::string_view kNoSheets = "No sheets found in Excel file";

Result<ByteSource> source_of(const std::filesystem::path& file) { return ByteSource::open_file(file); }
Result<ByteSource> source_of(std::span<const unsigned char> bytes) { return ByteSource::in_memory(bytes); }

template <class Input>
Result<Package> open(const Input& input) {
    auto source = source_of(input);
    if (!source) return fail(std::string(kOpenError) + source.error());
    auto pkg = open_package(std::move(*source));
    if (!pkg) return fail(std::string(kOpenError) + pkg.error());
    return pkg;
}

// A part the workbook may lack: absent gives its empty form, damaged fails the opening.
template <class Part>
Result<Part> read_optional_part(Package& pkg, const std::string& name) {
    const ZipEntry* entry = name.empty() ? nullptr : pkg.zip.find(name);
    if (!entry) return Part{};
    auto part = Part::read(pkg.zip, *entry);
    if (!part) return fail(std::string(kOpenError) + part.error());
    return std::move(*part);
}

// Running out of memory ends the read with an error text instead of ending the program.
template <class F>
auto without_throwing(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return fail(std::string(kOpenError) + describe(ReadError::out_of_memory));
}

// The parts a sheet's read inflates, in bytes, are the whole of its progress.
void report_reading(Package& pkg, std::string_view sheet, Progress& progress) {
    std::uint64_t total = 0;
    auto add = [&](const std::string& name) {
        if (const ZipEntry* entry = name.empty() ? nullptr : pkg.zip.find(name)) total += entry->size;
    };
    add(pkg.shared_strings_part);
    add(pkg.styles_part);
    for (const auto& s : pkg.sheets)
        if (s.name == sheet) {
            add(s.part);
            break;
        }
    progress.set_total(total);
    pkg.zip.report_to(&progress);
}

template <class Input>
Result<SheetTexts> read(const Input& input, std::optional<std::string_view> sheet, bool keep_rows,
                        const ReadLimits& limits) {
    auto pkg = open(input);
    if (!pkg) return fail(pkg.error());
    if (!sheet) {
        if (pkg->sheets.empty()) return fail(std::string(kNoSheets));
        sheet = pkg->sheets.front().name;
    }
    if (limits.progress) report_reading(*pkg, *sheet, *limits.progress);
    // Shared strings and styles belong to opening, as they serve every sheet.
    auto strings = read_optional_part<SharedStrings>(*pkg, pkg->shared_strings_part);
    if (!strings) return fail(strings.error());
    auto styles = read_optional_part<Styles>(*pkg, pkg->styles_part);
    if (!styles) return fail(styles.error());

    auto sheet_error = [&](const std::string& description) {
        return fail("Sheet '" + std::string(*sheet) + "' error: " + description);
    };
    const SheetEntry* found = nullptr;
    for (const auto& s : pkg->sheets)
        if (s.name == *sheet) {
            found = &s;
            break;
        }
    if (!found) return sheet_error(describe(ReadError::no_such_sheet));
    const ZipEntry* part = found->part.empty() ? nullptr : pkg->zip.find(found->part);
    if (!part) return sheet_error(describe(ReadError::missing_sheet_part, found->part));
    Result<SheetTexts> texts;
    try {
        texts = read_sheet(pkg->zip, *part, *strings, *styles, keep_rows, limits);
    } catch (const std::bad_alloc&) {
        return sheet_error(describe(ReadError::out_of_memory));
    } catch (const std::length_error&) {
        return sheet_error(describe(ReadError::out_of_memory));
    }
    if (!texts) return sheet_error(texts.error());
    if (!texts->has_values) return fail("No header row found");
    return texts;
}

template <class Input>
Result<std::vector<std::string>> sheet_names(const Input& input) {
    auto pkg = open(input);
    if (!pkg) return fail(pkg.error());
    std::vector<std::string> names;
    names.reserve(pkg->sheets.size());
    for (auto& s : pkg->sheets) names.push_back(std::move(s.name));
    return names;
}

}  // namespace

Result<std::string> choose_sheet(const std::vector<std::string>& names, std::optional<std::string_view> requested) {
    if (requested) return std::string(*requested);
    if (names.empty()) return fail(std::string(kNoSheets));
    return names.front();
}

Result<std::vector<std::string>> list_sheet_names(const std::filesystem::path& file) {
    return without_throwing([&] { return sheet_names(file); });
}
Result<std::vector<std::string>> list_sheet_names(std::span<const unsigned char> bytes) {
    return without_throwing([&] { return sheet_names(bytes); });
}

namespace {

template <class Input>
Result<std::vector<std::string>> headers_of(const Input& input, std::optional<std::string_view> sheet,
                                            const ReadLimits& limits) {
    return without_throwing([&]() -> Result<std::vector<std::string>> {
        auto texts = read(input, sheet, false, limits);
        if (!texts) return fail(texts.error());
        return std::move(texts->headers);
    });
}

template <class Input>
Result<SheetData> sheet_of(const Input& input, std::optional<std::string_view> sheet, const ReadLimits& limits) {
    return without_throwing([&]() -> Result<SheetData> {
        auto texts = read(input, sheet, true, limits);
        if (!texts) return fail(texts.error());
        return SheetData{std::move(texts->headers), std::move(texts->rows)};
    });
}

}  // namespace

Result<std::vector<std::string>> read_template_headers(const std::filesystem::path& file,
                                                       std::optional<std::string_view> sheet,
                                                       const ReadLimits& limits) {
    return headers_of(file, sheet, limits);
}
Result<std::vector<std::string>> read_template_headers(std::span<const unsigned char> bytes,
                                                       std::optional<std::string_view> sheet,
                                                       const ReadLimits& limits) {
    return headers_of(bytes, sheet, limits);
}

Result<SheetData> read_source_sheet(const std::filesystem::path& file, std::optional<std::string_view> sheet,
                                    const ReadLimits& limits) {
    return sheet_of(file, sheet, limits);
}
Result<SheetData> read_source_sheet(std::span<const unsigned char> bytes, std::optional<std::string_view> sheet,
                                    const ReadLimits& limits) {
    return sheet_of(bytes, sheet, limits);
}

std::string column_letters(std::size_t index) {
    std::string letters(1, static_cast<char>('A' + index % 26));
    while (index >= 26) {
        index = index / 26 - 1;
        letters.insert(letters.begin(), static_cast<char>('A' + index % 26));
    }
    return letters;
}

std::vector<std::string> name_blank_headers(std::vector<std::string> headers) {
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (is_blank(headers[i])) headers[i] = "$" + column_letters(i);
    return headers;
}

}  // namespace korvalen
