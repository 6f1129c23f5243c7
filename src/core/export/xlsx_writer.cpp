// xlsx export through libxlsxwriter: one worksheet of text cells.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/export/export.hpp"
#include "core/export/sinks.hpp"
#include "core/export/xlsx_row_file.hpp"
#include "core/files/file_util.hpp"
#include "core/files/staged_file.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An underscore that starts _xHHHH_, which a reader would take for an escape.
bool starts_escape(std::string_view text, std::size_t i) {
    return i + 7 <= text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
           is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_';
}

void append_escape(std::string& out, char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    out += '_';
}

}  // namespace

// XML 1.0 cannot hold most control characters or U+FFFE/U+FFFF, and a terminated string
// cannot hold NUL; a literal CR would come back as a line feed. Office's _xHHHH_ escape
// carries them all, and so a literal _xHHHH_ needs its underscore escaped too.
std::string xlsx_cell_text(std::string_view text) {
    bool plain = true;
    for (std::size_t i = 0; i < text.size() && plain; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        plain = c >= 0x20 ? c != '_' && c != 0xEF : c == '\t' || c == '\n';
    }
    if (plain && is_valid_utf8(text)) return std::string(text);

    std::string out;
    out.reserve(text.size() + 16);
    std::string valid = sanitize_utf8(text);  // invalid sequences become U+FFFD
    std::string_view v = valid;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto c = static_cast<unsigned char>(v[i]);
        if (c < 0x20 && c != '\t' && c != '\n') {
            append_escape(out, c);
        } else if (c == '_' && starts_escape(v, i)) {
            append_escape(out, U'_');
        } else if (c == 0xEF && i + 2 < v.size() && v[i + 1] == '\xBF' && (v[i + 2] == '\xBE' || v[i + 2] == '\xBF')) {
            append_escape(out, v[i + 2] == '\xBE' ? U'\uFFFE' : U'\uFFFF');
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Writes one row of texts; an empty text leaves its cell blank.
template <class Row>
lxw_error write_row(lxw_worksheet* sheet, lxw_row_t index, const Row& row, std::size_t size,
                    std::string& cell) {
    for (std::size_t c = 0; c < size; ++c) {
        std::string_view text = row[c];
        if (text.empty()) continue;
        cell = xlsx_cell_text(text);  // also terminated, as the library wants
        // Indexes past the sheet are clamped to the first invalid one, which the library refuses.
        auto column = static_cast<lxw_col_t>(std::min<std::size_t>(c, LXW_COL_MAX));
        lxw_error error = worksheet_write_string(sheet, index, column, cell.c_str(), nullptr);
        if (error != LXW_NO_ERROR) return error;
    }
    return LXW_NO_ERROR;
}

// One workbook's packing, shared by the writer and the thread that packs.
struct Packing {
    std::optional<XlsxRowFile> row_file;  // outlives the workbook
    std::optional<StagedFile> staged;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    lxw_error result = LXW_NO_ERROR;
    int system_error = 0;  // errno after the packing, which names a file error's cause
};

// The library's texts for a failed file operation name its internals ("Zip generic error
// ZIP_ERRNO ..."); the system's reason ("No space left on device") is what a user can act on.
std::string save_error(lxw_error e, int system_error) {
    switch (e) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            if (system_error != 0) return std::strerror(system_error);
            break;
        default:
            break;
    }
    return lxw_strerror(e);
}

// Rows go out in order, so the library keeps only the current row in memory and streams the
// sheet to a temporary file in the destination's folder.
class XlsxSink final : public RowSink {
   public:
    explicit XlsxSink(std::filesystem::path path) : path_(std::move(path)) {}

    WriteResult header(std::span<const std::string> names) override {
        staged_.emplace(StagedFile::create(path_));
        std::string file_name = *staged_ ? path_to_utf8((*staged_)->path()) : std::string("unsaved.xlsx");
        std::string folder = *staged_ ? path_to_utf8((*staged_)->path().parent_path()) : std::string();
        if (*staged_ && folder.empty()) folder.push_back('.');  // assigning "." trips GCC 12's -Wrestrict
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = folder.empty() ? nullptr : folder.data();
        workbook_.reset(workbook_new_opt(file_name.c_str(), &options));
        if (!workbook_)
            return write_failed(WriteStep::save_xlsx, lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
        sheet_ = workbook_add_worksheet(workbook_.get(), nullptr);
        if (!sheet_) return write_failed(WriteStep::save_xlsx, lxw_strerror(LXW_ERROR_CREATING_TMPFILE));
        packing_->row_file.emplace(sheet_->optimize_tmpfile);
        if (lxw_error e = write_row(sheet_, 0, names, names.size(), cell_); e != LXW_NO_ERROR)
            return write_failed(WriteStep::write_headers, lxw_strerror(e));
        return {};
    }

    WriteResult row(std::span<const std::string_view> cells) override {
        const std::uint64_t i = rows_++;
        // The row's position is past the sheet whatever it holds, even only empty texts.
        lxw_error e = i >= kXlsxDataRows
                          ? LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE
                          : write_row(sheet_, static_cast<lxw_row_t>(i + 1), cells, cells.size(), cell_);
        if (e != LXW_NO_ERROR) return write_failed(WriteStep::write_data_row, lxw_strerror(e), i);
        return {};
    }

    WriteResult finish(Progress* progress) override {
        // A destination that could not be staged is reported only now, after every
        // cell was checked, so a bad cell is named first.
        if (!*staged_) return write_failed(WriteStep::save_xlsx, staged_->error());
        if (progress && progress->cancelled()) return write_failed(WriteStep::cancelled);
        packing_->staged.emplace(std::move(**staged_));
        std::thread packer([packing = packing_, book = workbook_.release()] {
            errno = 0;
            const lxw_error e = workbook_close(book);
            const int system_error = errno;
            std::lock_guard lock(packing->mutex);
            packing->result = e;
            packing->system_error = system_error;
            packing->finished = true;
            packing->changed.notify_all();
        });
        // The packing's own report: a cancel from here on leaves it behind.
        bool cancelled = progress && !progress->advance(0);
        {
            std::unique_lock lock(packing_->mutex);
            while (!packing_->finished && !cancelled) {
                packing_->changed.wait_for(lock, std::chrono::milliseconds(20));
                cancelled = progress && progress->cancelled();
            }
        }
        if (cancelled) {
            // The last owner of the record removes the staged file, after the packing has ended.
            progress->leave_running(std::move(packer));
            return write_failed(WriteStep::cancelled);
        }
        packer.join();
        if (packing_->result != LXW_NO_ERROR)
            return write_failed(WriteStep::save_xlsx, save_error(packing_->result, packing_->system_error));
        if (auto done = packing_->staged->commit(); !done)
            return write_failed(WriteStep::save_xlsx, done.error());
        return {};
    }

   private:
    std::filesystem::path path_;
    // Destroyed in reverse: an unfinished workbook is freed first, then the staged file goes and
    // the row file is closed after it, unless the packing thread still holds them.
    std::shared_ptr<Packing> packing_ = std::make_shared<Packing>();
    std::optional<Result<StagedFile>> staged_;
    Workbook workbook_;
    lxw_worksheet* sheet_ = nullptr;
    std::string cell_;
    std::uint64_t rows_ = 0;
};

}  // namespace

std::unique_ptr<RowSink> xlsx_sink(const std::filesystem::path& path) {
    return std::make_unique<XlsxSink>(path);
}

}  // namespace korvalen
