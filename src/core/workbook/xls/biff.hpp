// BIFF records of a workbook stream: walked one after another through a reused buffer, with the
// CONTINUE records that carry on a long one read as a single sequence, and the string forms of
// BIFF5 and BIFF8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/workbook/xls/cfb.hpp"

namespace korvalen {

class Progress;

namespace biff {

enum : std::uint16_t {
    kFormula = 0x0006,
    kFormula3 = 0x0206,  // the record numbers of BIFF3 and BIFF4, which some writers use in BIFF5 and BIFF8
    kFormula4 = 0x0406,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
    kBof2 = 0x0009,
    kBof3 = 0x0209,
    kBof4 = 0x0409,
};

inline std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
double f64(const unsigned char* p);
// An RK number: a 30-bit integer or the high half of a double, perhaps divided by 100.
double rk_value(std::uint32_t rk);

struct Record {
    std::uint16_t type = 0;
    std::span<const unsigned char> data;
    std::uint64_t offset = 0;  // of its header in the stream
};

class RecordReader {
public:
    // Progress, when given, is told the bytes of the records as they are read.
    RecordReader(WorkbookStream& stream, std::uint64_t offset, Progress* progress = nullptr)
        : stream_(stream), pos_(offset), buf_start_(offset), progress_(progress) {}
    // Tells the progress the last records read.
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // False at the end of the stream, and on a failure, which error() then holds.
    bool next(Record& record);
    // The type of the record after the last one read; false when there is none.
    bool peek(std::uint16_t& type);
    bool failed() const { return error_.has_value(); }
    const ReadFailure& error() const { return *error_; }

private:
    bool fill(std::size_t need);

    WorkbookStream& stream_;
    std::uint64_t pos_;  // of the next record
    std::vector<unsigned char> buf_;
    std::uint64_t buf_start_;
    std::size_t buf_len_ = 0;
    Progress* progress_;
    std::size_t unreported_ = 0;
    std::optional<ReadFailure> error_;
};

// A record's body and the CONTINUE records after it as one sequence. Each read is false when the
// sequence ends first.
class Continued {
public:
    Continued(RecordReader& records, std::span<const unsigned char> first) : records_(records), piece_(first) {}

    bool u8(std::uint8_t& v);
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    bool skip(std::uint64_t n);
    // count characters of a BIFF8 string whose header said high_byte; at each CONTINUE the
    // characters go on after a fresh flag byte. Appended as UTF-8, invalid UTF-16 as U+FFFD.
    bool chars(std::size_t count, bool high_byte, std::string& out);
    // count bytes of 8-bit text in the workbook's code page.
    bool code_page_bytes(std::size_t count, std::uint16_t code_page, std::string& out);
    // A string with a 16-bit count as labels and formula results have it: BIFF8 with a flag
    // byte (XLUnicodeString), BIFF5 as bytes in the code page.
    bool label_string(bool biff8, std::uint16_t code_page, std::string& out);
    // True when the record and its CONTINUE records are read to their end.
    bool at_end();
    // A BIFF8 string with a 16-bit count (XLUnicodeRichExtendedString): rich-text runs and
    // phonetic data are skipped.
    bool unicode_string(std::string& out);

private:
    bool next_piece();
    bool take(unsigned char* dst, std::size_t n);

    RecordReader& records_;
    std::span<const unsigned char> piece_;
    std::size_t at_ = 0;
};

// UTF-16 code units to UTF-8, pairing surrogates across calls; a lone one becomes U+FFFD.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}
    ~Utf16ToUtf8() { finish(); }
    void put(char16_t unit);
    void finish();

private:
    std::string& out_;
    char16_t high_ = 0;
};

// A string inside one record (labels, sheet and format names): BIFF8 with the flags byte after a
// count of count_bytes, or BIFF5 bytes in the code page. Returns the bytes used; 0 when it runs
// past the record.
std::size_t read_short_string(std::span<const unsigned char> data, std::size_t count_bytes, bool biff8,
                              std::uint16_t code_page, std::string& out);

}  // namespace biff
}  // namespace korvalen
