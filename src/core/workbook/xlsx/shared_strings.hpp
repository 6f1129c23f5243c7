// The shared string table: every string of the workbook once, held in one buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_table.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

class SharedStrings {
public:
    // Rich-text runs are joined; phonetic runs are left out; _xHHHH_ escapes are decoded.
    // plain_items false reads every item through the general XML scan (the same result, slower).
    static ReadResult<SharedStrings> read(ZipArchive& zip, const ZipEntry& entry, bool plain_items = true);

    std::size_t size() const { return ends_.size(); }
    std::string_view at(std::size_t i) const {
        std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_.data() + begin, ends_[i] - begin);
    }

private:
    void add(std::string_view text) {
        chars_.append(text.data(), text.size());
        ends_.push_back(chars_.size());
    }

    // Grown on realloc: freeing a copied-from block would raise the C library's threshold for
    // mapping big blocks, and the sheet's table would then be copied as it grows.
    GrowArray<char> chars_;
    GrowArray<std::uint64_t> ends_;
};

// Collects the text of a rich-text element (<si> or <is>): the <t> parts outside <rPh>.
class RichTextCollector {
public:
    // Feed every token seen inside the element; false on malformed text.
    void start(std::string_view name, const std::string& out);
    void end(std::string_view name, std::string& out);
    bool text(std::string_view raw, bool cdata, std::string& out);
    void reset() { in_t_ = false, phonetic_ = 0; }

private:
    bool in_t_ = false;
    int phonetic_ = 0;
    std::size_t t_begin_ = 0;
};

}  // namespace korvalen
