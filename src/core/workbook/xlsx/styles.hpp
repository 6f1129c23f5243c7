// Cell formats of xl/styles.xml, as far as reading needs them: which ones show dates or times.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/workbook/number_format.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

class Styles {
public:
    static Result<Styles> read(ZipArchive& zip, const ZipEntry& entry);
    // The style index of a cell's s attribute.
    bool is_date(std::size_t style) const { return style < date_.size() && date_[style]; }

private:
    std::vector<bool> date_;
};

}  // namespace korvalen
