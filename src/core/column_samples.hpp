// A few values of each source column, shown beside its header while the user maps columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/text_table.hpp"

namespace korvalen {

struct ColumnSamples {
    // Per column: its first non-blank values on one line each, clipped, joined by ", ".
    std::vector<std::string> shown;
    // Per column: header and values lower-cased, for finding a column by typing.
    std::vector<std::string> lowered;
    bool fits(std::size_t columns) const { return shown.size() == columns && lowered.size() == columns; }
};

inline constexpr std::size_t kSamplesPerColumn = 3;
inline constexpr std::size_t kSampleChars = 24;

// From the rows in memory; stops reading rows once every column has its values.
ColumnSamples make_column_samples(const std::vector<std::string>& headers, const TextTable& rows);

}  // namespace korvalen
