// The .xls reader behind the workbook front (Excel 5.0/95 and 97-2003): the workbook's globals
// read once on opening, the shared strings once, then any of its worksheets read into texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/byte_source.hpp"
#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/used_rectangle.hpp"
#include "core/workbook/xls/cfb.hpp"

namespace korvalen {

struct XlsSheet {
    std::string name;
    std::uint64_t offset = 0;  // of its BOF record in the workbook stream
};

class XlsReader {
public:
    // A compound file, or the start of a bare BIFF stream (which BIFF2-4 files are, and refused). A
    // progress hears of the container's opening (see WorkbookStream::open); a cancel ends it.
    static ReadResult<XlsReader> open(ByteSource source, Progress* progress = nullptr);

    // Worksheets in workbook order, hidden ones included; chart sheets, macro sheets and modules left out.
    const std::vector<XlsSheet>& sheets() const { return sheets_; }

    // The shared strings every sheet uses, read on the first call only; a progress is told the bytes
    // of them, when read, and of the sheet as they are read.
    ReadResult<void> read_shared_parts(std::string_view sheet, Progress* progress);
    // After read_shared_parts.
    ReadResult<SheetTexts> read_sheet_texts(std::string_view sheet, bool keep_rows, const ReadLimits& limits);

private:
    explicit XlsReader(WorkbookStream stream) : stream_(std::move(stream)) {}
    ReadResult<void> read_globals();
    bool is_date(std::uint16_t xf) const { return xf < date_xf_.size() && date_xf_[xf]; }

    WorkbookStream stream_;
    bool biff8_ = true;
    std::uint16_t code_page_ = 1252;
    std::vector<XlsSheet> sheets_;
    std::vector<bool> date_xf_;          // per cell format (XF), whether it shows a date or time
    std::vector<std::uint8_t> zero_xf_;  // per cell format, the digits of a zero format (00000), else 0
    std::uint64_t sst_offset_ = 0;       // of the SST record; 0: none
    std::vector<std::uint64_t> sheet_ends_;  // every sheet's start, sorted: where the one before ends
    std::string strings_;                // the shared strings, one after another
    std::vector<std::size_t> string_ends_;
    bool strings_read_ = false;
};

// A compound file or a bare BIFF stream (of any version) starts here.
bool starts_like_xls(std::span<const unsigned char> head);

}  // namespace korvalen
