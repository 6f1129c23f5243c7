// Sample values: the first non-blank cells of each column, read row by row.
#include "core/column_samples.hpp"

#include "core/unicode.hpp"

namespace korvalen {

namespace {

// One line, at most kSampleChars characters; the rest is shown as "…".
std::string clipped(std::string_view text) {
    text = trim_space(text);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80 && chars++ == kSampleChars) {
            out += "…";
            break;
        }
        out += text[i] == '\r' || text[i] == '\n' || text[i] == '\t' ? ' ' : text[i];
    }
    return out;
}

}  // namespace

ColumnSamples make_column_samples(const std::vector<std::string>& headers, const TextTable& rows) {
    const std::size_t width = headers.size();
    std::vector<std::vector<std::string_view>> found(width);
    std::size_t open = width;  // columns still short of values
    for (std::size_t r = 0; r < rows.row_count() && open > 0; ++r) {
        const TextTable::RowView row = rows.row(r);
        for (std::size_t c = 0; c < width && c < row.size(); ++c) {
            std::vector<std::string_view>& values = found[c];
            if (values.size() >= kSamplesPerColumn) continue;
            const std::string_view cell = row[c];
            if (is_blank(cell)) continue;
            values.push_back(cell);
            if (values.size() == kSamplesPerColumn) --open;
        }
    }
    ColumnSamples out;
    out.shown.resize(width);
    out.lowered.resize(width);
    for (std::size_t c = 0; c < width; ++c) {
        std::string& line = out.shown[c];
        for (std::string_view value : found[c]) {
            if (!line.empty()) line += ", ";
            line += clipped(value);
        }
        // The full header, but only the values as shown: finding text the user cannot see would puzzle.
        out.lowered[c] = to_lower(headers[c] + "\n" + line);
    }
    return out;
}

}  // namespace korvalen
