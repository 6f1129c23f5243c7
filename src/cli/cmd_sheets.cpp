// korvalen-cli sheets FILE: the workbook's sheet names as a JSON array.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "core/files/file_util.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen::cli {

// Takes exactly one argument, opens that file and prints its sheet names on one line, replacing
// invalid UTF-8 instead of throwing; a wrong argument count gives status 2, a file that cannot be
// opened 1.
int cmd_sheets(const Args& args) {
    if (args.size() != 1) {
        std::fputs("usage: korvalen-cli sheets FILE\n", stderr);
        return 2;
    }
    auto book = Workbook::open(path_from_utf8(args[0]));
    if (!book) {
        std::cerr << describe(book.error()) << '\n';
        return 1;
    }
    std::cout
        << nlohmann::json(book->sheet_names()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
    return 0;
}

}  // namespace korvalen::cli
