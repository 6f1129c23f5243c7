// Output rows from one source file's data rows: merging, required columns, price normalisation.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/export/export.hpp"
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

struct ColumnRole {
    bool required = false;
    bool price = false;
};

ColumnRole role_of(std::string_view target) {
    std::string lower = to_lower(target);
    return {contains_any(lower, kRequiredKeywords), contains_any(lower, kPriceKeywords)};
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

// Only the digits, "-" and "." of the value (after "," became ".") count. The
// strict form is: optional leading minus, digits, at most one point, one digit at least.
std::optional<std::string> normalise_price(std::string_view value) {
    std::string kept;
    kept.reserve(value.size());
    for (char c : value) {
        if (c == ',') c = '.';
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
    }
    std::size_t i = kept.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    std::size_t points = 0;
    for (std::size_t j = i; j < kept.size(); ++j) {
        if (kept[j] == '.')
            ++points;
        else if (kept[j] == '-')
            return std::nullopt;
        else
            ++digits;
    }
    if (digits == 0 || points > 1) return std::nullopt;

    double number = 0;
    const char* first = kept.data();
    const char* last = first + kept.size();
    auto [end, ec] = std::from_chars(first, last, number, std::chars_format::fixed);
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // A value too small for a double is zero to the hundredth; one too large
        // has no two-decimal form and stays as it was.
        bool nonzero_before_point = false;
        for (std::size_t j = i; j < kept.size() && kept[j] != '.'; ++j)
            nonzero_before_point |= kept[j] != '0';
        if (nonzero_before_point) return std::nullopt;
        number = i == 1 ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }

    std::array<char, 400> buf;  // the largest double in fixed form has 309 digits
    auto written = std::to_chars(buf.data(), buf.data() + buf.size(), number, std::chars_format::fixed, 2);
    std::string out(buf.data(), written.ptr);
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

}  // namespace

std::string merge_value(TextTable::RowView row, const MappingEntry& entry) {
    std::string out;
    merge_into(out, row, entry);
    return out;
}

bool transform_source(const TextTable& rows, const ColumnMapping& mapping, TransformOutput& out,
                      Progress* progress) {
    std::vector<ColumnRole> roles;
    roles.reserve(mapping.size());
    for (const MappingEntry& entry : mapping) roles.push_back(role_of(entry.target));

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

    // One row's texts are built here first, since a row may still be skipped.
    std::string texts;
    std::vector<std::size_t> ends(mapping.size());
    std::vector<std::string> missing;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        if (!keep_going(progress, r)) return false;
        TextTable::RowView row = rows.row(r);
        texts.clear();
        missing.clear();
        for (std::size_t e = 0; e < mapping.size(); ++e) {
            std::size_t start = texts.size();
            bool present = merge_into(texts, row, mapping[e]);
            if (roles[e].required && !present) missing.push_back(mapping[e].target);
            if (roles[e].price && missing.empty()) {
                if (auto price = normalise_price(std::string_view(texts).substr(start))) {
                    texts.resize(start);
                    texts += *price;
                }
            }
            ends[e] = texts.size();
        }
        if (!missing.empty()) {
            SkippedRow skipped{r + 2, missing, {}};
            for (std::size_t c = 0; c < row.size() && skipped.content.size() < 3; ++c)
                if (!blank(row[c])) skipped.content.emplace_back(row[c]);
            out.skipped.push_back(std::move(skipped));
            continue;
        }
        std::size_t start = 0;
        for (std::size_t end : ends) {
            out.rows.append_cell(std::string_view(texts).substr(start, end - start));
            start = end;
        }
        out.rows.end_row();
    }
    return true;
}

}  // namespace korvalen
