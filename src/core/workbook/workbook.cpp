// The workbook front: opens a file with the reader of its format (xlsx, xls or text), frames the
// readers' errors, and names columns.
#include "core/workbook/workbook.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>

#include "core/files/file_util.hpp"
#include "core/unicode.hpp"
#include "core/workbook/byte_source.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/text/text_file.hpp"
#include "core/workbook/xls/reader.hpp"
#include "core/workbook/xlsx/reader.hpp"

namespace korvalen {

namespace {

constexpr std::string_view kOpenError = "Failed to open Excel file: ";
constexpr std::string_view kOpenTextError = "Failed to open file: ";
constexpr std::string_view kNoSheets = "No sheets found in Excel file";
constexpr std::size_t kFormatSample = 4096;

struct Input {
    std::filesystem::path name;                  // empty for bytes in memory
    std::span<const unsigned char> bytes;        // for bytes in memory
    bool from_file = false;
};
Input input_of(const std::filesystem::path& file) { return {file, {}, true}; }
Input input_of(std::span<const unsigned char> bytes) { return {{}, bytes, false}; }

// An opened file: an xlsx package, an xls workbook, or a text file's bytes.
struct Opened {
    std::optional<XlsxReader> xlsx;
    std::optional<XlsReader> xls;
    std::unique_ptr<unsigned char[]> owned;  // a text file read from disk
    std::span<const unsigned char> text;   // a text file's bytes
    std::string text_sheet;                // its one sheet
    bool tab_hint = false;
};

// Whether a zip package starts here.
bool starts_like_zip(std::span<const unsigned char> head) {
    constexpr std::array<unsigned char, 4> kZip = {'P', 'K', 3, 4}, kEmptyZip = {'P', 'K', 5, 6};
    auto starts = [&](const auto& magic) {
        return head.size() >= 4 && std::equal(magic.begin(), magic.end(), head.begin());
    };
    return starts(kZip) || starts(kEmptyZip);
}

// After .xls workbooks are told by their own signature: text by its bytes; other bytes too under a
// text file's name, so that the text reader names them. Everything else goes to the xlsx reader,
// which also finds a package behind a stub.
bool reads_as_text(std::span<const unsigned char> head, const std::filesystem::path& name) {
    if (starts_like_zip(head)) return false;
    if (head.empty()) return is_text_file_name(name);
    return starts_like_text(head) || is_text_file_name(name);
}

// Listing the sheets of a text file needs only its name, not its content.
Result<Opened> open(const Input& input, bool text_content = true) {
    const bool text_name = is_text_file_name(input.name);
    const std::string_view open_error = text_name ? kOpenTextError : kOpenError;
    auto source = input.from_file ? ByteSource::open_file(input.name) : ByteSource::in_memory(input.bytes);
    if (!source) return fail(std::string(open_error) + source.error());
    std::vector<unsigned char> head(std::min<std::uint64_t>(source->size(), kFormatSample));
    if (!source->read_at(0, head.data(), head.size()))
        return fail(std::string(open_error) + describe(ReadError::cannot_read_file));
    Opened opened;
    if (starts_like_xls(head)) {
        auto reader = XlsReader::open(std::move(*source));
        if (!reader) return fail(std::string(kOpenError) + reader.error());
        opened.xls = std::move(*reader);
        return opened;
    }
    if (reads_as_text(head, input.name)) {
        if (input.from_file && text_content) {
            // Not zero-filled first: the file's bytes overwrite it at once.
            const std::size_t size = source->size();
            opened.owned = std::make_unique_for_overwrite<unsigned char[]>(size);
            if (!source->read_at(0, opened.owned.get(), size))
                return fail(std::string(kOpenTextError) + describe(ReadError::cannot_read_file));
            opened.text = {opened.owned.get(), size};
        } else if (!input.from_file) {
            opened.text = input.bytes;
        }
        opened.text_sheet = text_sheet_name(input.name);
        opened.tab_hint = is_tab_separated_name(input.name);
        return opened;
    }
    auto reader = XlsxReader::open(std::move(*source));
    if (!reader) return fail(std::string(kOpenError) + reader.error());
    opened.xlsx = std::move(*reader);
    return opened;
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

std::string sheet_error(std::string_view sheet, std::string_view error) {
    return "Sheet '" + std::string(sheet) + "' error: " + std::string(error);
}

Result<SheetData> read_text(Opened& opened, std::optional<std::string_view> sheet, bool keep_rows,
                            const ReadLimits& limits) {
    if (sheet && *sheet != opened.text_sheet) return fail(sheet_error(*sheet, describe(ReadError::no_such_sheet)));
    auto texts = read_text_file(opened.text, opened.tab_hint, keep_rows, limits);
    if (!texts) return fail(sheet_error(opened.text_sheet, texts.error()));
    if (!texts->sheet.has_values) return fail(std::string("No header row found"));
    return SheetData{std::move(texts->sheet.headers), std::move(texts->sheet.rows), texts->sheet.header_row,
                     TextFormat{texts->encoding_name(), texts->delimiter}, texts->sheet.first_column};
}

// xlsx and xls readers have the same shape.
template <class Reader>
Result<SheetData> read_workbook(Reader& reader, std::optional<std::string_view> sheet, bool keep_rows,
                            const ReadLimits& limits) {
    if (!sheet) {
        if (reader.sheets().empty()) return fail(std::string(kNoSheets));
        sheet = reader.sheets().front().name;
    }
    // Shared strings and styles belong to opening, as they serve every sheet.
    if (auto shared = reader.read_shared_parts(*sheet, limits.progress); !shared)
        return fail(std::string(kOpenError) + shared.error());
    auto texts = reader.read_sheet_texts(*sheet, keep_rows, limits);
    if (!texts) return fail(sheet_error(*sheet, texts.error()));
    if (!texts->has_values) return fail(std::string("No header row found"));
    return SheetData{std::move(texts->headers), std::move(texts->rows), texts->header_row, std::nullopt,
                     texts->first_column};
}

Result<SheetData> read(const Input& input, std::optional<std::string_view> sheet, bool keep_rows,
                       const ReadLimits& limits) {
    return without_throwing([&]() -> Result<SheetData> {
        auto opened = open(input);
        if (!opened) return fail(opened.error());
        if (opened->xlsx) return read_workbook(*opened->xlsx, sheet, keep_rows, limits);
        if (opened->xls) return read_workbook(*opened->xls, sheet, keep_rows, limits);
        return read_text(*opened, sheet, keep_rows, limits);
    });
}

Result<std::vector<std::string>> sheet_names(const Input& input) {
    return without_throwing([&]() -> Result<std::vector<std::string>> {
        auto opened = open(input, false);
        if (!opened) return fail(opened.error());
        std::vector<std::string> names;
        if (opened->xlsx)
            for (const auto& s : opened->xlsx->sheets()) names.push_back(s.name);
        else if (opened->xls)
            for (const auto& s : opened->xls->sheets()) names.push_back(s.name);
        else
            names.push_back(opened->text_sheet);
        return names;
    });
}

}  // namespace

Result<std::string> choose_sheet(const std::vector<std::string>& names, std::optional<std::string_view> requested) {
    if (requested) return std::string(*requested);
    if (names.empty()) return fail(std::string(kNoSheets));
    return names.front();
}

Result<std::vector<std::string>> list_sheet_names(const std::filesystem::path& file) {
    return sheet_names(input_of(file));
}
Result<std::vector<std::string>> list_sheet_names(std::span<const unsigned char> bytes) {
    return sheet_names(input_of(bytes));
}

Result<SheetData> read_template_headers(const std::filesystem::path& file, std::optional<std::string_view> sheet,
                                        const ReadLimits& limits) {
    return read(input_of(file), sheet, false, limits);
}
Result<SheetData> read_template_headers(std::span<const unsigned char> bytes, std::optional<std::string_view> sheet,
                                        const ReadLimits& limits) {
    return read(input_of(bytes), sheet, false, limits);
}

Result<SheetData> read_source_sheet(const std::filesystem::path& file, std::optional<std::string_view> sheet,
                                    const ReadLimits& limits) {
    return read(input_of(file), sheet, true, limits);
}
Result<SheetData> read_source_sheet(std::span<const unsigned char> bytes, std::optional<std::string_view> sheet,
                                    const ReadLimits& limits) {
    return read(input_of(bytes), sheet, true, limits);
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
