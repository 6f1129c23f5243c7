// Building one output row from one source row: merging the mapped cells, the required columns,
// the prices read in the light of their column's evidence.
#include "core/export/row_plan.hpp"

#include <algorithm>

#include "core/state.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Most cells start with a visible ASCII character; only the others need the full check.
bool blank(std::string_view cell) {
    if (!cell.empty()) {
        auto c = static_cast<unsigned char>(cell.front());
        if (c > ' ' && c < 0x80) return false;
    }
    return is_blank(cell);
}

// Appends the merged value to out; returns whether any cell contributed. A value
// with a contribution is never blank, since blank cells are passed over. The view comes by
// reference, as one by value is stored anew for every call and its reload stalls; the local copy
// stays in registers, which the appends cannot change.
bool merge_into(std::string& out, const TextTable::RowView& row_ref, const MappingEntry& entry) {
    const TextTable::RowView row = row_ref;
    bool any = false;
    for (const Slot& slot : entry.source_columns) {
        if (!slot) continue;
        std::string_view cell = row.get(*slot);
        if (blank(cell)) continue;
        if (any) out += ' ';
        out += cell;
        any = true;
    }
    return any;
}

}  // namespace

std::string merge_value(TextTable::RowView row, const MappingEntry& entry) {
    std::string out;
    merge_into(out, row, entry);
    return out;
}

std::optional<RowPlan> make_row_plan(const TextTable& rows, const ColumnMapping& mapping,
                                     std::span<const ColumnRole> roles, Progress* progress) {
    RowPlan plan;
    plan.mapping = mapping;
    plan.roles.assign(roles.begin(),
                      roles.begin() + static_cast<std::ptrdiff_t>(std::min(roles.size(), mapping.size())));
    plan.roles.resize(mapping.size());
    plan.prices.assign(mapping.size(), PriceColumn());
    std::string value;
    for (std::size_t e = 0; e < mapping.size(); ++e) {
        plan.skips_every_row |= plan.roles[e].required && is_unmapped(mapping[e]);
        if (!plan.roles[e].price || is_unmapped(mapping[e])) continue;
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            // Only a cancel is looked at here; the rows' progress is told while they are built.
            if (progress && r % kRowsPerReport == 0 && progress->cancelled()) return std::nullopt;
            value.clear();
            if (merge_into(value, rows.row(r), mapping[e])) plan.prices[e].add_evidence(value);
        }
    }
    return plan;
}

BuiltRow build_row(const RowPlan& plan, TextTable::RowView row, std::uint64_t row_number, RowBuilder& b) {
    const std::size_t columns = plan.mapping.size();
    b.texts_.clear();
    b.missing_.clear();
    b.guessed_.clear();
    b.ends_.resize(columns);
    for (std::size_t e = 0; e < columns; ++e) {
        std::size_t start = b.texts_.size();
        bool present = merge_into(b.texts_, row, plan.mapping[e]);
        if (plan.roles[e].required && !present) b.missing_.push_back(plan.mapping[e].target);
        // Once the row is known to be skipped its prices are no longer read.
        if (plan.roles[e].price && b.missing_.empty() && present) {
            std::string_view merged = std::string_view(b.texts_).substr(start);
            if (auto price = plan.prices[e].read(merged)) {
                if (price->guessed) b.guessed_.push_back({e, std::string(merged)});
                b.texts_.resize(start);
                b.texts_ += price->text;
            }
        }
        b.ends_[e] = b.texts_.size();
    }
    // Only now, as the text may have moved while it grew.
    b.cells_.resize(columns);
    std::string_view texts = b.texts_;
    std::size_t start = 0;
    for (std::size_t e = 0; e < columns; ++e) {
        b.cells_[e] = texts.substr(start, b.ends_[e] - start);
        start = b.ends_[e];
    }

    BuiltRow built{b.cells_, {}, std::nullopt};
    if (b.missing_.empty()) {
        built.guessed = b.guessed_;
        return built;
    }
    SkippedRow& skipped = built.skipped.emplace();
    skipped.row_number = row_number;
    skipped.missing_fields = b.missing_;
    for (std::size_t c = 0; c < row.size() && skipped.content.size() < 3; ++c)
        if (!blank(row[c])) skipped.content.emplace_back(row[c]);
    return built;
}

std::size_t output_bytes_bound(const RowPlan& plan, const TextTable& rows) {
    // A merged value takes its cells and a space between each two; a normalised price is at most
    // four bytes longer than its merged value.
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        TextTable::RowView row = rows.row(r);
        for (std::size_t e = 0; e < plan.mapping.size(); ++e) {
            for (const Slot& slot : plan.mapping[e].source_columns)
                if (slot) bytes += row.get(*slot).size() + 1;
            if (plan.roles[e].price) bytes += 4;
        }
    }
    return bytes;
}

}  // namespace korvalen
