// The text-file reader: byte order marks and UTF-8 first, then the code-page guess; the delimiter
// from the first records; RFC 4180 fields fed to the shared used rectangle.
#include "core/workbook/text/text_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/files/file_util.hpp"
#include "core/progress.hpp"
#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

namespace {

// A longer record is no table row but data or a runaway quote.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;
// Records the delimiter is chosen from, and bytes that must look like text.
constexpr int kDelimiterRecords = 50;
constexpr std::size_t kBinarySample = std::size_t{1} << 16;
constexpr std::size_t kProgressStep = std::size_t{1} << 20;

// --- Decoding ---------------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

std::string decode_utf16(std::span<const unsigned char> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        unsigned char a = bytes[2 * i], b = bytes[2 * i + 1];
        return big_endian ? char32_t(a) << 8 | b : char32_t(b) << 8 | a;
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = unit(i);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
        }
    }
    if (bytes.size() % 2) append_utf8(out, kReplacement);
    return out;
}

std::string at_line(std::uint64_t line) { return "at line " + std::to_string(line); }

std::uint64_t line_of(std::string_view text, std::size_t pos) {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < pos; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    return line;
}

// Text holds few control characters besides line ends and tabs; binary data holds many.
bool looks_binary(std::string_view text) {
    std::size_t n = std::min(text.size(), kBinarySample), controls = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A) || c == 0x7F) ++controls;
    }
    return controls * 10 > n;
}

struct Decoded {
    TextEncoding encoding = TextEncoding::utf8;
    std::string owned;      // the UTF-8 text, unless the bytes are that already
    std::string_view text;  // what to read
};

// Into d, which holds the text its view points to.
ReadResult<void> decode(std::span<const unsigned char> bytes, Decoded& d) {
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) {
        d.encoding = bytes[0] == 0xFE ? TextEncoding::utf16be : TextEncoding::utf16le;
        d.owned = decode_utf16(bytes.subspan(2), d.encoding == TextEncoding::utf16be);
        d.text = d.owned;
    } else {
        bool marked = starts({0xEF, 0xBB, 0xBF});
        if (marked) bytes = bytes.subspan(3);
        std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (raw.find('\0') != std::string_view::npos) return fail(ReadError::binary_text_file);
        if (is_valid_utf8(raw)) {
            d.text = raw;
        } else if (marked) {
            // A file marked as UTF-8 stays UTF-8: a broken sequence becomes one replacement character.
            d.owned = sanitize_utf8(raw);
            d.text = d.owned;
        } else {
            // Binary bytes are told before a code page is guessed for them.
            if (looks_binary(raw)) return fail(ReadError::binary_text_file);
            d.encoding = guess_single_byte(bytes);
            append_single_byte_as_utf8(d.owned, bytes, d.encoding);
            d.text = d.owned;
        }
    }
    // Only UTF-16 can still hold one: a NUL byte elsewhere is binary content.
    if (std::size_t nul = d.text.find('\0'); nul != std::string_view::npos)
        return fail(ReadError::nul_in_text, at_line(line_of(d.text, nul)));
    if (looks_binary(d.text)) return fail(ReadError::binary_text_file);
    return {};
}

// --- Records ----------------------------------------------------------------------------------

enum class RecordStatus : std::uint8_t { record, end, stopped, unterminated, too_long };

// RFC 4180 records one after the other: quoted fields may hold the delimiter, doubled quotes and
// line ends; text after a closing quote is kept as written, as spreadsheet programs do.
class Records {
public:
    Records(std::string_view text, char delimiter) : text_(text), delim_(delimiter) {}

    // Calls field(column, text) for each field of the next record; field returns false to stop.
    template <class Field>
    RecordStatus next(Field&& field) {
        const std::size_t n = text_.size();
        if (pos_ >= n) return RecordStatus::end;
        const std::size_t start = pos_;
        record_line_ = line_;
        for (std::uint32_t col = 0;; ++col) {
            std::string_view value;
            if (text_[pos_] == '"') {
                if (!quoted(value)) return RecordStatus::unterminated;
            } else {
                std::size_t b = pos_;
                while (pos_ < n) {
                    char c = text_[pos_];
                    if (c == delim_ || c == '\n' || c == '\r') break;
                    ++pos_;
                }
                value = text_.substr(b, pos_ - b);
            }
            if (pos_ - start > kMaxLine) return RecordStatus::too_long;
            if (!field(col, value)) return RecordStatus::stopped;
            if (pos_ >= n) return RecordStatus::record;
            char c = text_[pos_++];
            if (c == delim_) {
                if (pos_ < n) continue;
                if (!field(col + 1, std::string_view{})) return RecordStatus::stopped;
                return RecordStatus::record;
            }
            if (c == '\r' && pos_ < n && text_[pos_] == '\n') ++pos_;
            ++line_;
            return RecordStatus::record;
        }
    }

    std::size_t position() const { return pos_; }
    std::uint64_t record_line() const { return record_line_; }

private:
    // From the opening quote to the field's end; false when the closing quote never comes.
    bool quoted(std::string_view& value) {
        const std::size_t n = text_.size();
        ++pos_;
        scratch_.clear();
        for (;;) {
            std::size_t q = text_.find('"', pos_);
            if (q == std::string_view::npos) return false;
            count_lines(pos_, q);
            scratch_.append(text_.data() + pos_, q - pos_);
            pos_ = q + 1;
            if (pos_ < n && text_[pos_] == '"') {
                scratch_ += '"';
                ++pos_;
                continue;
            }
            break;
        }
        std::size_t b = pos_;
        while (pos_ < n && text_[pos_] != delim_ && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        scratch_.append(text_.data() + b, pos_ - b);
        value = scratch_;
        return true;
    }
    void count_lines(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= to || text_[i + 1] != '\n'))) ++line_;
    }

    std::string_view text_;
    char delim_;
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1, record_line_ = 1;
    std::string scratch_;
};

// The delimiter whose split of the first records most often gives the same number of fields;
// records of one field tell nothing (titles, blank lines), so they are not counted.
char choose_delimiter(std::string_view text, bool tab_hint) {
    if (tab_hint) return '\t';
    constexpr std::array<char, 4> kCandidates = {';', ',', '\t', '|'};
    char best = kCandidates[0];
    std::size_t best_runs = 0, best_fields = 0;
    std::vector<std::uint32_t> counts;
    for (char d : kCandidates) {
        Records records(text, d);
        counts.clear();
        for (int r = 0; r < kDelimiterRecords; ++r) {
            std::uint32_t fields = 0;
            if (records.next([&](std::uint32_t, std::string_view) { return ++fields, true; }) != RecordStatus::record)
                break;
            if (fields > 1) counts.push_back(fields);
        }
        std::sort(counts.begin(), counts.end());
        std::size_t runs = 0, fields = 0;
        for (std::size_t i = 0; i < counts.size();) {
            std::size_t j = i;
            while (j < counts.size() && counts[j] == counts[i]) ++j;
            if (j - i >= runs) {  // equal runs: the larger count, which comes later
                runs = j - i;
                fields = counts[i];
            }
            i = j;
        }
        if (runs > best_runs || (runs == best_runs && fields > best_fields)) {
            best = d;
            best_runs = runs;
            best_fields = fields;
        }
    }
    return best;
}

ReadResult<TextFileTexts> read(std::span<const unsigned char> bytes, bool tab_hint, bool keep_rows,
                               const ReadLimits& limits) {
    Decoded decoded;
    if (auto ok = decode(bytes, decoded); !ok) return fail(ok.error());
    std::string_view text = decoded.text;
    TextFileTexts out;
    out.encoding = decoded.encoding;
    out.delimiter = choose_delimiter(text, tab_hint);
    Progress* progress = limits.progress;
    if (progress) progress->set_total(text.size());
    std::size_t reported = 0;

    RectangleBuilder rect(out.sheet, keep_rows, limits.sheet_text_bytes);
    rect.choose_header(limits.header);
    Records records(text, out.delimiter);
    std::uint32_t row = 0;
    for (;; ++row) {
        auto status = records.next([&](std::uint32_t col, std::string_view value) {
            return value.empty() || rect.add(row, col, {value});
        });
        if (status == RecordStatus::end) break;
        switch (status) {
            case RecordStatus::stopped: return fail(rect.error());
            case RecordStatus::unterminated:
                return fail(ReadError::unterminated_quote,
                            "from line " + std::to_string(records.record_line()));
            case RecordStatus::too_long:
                return fail(ReadError::line_too_long, at_line(records.record_line()));
            default: break;
        }
        if (row == UINT32_MAX) return fail(ReadError::sheet_too_large);
        if (progress && records.position() - reported >= kProgressStep) {
            if (!progress->advance(records.position() - reported)) return fail(ReadError::cancelled);
            reported = records.position();
        }
    }
    if (progress && !progress->advance(text.size() - reported)) return fail(ReadError::cancelled);
    if (!rect.finish()) return fail(rect.error());
    return out;
}

}  // namespace

ReadResult<TextFileTexts> read_text_file(std::span<const unsigned char> bytes, bool tab_hint, bool keep_rows,
                                         const ReadLimits& limits) {
    try {
        return read(bytes, tab_hint, keep_rows, limits);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return fail(ReadError::out_of_memory);
}

bool starts_like_text(std::span<const unsigned char> head) {
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        return head.size() >= mark.size() && std::equal(mark.begin(), mark.end(), head.begin());
    };
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}) || starts({0xEF, 0xBB, 0xBF})) return true;
    std::string_view raw(reinterpret_cast<const char*>(head.data()), head.size());
    return raw.find('\0') == std::string_view::npos && !looks_binary(raw);
}

bool is_text_file_name(const std::filesystem::path& file) {
    const std::string extension = to_lower(path_to_utf8(file.extension()));
    return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

bool is_tab_separated_name(const std::filesystem::path& file) {
    return to_lower(path_to_utf8(file.extension())) == ".tsv";
}

std::string text_sheet_name(const std::filesystem::path& file) {
    std::string name = sanitize_utf8(path_to_utf8(file.stem()));
    return name.empty() ? "Sheet1" : name;
}

}  // namespace korvalen
