// The workbook front: opens a file with the reader of its format (only xlsx so far), frames the
// reader's errors, and names columns.
#include "core/workbook/workbook.hpp"

#include <new>
#include <stdexcept>

#include "core/unicode.hpp"
#include "core/workbook/byte_source.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/reader.hpp"

namespace korvalen {

namespace {

constexpr std::string_view kOpenError = "Failed to open Excel file: ";
constexpr std::string_view kNoSheets = "No sheets found in Excel file";

Result<ByteSource> source_of(const std::filesystem::path& file) { return ByteSource::open_file(file); }
Result<ByteSource> source_of(std::span<const unsigned char> bytes) { return ByteSource::in_memory(bytes); }

template <class Input>
Result<XlsxReader> open(const Input& input) {
    auto source = source_of(input);
    if (!source) return fail(std::string(kOpenError) + source.error());
    auto reader = XlsxReader::open(std::move(*source));
    if (!reader) return fail(std::string(kOpenError) + reader.error());
    return reader;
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

template <class Input>
Result<SheetTexts> read(const Input& input, std::optional<std::string_view> sheet, bool keep_rows,
                        const ReadLimits& limits) {
    auto reader = open(input);
    if (!reader) return fail(reader.error());
    if (!sheet) {
        if (reader->sheets().empty()) return fail(std::string(kNoSheets));
        sheet = reader->sheets().front().name;
    }
    // Shared strings and styles belong to opening, as they serve every sheet.
    if (auto shared = reader->read_shared_parts(*sheet, limits.progress); !shared)
        return fail(std::string(kOpenError) + shared.error());
    auto texts = reader->read_sheet_texts(*sheet, keep_rows, limits);
    if (!texts) return fail("Sheet '" + std::string(*sheet) + "' error: " + texts.error());
    if (!texts->has_values) return fail("No header row found");
    return texts;
}

template <class Input>
Result<std::vector<std::string>> sheet_names(const Input& input) {
    auto reader = open(input);
    if (!reader) return fail(reader.error());
    std::vector<std::string> names;
    names.reserve(reader->sheets().size());
    for (const auto& s : reader->sheets()) names.push_back(s.name);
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
