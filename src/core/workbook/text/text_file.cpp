// The text-file reader: byte order marks, UTF-16 by its zero bytes and UTF-8 first, then the
// code-page guess; the delimiter from the first records; RFC 4180 fields fed to the shared used
// rectangle.
#include "core/workbook/text/text_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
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

std::string decode_utf16(std::span<const unsigned char> bytes, bool big_endian, std::uint64_t& damaged) {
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
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, kReplacement);
            ++damaged;
        } else {
            append_utf8(out, u);
        }
    }
    if (bytes.size() % 2) {
        append_utf8(out, kReplacement);
        ++damaged;
    }
    return out;
}

// The length of the valid UTF-8 sequence at s[i], 0 when there is none: the rule the shared
// repair follows, so that one invalid byte is one U+FFFD.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else
        return 0;
    if (s.size() - i < len || b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return len;
}

// Runs of ASCII, the bulk of a price list, eight bytes at a time.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
    while (s.size() - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080u) break;
        i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// A few invalid sequences in UTF-8 are damage; many are another encoding. Past kFewDamaged, at
// most one per kValidPerDamaged valid multi-byte characters, and never more than one per
// kLeastValidPerDamaged of them.
constexpr std::uint64_t kFewDamaged = 8, kValidPerDamaged = 1000, kLeastValidPerDamaged = 16;

bool damage_is_few(std::uint64_t valid, std::uint64_t invalid) {
    return valid >= kLeastValidPerDamaged * invalid &&
           (invalid <= kFewDamaged || valid >= kValidPerDamaged * invalid);
}

// Whether text that is no valid UTF-8 still is UTF-8. Stops once no rest of the text could make
// the damage few.
bool mostly_utf8(std::string_view s) {
    std::uint64_t valid = 0, invalid = 0;
    for (std::size_t i = skip_ascii(s, 0); i < s.size(); i = skip_ascii(s, i)) {
        if (std::size_t n = utf8_length(s, i)) {
            ++valid;
            i += n;
            continue;
        }
        ++invalid;
        ++i;
        if (!damage_is_few(valid + (s.size() - i) / 2, invalid)) return false;
    }
    return damage_is_few(valid, invalid);
}

// Each invalid byte becomes U+FFFD, as the xlsx reader repairs its texts.
std::string repair_utf8(std::string_view s, std::uint64_t& damaged) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    damaged = 0;
    std::size_t done = 0;
    for (std::size_t i = skip_ascii(s, 0); i < s.size(); i = skip_ascii(s, i)) {
        if (std::size_t n = utf8_length(s, i)) {
            i += n;
            continue;
        }
        out.append(s.data() + done, i - done);
        out += "\xEF\xBF\xBD";
        ++damaged;
        done = ++i;
    }
    out.append(s.data() + done, s.size() - done);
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

bool is_text_char(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

bool starts_with(std::span<const unsigned char> bytes, std::initializer_list<unsigned char> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// UTF-32 by its mark, or by its first characters: each a scalar value other than U+0000, at
// least half of them ASCII text.
bool looks_utf32(std::span<const unsigned char> bytes) {
    if (starts_with(bytes, {0xFF, 0xFE, 0, 0}) || starts_with(bytes, {0, 0, 0xFE, 0xFF})) return true;
    if (bytes.size() % 4 != 0 || bytes.size() < 8) return false;
    const std::size_t n = std::min(bytes.size(), kBinarySample) / 4;
    for (bool big_endian : {false, true}) {
        std::size_t ascii = 0, i = 0;
        for (; i < n; ++i) {
            const unsigned char* g = bytes.data() + 4 * i;
            unsigned char b0 = big_endian ? g[3] : g[0], b1 = big_endian ? g[2] : g[1];
            unsigned char b2 = big_endian ? g[1] : g[2], b3 = big_endian ? g[0] : g[3];
            if (b3 != 0 || b2 > 0x10 || (b0 | b1 | b2) == 0) break;
            ascii += b1 == 0 && b2 == 0 && is_text_char(b0);
        }
        if (i == n && 2 * ascii >= n) return true;
    }
    return false;
}

// UTF-16 without a mark by its zero bytes: in text of mostly ASCII every second byte is zero,
// a zero unit never comes, and a zero in the other byte (U+xx00) hardly.
std::optional<bool> utf16_without_mark(std::span<const unsigned char> bytes) {
    const std::size_t n = std::min(bytes.size(), kBinarySample) / 2;
    if (n < 2) return std::nullopt;
    std::size_t ascii_le = 0, ascii_be = 0, zero_lo_le = 0, zero_lo_be = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char a = bytes[2 * i], b = bytes[2 * i + 1];
        if ((a | b) == 0) return std::nullopt;
        ascii_le += b == 0 && is_text_char(a);
        ascii_be += a == 0 && is_text_char(b);
        zero_lo_le += a == 0;
        zero_lo_be += b == 0;
    }
    if (2 * ascii_le >= n && 16 * zero_lo_le <= n) return false;
    if (2 * ascii_be >= n && 16 * zero_lo_be <= n) return true;
    return std::nullopt;
}

struct Decoded {
    TextEncoding encoding = TextEncoding::utf8;
    std::uint64_t damaged = 0;
    std::string owned;      // the UTF-8 text, unless the bytes are that already
    std::string_view text;  // what to read
};

void decode_as(std::span<const unsigned char> bytes, TextEncoding encoding, Decoded& d) {
    d.encoding = encoding;
    switch (encoding) {
        case TextEncoding::utf16le:
        case TextEncoding::utf16be:
            d.owned = decode_utf16(bytes, encoding == TextEncoding::utf16be, d.damaged);
            d.text = d.owned;
            return;
        case TextEncoding::utf8: {
            std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (is_valid_utf8(raw)) {
                d.text = raw;
            } else {
                d.owned = repair_utf8(raw, d.damaged);
                d.text = d.owned;
            }
            return;
        }
        default:
            append_single_byte_as_utf8(d.owned, bytes, encoding);
            d.text = d.owned;
            return;
    }
}

// The byte order mark of an encoding, which a chosen encoding skips as its own.
std::span<const unsigned char> without_mark(std::span<const unsigned char> bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8: return starts_with(bytes, {0xEF, 0xBB, 0xBF}) ? bytes.subspan(3) : bytes;
        case TextEncoding::utf16le: return starts_with(bytes, {0xFF, 0xFE}) ? bytes.subspan(2) : bytes;
        case TextEncoding::utf16be: return starts_with(bytes, {0xFE, 0xFF}) ? bytes.subspan(2) : bytes;
        default: return bytes;
    }
}

bool holds_nul(std::span<const unsigned char> bytes) {
    return !bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
}

// Into d, which holds the text its view points to; chosen replaces what the bytes tell.
ReadResult<void> decode(std::span<const unsigned char> bytes, std::optional<TextEncoding> chosen,
                        Decoded& d) {
    if (chosen) {
        bytes = without_mark(bytes, *chosen);
        bool wide = *chosen == TextEncoding::utf16le || *chosen == TextEncoding::utf16be;
        if (!wide && holds_nul(bytes)) return fail(ReadError::binary_text_file);
        decode_as(bytes, *chosen, d);
    } else if (looks_utf32(bytes)) {
        return fail(ReadError::utf32_text);
    } else if (starts_with(bytes, {0xFF, 0xFE}) || starts_with(bytes, {0xFE, 0xFF})) {
        decode_as(bytes.subspan(2), bytes[0] == 0xFE ? TextEncoding::utf16be : TextEncoding::utf16le, d);
    } else if (auto big_endian = utf16_without_mark(bytes)) {
        decode_as(bytes, *big_endian ? TextEncoding::utf16be : TextEncoding::utf16le, d);
    } else {
        bool marked = starts_with(bytes, {0xEF, 0xBB, 0xBF});
        if (marked) bytes = bytes.subspan(3);
        std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (holds_nul(bytes)) return fail(ReadError::binary_text_file);
        if (is_valid_utf8(raw)) {
            d.text = raw;
        } else if (marked || mostly_utf8(raw)) {
            // A file marked as UTF-8 stays UTF-8: a broken sequence becomes one replacement character.
            decode_as(bytes, TextEncoding::utf8, d);
        } else {
            // Binary bytes are told before a code page is guessed for them.
            if (looks_binary(raw)) return fail(ReadError::binary_text_file);
            decode_as(bytes, guess_single_byte(bytes), d);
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
    // Whether text followed a closing quote since the last call: what a wrong delimiter makes of
    // quoted fields.
    bool take_after_quote() { return std::exchange(after_quote_, false); }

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
        after_quote_ = after_quote_ || pos_ > b;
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
    bool after_quote_ = false;
};

// The delimiter that cuts no quoted field apart and whose split of the first records most often
// gives the same number of fields. A delimiter cuts a quoted field when a plain field holds a
// quote or text follows a closing quote; such records are counted over the text every candidate
// has read, as a candidate that splits lines where quotes hold line ends reads more records in
// less text. Records of one field tell nothing (titles, blank lines), so they are not counted.
char choose_delimiter(std::string_view text) {
    constexpr std::array<char, 4> kCandidates = {';', ',', '\t', '|'};
    struct Split {
        std::size_t runs = 0, fields = 0, end = 0;
        bool complete = false;            // read its records to the count or the text's end
        std::vector<std::size_t> cut_at;  // where a record that cuts a quoted field starts
    };
    std::array<Split, kCandidates.size()> splits;
    std::vector<std::uint32_t> counts;
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
        Split& split = splits[k];
        Records records(text, kCandidates[k]);
        counts.clear();
        split.complete = true;
        for (int r = 0; r < kDelimiterRecords; ++r) {
            const std::size_t start = records.position();
            std::uint32_t fields = 0;
            bool cut = false;
            auto status = records.next([&](std::uint32_t, std::string_view value) {
                ++fields;
                // A quoted field's value ends in the scratch copy; a plain one is the text itself.
                if (!cut && value.data() >= text.data() && value.data() < text.data() + text.size())
                    cut = value.find('"') != std::string_view::npos;
                return true;
            });
            if (status == RecordStatus::end) break;
            if (status != RecordStatus::record) {
                split.complete = false;
                break;
            }
            if (records.take_after_quote() || cut) split.cut_at.push_back(start);
            if (fields > 1) counts.push_back(fields);
        }
        split.end = records.position();
        std::sort(counts.begin(), counts.end());
        for (std::size_t i = 0; i < counts.size();) {
            std::size_t j = i;
            while (j < counts.size() && counts[j] == counts[i]) ++j;
            if (j - i >= split.runs) {  // equal runs: the larger count, which comes later
                split.runs = j - i;
                split.fields = counts[i];
            }
            i = j;
        }
    }
    std::size_t common = text.size();
    for (const Split& split : splits)
        if (split.complete) common = std::min(common, split.end);
    auto cuts = [&](const Split& split) {
        return static_cast<std::size_t>(
            std::ranges::count_if(split.cut_at, [&](std::size_t at) { return at < common; }));
    };
    std::size_t best = 0;
    for (std::size_t k = 1; k < kCandidates.size(); ++k) {
        const Split &a = splits[k], &b = splits[best];
        const std::size_t a_cuts = cuts(a), b_cuts = cuts(b);
        if (a_cuts < b_cuts ||
            (a_cuts == b_cuts && (a.runs > b.runs || (a.runs == b.runs && a.fields > b.fields))))
            best = k;
    }
    return kCandidates[best];
}

// A delimiter a record can be split by: not a quote or line end, and ASCII, so that it never
// cuts a UTF-8 sequence.
bool can_separate(char delimiter) {
    auto c = static_cast<unsigned char>(delimiter);
    return c == '\t' || (c >= 0x20 && c < 0x7F && c != '"');
}

ReadResult<TextFileTexts> read(std::span<const unsigned char> bytes, bool tab_hint, bool keep_rows,
                               const ReadLimits& limits) {
    std::optional<TextEncoding> chosen;
    if (const auto& name = limits.text.encoding) {
        chosen = encoding_by_name(*name);
        if (!chosen) return fail(ReadError::unknown_text_encoding, *name);
    }
    if (limits.text.delimiter && !can_separate(*limits.text.delimiter))
        return fail(ReadError::bad_delimiter,
                    "byte " + std::to_string(static_cast<unsigned char>(*limits.text.delimiter)));
    Decoded decoded;
    if (auto ok = decode(bytes, chosen, decoded); !ok) return fail(ok.error());
    std::string_view text = decoded.text;
    TextFileTexts out;
    out.encoding = decoded.encoding;
    out.damaged = decoded.damaged;
    out.delimiter = limits.text.delimiter ? *limits.text.delimiter : tab_hint ? '\t' : choose_delimiter(text);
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
    if (starts_with(head, {0xFF, 0xFE}) || starts_with(head, {0xFE, 0xFF}) ||
        starts_with(head, {0xEF, 0xBB, 0xBF}))
        return true;
    // So that the text reader reads UTF-16 and names UTF-32.
    if (looks_utf32(head) || utf16_without_mark(head)) return true;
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
