// What every action family uses: the open dialogs' filter and the progress step of a file.
#include "core/actions/common.hpp"

#include <string>

#include "core/files/file_util.hpp"
#include "core/progress.hpp"
#include "core/texts.hpp"

namespace korvalen {

// The i-th file fills the bar from i / n to (i + 1) / n, while the text counts from one. The
// second of four files has i = 1, reads as 2 of 4 and covers 0.25 to 0.5. The count n must be at
// least 1.
void begin_file(Progress* progress, std::string_view text, const std::filesystem::path& path, std::size_t i,
                std::size_t n) {
    if (!progress) return;
    const double size = static_cast<double>(n);
    progress->begin_step(fill(text, {display_file_name(path), std::to_string(i + 1), std::to_string(n)}),
                         static_cast<double>(i) / size, static_cast<double>(i + 1) / size);
}

const std::vector<FileFilter>& workbook_filters() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // life of the program.
    static const std::vector<FileFilter> filters = {{"Excel, CSV/TSV", {"xlsx", "xls", "csv", "tsv", "txt"}},
                                                    {"Excel", {"xlsx", "xls"}},
                                                    {"CSV/TSV", {"csv", "tsv", "txt"}}};
    return filters;
}

}  // namespace korvalen
