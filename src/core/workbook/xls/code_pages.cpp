// Code page tables of .xls text beyond the text tables, and the choice between the two.
#include "core/workbook/xls/code_pages.hpp"

#include <array>

#include "core/unicode.hpp"
#include "core/workbook/text/code_pages.hpp"

namespace korvalen {

namespace {

struct XlsCodePageTable {
    std::uint16_t code_page;
    std::array<char16_t, 128> upper_half;  // the code points of bytes 0x80..0xFF
};

#include "core/workbook/xls/code_page_tables.inc"

const XlsCodePageTable* own_table(std::uint16_t code_page) {
    for (const XlsCodePageTable* t : kTables)
        if (t->code_page == code_page) return t;
    return nullptr;
}

// The pages the text tables decode, each with its own table. 367 (US-ASCII) has no upper half:
// Windows-1252 reads its ASCII the same and what stray bytes there are as Windows writes them.
bool text_tables_decode(std::uint16_t code_page) {
    switch (code_page) {
        case 367:
        case 866:
        case 932:
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
        case 10000:
        case 20866:
        case 28605:
        case 32768:  // Mac Roman, as Excel writes it
        case 32769:  // Windows-1252, as Excel writes it
            return true;
        default: return false;
    }
}

}  // namespace

bool is_xls_code_page_decoded(std::uint16_t code_page) {
    return own_table(code_page) != nullptr || text_tables_decode(code_page);
}

void append_xls_text_as_utf8(std::string& out, std::span<const unsigned char> bytes,
                             std::uint16_t code_page) {
    const XlsCodePageTable* t = own_table(code_page);
    if (!t) {
        append_code_page_as_utf8(out, bytes, code_page == 32769 || code_page == 367 ? 1252 : code_page);
        return;
    }
    for (unsigned char b : bytes) {
        if (b < 0x80) out += static_cast<char>(b);
        else append_utf8(out, t->upper_half[b - 0x80]);
    }
}

}  // namespace korvalen
