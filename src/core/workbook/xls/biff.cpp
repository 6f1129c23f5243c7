// Record walking and the string forms of BIFF5 and BIFF8.
#include "core/workbook/xls/biff.hpp"

#include <algorithm>
#include <cstring>

#include "core/progress.hpp"
#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xls/code_pages.hpp"

namespace korvalen::biff {

namespace {

// Reading the stream in pieces this large keeps the copies few and the buffer small.
constexpr std::size_t kChunk = 256 * 1024;
// Progress hears of the records read every this many bytes, and a cancel ends the read there.
constexpr std::size_t kReportEvery = 64 * 1024;

// Latin-1 bytes equal the code points U+0000 to U+00FF, so two UTF-8 bytes are enough for the
// upper half: 0xE9 becomes 0xC3 0xA9.
void append_latin1(std::string& out, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
}

}  // namespace

// The bits are put together from little-endian bytes and copied with memcpy, so p needs no
// alignment.
double f64(const unsigned char* p) {
    std::uint64_t bits = u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Bit 1 chooses the integer form and bit 0 the division by 100: 0xC0E7 has both set, its upper
// bits hold 12345, and the result is 123.45.
double rk_value(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        // The cast to a signed type comes before the shift, so that negative numbers keep their
        // sign.
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The two flag bits are cleared, as they are no part of the number; 0x3FF00000 gives 1.0.
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

RecordReader::~RecordReader() {
    if (progress_ && unreported_) progress_->advance(unreported_);
}

// Makes need bytes from pos_ on lie together in buf_, whose first byte is stream byte buf_start_.
// A refill moves or reallocates the buffer, so the data of records read earlier is then no longer
// valid. False without an error set means the stream is too short.
bool RecordReader::fill(std::size_t need) {
    const std::uint64_t end = buf_start_ + buf_len_;
    if (pos_ >= buf_start_ && pos_ + need <= end) return true;
    // Compared by subtraction, which the first test keeps from wrapping.
    if (pos_ > stream_.size() || need > stream_.size() - pos_) return false;
    // The unread tail moves to the front, and only what follows it is read: with 262144 bytes
    // loaded and pos_ at 262140, 4 bytes are kept.
    std::size_t keep = pos_ >= buf_start_ && pos_ < end ? static_cast<std::size_t>(end - pos_) : 0;
    if (keep) std::memmove(buf_.data(), buf_.data() + (pos_ - buf_start_), keep);
    buf_start_ = pos_;
    std::size_t want = std::max(need, kChunk);
    if (buf_.size() < want) buf_.resize(want);
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want - keep, stream_.size() - pos_ - keep));
    if (!stream_.read(pos_ + keep, buf_.data() + keep, n)) {
        // After a failed read the contents are unknown, so none of them may count as loaded.
        buf_len_ = 0;
        error_ = ReadFailure{ReadError::cannot_read_file};
        return false;
    }
    buf_len_ = keep + n;
    return true;
}

bool RecordReader::next(Record& record) {
    // Fewer than four bytes left is a plain end of the stream, with no error.
    if (!failed() && fill(4)) {
        const unsigned char* h = buf_.data() + (pos_ - buf_start_);
        std::uint16_t type = u16(h), length = u16(h + 2);
        if (fill(4 + std::size_t{length})) {
            // Worked out anew, because the second fill may have moved the header that h points to.
            const unsigned char* p = buf_.data() + (pos_ - buf_start_);
            record = {type, {p + 4, length}, pos_};
            pos_ += 4 + std::size_t{length};
            unreported_ += 4 + std::size_t{length};
            if (progress_ && unreported_ >= kReportEvery) {
                bool going_on = progress_->advance(unreported_);
                unreported_ = 0;
                if (!going_on) {
                    error_ = ReadFailure{ReadError::cancelled};
                    return false;
                }
            }
            return true;
        }
        // A failed read has already set its own error, which must not be replaced.
        if (!failed())
            error_ = ReadFailure{ReadError::damaged_xls_record, "a record runs past the end of the stream"};
    }
    return false;
}

bool RecordReader::peek(std::uint16_t& type) {
    // pos_ stays where it is, but the refill can still invalidate the last record's data.
    if (failed() || !fill(4)) return false;
    type = u16(buf_.data() + (pos_ - buf_start_));
    return true;
}

// A high surrogate waits in high_ for the next unit: D83D then DE00 gives U+1F600. If no low one
// follows, U+FFFD is written and the new unit is handled on its own.
void Utf16ToUtf8::put(char16_t unit) {
    if (high_) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out_, 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00));
            high_ = 0;
            return;
        }
        append_utf8(out_, 0xFFFD);
        high_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) high_ = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF) append_utf8(out_, 0xFFFD);
    else if (unit < 0x80) out_ += static_cast<char>(unit);
    else append_utf8(out_, unit);
}

void Utf16ToUtf8::finish() {
    if (high_) append_utf8(out_, 0xFFFD);
    high_ = 0;
}

bool Continued::next_piece() {
    std::uint16_t type = 0;
    Record r;
    // Peeking first leaves a record of another type unread for whoever walks the records next.
    if (!records_.peek(type) || type != kContinue || !records_.next(r)) return false;
    piece_ = r.data;
    at_ = 0;
    return true;
}

bool Continued::take(unsigned char* dst, std::size_t n) {
    while (n > 0) {
        // A loop, since a value may be split between records and a CONTINUE may be empty.
        if (at_ == piece_.size() && !next_piece()) return false;
        std::size_t k = std::min(n, piece_.size() - at_);
        std::memcpy(dst, piece_.data() + at_, k);
        at_ += k;
        dst += k;
        n -= k;
    }
    return true;
}

bool Continued::u8(std::uint8_t& v) { return take(&v, 1); }
bool Continued::u16(std::uint16_t& v) {
    unsigned char b[2];
    if (!take(b, 2)) return false;
    // Qualified, as the member of the same name hides the free function.
    v = biff::u16(b);
    return true;
}
bool Continued::u32(std::uint32_t& v) {
    unsigned char b[4];
    if (!take(b, 4)) return false;
    v = biff::u32(b);
    return true;
}

bool Continued::skip(std::uint64_t n) {
    while (n > 0) {
        if (at_ == piece_.size() && !next_piece()) return false;
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, piece_.size() - at_));
        at_ += k;
        n -= k;
    }
    return true;
}

bool Continued::chars(std::size_t count, bool high_byte, std::string& out) {
    // Lives across the pieces, so a surrogate pair split by a CONTINUE still joins; its destructor
    // writes out a lone half on every return.
    Utf16ToUtf8 utf16(out);
    while (count > 0) {
        if (at_ == piece_.size()) {
            if (!next_piece()) return false;
            // An empty CONTINUE has no flag byte to read.
            if (piece_.empty()) continue;
            // A CONTINUE in the middle of the characters restarts them with a flag byte.
            high_byte = piece_[at_++] & 1;
            // Back to the test for the end, as the flag may be the only byte of the piece.
            continue;
        }
        std::size_t avail = piece_.size() - at_;
        const unsigned char* p = piece_.data() + at_;
        if (high_byte) {
            std::size_t n = std::min(count, avail / 2);
            if (n == 0) {  // an odd byte left over: the piece is damaged, its rest unusable
                at_ = piece_.size();
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) utf16.put(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
            at_ += 2 * n;
            count -= n;
        } else {
            std::size_t n = std::min(count, avail);
            // A waiting high surrogate cannot pair with a one-byte character, and its U+FFFD must
            // come before the text appended next.
            utf16.finish();
            append_latin1(out, p, n);
            at_ += n;
            count -= n;
        }
    }
    return true;
}

bool Continued::code_page_bytes(std::size_t count, std::uint16_t code_page, std::string& out) {
    std::vector<unsigned char> bytes(count);
    // Gathered whole before conversion, so a multi-byte character split between records is not
    // cut.
    if (!take(bytes.data(), count)) return false;
    append_xls_text_as_utf8(out, bytes, code_page);
    return true;
}

bool Continued::unicode_string(std::string& out) {
    std::uint16_t count = 0, runs = 0;
    std::uint8_t flags = 0;
    std::uint32_t phonetic = 0;
    if (!u16(count) || !u8(flags)) return false;
    // The run count and phonetic size stand before the characters, their data after them.
    if ((flags & 0x08) && !u16(runs)) return false;
    if ((flags & 0x04) && !u32(phonetic)) return false;
    // Skipping the trailing data, four bytes a run, leaves the sequence at whatever follows the
    // string.
    return chars(count, flags & 1, out) && skip(std::uint64_t{runs} * 4) && skip(phonetic);
}

bool Continued::label_string(bool biff8, std::uint16_t code_page, std::string& out) {
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    if (!u16(count)) return false;
    if (!biff8) return code_page_bytes(count, code_page, out);
    return u8(flags) && chars(count, flags & 1, out);
}

bool Continued::at_end() {
    while (at_ == piece_.size())
        if (!next_piece()) return true;
    return false;
}

// Nothing is appended when 0 is returned. In BIFF8 with a one-byte count, 03 00 and the letters
// ABC use 5 bytes.
std::size_t read_short_string(std::span<const unsigned char> data, std::size_t count_bytes, bool biff8,
                              std::uint16_t code_page, std::string& out) {
    if (data.size() < count_bytes) return 0;
    std::size_t count = count_bytes == 1 ? data[0] : u16(data.data());
    std::size_t at = count_bytes;
    if (!biff8) {
        if (data.size() - at < count) return 0;
        append_xls_text_as_utf8(out, data.subspan(at, count), code_page);
        return at + count;
    }
    if (data.size() - at < 1) return 0;
    bool high = data[at++] & 1;
    std::size_t bytes = high ? 2 * count : count;
    if (data.size() - at < bytes) return 0;
    const unsigned char* p = data.data() + at;
    if (high) {
        Utf16ToUtf8 utf16(out);
        for (std::size_t i = 0; i < count; ++i) utf16.put(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    } else {
        append_latin1(out, p, count);
    }
    return at + bytes;
}

}  // namespace korvalen::biff
