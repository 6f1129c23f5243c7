// The used rectangle's closing step and its error texts.
#include "core/workbook/used_rectangle.hpp"

#include "core/workbook/read_error.hpp"

namespace korvalen {

std::string cell_name(std::uint32_t column, std::uint32_t row) {
    std::string s;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s + std::to_string(row + 1);
}

std::string RectangleBuilder::finish() {
    if (values_ == 0) return {};
    close_row();
    std::uint32_t width = max_col_ - min_col_ + 1;
    std::uint64_t rows = out_.rows.row_count() + 1;
    if (rows * width > kFreeCells && rows * width > kCellsPerValue * values_) return too_large();
    out_.has_values = true;
    std::vector<std::string> headers(width);
    for (std::size_t i = 0; i < header_.size(); ++i) headers[header_first_ - min_col_ + i] = std::move(header_[i]);
    out_.headers = std::move(headers);
    bool aligned = out_.rows.cell_count() == out_.rows.row_count() * width;
    for (auto& f : first_cols_) {
        f -= std::min(f, min_col_);
        aligned = aligned && f == 0;
    }
    if (!aligned) out_.rows.align_rows(first_cols_, width);
    return {};
}

std::string RectangleBuilder::out_of_order(std::uint32_t row, std::uint32_t col) {
    return describe(ReadError::cell_out_of_order, "at " + cell_name(col, row));
}

std::string RectangleBuilder::too_large() const {
    return describe(ReadError::range_too_large, "columns " + cell_name(min_col_, 0) + " to " +
                                                    cell_name(max_col_, 0) + ", up to row " +
                                                    std::to_string(row_ + 1));
}

std::string RectangleBuilder::too_much_text() const {
    return describe(ReadError::sheet_too_large, "more than " + std::to_string(text_budget_) +
                                                    " bytes of text at " + cell_name(last_col_, row_));
}

}  // namespace korvalen
