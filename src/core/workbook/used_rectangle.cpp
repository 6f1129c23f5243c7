// The used rectangle's work once a row, in the header and at the end, and its error texts.
#include "core/workbook/used_rectangle.hpp"

#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

std::string cell_name(std::uint32_t column, std::uint32_t row) {
    std::string s;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s + std::to_string(row + 1);
}

bool RectangleBuilder::finish() {
    if (holding_ && choice_.kind == HeaderChoice::Kind::detect && seen_) {
        search_.add_row(row_values_, row_numeric_);
        if (!release()) return false;
    }
    if (choice_.kind == HeaderChoice::Kind::row && seen_ && (values_ == 0 || choice_.row < top_))
        return header_outside();
    if (values_ == 0) return true;
    close_row();
    std::uint32_t width = max_col_ - min_col_ + 1;
    std::uint64_t rows = out_.rows.row_count() + 1;
    if (rows * width > kFreeCells && rows * width > kCellsPerValue * values_) return too_large();
    out_.has_values = true;
    out_.header_row = header_row_;
    out_.first_column = min_col_;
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
        // A chosen header row may be empty: the first value then starts a later row.
        header_row_ = row_ = std::min(row, header_at_);
        first_ = col;
        count_ = 0;
        if (row == row_) return;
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

bool RectangleBuilder::hold(std::uint32_t row, std::uint32_t col, CellText text) {
    if (seen_ && (row < held_row_ || (row == held_row_ && col <= held_col_))) return out_of_order(row, col);
    if (!seen_) {
        seen_ = true;
        top_ = held_row_ = row;
    }
    if (choice_.kind == HeaderChoice::Kind::row) {
        held_row_ = row;
        held_col_ = col;
        if (row < choice_.row) return true;  // above the chosen header: no data
        holding_ = false;
        header_at_ = choice_.row;
        return add(row, col, text);
    }
    if (row != held_row_ && end_held_row(row)) return release() && add(row, col, text);
    held_col_ = col;
    std::string_view value = text.shared == CellText::kNotShared ? text.text : shared_text(text.shared);
    if (is_blank(value)) {
        if (text.shared == CellText::kNotShared) return hold_blank(row, col, text.text);
    } else {
        ++row_values_;
        row_numeric_ = row_numeric_ || reads_as_number(value);
    }
    Held cell{row, col, text.shared, held_text_.size(), 0, 0};
    if (text.shared == CellText::kNotShared) {
        if (!count_text(text.text.size())) {
            row_ = row;
            last_col_ = col;
            return too_much_text();
        }
        held_text_ += text.text;
        cell.length = text.text.size();
    }
    held_.push_back(cell);
    return true;
}

namespace {

void append_varint(std::string& out, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) out += static_cast<char>(v | 0x80);
    out += static_cast<char>(v);
}
std::size_t varint_size(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}
std::uint64_t read_varint(std::string_view in, std::size_t& at) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        auto b = static_cast<unsigned char>(in[at++]);
        v |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return v;
    }
}

}  // namespace

// Rows of nothing but spaces must not cost a held cell each: blank cells side by side are one
// run, each of them its text's length (doubled, plus one when it repeats the one before, whose
// text is then not held again) and its text.
bool RectangleBuilder::hold_blank(std::uint32_t row, std::uint32_t col, std::string_view text) {
    const bool extends = !held_.empty() && held_.back().count > 0 && held_.back().row == row &&
                         held_.back().col + held_.back().count == col;
    const bool same = extends && std::string_view(held_text_).substr(blank_at_, blank_size_) == text;
    const std::size_t at = held_text_.size(),
                      cost = varint_size(2 * text.size() + 1) + (same ? 0 : text.size());
    if (!count_text(cost)) {
        row_ = row;
        last_col_ = col;
        return too_much_text();
    }
    append_varint(held_text_, 2 * text.size() + (same ? 1 : 0));
    if (!same) {
        blank_at_ = held_text_.size();
        blank_size_ = text.size();
        held_text_ += text;
    }
    if (extends) {
        ++held_.back().count;
        held_.back().length += held_text_.size() - at;
    } else {
        held_.push_back({row, col, CellText::kNotShared, at, held_text_.size() - at, 1});
    }
    return true;
}

// Tells the search the row just complete and the empty rows up to next_row; true once decided.
bool RectangleBuilder::end_held_row(std::uint32_t next_row) {
    bool decided = search_.add_row(row_values_, row_numeric_);
    for (std::uint32_t r = held_row_ + 1; r < next_row && !decided; ++r) decided = search_.add_row(0, false);
    held_row_ = next_row;
    row_values_ = 0;
    row_numeric_ = false;
    return decided;
}

// The header row is known: the held cells from it on are laid out, those above are dropped.
bool RectangleBuilder::release() {
    holding_ = false;
    header_at_ = top_ + static_cast<std::uint32_t>(search_.header());
    text_bytes_ -= held_text_.size();  // counted again as they are laid out
    std::vector<Held> held = std::move(held_);
    std::string text = std::move(held_text_);
    for (const Held& cell : held) {
        if (cell.row < header_at_) continue;
        if (cell.count == 0) {
            CellText t{std::string_view(text).substr(cell.offset, cell.length), cell.shared};
            if (!add(cell.row, cell.col, t)) return false;
            continue;
        }
        std::size_t at = cell.offset;
        std::string_view blank;
        for (std::uint32_t k = 0; k < cell.count; ++k) {
            const std::uint64_t v = read_varint(text, at);
            if ((v & 1) == 0) {
                blank = std::string_view(text).substr(at, v / 2);
                at += v / 2;
            }
            if (!add(cell.row, cell.col + k, {blank})) return false;
        }
    }
    return true;
}

bool RectangleBuilder::header_outside() {
    const std::uint32_t last = values_ > 0 ? row_ : held_row_;
    error_ = ReadFailure{ReadError::header_row_outside,
                         "row " + std::to_string(std::uint64_t{choice_.row} + 1) + "; values are in rows " +
                             std::to_string(top_ + 1) + " to " + std::to_string(std::uint64_t{last} + 1)};
    return false;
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
    error_ = ReadFailure{ReadError::cell_out_of_order, "at " + cell_name(col, row)};
    return false;
}

bool RectangleBuilder::too_large() {
    error_ = ReadFailure{ReadError::range_too_large, "columns " + cell_name(min_col_, 0) + " to " +
                                                         cell_name(max_col_, 0) + ", up to row " +
                                                         std::to_string(row_ + 1)};
    return false;
}

bool RectangleBuilder::too_much_text() {
    error_ = ReadFailure{ReadError::sheet_too_large, "more than " + std::to_string(text_budget_) +
                                                         " bytes of text at " + cell_name(last_col_, row_)};
    return false;
}

}  // namespace korvalen
