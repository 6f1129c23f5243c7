// The text-file reader behind the workbook front, in the shape of the xlsx and .xls readers: one
// sheet named after the file, whose bytes are read on the first read of it.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/byte_source.hpp"
#include "core/workbook/limits.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/text/text_file.hpp"

namespace korvalen {

class TextReader {
public:
    struct Sheet {
        std::string name;
    };

    // name: the file's, which names the sheet and tells a .tsv file; nothing is read yet.
    TextReader(ByteSource source, const std::filesystem::path& name);

    const std::vector<Sheet>& sheets() const { return sheets_; }

    // The file's bytes, read in full on the first call only.
    ReadResult<void> read_shared_parts(std::string_view sheet, Progress* progress);
    // After read_shared_parts.
    ReadResult<TextFileTexts> read_sheet_texts(std::string_view sheet, bool keep_rows,
                                               const ReadLimits& limits);

private:
    ByteSource source_;
    std::vector<Sheet> sheets_;
    bool tab_hint_ = false;
    bool loaded_ = false;
    std::unique_ptr<unsigned char[]> owned_;  // a file's bytes; bytes in memory are read where they are
    std::span<const unsigned char> bytes_;
};

}  // namespace korvalen
