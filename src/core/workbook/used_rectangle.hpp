// The used rectangle of a sheet, whatever the format: from the header row on (the first row with a
// value, the row below a title block, or a row the user chose), as wide as the columns that hold
// values from there on. Readers feed it cells in row order.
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
#include "core/workbook/header_row.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/sheet_layout.hpp"

namespace korvalen {

struct SheetTexts {
    bool has_values = false;           // false: the sheet holds no cell with a value
    std::vector<std::string> headers;  // the header row
    TextTable rows;                    // the rows below it, each as wide as headers (when kept)
    std::uint32_t header_row = 0;      // the header's sheet row, 0-based
    std::uint32_t first_column = 0;    // the sheet column of headers[0], 0-based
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

    // Before the first cell; without it the header row is detected.
    void choose_header(HeaderChoice choice) {
        choice_ = choice;
        holding_ = choice.kind != HeaderChoice::Kind::first;
    }

    // False on an error, which error() then describes. Inline, as it runs for every cell.
    bool add(std::uint32_t row, std::uint32_t col, CellText text) {
        if (holding_) [[unlikely]]
            return hold(row, col, text);
        if (values_ > 0 && (row < row_ || (row == row_ && col <= last_col_))) return out_of_order(row, col);
        ++values_;
        min_col_ = std::min(min_col_, col);
        max_col_ = std::max(max_col_, col);
        if (values_ == 1 || row != row_) start_row(row, col);
        last_col_ = col;
        bool header = row_ == header_row_;
        if (!header && !keep_) return true;
        std::uint32_t gap = col - first_ - count_;
        stored_ += gap + 1;
        if (stored_ > kFreeCells && stored_ > kCellsPerValue * values_) return too_large();
        if (gap > 0) put_empty(gap, header);
        return put(text, header);
    }

    // False on an error; else out holds the rectangle.
    bool finish();
    const ReadFailure& error() const { return error_; }

private:
    static constexpr TextTable::TextRef kUnplaced = ~TextTable::TextRef{0};
    // A rectangle may hold this many cells however few of them have values, or 16 per value.
    static constexpr std::uint64_t kFreeCells = 1u << 23;
    static constexpr std::uint64_t kCellsPerValue = 16;

    bool put(CellText text, bool header) {
        ++count_;
        if (header) return put_header(text);
        if (text.shared == CellText::kNotShared) {
            if (!text.text.empty() && !count_text(text.text.size())) return too_much_text();
            out_.rows.append_cell(text.text);
            return true;
        }
        // A string already placed needs no look at its text: most cells of a big sheet.
        TextTable::TextRef& ref = placed_[text.shared];
        if (ref == kUnplaced) {
            text.text = shared_text(text.shared);
            if (!count_text(text.text.size())) return too_much_text();
            ref = out_.rows.store_text(text.text);
        }
        out_.rows.append_cell(ref);
        return true;
    }
    // False past the budget.
    bool count_text(std::size_t bytes) {
        text_bytes_ += bytes;
        return text_bytes_ <= text_budget_;
    }
    // Out of line, as they run once a row, for a gap or in the header: the cells' path stays small
    // enough to inline.
    void start_row(std::uint32_t row, std::uint32_t col);
    void put_empty(std::uint32_t count, bool header);
    bool put_header(CellText text);
    void close_row();
    // Until the header row is known: the cells are held (or, above a chosen row, dropped).
    bool hold(std::uint32_t row, std::uint32_t col, CellText text);
    bool hold_blank(std::uint32_t row, std::uint32_t col, std::string_view text);
    bool end_held_row(std::uint32_t next_row);
    bool release();
    bool header_outside();
    // Out of the way of the cells' path: looking up a shared string, and the errors (each returns false).
    std::string_view shared_text(std::size_t index) const;
    bool out_of_order(std::uint32_t row, std::uint32_t col);
    bool too_large();
    bool too_much_text();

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
    ReadFailure error_;

    HeaderChoice choice_;
    bool holding_ = true;
    // The header's sheet row once known; the first row with a value until then.
    std::uint32_t header_at_ = std::numeric_limits<std::uint32_t>::max();
    struct Held {
        std::uint32_t row, col;
        std::size_t shared, offset, length;  // offset and length into held_text_
        std::uint32_t count;                 // 0: one cell; else a run of blank cells (hold_blank)
    };
    std::vector<Held> held_;
    std::string held_text_;
    std::size_t blank_at_ = 0, blank_size_ = 0;  // the text of the last blank cell held
    HeaderRowSearch search_;
    bool seen_ = false;
    std::uint32_t top_ = 0, held_row_ = 0, held_col_ = 0;  // first row with a value; the last cell held
    std::size_t row_values_ = 0;                         // of held_row_
    bool row_numeric_ = false;
};

}  // namespace korvalen
