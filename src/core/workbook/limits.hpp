// Bounds of a read: those a caller sets for one read (with the row that heads the sheet), and
// those every reader keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/workbook/sheet_layout.hpp"

namespace korvalen {

class Progress;

// What a read may hold in memory; past it the read fails with the reader's "too large" text.
struct ReadLimits {
    std::uint64_t sheet_text_bytes = std::uint64_t{4} << 30;  // cell text of one sheet
    // Told the bytes of the sheet (with its shared strings and styles) as they are inflated; a
    // cancel there ends the read with a failure (Progress::cancelled() tells it apart).
    Progress* progress = nullptr;
    HeaderChoice header = {};  // which row heads the sheet
};

// Longest text a single cell or shared string may have; guards against inflated hostile input.
inline constexpr std::size_t kMaxCellText = 1 << 24;

}  // namespace korvalen
