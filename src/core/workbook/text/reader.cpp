// A text file as a workbook of one sheet: its bytes read once, then read as CSV or TSV.
#include "core/workbook/text/reader.hpp"

namespace korvalen {

TextReader::TextReader(ByteSource source, const std::filesystem::path& name)
    : source_(std::move(source)), sheets_{{text_sheet_name(name)}}, tab_hint_(is_tab_separated_name(name)) {}

ReadResult<void> TextReader::read_shared_parts(std::string_view, Progress*) {
    if (loaded_) return {};
    const std::size_t size = static_cast<std::size_t>(source_.size());
    if (const unsigned char* in_memory = source_.direct(0); in_memory || size == 0) {
        bytes_ = {in_memory, size};
    } else {
        // Not zero-filled first: the file's bytes overwrite it at once.
        owned_ = std::make_unique_for_overwrite<unsigned char[]>(size);
        if (!source_.read_at(0, owned_.get(), size)) {
            owned_.reset();
            return fail(ReadError::cannot_read_file);
        }
        bytes_ = {owned_.get(), size};
    }
    loaded_ = true;
    return {};
}

ReadResult<TextFileTexts> TextReader::read_sheet_texts(std::string_view sheet, bool keep_rows,
                                                       const ReadLimits& limits) {
    if (sheet != sheets_.front().name) return fail(ReadError::no_such_sheet);
    return read_text_file(bytes_, tab_hint_, keep_rows, limits);
}

}  // namespace korvalen
