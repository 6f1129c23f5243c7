// CSV and TSV export: UTF-8 with a byte order mark, LF line ends, quoting only where needed.
#include <array>
#include <cerrno>
#include <fstream>

#include "core/export/export.hpp"
#include "core/export/staged_file.hpp"

namespace korvalen {

namespace {

// Bytes that force quoting, for one delimiter.
struct QuoteSet {
    explicit QuoteSet(char delimiter) {
        for (unsigned char c : {static_cast<unsigned char>(delimiter), static_cast<unsigned char>('"'),
                                static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r')})
            special[c] = true;
    }
    bool needs_quotes(std::string_view text) const {
        for (unsigned char c : text)
            if (special[c]) return true;
        return false;
    }
    std::array<bool, 256> special{};
};

void append_field(std::string& out, std::string_view text, const QuoteSet& quotes) {
    if (!quotes.needs_quotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

template <class Row>
void append_line(std::string& out, const Row& row, std::size_t size, char delimiter, const QuoteSet& quotes) {
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += delimiter;
        append_field(out, row[i], quotes);
    }
    out += '\n';
}

// Writes the buffer out and empties it; false on a failed write.
bool flush(std::ofstream& file, std::string& buffer) {
    file.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.flush();
    buffer.clear();
    return static_cast<bool>(file);
}

}  // namespace

std::string quote_field(std::string_view text, char delimiter) {
    std::string out;
    append_field(out, text, QuoteSet(delimiter));
    return out;
}

Result<void> write_delimited(const std::filesystem::path& path, const std::vector<std::string>& headers,
                             const TextTable& rows, char delimiter) {
    auto staged = StagedFile::create(path);
    if (!staged) return fail("Failed to create CSV file: " + staged.error());
    errno = 0;
    std::ofstream file(staged->path(), std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file) return fail("Failed to create CSV file: " + system_error_text());

    // The byte order mark and the header line go out on their own, so a failure
    // there is named as such; rows are gathered into large writes.
    std::string buffer = "\xEF\xBB\xBF";
    if (!flush(file, buffer)) return fail("Failed to write BOM: " + system_error_text());
    const QuoteSet quotes(delimiter);
    append_line(buffer, headers, headers.size(), delimiter, quotes);
    if (!flush(file, buffer)) return fail("Failed to write headers: " + system_error_text());

    constexpr std::size_t kChunk = 1 << 20;
    buffer.reserve(kChunk + 4096);
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
        TextTable::RowView row = rows.row(r);
        append_line(buffer, row, row.size(), delimiter, quotes);
        if (buffer.size() >= kChunk && !flush(file, buffer))
            return fail("Failed to write row: " + system_error_text());
    }
    if (!buffer.empty() && !flush(file, buffer)) return fail("Failed to write row: " + system_error_text());
    file.close();
    if (!file) return fail("Failed to write row: " + system_error_text());
    if (auto done = staged->commit(); !done) return fail("Failed to create CSV file: " + done.error());
    return {};
}

}  // namespace korvalen
