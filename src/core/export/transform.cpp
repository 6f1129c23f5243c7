// Output rows from one source file's data rows, and the column roles that decide them.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/export.hpp"
#include "core/export/row_plan.hpp"
#include "core/export/sinks.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Searched for as substrings of a lowered header, so keywords must be written in lower case.
// "Artikelnummer" is required through "art".
constexpr std::array<std::string_view, 5> kRequiredKeywords = {"nr", "no", "art", "item", "sku"};
constexpr std::array<std::string_view, 8> kPriceKeywords = {"preis", "vk",   "ek",   "price",
                                                            "netto", "kost", "cost", "fob"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
    for (std::string_view k : keywords)
        if (text.find(k) != std::string_view::npos) return true;
    return false;
}

}  // namespace

// The two roles are independent: "Artikelpreis" holds both "art" and "preis", so it is required
// and a price.
ColumnRole column_role(std::string_view template_header) {
    std::string lower = to_lower(template_header);
    return {contains_any(lower, kRequiredKeywords), contains_any(lower, kPriceKeywords)};
}

// The list's order decides, not the header's: "Item No" gives "no", which stands before "item" in
// the list. The view points to a literal and outlives the header; it is empty when nothing
// matches.
std::string_view role_keyword(std::string_view template_header, bool price) {
    std::string lower = to_lower(template_header);
    // The two arrays have different sizes and so different types; the spans give both branches a
    // common one.
    for (std::string_view k : price ? std::span<const std::string_view>(kPriceKeywords)
                                    : std::span<const std::string_view>(kRequiredKeywords))
        if (lower.find(k) != std::string::npos) return k;
    return {};
}

// A rule replaces the keyword result as a whole, both roles at once; keywords count only for
// headers without a rule.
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

WriteResult transform_source(const TextTable& rows, const ColumnMapping& mapping,
                             std::span<const ColumnRole> roles, std::uint64_t first_row_number, RowSink& sink,
                             TransformLog& log, Progress* progress) {
    // Reads the price columns of the whole source before the first row is built, so a cancel can
    // already come here, with nothing sent to the sink.
    std::optional<RowPlan> plan = make_row_plan(rows, mapping, roles, progress);
    if (!plan) return write_failed(WriteStep::cancelled);

    // Sizing a table once costs far less than reallocating it as it grows. An unmapped required
    // column skips every row, so nothing is reserved then.
    if (sink.keeps_rows() && !plan->skips_every_row)
        sink.reserve(rows.row_count(), rows.row_count() * mapping.size(), output_bytes_bound(*plan, rows));

    std::vector<PriceNote> notes(mapping.size());
    RowBuilder scratch;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        if (!keep_going(progress, r)) return write_failed(WriteStep::cancelled);
        // Skipped rows count too, so numbers match the sheet: with a first row number of 2, index
        // 3 is row 5.
        BuiltRow built = build_row(*plan, rows.row(r), first_row_number + r, scratch);
        if (built.skipped) {
            log.skipped.push_back(std::move(*built.skipped));
            continue;
        }
        // The first guess in a column supplies the example, later ones only raise the count.
        // Skipped rows never get here, so their prices are not noted.
        for (const GuessedPrice& guess : built.guessed)
            if (notes[guess.column].count++ == 0) notes[guess.column].example = guess.merged;
        // The cells are views that the next build_row invalidates, so the sink has to use or copy
        // them during this call.
        if (WriteResult written = sink.row(built.cells); !written) return written;
    }
    // Reached only when every row went through. After a cancel or a sink failure the log has this
    // source's skip records so far but none of its price notes.
    for (std::size_t e = 0; e < mapping.size(); ++e) {
        if (notes[e].count == 0) continue;
        notes[e].column = mapping[e].target;
        log.price_notes.push_back(std::move(notes[e]));
    }
    // Neither header() nor finish() is called here; both are left to the caller, so several
    // sources can feed one sink.
    return {};
}

bool transform_source(const TextTable& rows, const ColumnMapping& mapping, std::span<const ColumnRole> roles,
                      std::uint64_t first_row_number, TransformOutput& out, Progress* progress) {
    // A table takes every row, so only a cancel ends the work early.
    TableSink sink(out.rows);
    return transform_source(rows, mapping, roles, first_row_number, sink, out, progress).has_value();
}

ExportedRows exported_rows(const TextTable& rows, const ColumnMapping& mapping,
                           std::span<const ColumnRole> roles, std::size_t limit) {
    ExportedRows out;
    // Without progress there is no cancel, so the plan is always there and is used below without a
    // test.
    std::optional<RowPlan> plan = make_row_plan(rows, mapping, roles);
    RowBuilder scratch;
    for (std::size_t r = 0; r < std::min(limit, rows.row_count()); ++r) {
        // Of a skip record only the missing columns are shown here, not its row number.
        BuiltRow built = build_row(*plan, rows.row(r), r, scratch);
        // Unlike transform_source, this keeps skipped rows as well, so cells and missing stay
        // parallel, one entry per row. The texts are copied because the views end with the next
        // row.
        out.cells.emplace_back(built.cells.begin(), built.cells.end());
        out.missing.push_back(built.skipped ? std::move(built.skipped->missing_fields)
                                            : std::vector<std::string>());
    }
    return out;
}

}  // namespace korvalen
