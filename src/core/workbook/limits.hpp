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
    TextChoice text = {};      // a text file's encoding or delimiter, when not found from its bytes
};

// Cell text of one sheet per byte of its file, above a floor: a real sheet holds far less text
// than it inflates to, but a number written short (<v>1e308</v>, 309 digits) or a zip bomb could
// otherwise multiply a small file into gigabytes.
inline constexpr std::uint64_t kSheetTextPerFileByte = 256;
inline constexpr std::uint64_t kSheetTextFloor = std::uint64_t{64} << 20;

// Longest text a single cell or shared string may have; guards against inflated hostile input.
inline constexpr std::size_t kMaxCellText = 1 << 24;

}  // namespace korvalen
