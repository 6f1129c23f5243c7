// Compact table of texts.
#include "core/text_table.hpp"

#include <algorithm>

namespace korvalen {

std::vector<std::string> TextTable::RowView::to_strings() const {
    std::vector<std::string> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.emplace_back((*this)[i]);
    return out;
}

TextTable::TextTable(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    for (const auto& r : rows) {
        for (std::string_view c : r) append_cell(c);
        end_row();
    }
}

TextTable TextTable::from_rows(const std::vector<std::vector<std::string>>& rows) {
    TextTable t;
    for (const auto& r : rows) t.append_row(r);
    return t;
}

void TextTable::append_row(const std::vector<std::string>& cells) {
    for (const auto& c : cells) append_cell(c);
    end_row();
}

void TextTable::append_row(const std::vector<std::string_view>& cells) {
    for (std::string_view c : cells) append_cell(c);
    end_row();
}

void TextTable::append_row(RowView cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) append_cell(cells[i]);
    end_row();
}

void TextTable::reserve(std::size_t rows, std::size_t cells, std::size_t bytes) {
    row_ends_.reserve(rows);
    cell_ends_.reserve(cells);
    chars_.reserve(bytes);
}

void TextTable::align_rows(const std::vector<std::uint32_t>& first_columns, std::size_t width) {
    std::size_t rows = row_ends_.size();
    cell_ends_.reserve(rows * width);
    std::size_t old_cells = cell_ends_.size();
    cell_ends_.resize(std::max(old_cells, rows * width));
    // Back to front: every row only moves towards the end, so nothing unread is overwritten.
    for (std::size_t r = rows; r-- > 0;) {
        std::size_t old_begin = r == 0 ? 0 : row_ends_[r - 1];
        std::size_t count = row_ends_[r] - old_begin;
        std::size_t new_begin = r * width;
        std::size_t first = first_columns[r];
        std::uint64_t before = old_begin == 0 ? 0 : cell_ends_[old_begin - 1];
        std::uint64_t last = count ? cell_ends_[old_begin + count - 1] : before;
        for (std::size_t j = width; j-- > first + count;) cell_ends_[new_begin + j] = last;
        for (std::size_t i = count; i-- > 0;) cell_ends_[new_begin + first + i] = cell_ends_[old_begin + i];
        for (std::size_t j = first; j-- > 0;) cell_ends_[new_begin + j] = before;
        row_ends_[r] = (r + 1) * width;
    }
    cell_ends_.resize(rows * width);
}

void TextTable::shrink_to_fit() {
    chars_.shrink_to_fit();
    cell_ends_.shrink_to_fit();
    row_ends_.shrink_to_fit();
}

void TextTable::clear() {
    chars_.clear();
    cell_ends_.clear();
    row_ends_.clear();
}

std::vector<std::vector<std::string>> TextTable::to_rows() const {
    std::vector<std::vector<std::string>> out;
    out.reserve(row_count());
    for (std::size_t r = 0; r < row_count(); ++r) out.push_back(row(r).to_strings());
    return out;
}

}  // namespace korvalen
