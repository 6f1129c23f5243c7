// What building a source's output rows needs, settled once per source, and the one function that
// builds an output row (or its skip record) from a source row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/export.hpp"
#include "core/export/price.hpp"
#include "core/model.hpp"
#include "core/progress.hpp"
#include "core/text_table.hpp"

namespace korvalen {

struct RowPlan {
    ColumnMapping mapping;
    std::vector<ColumnRole> roles;    // one per mapping entry
    std::vector<PriceColumn> prices;  // one per mapping entry, the evidence of every row
    bool skips_every_row = false;     // a required column is unmapped
};

// A price column's decimal mark is decided by all its values, skipped rows' included, so they are
// all read here. Nothing when progress is cancelled meanwhile. roles: one per mapping entry (an
// entry without one has neither role).
std::optional<RowPlan> make_row_plan(const TextTable& rows, const ColumnMapping& mapping,
                                     std::span<const ColumnRole> roles, Progress* progress = nullptr);

// A kept row's price read by a guess: its column and merged value, for the source's note.
struct GuessedPrice {
    std::size_t column = 0;
    std::string merged;
};

struct BuiltRow {
    // Views into the builder, valid until its next row. In a skipped row, prices after a missing
    // required column stay as merged: the export drops the row anyway.
    std::span<const std::string_view> cells;
    std::span<const GuessedPrice> guessed;  // empty for a skipped row
    std::optional<SkippedRow> skipped;      // set when the row is not exported
};

// The buffers build_row reuses from row to row.
class RowBuilder {
   private:
    friend BuiltRow build_row(const RowPlan&, TextTable::RowView, std::uint64_t, RowBuilder&);
    std::string texts_;  // the cells one after another
    std::vector<std::size_t> ends_;
    std::vector<std::string_view> cells_;
    std::vector<std::string> missing_;  // required columns without a value
    std::vector<GuessedPrice> guessed_;
};

// row_number: the row's number in its sheet, for the skip record.
BuiltRow build_row(const RowPlan& plan, TextTable::RowView row, std::uint64_t row_number,
                   RowBuilder& scratch);

// The most bytes of text the output rows of `rows` can take, for sizing a table once.
std::size_t output_bytes_bound(const RowPlan& plan, const TextTable& rows);

}  // namespace korvalen
