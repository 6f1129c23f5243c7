// The workbook front: opens a file once with the reader of its format (xlsx, xls or text), reads
// its sheets through that reader, places the readers' failures, and names columns.
#include "core/workbook/workbook.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "core/unicode.hpp"
#include "core/workbook/byte_source.hpp"
#include "core/workbook/text/reader.hpp"
#include "core/workbook/xls/reader.hpp"
#include "core/workbook/xlsx/reader.hpp"

namespace korvalen {

namespace {

// Opening samples the first bytes, tests them against a small table of formats and moves the byte
// source into the one reader chosen, which then lives in a variant inside Workbook::Reader. Reads
// of a sheet go from there through without_throwing and std::visit into read_with, one template
// for the three readers. It has a reader load its shared parts before the texts of a sheet, and
// stamps the failures it passes on with the stage they came from. The free functions at the end
// open a workbook for a single call or work on names alone; blank headers are named only there,
// not by the reads.
constexpr std::size_t kFormatSample = 4096;

enum class Format : std::uint8_t { xls, text, xlsx };

// Whether a zip package starts here.
bool starts_like_zip(std::span<const unsigned char> head) {
    // A zip archive without entries has no local file header and begins with its end record, hence
    // the second signature.
    constexpr std::array<unsigned char, 4> kZip = {'P', 'K', 3, 4}, kEmptyZip = {'P', 'K', 5, 6};
    auto starts = [&](const auto& magic) {
        // The size is tested first because std::equal reads four bytes of head whatever its
        // length.
        return head.size() >= 4 && std::equal(magic.begin(), magic.end(), head.begin());
    };
    return starts(kZip) || starts(kEmptyZip);
}

// Text by its bytes; other bytes too under a text file's name, so that the text reader names them.
bool reads_as_text(std::span<const unsigned char> head, const std::filesystem::path& name) {
    // Must come before the name test: a zip package called book.csv would otherwise count as text.
    if (starts_like_zip(head)) return false;
    // With no bytes to judge, the name alone decides: an empty data.csv is text.
    if (head.empty()) return is_text_file_name(name);
    return starts_like_text(head) || is_text_file_name(name);
}

// The unused name keeps the signature that LooksLike::test asks for.
bool reads_as_xls(std::span<const unsigned char> head, const std::filesystem::path&) {
    return starts_like_xls(head);
}

// In this order: .xls workbooks by their own signature first. Everything else goes to the xlsx
// reader, which also finds a package behind a stub.
struct LooksLike {
    Format format;
    bool (*test)(std::span<const unsigned char> head, const std::filesystem::path& name);
};
constexpr LooksLike kFormats[] = {{Format::xls, reads_as_xls}, {Format::text, reads_as_text}};

Format format_of(std::span<const unsigned char> head, const std::filesystem::path& name) {
    // The first match wins, so bytes with an .xls signature go to the xls reader even under the
    // name data.csv.
    for (const LooksLike& f : kFormats)
        if (f.test(head, name)) return f.format;
    return Format::xlsx;
}

ReadFailure opening(ReadFailure failure, bool text_file) {
    failure.stage = ReadStage::opening;
    failure.text_file = text_file;
    return failure;
}

ReadFailure of_workbook(ReadError code) {
    ReadFailure failure(code);
    failure.stage = ReadStage::workbook;
    return failure;
}

// Running out of memory ends the read with a failure instead of ending the program.
template <class F>
auto without_throwing(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both handlers fall through to here; std::length_error counts as well, as containers throw it
    // when asked for more than they can ever hold.
    return fail(opening(ReadFailure{ReadError::out_of_memory}, false));
}

SheetData sheet_data(SheetTexts&& texts, std::optional<TextFormat> format = std::nullopt) {
    // The order follows the fields of SheetData. Reading header_row and first_column after the
    // moves is fine, as only headers and rows are moved from.
    return SheetData{std::move(texts.headers), std::move(texts.rows), texts.header_row, std::move(format),
                     texts.first_column};
}
SheetData sheet_data(TextFileTexts&& texts) {
    // std::move is only a cast here and the callee takes a reference, so texts.format() still sees
    // the whole object in whichever order the arguments are evaluated.
    return sheet_data(std::move(texts.sheet), texts.format());
}
// These two overloads let read_with ask for has_values without knowing which kind of result a
// reader gave.
const SheetTexts& sheet_of(const SheetTexts& texts) { return texts; }
const SheetTexts& sheet_of(const TextFileTexts& texts) { return texts.sheet; }

}  // namespace

struct Workbook::Reader {
    std::variant<XlsxReader, XlsReader, TextReader> format;
    std::vector<std::string> names;

    template <class FormatReader>
    Reader(FormatReader&& reader) : format(std::move(reader)) {
        // Names come from the reader stored in the variant, since the argument has been moved
        // from. They are copied once and not changed later, so views of them hold as long as this
        // object.
        for (const auto& sheet : std::get<FormatReader>(format).sheets()) names.push_back(sheet.name);
    }

    ReadResult<SheetData> read(std::optional<std::string_view> sheet, bool keep_rows,
                               const ReadLimits& limits) {
        return without_throwing([&] {
            return std::visit([&](auto& reader) { return read_with(reader, sheet, keep_rows, limits); },
                              format);
        });
    }

    // The readers have the same shape.
    template <class FormatReader>
    ReadResult<SheetData> read_with(FormatReader& reader, std::optional<std::string_view> sheet,
                                    bool keep_rows, const ReadLimits& limits) {
        if (!sheet) {
            if (names.empty()) return fail(of_workbook(ReadError::no_sheets));
            // The view now points into names, so nothing is copied and the steps below need not
            // know whether the caller named a sheet.
            sheet = names.front();
        }
        // Shared strings and styles belong to opening, as they serve every sheet.
        if (auto shared = reader.read_shared_parts(*sheet, limits.progress); !shared)
            return fail(opening(std::move(shared.error()), std::is_same_v<FormatReader, TextReader>));
        auto texts = reader.read_sheet_texts(*sheet, keep_rows, limits);
        if (!texts) {
            ReadFailure failure = std::move(texts.error());
            failure.stage = ReadStage::sheet;
            // Copied into a string, because sheet only views the caller's text or names and the
            // failure may outlive both.
            failure.sheet = std::string(*sheet);
            return fail(std::move(failure));
        }
        // Checked before the texts are moved out. A sheet without values thus ends in a failure,
        // not in a SheetData with no headers.
        if (!sheet_of(*texts).has_values) return fail(of_workbook(ReadError::no_header_row));
        return sheet_data(std::move(*texts));
    }
};

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Reader to delete it, and the header only declares that type.
Workbook::Workbook(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}
// A moved-from Workbook holds a null reader_, so it may only be destroyed or assigned to.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

ReadResult<Workbook> Workbook::open(const std::filesystem::path& file, Progress* progress) {
    auto source = ByteSource::open_file(file);
    // No bytes were read, so the name is all that can tell whether a text file failed to open.
    if (!source) return fail(opening(std::move(source.error()), is_text_file_name(file)));
    return open(std::move(*source), file, progress);
}

ReadResult<Workbook> Workbook::open(std::span<const unsigned char> bytes, const std::filesystem::path& name) {
    return open(ByteSource::in_memory(bytes), name, nullptr);
}

ReadResult<Workbook> Workbook::open(ByteSource source, const std::filesystem::path& name,
                                    Progress* progress) {
    return without_throwing([&]() -> ReadResult<Workbook> {
        // The smaller of the two sizes keeps the read inside the source: a file of 100 bytes gives
        // a head of 100, an empty one an empty head.
        std::vector<unsigned char> head(std::min<std::uint64_t>(source.size(), kFormatSample));
        if (!source.read_at(0, head.data(), head.size()))
            return fail(opening(ReadFailure{ReadError::cannot_read_file}, is_text_file_name(name)));
        switch (format_of(head, name)) {
            case Format::xls: {
                auto reader = XlsReader::open(std::move(source), progress);
                if (!reader) return fail(opening(std::move(reader.error()), false));
                return Workbook(std::make_unique<Reader>(std::move(*reader)));
            }
            // No failure to check at this point: a text file's bytes are read with its first
            // sheet, and read_with reports what goes wrong then.
            case Format::text: return Workbook(std::make_unique<Reader>(TextReader(std::move(source), name)));
            case Format::xlsx: break;
        }
        auto reader = XlsxReader::open(std::move(source));
        if (!reader) return fail(opening(std::move(reader.error()), false));
        return Workbook(std::make_unique<Reader>(std::move(*reader)));
    });
}

const std::vector<std::string>& Workbook::sheet_names() const { return reader_->names; }

ReadResult<SheetData> Workbook::read_sheet(std::optional<std::string_view> sheet, const ReadLimits& limits) {
    return reader_->read(sheet, true, limits);
}

ReadResult<SheetData> Workbook::read_header(std::optional<std::string_view> sheet, const ReadLimits& limits) {
    return reader_->read(sheet, false, limits);
}

ReadResult<std::vector<std::string>> list_sheet_names(const std::filesystem::path& file) {
    auto book = Workbook::open(file);
    if (!book) return fail(std::move(book.error()));
    // Returns a copy, as the list belongs to book, which ends with this call.
    return book->sheet_names();
}

ReadResult<SheetData> read_template_headers(const std::filesystem::path& file,
                                            std::optional<std::string_view> sheet, const ReadLimits& limits) {
    auto book = Workbook::open(file, limits.progress);
    if (!book) return fail(std::move(book.error()));
    return book->read_header(sheet, limits);
}

ReadResult<SheetData> read_source_sheet(const std::filesystem::path& file,
                                        std::optional<std::string_view> sheet, const ReadLimits& limits) {
    auto book = Workbook::open(file, limits.progress);
    if (!book) return fail(std::move(book.error()));
    return book->read_sheet(sheet, limits);
}

ReadResult<std::string> choose_sheet(const std::vector<std::string>& names,
                                     std::optional<std::string_view> requested) {
    // A requested name is passed back without being looked up in names.
    if (requested) return std::string(*requested);
    if (names.empty()) return fail(of_workbook(ReadError::no_sheets));
    return names.front();
}

// Letters are found from the last to the first. There is no zero digit, as AA follows Z, hence the
// minus one after each division: 27 gives B, then 27 / 26 - 1 = 0 gives A, so AB; 702 gives AAA.
std::string column_letters(std::size_t index) {
    std::string letters(1, static_cast<char>('A' + index % 26));
    while (index >= 26) {
        index = index / 26 - 1;
        letters.insert(letters.begin(), static_cast<char>('A' + index % 26));
    }
    return letters;
}

// The letters count from the start of the vector, not from the sheet's first column: the headers
// Name, blank, Age become Name, $B, Age.
std::vector<std::string> name_blank_headers(std::vector<std::string> headers) {
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (is_blank(headers[i])) headers[i] = "$" + column_letters(i);
    return headers;
}

}  // namespace korvalen
