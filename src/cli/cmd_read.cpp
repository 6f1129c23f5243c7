// korvalen-cli read FILE [--sheet NAME] [--header-row N|first] [--source-encoding NAME]
// [--source-delimiter NAME] [--summary]: one sheet's header and rows as one JSON line.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/progress_line.hpp"
#include "core/actions/common.hpp"
#include "core/files/file_util.hpp"
#include "core/texts.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::cli {

namespace {

// Turns one sheet of a file into a single JSON line on standard output, with messages and progress
// on standard error. The arguments are gathered first, then the sheet names are listed, one is
// chosen, and that sheet is read under the gathered header and text choices. A wrong argument ends
// with status 2 and the usage, a file or sheet that cannot be read with 1, a printed line with 0.
constexpr std::string_view kUsage =
    "usage: korvalen-cli read FILE [--sheet NAME] [--header-row N|first] [--source-encoding NAME]\n"
    "    [--source-delimiter semicolon|comma|tab|pipe] [--summary]\n";

}  // namespace

int cmd_read(const Args& args) {
    std::optional<std::string> file, sheet;
    bool summary = false;
    HeaderChoice header;
    TextChoice text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takes_value = a == "--sheet" || a == "--header-row" || is_text_option(a);
        // Tested before a branch below steps i forward, so args[++i] stays in range: a lone
        // "--sheet" has i = 0 and size 1 and stops here.
        if (takes_value && i + 1 >= args.size()) return usage_error(a + " needs a value", kUsage);
        if (a == "--sheet") {
            sheet = args[++i];
        } else if (a == "--header-row") {
            auto choice = parse_header_row(a, args[++i]);
            if (!choice) return usage_error(choice.error(), kUsage);
            header = *choice;
        } else if (is_text_option(a)) {
            if (std::string why = take_text_option(a, args[++i], text); !why.empty())
                return usage_error(why, kUsage);
        } else if (a == "--summary") {
            summary = true;
        } else if (!file && !a.starts_with("--")) {
            // Only the first plain argument becomes the file; a second one falls through to the
            // usage error, as an unknown option does.
            file = a;
        } else {
            return usage_error("", kUsage);
        }
    }
    if (!file) return usage_error("", kUsage);
    const std::filesystem::path path = path_from_utf8(*file);
    // Like the window: list the sheets first, then read the chosen (or first) one by name.
    auto book = Workbook::open(path);
    if (!book) {
        std::cerr << describe(book.error()) << '\n';
        return 1;
    }
    const std::vector<std::string>& names = book->sheet_names();
    auto chosen = choose_sheet(names, sheet);
    if (!chosen) {
        std::cerr << describe(chosen.error()) << '\n';
        return 1;
    }
    sheet = *chosen;
    // Declared outside the block so that the result outlives the progress line, which is wiped
    // before an error or the JSON is printed.
    std::optional<ReadResult<SheetData>> read;
    {
        ProgressLine line;
        begin_file(line.progress(), texts_for(Language::English).reading_file, path, 0, 1);
        ReadLimits limits;
        limits.progress = line.progress();
        limits.header = header;
        limits.text = text;
        read = book->read_sheet(*sheet, limits);
    }
    auto& data = *read;
    if (!data) {
        std::cerr << describe(data.error()) << '\n';
        return 1;
    }
    using nlohmann::ordered_json;
    // Text that is not valid UTF-8 gets replacement characters; with the default handler dump
    // would throw.
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    if (summary) {
        ordered_json out = {{"sheet", *sheet}, {"rows", data->rows.row_count()}, {"columns", data->headers.size()}};
        std::cout << out.dump(-1, ' ', false, replace) << '\n';
        return 0;
    }
    ordered_json out;
    out["sheets"] = names;
    out["sheet"] = *sheet;
    // The stored row counts from 0 and the printed one from 1, so 4 is shown as 5; widening before
    // the addition keeps a large index from wrapping.
    out["header_row"] = std::uint64_t{data->header_row} + 1;
    out["header"] = data->headers;
    if (data->text) {
        out["encoding"] = data->text->encoding;
        // Only when there are any, so that the line of a sound file stays as it was.
        if (data->text->damaged > 0) out["damaged_characters"] = data->text->damaged;
        // A bare char would be written as a number, hence the string of one character.
        out["delimiter"] = std::string(1, data->text->delimiter);
    }
    // An array from the start, so that a sheet without data rows gives [] and not null.
    ordered_json rows = ordered_json::array();
    for (std::size_t r = 0; r < data->rows.row_count(); ++r) {
        ordered_json row = ordered_json::array();
        auto view = data->rows.row(r);
        for (std::size_t c = 0; c < view.size(); ++c) row.push_back(std::string(view[c]));
        rows.push_back(std::move(row));
    }
    out["rows"] = std::move(rows);
    std::cout << out.dump(-1, ' ', false, replace) << '\n';
    return 0;
}

}  // namespace korvalen::cli
