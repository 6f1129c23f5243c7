// The workbook's globals (sheets, code page, formats, shared strings) and a worksheet's cell
// records, one arm per record type, handed to the used rectangle as texts.
#include "core/workbook/xls/reader.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "core/progress.hpp"
#include "core/workbook/cell.hpp"
#include "core/workbook/number_format.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xls/biff.hpp"
#include "core/workbook/xls/code_pages.hpp"

namespace korvalen {

namespace {

using namespace biff;

constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kBiff8 = 0x0600;

std::unexpected<ReadFailure> damaged(std::string_view detail) {
    return fail(ReadError::damaged_xls_record, std::string(detail));
}

// The first bytes of a bare BIFF stream: a BOF record of any BIFF version.
bool starts_with_bof(const unsigned char* p, std::size_t n) {
    return n >= 8 && p[0] == 0x09 && (p[1] == 0x00 || p[1] == 0x02 || p[1] == 0x04 || p[1] == 0x08) &&
           p[2] >= 4 && p[2] <= 20 && p[3] == 0;
}

// What the cell walk needs of the globals.
struct Globals {
    bool biff8;
    std::uint16_t code_page;
    const std::vector<bool>& date_xf;
    const std::vector<std::uint8_t>& zero_xf;  // per XF, the digits of a zero format
    std::size_t strings;
};

// Cells go to the rectangle as they come while they come in row and column order, as every
// spreadsheet program writes them; the first one out of order stops the walk, which then starts
// again collecting cells (see Sorted).
class Direct {
public:
    explicit Direct(RectangleBuilder& rect) : rect_(rect) {}
    bool add(std::uint32_t row, std::uint32_t col, CellText text) {
        if (started_ && (row < row_ || (row == row_ && col <= col_))) {
            unordered_ = true;
            return false;
        }
        started_ = true;
        row_ = row;
        col_ = col;
        return rect_.add(row, col, text);
    }
    bool unordered() const { return unordered_; }
    const ReadFailure& error() const { return rect_.error(); }

private:
    RectangleBuilder& rect_;
    bool started_ = false, unordered_ = false;
    std::uint32_t row_ = 0, col_ = 0;
};

// Writers that put cells in the order they were filled in: every cell is kept, sorted, and the
// last record for a cell wins.
class Sorted {
public:
    explicit Sorted(std::uint64_t budget) : budget_(budget) {}
    bool add(std::uint32_t row, std::uint32_t col, CellText text) {
        cells_.push_back({row, col, text.shared, text_.size(), text.text.size()});
        text_ += text.text;
        if (text_.size() > budget_) {
            error_ = ReadFailure{ReadError::sheet_too_large};
            return false;
        }
        return true;
    }
    bool feed(RectangleBuilder& rect) {
        std::stable_sort(cells_.begin(), cells_.end(),
                         [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const Cell& c = cells_[i];
            if (i + 1 < cells_.size() && cells_[i + 1].row == c.row && cells_[i + 1].col == c.col) continue;
            if (!rect.add(c.row, c.col, {std::string_view(text_).substr(c.at, c.length), c.shared})) {
                error_ = rect.error();
                return false;
            }
        }
        return true;
    }
    bool unordered() const { return false; }
    const ReadFailure& error() const { return error_; }

private:
    struct Cell {
        std::uint32_t row, col;
        std::size_t shared, at, length;
    };
    std::vector<Cell> cells_;
    std::string text_;
    ReadFailure error_;
    std::uint64_t budget_;
};

// A worksheet's cell records into a sink, one function per record type. A cell's position is read
// before its record's own size is checked, so a record too short for that names the cell before it.
template <class Sink>
class CellWalk {
public:
    CellWalk(RecordReader& records, const Globals& g, Sink& sink, ReadFailure& error)
        : records_(records), g_(g), sink_(sink), error_(error) {}

    // False when the walk stops: on an error, then in `error`, or when the sink stops it.
    bool record(const Record& r) {
        switch (r.type) {
            case kNumber: return number(r);
            case kRk: return rk(r);
            case kMulRk: return mul_rk(r);
            case kLabelSst: return label_sst(r);
            case kLabel:
            case kRString: return label(r);
            case kBoolErr: return bool_err(r);
            case kFormula: return formula(r, 20);
            case kFormula3:
            case kFormula4: return formula(r, 16);
            case kString: return string(r);
            default: return true;
        }
    }

private:
    // NUMBER: a 64-bit float.
    bool number(const Record& r) {
        return place(r, 14) && put_number(u16(r.data.data() + 4), f64(r.data.data() + 6));
    }

    // RK: a number packed into 32 bits.
    bool rk(const Record& r) {
        return place(r, 10) && put_number(u16(r.data.data() + 4), rk_value(u32(r.data.data() + 6)));
    }

    // MULRK: RK numbers of adjacent cells in one row, the last column at the end.
    bool mul_rk(const Record& r) {
        if (!place(r, 12)) return false;
        const unsigned char* d = r.data.data();
        const std::uint32_t first = col_;
        for (std::size_t i = 0; 4 + 6 * i + 6 <= r.data.size() - 2; ++i) {
            col_ = first + static_cast<std::uint32_t>(i);
            if (!put_number(u16(d + 4 + 6 * i), rk_value(u32(d + 6 + 6 * i)))) return false;
        }
        return true;
    }

    // LABELSST: a shared string by index; its text is looked up when stored.
    bool label_sst(const Record& r) {
        if (!place(r, 10)) return false;
        const std::uint32_t index = u32(r.data.data() + 6);
        if (index >= g_.strings) {
            error_ = ReadFailure{
                ReadError::shared_string_index,
                cell_name(col_, row_) + ": " + std::to_string(index) + " of " + std::to_string(g_.strings)};
            return false;
        }
        cell_ = {};
        cell_.kind = CellKind::text;
        return put(index);
    }

    // LABEL and RSTRING: the text in the record (and its CONTINUE records).
    bool label(const Record& r) { return place(r, 8) && string_cell(r.data.subspan(6), "a text"); }

    // BOOLERR: a boolean or an error value.
    bool bool_err(const Record& r) {
        if (!place(r, 8)) return false;
        const unsigned char* d = r.data.data();
        cell_ = {};
        cell_.kind = d[7] ? CellKind::error : CellKind::boolean;
        cell_.boolean = d[6] != 0;
        return put();
    }

    // FORMULA: the cached result; a text result follows in a STRING record. The record numbers of
    // BIFF3 and BIFF4 have the same result but a shorter fixed part (no chn field before the size).
    bool formula(const Record& r, std::size_t fixed) {
        if (!place(r, fixed)) return false;
        const unsigned char* result = r.data.data() + 6;
        if (result[6] != 0xFF || result[7] != 0xFF) return put_number(u16(r.data.data() + 4), f64(result));
        cell_ = {};
        switch (result[0]) {
            case 0:
                awaiting_string_ = true;
                formula_row_ = row_;
                formula_col_ = col_;
                return true;
            case 1:
                cell_.kind = CellKind::boolean;
                cell_.boolean = result[2] != 0;
                break;
            case 2: cell_.kind = CellKind::error; break;
            case 3: cell_.kind = CellKind::text; break;  // an empty text, as xlsx has it
            default: return true;
        }
        return put();
    }

    // STRING: the text result of the formula before it; any other is ignored.
    bool string(const Record& r) {
        if (!awaiting_string_) return true;
        awaiting_string_ = false;
        row_ = formula_row_;
        col_ = formula_col_;
        return string_cell(r.data, "a formula's text");
    }

    // Where a cell record stands; false when it is shorter than `size`.
    bool place(const Record& r, std::size_t size) {
        awaiting_string_ = false;
        if (r.data.size() < 4) return too_short();
        row_ = u16(r.data.data());
        col_ = u16(r.data.data() + 2);
        return r.data.size() >= size || too_short();
    }

    bool too_short() {
        error_ = damaged("a cell record too short at " + cell_name(col_, row_)).error();
        return false;
    }

    bool put_number(std::uint16_t xf, double value) {
        cell_ = {};
        cell_.kind = xf < g_.date_xf.size() && g_.date_xf[xf] ? CellKind::date_time : CellKind::number;
        cell_.number = value;
        if (xf < g_.zero_xf.size()) cell_.zero_digits = g_.zero_xf[xf];
        return put();
    }

    // A string that may go on in CONTINUE records, as the current cell.
    bool string_cell(std::span<const unsigned char> data, std::string_view what) {
        text_.clear();
        Continued c(records_, data);
        if (!c.label_string(g_.biff8, g_.code_page, text_)) {
            error_ = damaged(std::string(what) + " runs past its record at " + cell_name(col_, row_)).error();
            return false;
        }
        cell_ = {};
        cell_.kind = CellKind::text;
        cell_.text = text_;
        return put();
    }

    bool put(std::size_t shared = CellText::kNotShared) {
        if (shared == CellText::kNotShared && cell_.kind != CellKind::text) {
            text_ = cell_to_text(cell_);
            cell_.text = {};
        }
        std::string_view t = cell_.kind == CellKind::text ? cell_.text : std::string_view(text_);
        if (sink_.add(row_, col_, {t, shared})) return true;
        if (!sink_.unordered()) error_ = sink_.error();
        return false;
    }

    RecordReader& records_;
    const Globals& g_;
    Sink& sink_;
    ReadFailure& error_;
    std::string text_;
    CellValue cell_;
    std::uint32_t row_ = 0, col_ = 0;
    bool awaiting_string_ = false;  // a formula whose text result follows in a STRING record
    std::uint32_t formula_row_ = 0, formula_col_ = 0;
};

// Walks a worksheet's records from its BOF to its EOF, skipping the substreams of embedded charts.
// False when the sink stops the walk; the error, if any, in `error`.
template <class Sink>
bool walk_cells(WorkbookStream& stream, std::uint64_t offset, Progress* progress, const Globals& g,
                Sink& sink, ReadFailure& error) {
    RecordReader records(stream, offset, progress);
    Record r;
    if (!records.next(r) || r.type != kBof) {
        error = records.failed() ? records.error() : damaged("the sheet does not start with a BOF record").error();
        return false;
    }
    CellWalk<Sink> walk(records, g, sink, error);
    int depth = 0;
    while (records.next(r)) {
        if (r.type == kBof) {
            ++depth;
        } else if (r.type == kEof) {
            if (depth-- == 0) break;
        } else if (depth == 0 && !walk.record(r)) {
            return false;
        }
    }
    if (records.failed()) {
        error = records.error();
        return false;
    }
    return true;
}

}  // namespace

ReadResult<XlsReader> XlsReader::open(ByteSource source, Progress* progress) {
    unsigned char head[8] = {};
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sizeof head));
    if (!source.read_at(0, head, n)) return fail(ReadError::cannot_read_file);
    ReadResult<WorkbookStream> stream = is_compound_file(head, n)
                                            ? WorkbookStream::open(std::move(source), progress)
                                            : WorkbookStream::whole_file(std::move(source));
    if (!stream) return fail(stream.error());
    XlsReader reader(std::move(*stream));
    if (auto r = reader.read_globals(); !r) return fail(r.error());
    return reader;
}

ReadResult<void> XlsReader::read_globals() {
    RecordReader records(stream_, 0);
    Record r;
    if (!records.next(r)) {
        if (records.failed()) return fail(records.error());
        return damaged("the workbook stream is empty");
    }
    if (r.type == kBof2 || r.type == kBof3 || r.type == kBof4) return fail(ReadError::old_xls);
    if (r.type != kBof || r.data.size() < 4) return damaged("the workbook stream does not start with a BOF record");
    std::uint16_t version = u16(r.data.data());
    if (version != 0 && version < kBiff5) return fail(ReadError::old_xls);
    biff8_ = version != kBiff5 && (version == kBiff8 || r.data.size() >= 16);
    if (u16(r.data.data() + 2) != kGlobals) return damaged("the workbook stream does not start with the workbook's globals");

    struct Bound {
        std::vector<unsigned char> name;
        std::uint64_t offset;
        bool worksheet;
    };
    std::vector<Bound> bound;
    std::unordered_map<std::uint16_t, bool> custom_date;
    std::unordered_map<std::uint16_t, std::uint8_t> custom_zero;
    std::vector<std::uint16_t> xf_format;
    while (records.next(r)) {
        const unsigned char* d = r.data.data();
        const std::size_t n = r.data.size();
        if (r.type == kEof) break;
        switch (r.type) {
            case kFilePass: return fail(ReadError::encrypted_workbook);
            case kCodePage:
                if (n >= 2) code_page_ = u16(d);
                break;
            case kBoundSheet:
                if (n < 7) return damaged("a sheet record too short");
                bound.push_back({{d + 6, d + n}, u32(d), d[5] == 0});
                break;
            case kFormat: {
                if (n < 3) break;
                std::string code;
                if (read_short_string(r.data.subspan(2), biff8_ ? 2 : 1, biff8_, code_page_, code) == 0) break;
                custom_date[u16(d)] = is_date_format_code(code);
                custom_zero[u16(d)] = zero_format_digits(code);
                break;
            }
            case kXf:
                if (n >= 4) xf_format.push_back(u16(d + 2));
                break;
            case kSst:
                if (sst_offset_ == 0) sst_offset_ = r.offset;
                break;
            default: break;
        }
    }
    if (records.failed()) return fail(records.error());
    // BIFF8 texts are UTF-16 whatever the code page says; BIFF5 ones only read right in their own.
    if (!biff8_ && !is_xls_code_page_decoded(code_page_))
        return fail(ReadError::unsupported_code_page, std::to_string(code_page_));
    // BIFF5 sheet names are in the code page the workbook declares, wherever it declares it.
    for (const Bound& b : bound) {
        if (!b.worksheet) continue;
        XlsSheet sheet;
        sheet.offset = b.offset;
        if (read_short_string(b.name, 1, biff8_, code_page_, sheet.name) == 0)
            return damaged("a sheet's name runs past its record");
        sheets_.push_back(std::move(sheet));
    }
    for (const Bound& b : bound) sheet_ends_.push_back(b.offset);
    std::sort(sheet_ends_.begin(), sheet_ends_.end());
    for (std::uint16_t id : xf_format) {
        auto it = custom_date.find(id);
        date_xf_.push_back(it != custom_date.end() ? it->second : is_builtin_date_format(id));
        auto zero = custom_zero.find(id);
        zero_xf_.push_back(zero != custom_zero.end() ? zero->second : 0);
    }
    return {};
}

ReadResult<void> XlsReader::read_shared_parts(std::string_view sheet, Progress* progress) {
    if (progress) {
        // The shared strings lie before the first sheet; a sheet ends where the next one starts.
        std::uint64_t total = 0, first_sheet = sheet_ends_.empty() ? stream_.size() : sheet_ends_.front();
        if (!strings_read_ && sst_offset_ != 0 && sst_offset_ < first_sheet)
            total += first_sheet - sst_offset_;
        for (const auto& s : sheets_)
            if (s.name == sheet && s.offset < stream_.size()) {
                auto next = std::upper_bound(sheet_ends_.begin(), sheet_ends_.end(), s.offset);
                total += (next == sheet_ends_.end() ? stream_.size() : *next) - s.offset;
                break;
            }
        progress->set_total(total);
    }
    if (strings_read_) return {};
    strings_.clear();
    string_ends_.clear();
    if (sst_offset_ == 0) {
        strings_read_ = true;
        return {};
    }
    RecordReader records(stream_, sst_offset_, progress);
    Record r;
    if (!records.next(r))
        return records.failed() ? fail(records.error()) : damaged("the shared strings record too short");
    if (r.data.size() < 8) return damaged("the shared strings record too short");
    // The declared count only bounds the loop; the strings read are the ones the records hold.
    std::uint32_t declared = u32(r.data.data() + 4);
    Continued c(records, r.data.subspan(8));
    for (std::uint32_t i = 0; i < declared && !c.at_end(); ++i) {
        std::size_t before = strings_.size();
        if (!c.unicode_string(strings_)) {
            strings_.resize(before);
            break;
        }
        string_ends_.push_back(strings_.size());
    }
    if (records.failed()) return fail(records.error());
    strings_read_ = true;
    return {};
}

ReadResult<SheetTexts> XlsReader::read_sheet_texts(std::string_view sheet, bool keep_rows,
                                                   const ReadLimits& limits) {
    const XlsSheet* found = nullptr;
    for (const auto& s : sheets_)
        if (s.name == sheet) {
            found = &s;
            break;
        }
    if (!found) return fail(ReadError::no_such_sheet);
    if (found->offset >= stream_.size()) return damaged("the sheet lies outside the workbook stream");
    const Globals globals{biff8_, code_page_, date_xf_, zero_xf_, string_ends_.size()};
    auto shared_text = [this](std::size_t i) {
        std::size_t begin = i == 0 ? 0 : string_ends_[i - 1];
        return std::string_view(strings_).substr(begin, string_ends_[i] - begin);
    };
    // Running out of memory in the sheet is the sheet's failure, not the opening's.
    try {
        ReadFailure error;
        {
            SheetTexts out;
            RectangleBuilder rect(out, keep_rows, limits.sheet_text_bytes, string_ends_.size(), shared_text);
            rect.choose_header(limits.header);
            Direct direct(rect);
            if (walk_cells(stream_, found->offset, limits.progress, globals, direct, error)) {
                if (!rect.finish()) return fail(rect.error());
                return out;
            }
            if (!direct.unordered()) return fail(error);
        }
        Sorted sorted(limits.sheet_text_bytes);
        if (!walk_cells(stream_, found->offset, limits.progress, globals, sorted, error)) return fail(error);
        SheetTexts out;
        RectangleBuilder rect(out, keep_rows, limits.sheet_text_bytes, string_ends_.size(), shared_text);
        rect.choose_header(limits.header);
        if (!sorted.feed(rect)) return fail(sorted.error());
        if (!rect.finish()) return fail(rect.error());
        return out;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return fail(ReadError::out_of_memory);
}

bool starts_like_xls(std::span<const unsigned char> head) {
    return is_compound_file(head.data(), head.size()) || starts_with_bof(head.data(), head.size());
}

}  // namespace korvalen
