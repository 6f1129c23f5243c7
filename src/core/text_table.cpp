// Compact table of texts.
#include "core/text_table.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvalen {

// Keeps a table of texts in three flat arrays: chars_ holds the text bytes, cells_ one packed word
// per cell, and row_ends_ the cell count reached when each row was closed. Appending packs each
// text through store_text and then closes the row, so a row is the span between two neighbouring
// ends. Reading goes from RowView to cell_at, which unpacks the word into a view of chars_.
// to_strings and to_rows copy the bytes, so their results outlive the table.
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

TextTable::TextRef TextTable::store_text(std::string_view text) {
    // Word 0 unpacks to start 0 and length 0; align_rows writes the same word for the cells it
    // leaves empty.
    if (text.empty()) return 0;
    std::uint64_t begin = chars_.size();
    std::uint64_t length = text.size();
    // Lengths up to 33554430 fit in the word. From 33554431 on, the length goes in front as 8 raw
    // bytes and begin points at those, where long_text_at looks.
    if (length >= kLengthMask) {
        char size[8];
        std::memcpy(size, &length, 8);
        chars_.append(size, 8);
        length = kLengthMask;
    }
    // The start has 64 - 25 = 39 bits, and a larger one would lose its top bits in the shift
    // below. Three bytes stored at 10 give 10 * 33554432 + 3 = 335544323.
    if (begin >> (64 - kLengthBits)) throw std::length_error("text table too large");
    chars_.append(text.data(), text.size());
    return (begin << kLengthBits) | length;
}

std::string_view TextTable::long_text_at(std::size_t begin) const {
    std::uint64_t length;
    std::memcpy(&length, chars_.data() + begin, 8);
    return std::string_view(chars_.data() + begin + 8, static_cast<std::size_t>(length));
}

bool operator==(const TextTable& a, const TextTable& b) {
    if (a.row_ends_ != b.row_ends_) return false;
    // Equal row ends give equal cell counts once end_row has closed the last row, so one bound
    // serves both tables.
    for (std::size_t i = 0; i < a.cells_.size(); ++i)
        if (a.cell_at(i) != b.cell_at(i)) return false;
    return true;
}

void TextTable::reserve(std::size_t rows, std::size_t cells, std::size_t bytes) {
    row_ends_.reserve(rows);
    cells_.reserve(cells);
    chars_.reserve(bytes);
}

namespace {
template <class V>
void grow(V& v, std::size_t more) {
    // reserve takes the exact size, so doubling spares a reallocation per appended table: size 90,
    // capacity 100 and 20 more give 200, not 110.
    if (v.size() + more > v.capacity()) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}
}  // namespace

void TextTable::reserve_more(std::size_t rows, std::size_t cells, std::size_t bytes) {
    grow(row_ends_, rows);
    grow(cells_, cells);
    grow(chars_, bytes);
}

void TextTable::align_rows(const std::vector<std::uint32_t>& first_columns, std::size_t width) {
    std::size_t rows = row_ends_.size();
    std::size_t old_cells = cells_.size();
    cells_.resize(std::max(old_cells, rows * width));
    // Back to front: every row only moves towards the end, so nothing unread is overwritten.
    for (std::size_t r = rows; r-- > 0;) {
        std::size_t old_begin = r == 0 ? 0 : row_ends_[r - 1];
        std::size_t count = row_ends_[r] - old_begin;
        std::size_t new_begin = r * width;
        std::size_t first = first_columns[r];
        for (std::size_t j = width; j-- > first + count;) cells_[new_begin + j] = 0;
        for (std::size_t i = count; i-- > 0;) cells_[new_begin + first + i] = cells_[old_begin + i];
        // Has to follow the copy, since these columns may still have held the row's unmoved cells.
        // With width 3, a row's only cell at 2 and first column 1, the cell moves to 4 before 3 is
        // cleared.
        for (std::size_t j = first; j-- > 0;) cells_[new_begin + j] = 0;
        // The next pass reads only the ends before this one, which are still the old ones.
        row_ends_[r] = (r + 1) * width;
    }
    cells_.resize(rows * width);
}

void TextTable::shrink_to_fit() {
    chars_.shrink_to_fit();
    cells_.shrink_to_fit();
    row_ends_.shrink_to_fit();
}

void TextTable::clear() {
    chars_.clear();
    cells_.clear();
    row_ends_.clear();
}

std::vector<std::vector<std::string>> TextTable::to_rows() const {
    std::vector<std::vector<std::string>> out;
    out.reserve(row_count());
    for (std::size_t r = 0; r < row_count(); ++r) out.push_back(row(r).to_strings());
    return out;
}

}  // namespace korvalen
