// Output rows from one source file's data rows: merging, required columns, price normalisation.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/export.hpp"
#include "core/export/price.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

constexpr std::array<std::string_view, 5> kRequiredKeywords = {"nr", "no", "art", "item", "sku"};
constexpr std::array<std::string_view, 8> kPriceKeywords = {"preis", "vk",   "ek",   "price",
                                                            "netto", "kost", "cost", "fob"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
    for (std::string_view k : keywords)
        if (text.find(k) != std::string_view::npos) return true;
    return false;
}

// Most cells start with a visible ASCII character; only the others need the full check.
bool blank(std::string_view cell) {
    if (!cell.empty()) {
        auto c = static_cast<unsigned char>(cell.front());
        if (c > ' ' && c < 0x80) return false;
    }
    return is_blank(cell);
}

// Appends the merged value to out; returns whether any cell contributed. A value
// with a contribution is never blank, since blank cells are passed over.
bool merge_into(std::string& out, TextTable::RowView row, const MappingEntry& entry) {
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

// A price column's decimal mark is decided by all its values, skipped rows' included, so
// they are all read once before any row is built. False when cancelled.
bool price_evidence(const TextTable& rows, const ColumnMapping& mapping, const std::vector<ColumnRole>& roles,
                    std::vector<PriceColumn>& prices, Progress* progress) {
    prices.assign(mapping.size(), PriceColumn());
    std::string value;
    for (std::size_t e = 0; e < mapping.size(); ++e) {
        if (!roles[e].price || is_unmapped(mapping[e])) continue;
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            // Only a cancel is looked at here; the rows' progress is told while they are built.
            if (progress && r % kRowsPerReport == 0 && progress->cancelled()) return false;
            value.clear();
            if (merge_into(value, rows.row(r), mapping[e])) prices[e].add_evidence(value);
        }
    }
    return true;
}

// One row's texts are built here first, since a row may still be skipped.
struct RowBuilder {
    RowBuilder(const ColumnMapping& m, const std::vector<ColumnRole>& r, const std::vector<PriceColumn>& p)
        : mapping(m), roles(r), prices(p), ends(m.size()) {}

    const ColumnMapping& mapping;
    const std::vector<ColumnRole>& roles;
    const std::vector<PriceColumn>& prices;
    std::string texts;                 // the cells one after another
    std::vector<std::size_t> ends;
    std::vector<std::string> missing;  // required columns without a value
    std::vector<std::pair<std::size_t, std::string>> guessed;  // this row's undecided prices

    void build(TextTable::RowView row) {
        texts.clear();
        missing.clear();
        guessed.clear();
        for (std::size_t e = 0; e < mapping.size(); ++e) {
            std::size_t start = texts.size();
            bool present = merge_into(texts, row, mapping[e]);
            if (roles[e].required && !present) missing.push_back(mapping[e].target);
            if (roles[e].price && missing.empty() && present) {
                std::string_view merged = std::string_view(texts).substr(start);
                if (auto price = prices[e].read(merged)) {
                    if (price->guessed) guessed.emplace_back(e, merged);
                    texts.resize(start);
                    texts += price->text;
                }
            }
            ends[e] = texts.size();
        }
    }
};

}  // namespace

ColumnRole column_role(std::string_view template_header) {
    std::string lower = to_lower(template_header);
    return {contains_any(lower, kRequiredKeywords), contains_any(lower, kPriceKeywords)};
}

std::string_view role_keyword(std::string_view template_header, bool price) {
    std::string lower = to_lower(template_header);
    for (std::string_view k : price ? std::span<const std::string_view>(kPriceKeywords)
                                    : std::span<const std::string_view>(kRequiredKeywords))
        if (lower.find(k) != std::string::npos) return k;
    return {};
}

ColumnRole column_role(std::string_view template_header, const ColumnRules& rules) {
    auto rule = rules.find(std::string(template_header));
    return rule != rules.end() ? rule->second : column_role(template_header);
}

std::vector<ColumnRole> column_roles(const std::vector<std::string>& template_headers, const ColumnRules& rules) {
    std::vector<ColumnRole> roles;
    roles.reserve(template_headers.size());
    for (const std::string& header : template_headers) roles.push_back(column_role(header, rules));
    return roles;
}

std::string merge_value(TextTable::RowView row, const MappingEntry& entry) {
    std::string out;
    merge_into(out, row, entry);
    return out;
}

bool transform_source(const TextTable& rows, const ColumnMapping& mapping, std::span<const ColumnRole> roles_in,
                      TransformOutput& out, Progress* progress) {
    std::vector<ColumnRole> roles(roles_in.begin(), roles_in.end());
    roles.resize(mapping.size());

    std::vector<PriceColumn> prices;
    if (!price_evidence(rows, mapping, roles, prices, progress)) return false;
    std::vector<PriceNote> notes(mapping.size());

    // Sizing the output once costs far less than reallocating a large table as it grows.
    // A normalised price is at most four bytes longer than its merged value. An unmapped
    // required column skips every row, so nothing is reserved then.
    bool all_skipped = false;
    for (std::size_t e = 0; e < mapping.size(); ++e)
        all_skipped |= roles[e].required && is_unmapped(mapping[e]);
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < rows.row_count() && !all_skipped; ++r) {
        TextTable::RowView row = rows.row(r);
        for (std::size_t e = 0; e < mapping.size(); ++e) {
            for (const Slot& slot : mapping[e].source_columns)
                if (slot) bytes += row.get(*slot).size() + 1;
            if (roles[e].price) bytes += 4;
        }
    }
    if (!all_skipped) out.rows.reserve_more(rows.row_count(), rows.row_count() * mapping.size(), bytes);

    RowBuilder builder(mapping, roles, prices);
    const std::vector<std::size_t>& ends = builder.ends;
    const std::vector<std::string>& missing = builder.missing;
    const std::string& texts = builder.texts;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        if (!keep_going(progress, r)) return false;
        TextTable::RowView row = rows.row(r);
        builder.build(row);
        if (!missing.empty()) {
            SkippedRow skipped{r + 2, missing, {}};
            for (std::size_t c = 0; c < row.size() && skipped.content.size() < 3; ++c)
                if (!blank(row[c])) skipped.content.emplace_back(row[c]);
            out.skipped.push_back(std::move(skipped));
            continue;
        }
        for (auto& [e, merged] : builder.guessed) {
            if (notes[e].count++ == 0) notes[e].example = std::move(merged);
        }
        std::size_t start = 0;
        for (std::size_t end : ends) {
            out.rows.append_cell(std::string_view(texts).substr(start, end - start));
            start = end;
        }
        out.rows.end_row();
    }
    for (std::size_t e = 0; e < mapping.size(); ++e) {
        if (notes[e].count == 0) continue;
        notes[e].column = mapping[e].target;
        out.price_notes.push_back(std::move(notes[e]));
    }
    return true;
}

ExportedRows exported_rows(const TextTable& rows, const ColumnMapping& mapping, std::span<const ColumnRole> roles_in,
                           std::size_t limit) {
    std::vector<ColumnRole> roles(roles_in.begin(), roles_in.end());
    roles.resize(mapping.size());
    std::vector<PriceColumn> prices;
    price_evidence(rows, mapping, roles, prices, nullptr);
    ExportedRows out;
    RowBuilder builder(mapping, roles, prices);
    for (std::size_t r = 0; r < std::min(limit, rows.row_count()); ++r) {
        builder.build(rows.row(r));
        std::vector<std::string> cells;
        cells.reserve(mapping.size());
        std::size_t start = 0;
        for (std::size_t end : builder.ends) {
            // In a skipped row, prices after a missing required column stay as merged: the
            // export drops the row anyway.
            cells.push_back(builder.texts.substr(start, end - start));
            start = end;
        }
        out.cells.push_back(std::move(cells));
        out.missing.push_back(builder.missing);
    }
    return out;
}

}  // namespace korvalen
