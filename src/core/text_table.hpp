// Compact table of texts: all cell bytes in one buffer, so a sheet of millions
// of cells costs a few bytes per cell instead of one heap string each. Cells may share a text
// (a shared string of a workbook is stored once however many cells show it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen {

// A growing array of plain values on realloc: a big block grows in place or is remapped by the
// system, so growing neither copies nor touches the pages it already has.
template <class T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    GrowArray(const GrowArray& o) { append(o.data_, o.size_); }
    GrowArray(GrowArray&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) { o.data_ = nullptr, o.size_ = o.cap_ = 0; }
    GrowArray& operator=(GrowArray o) noexcept {
        std::swap(data_, o.data_), std::swap(size_, o.size_), std::swap(cap_, o.cap_);
        return *this;
    }
    ~GrowArray() { std::free(data_); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void push_back(T v) {
        if (size_ == cap_) grow(size_ + 1);
        data_[size_++] = v;
    }
    void append(const T* p, std::size_t n) {
        if (n == 0) return;
        if (cap_ - size_ < n) grow(size_ + n);
        std::memcpy(data_ + size_, p, n * sizeof(T));
        size_ += n;
    }
    void resize(std::size_t n) {
        if (n > cap_) set_capacity(n);
        if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    void reserve(std::size_t n) {
        if (n > cap_) set_capacity(n);
    }
    void shrink_to_fit() {
        if (size_ < cap_) set_capacity(size_);
    }
    void clear() { size_ = 0; }
    friend bool operator==(const GrowArray& a, const GrowArray& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
    }

private:
    void grow(std::size_t need) { set_capacity(std::max({need, cap_ + cap_ / 2, std::size_t{16}})); }
    void set_capacity(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (n == 0) {
            std::free(data_);
            data_ = nullptr;
            cap_ = 0;
            return;
        }
        void* p = std::realloc(data_, n * sizeof(T));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        cap_ = n;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0, cap_ = 0;
};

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

    // Where a stored text lies, packed into one word; several cells may refer to the same one.
    using TextRef = std::uint64_t;

    std::size_t row_count() const { return row_ends_.size(); }
    std::size_t cell_count() const { return cells_.size(); }
    std::size_t byte_count() const { return chars_.size(); }
    bool empty() const { return row_ends_.empty(); }
    RowView row(std::size_t r) const {
        std::size_t first = r == 0 ? 0 : row_ends_[r - 1];
        return RowView(this, first, row_ends_[r] - first);
    }
    RowView operator[](std::size_t r) const { return row(r); }

    // Building: append cells, then close the row.
    void append_cell(std::string_view text) { cells_.push_back(store_text(text)); }
    void append_cell(TextRef text) { cells_.push_back(text); }
    // Stores a text without a cell, for cells that will share it.
    TextRef store_text(std::string_view text);
    void end_row() { row_ends_.push_back(cells_.size()); }
    void append_row(const std::vector<std::string>& cells);
    void append_row(const std::vector<std::string_view>& cells);
    void append_row(RowView cells);
    void reserve(std::size_t rows, std::size_t cells, std::size_t bytes);
    // Room for this many more, growing at least geometrically when tables are appended in turn.
    void reserve_more(std::size_t rows, std::size_t cells, std::size_t bytes);
    // Makes every row exactly `width` cells wide, in place: the cells stored for row r stand from
    // column first_columns[r] on, all other cells become empty. Needs first_columns[r] + the
    // row's cell count <= width for every row.
    void align_rows(const std::vector<std::uint32_t>& first_columns, std::size_t width);
    void shrink_to_fit();
    void clear();

    std::vector<std::vector<std::string>> to_rows() const;
    // Equal rows of equal texts, however the texts are stored.
    friend bool operator==(const TextTable& a, const TextTable& b);

private:
    // A cell word: the text's start in chars_ above, its length in the low bits. A text too long
    // for them keeps its length in the 8 bytes before it and has all length bits set.
    static constexpr unsigned kLengthBits = 25;
    static constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kLengthBits) - 1;

    std::string_view cell_at(std::size_t i) const {
        std::uint64_t w = cells_[i];
        std::size_t begin = static_cast<std::size_t>(w >> kLengthBits);
        std::size_t length = static_cast<std::size_t>(w & kLengthMask);
        if (length == kLengthMask) [[unlikely]] return long_text_at(begin);
        return std::string_view(chars_.data() + begin, length);
    }
    std::string_view long_text_at(std::size_t begin) const;

    GrowArray<char> chars_;
    GrowArray<TextRef> cells_;
    GrowArray<std::uint64_t> row_ends_;
};

}  // namespace korvalen
