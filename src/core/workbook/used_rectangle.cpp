// The used rectangle's work once a row, in the header and at the end, and its error texts.
#include "core/workbook/used_rectangle.hpp"

#include "core/workbook/read_error.hpp"

namespace korvalen {

std::string cell_name(std::uint32_t column, std::uint32_t row) {
    std::string s;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s + std::to_string(row + 1);
}

bool RectangleBuilder::finish() {
    if (values_ == 0) return true;
    close_row();
    std::uint32_t width = max_col_ - min_col_ + 1;
    std::uint64_t rows = out_.rows.row_count() + 1;
    if (rows * width > kFreeCells && rows * width > kCellsPerValue * values_) return too_large();
    out_.has_values = true;
    std::vector<std::string> headers(width);
    for (std::size_t i = 0; i < header_.size(); ++i)
        headers[header_first_ - min_col_ + i] = std::move(header_[i]);
    out_.headers = std::move(headers);
    bool aligned = out_.rows.cell_count() == out_.rows.row_count() * width;
    for (auto& f : first_cols_) {
        f -= std::min(f, min_col_);
        aligned = aligned && f == 0;
    }
    if (!aligned) out_.rows.align_rows(first_cols_, width);
    return true;
}

void RectangleBuilder::start_row(std::uint32_t row, std::uint32_t col) {
    if (values_ == 1) {
        header_row_ = row_ = row;
        first_ = col;
        count_ = 0;
        return;
    }
    close_row();
    for (std::uint32_t gap = row_ + 1; gap < row; ++gap) {
        if (keep_) {
            out_.rows.end_row();
            first_cols_.push_back(0);
        }
    }
    row_ = row;
    first_ = col;
    count_ = 0;
}

void RectangleBuilder::close_row() {
    if (row_ != header_row_ && keep_) {
        // Empty cells up to the widest row so far: rows of a full width need no aligning at the
        // end. At most as many as the row holds, so hostile rows cannot make this costly.
        std::uint32_t pad = max_col_ + 1 - (first_ + count_);
        if (pad <= count_)
            for (; pad > 0; --pad) out_.rows.append_cell(TextTable::TextRef{0});
        out_.rows.end_row();
        first_cols_.push_back(first_);
    }
}

// Empty cells store no text, so they cannot fail.
void RectangleBuilder::put_empty(std::uint32_t count, bool header) {
    for (; count > 0; --count) put({}, header);
}

bool RectangleBuilder::put_header(CellText text) {
    if (text.shared != CellText::kNotShared) text.text = shared_text(text.shared);
    if (!text.text.empty() && !count_text(text.text.size())) return too_much_text();
    if (header_.empty()) header_first_ = first_;
    header_.emplace_back(text.text);
    return true;
}

std::string_view RectangleBuilder::shared_text(std::size_t index) const {
    return shared_text_(index);
}

bool RectangleBuilder::out_of_order(std::uint32_t row, std::uint32_t col) {
    error_ = describe(ReadError::cell_out_of_order, "at " + cell_name(col, row));
    return false;
}

bool RectangleBuilder::too_large() {
    error_ = describe(ReadError::range_too_large, "columns " + cell_name(min_col_, 0) + " to " +
                                                      cell_name(max_col_, 0) + ", up to row " +
                                                      std::to_string(row_ + 1));
    return false;
}

bool RectangleBuilder::too_much_text() {
    error_ = describe(ReadError::sheet_too_large, "more than " + std::to_string(text_budget_) +
                                                      " bytes of text at " + cell_name(last_col_, row_));
    return false;
}

}  // namespace korvalen
