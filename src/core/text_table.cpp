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

namespace {
template <class V>
void grow(V& v, std::size_t more) {
    if (v.size() + more > v.capacity()) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}
}  // namespace

void TextTable::reserve_more(std::size_t rows, std::size_t cells, std::size_t bytes) {
    grow(row_ends_, rows);
    grow(cell_ends_, cells);
    grow(chars_, bytes);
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
