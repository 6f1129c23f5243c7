// Where a sheet's header row is when a title block (a list name, a date, an address) stands above it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace korvalen {

// Only this many rows from the top of the used rectangle are looked at.
inline constexpr std::size_t kHeaderSearchRows = 50;

// The rows from the top of the used rectangle, each as its cells' texts (empty or blank ones
// included or not: they do not count). Gives the index of the header row among them: 0 unless
// the rows above a header-like row are plainly a title block.
//
// The rule, conservative, because a wrong guess turns data into headers:
// - the candidate is the first row with at least three non-blank cells, none of which reads as a
//   number (a header names its columns; a row of prices and counts is data);
// - every row above it is empty, or has at most two non-blank cells and at most half as many as
//   the candidate;
// - else, and when no candidate stands within kHeaderSearchRows rows, the first row stays.
// So a header with a few blank cells (a merged name over two columns, a blank first header) stays
// the header, as does a narrow header above wider data rows. Of a two-row header, the upper row
// wins when it names three or more columns; a sparse upper row (group names over several columns)
// counts as title and the lower row, which names each column, becomes the header.
std::size_t find_header_row(std::span<const std::vector<std::string_view>> rows);

// The same rule told one row at a time, as a reader meets them, so that it holds only the rows
// above the header: it knows the header row once the first row of three or more values is complete.
class HeaderRowSearch {
public:
    // The next row from the top of the used rectangle (empty rows too): its non-blank cells, and
    // whether one of them reads as a number. True once the header row is known.
    bool add_row(std::size_t values, bool numeric);
    bool decided() const { return decided_; }
    // The header's index among the rows told; 0 until decided otherwise.
    std::size_t header() const { return header_; }

private:
    std::size_t rows_ = 0, widest_above_ = 0, header_ = 0;
    bool decided_ = false;
};

// Whether a cell's text reads as a number: digits with signs, separators, spaces or a percent sign.
bool reads_as_number(std::string_view text);

}  // namespace korvalen
