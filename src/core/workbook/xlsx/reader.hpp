// The xlsx reader behind the workbook front: a package opened once, then any of its sheets read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/byte_source.hpp"
#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/used_rectangle.hpp"
#include "core/workbook/xlsx/package.hpp"
#include "core/workbook/xlsx/shared_strings.hpp"
#include "core/workbook/xlsx/styles.hpp"

namespace korvalen {

class XlsxReader {
public:
    static ReadResult<XlsxReader> open(ByteSource source);

    // In workbook order, hidden ones included.
    const std::vector<SheetEntry>& sheets() const { return package_.sheets; }

    // The shared strings and styles every sheet uses, read on the first call only; a progress (or
    // none) is told the bytes these, when read, and the sheet's part inflate to.
    ReadResult<void> read_shared_parts(std::string_view sheet, Progress* progress);
    // After read_shared_parts.
    ReadResult<SheetTexts> read_sheet_texts(std::string_view sheet, bool keep_rows, const ReadLimits& limits);

private:
    explicit XlsxReader(Package package) : package_(std::move(package)) {}

    Package package_;
    SharedStrings strings_;
    Styles styles_;
    bool shared_read_ = false;
};

}  // namespace korvalen
