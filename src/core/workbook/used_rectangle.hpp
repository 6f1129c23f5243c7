// The used rectangle of a sheet, whatever the format: from the first row with a value on, as wide
// as the columns that hold values; its first row is the header. Readers feed it cells in row order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_table.hpp"

namespace korvalen {

struct SheetTexts {
    bool has_values = false;           // false: the sheet holds no cell with a value
    std::vector<std::string> headers;  // first row of the used rectangle
    TextTable rows;                    // further rows, each as wide as headers (when kept)
};

// A cell's text as it reaches the table: shared strings by their index (the text is looked up when
// needed), so they are stored once.
struct CellText {
    std::string_view text;
    std::size_t shared = kNotShared;
    static constexpr std::size_t kNotShared = ~std::size_t{0};
};

// "C3" for column 2, row 2: how error texts name a cell.
std::string cell_name(std::uint32_t column, std::uint32_t row);

// Lays out the used rectangle while cells arrive in row order: each row keeps the cells from
// its first value on; widening to the final rectangle happens once at the end.
class RectangleBuilder {
public:
    // The text of a shared string by its index; asked once per string the rows store, and for the header's.
    using SharedText = std::function<std::string_view(std::size_t)>;

    RectangleBuilder(SheetTexts& out, bool keep_rows, std::uint64_t text_budget, std::size_t shared_count = 0,
                     SharedText shared_text = {})
        : out_(out), keep_(keep_rows), shared_text_(std::move(shared_text)), text_budget_(text_budget) {
        if (keep_rows) placed_.assign(shared_count, kUnplaced);
    }

    // Returns an error description, or empty. Inline, as it runs for every cell.
    std::string add(std::uint32_t row, std::uint32_t col, CellText text) {
        if (values_ > 0 && (row < row_ || (row == row_ && col <= last_col_))) return out_of_order(row, col);
        ++values_;
        min_col_ = std::min(min_col_, col);
        max_col_ = std::max(max_col_, col);
        if (values_ == 1) {
            header_row_ = row_ = row;
            first_ = col;
            count_ = 0;
        } else if (row != row_) {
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
        last_col_ = col;
        bool header = row_ == header_row_;
        if (!header && !keep_) return {};
        std::uint32_t gap = col - first_ - count_;
        stored_ += gap + 1;
        if (stored_ > kFreeCells && stored_ > kCellsPerValue * values_) return too_large();
        for (; gap > 0; --gap) put({}, header);
        return put(text, header);
    }

    // Returns an error description, or empty; out then holds the rectangle.
    std::string finish();

private:
    static constexpr TextTable::TextRef kUnplaced = ~TextTable::TextRef{0};
    // A rectangle may hold this many cells however few of them have values, or 16 per value.
    static constexpr std::uint64_t kFreeCells = 1u << 23;
    static constexpr std::uint64_t kCellsPerValue = 16;

    std::string put(CellText text, bool header) {
        ++count_;
        bool stores;
        if (text.shared == CellText::kNotShared) {
            stores = !text.text.empty();
        } else {
            // A string already placed needs no look at its text: most cells of a big sheet.
            stores = !header && placed_[text.shared] == kUnplaced;
            if (stores || header) text.text = shared_text_(text.shared);
            stores = stores || (header && !text.text.empty());
        }
        if (stores) {
            text_bytes_ += text.text.size();
            if (text_bytes_ > text_budget_) return too_much_text();
        }
        if (header) {
            if (header_.empty()) header_first_ = first_;
            header_.emplace_back(text.text);
        } else if (text.shared != CellText::kNotShared) {
            TextTable::TextRef& ref = placed_[text.shared];
            if (ref == kUnplaced) ref = out_.rows.store_text(text.text);
            out_.rows.append_cell(ref);
        } else {
            out_.rows.append_cell(text.text);
        }
        return {};
    }
    void close_row() {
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
    // The error texts, out of the way of the cells' path.
    static std::string out_of_order(std::uint32_t row, std::uint32_t col);
    std::string too_large() const;
    std::string too_much_text() const;

    SheetTexts& out_;
    bool keep_;
    SharedText shared_text_;
    std::uint64_t text_budget_, text_bytes_ = 0;
    std::vector<TextTable::TextRef> placed_;  // per shared string, where the table holds it
    std::uint64_t values_ = 0, stored_ = 0;
    std::uint32_t header_row_ = 0, row_ = 0, first_ = 0, count_ = 0, last_col_ = 0;
    std::uint32_t min_col_ = std::numeric_limits<std::uint32_t>::max(), max_col_ = 0;
    std::vector<std::string> header_;
    std::uint32_t header_first_ = 0;
    std::vector<std::uint32_t> first_cols_;
};

}  // namespace korvalen
