// A failed or empty xlsx export leaves no temporary file behind, neither in the folder nor open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/export/export.hpp"
#include "support/system.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::TempDir;

// Runs write_xlsx over a table of failing, empty and good exports and checks what each leaves
// behind. Every case that runs gets a fresh folder already holding old.xlsx, so the listing from
// entries_of must show that one name whatever the outcome. The count of open descriptors is taken
// before the call and compared after it, and a failed export must also leave the old content in
// place.
std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator yields names in no fixed order, so they are sorted to make the comparison
    // with a literal list stable.
    std::sort(names.begin(), names.end());
    return names;
}

// error is compared only when the export fails, so a succeeding case can leave it empty.
struct Case {
    const char* what;
    std::vector<std::string> headers;
    TextTable rows;
    long size_limit;  // 0: none
    bool succeeds;
    std::string error = {};  // what a failure says
};

TEST(WriteXlsx, LeavesNoTemporaryFileOnAnyEnd) {
    // 3000 rows of two cells, shared by the limited saves and the good one, so that only
    // size_limit differs between them.
    const TextTable many = TextTable::from_rows(std::vector<std::vector<std::string>>(3000, {"some text", "12,50"}));
    const Case cases[] = {
        {"a refused cell in the second row",
         {"A"},
         TextTable{{"ok"}, {std::string(40000, 'x')}},
         0,
         false,
         "Failed to write data row 1: String exceeds Excel's limit of 32,767 characters."},
        {"a refused header",
         {"A", std::string(40000, 'x')},
         TextTable{},
         0,
         false,
         "Failed to write headers: String exceeds Excel's limit of 32,767 characters."},
        {"a sheet without any cell", {""}, TextTable{}, 0, true},
        // a full disk as the file size limit makes it: the system's reason, not the library's internals
        {"a save that fails before the sheet is packed",
         {"A", "B"},
         many,
         300,
         false,
         "Failed to save Excel file: " + std::string(std::strerror(EFBIG))},
        {"a save that fails while the sheet is packed",
         {"A", "B"},
         many,
         4000,
         false,
         "Failed to save Excel file: " + std::string(std::strerror(EFBIG))},
        {"a save that succeeds", {"A", "B"}, many, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size_limit != 0 && !testing::kHasFileSizeLimit) continue;
        TempDir dir;
        dir.write("old.xlsx", "old content");
        // Read after old.xlsx is written and before the export, so that only descriptors opened by
        // the export can make a difference.
        const std::optional<long> before = testing::open_descriptors();
        Result<void> result;
        {
            // The optional ends with this inner block, so the limit object is gone before the
            // checks below; with size_limit 0 it is never filled.
            std::optional<FileSizeLimit> limit;
            if (c.size_limit != 0) limit.emplace(static_cast<testing::rlim_t>(c.size_limit));
            result = write_xlsx(dir.file("old.xlsx"), c.headers, c.rows);
        }
        EXPECT_EQ(static_cast<bool>(result), c.succeeds) << (result ? "" : result.error());
        if (!result) {
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"old.xlsx"});
        EXPECT_EQ(testing::open_descriptors(), before);
        if (!c.succeeds) {
            EXPECT_EQ(dir.read("old.xlsx"), "old content");
        }
    }
}

}  // namespace
}  // namespace korvalen
