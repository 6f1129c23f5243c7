// Compact table of texts: all cell bytes in one buffer, so a sheet of millions
// of cells costs a few bytes per cell instead of one heap string each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen {

class TextTable {
public:
    // One row of a table; valid while the table is not changed.
    class RowView {
    public:
        RowView(const TextTable* table, std::size_t first, std::size_t count)
            : table_(table), first_(first), count_(count) {}
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        std::string_view operator[](std::size_t i) const { return table_->cell_at(first_ + i); }
        // Reads past the end of the row as the empty text.
        std::string_view get(std::size_t i) const { return i < count_ ? (*this)[i] : std::string_view{}; }
        std::vector<std::string> to_strings() const;

    private:
        const TextTable* table_;
        std::size_t first_;
        std::size_t count_;
    };

    TextTable() = default;
    TextTable(std::initializer_list<std::initializer_list<std::string_view>> rows);
    static TextTable from_rows(const std::vector<std::vector<std::string>>& rows);

    std::size_t row_count() const { return row_ends_.size(); }
    std::size_t cell_count() const { return cell_ends_.size(); }
    std::size_t byte_count() const { return chars_.size(); }
    bool empty() const { return row_ends_.empty(); }
    RowView row(std::size_t r) const {
        std::size_t first = r == 0 ? 0 : row_ends_[r - 1];
        return RowView(this, first, row_ends_[r] - first);
    }
    RowView operator[](std::size_t r) const { return row(r); }

    // Building: append cells, then close the row.
    void append_cell(std::string_view text) {
        chars_.insert(chars_.end(), text.begin(), text.end());
        cell_ends_.push_back(chars_.size());
    }
    void end_row() { row_ends_.push_back(cell_ends_.size()); }
    void append_row(const std::vector<std::string>& cells);
    void append_row(const std::vector<std::string_view>& cells);
    void append_row(RowView cells);
    void reserve(std::size_t rows, std::size_t cells, std::size_t bytes);
    // Makes every row exactly `width` cells wide, in place: the cells stored for row r stand from
    // column first_columns[r] on, all other cells become empty. Needs first_columns[r] + the
    // row's cell count <= width for every row.
    void align_rows(const std::vector<std::uint32_t>& first_columns, std::size_t width);
    void shrink_to_fit();
    void clear();

    std::vector<std::vector<std::string>> to_rows() const;
    friend bool operator==(const TextTable& a, const TextTable& b) {
        return a.chars_ == b.chars_ && a.cell_ends_ == b.cell_ends_ && a.row_ends_ == b.row_ends_;
    }

private:
    std::string_view cell_at(std::size_t i) const {
        std::size_t begin = i == 0 ? 0 : cell_ends_[i - 1];
        return std::string_view(chars_.data() + begin, cell_ends_[i] - begin);
    }

    std::vector<char> chars_;
    std::vector<std::uint64_t> cell_ends_;
    std::vector<std::uint64_t> row_ends_;
};

}  // namespace korvalen
