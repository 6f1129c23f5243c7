// Cell formats of xl/styles.xml, as far as reading needs them: which ones show dates or times,
// and which pad whole numbers with zeros.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/workbook/number_format.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

class Styles {
public:
    static ReadResult<Styles> read(ZipArchive& zip, const ZipEntry& entry);
    // The style index of a cell's s attribute.
    bool is_date(std::size_t style) const { return style < formats_.size() && formats_[style].date; }
    // The digits of a zero format (zero_format_digits), else 0.
    std::uint8_t zero_digits(std::size_t style) const {
        return style < formats_.size() ? formats_[style].zero_digits : 0;
    }

private:
    struct Format {
        bool date = false;
        std::uint8_t zero_digits = 0;
    };
    std::vector<Format> formats_;
};

}  // namespace korvalen
