// CSV and TSV export: UTF-8 with a byte order mark, LF line ends, quoting only where needed.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "core/export/export.hpp"
#include "core/export/sinks.hpp"
#include "core/files/file_util.hpp"
#include "core/files/staged_file.hpp"

namespace korvalen {

namespace {

// Room a field may take once written: every byte doubled, two quotes, a delimiter or line feed.
std::size_t room_for(std::string_view text) {
    return 2 * text.size() + 3;
}

// Whether any of the eight bytes of word equals the byte of pattern (a byte repeated eight times).
inline bool has_byte(std::uint64_t word, std::uint64_t pattern) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::uint64_t x = word ^ pattern;
    return ((x - kOnes) & ~x & kHighs) != 0;
}

// Whether the field must be quoted: it holds the delimiter, a quote, LF or CR.
// Looked at eight bytes at a time, as this runs over every byte of an export.
bool needs_quotes(std::string_view text, char delimiter) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t d = kOnes * static_cast<unsigned char>(delimiter);
    auto special = [d](std::uint64_t w) {
        return has_byte(w, d) || has_byte(w, kOnes * '"') || has_byte(w, kOnes * '\n') ||
               has_byte(w, kOnes * '\r');
    };
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t w = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&w, p + i, 8);
            if (special(w)) return true;
        }
        if (n % 8 == 0) return false;
        std::memcpy(&w, p + n - 8, 8);  // the last eight bytes, overlapping
    } else if (n >= 4) {
        // Two overlapping four-byte loads cover every byte; whole loads keep the processor
        // from waiting on byte stores it would have to combine.
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | (std::uint64_t(hi) << 32);
    } else if (n > 0) {
        // The other bytes of w stay zero, which is never special (no delimiter is NUL).
        w = std::uint64_t(static_cast<unsigned char>(p[0])) |
            std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
            std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return special(w);
}

// Writes the field at dst, quoted where needed; returns its end.
char* put_field(char* dst, std::string_view text, char delimiter) {
    if (!needs_quotes(text, delimiter)) {
        if (!text.empty()) std::memcpy(dst, text.data(), text.size());
        return dst + text.size();
    }
    *dst++ = '"';
    while (!text.empty()) {
        // Up to and including the next quote, which is then doubled.
        std::size_t quote = text.find('"');
        std::size_t len = quote == std::string_view::npos ? text.size() : quote + 1;
        std::memcpy(dst, text.data(), len);
        dst += len;
        if (quote != std::string_view::npos) *dst++ = '"';
        text.remove_prefix(len);
    }
    *dst++ = '"';
    return dst;
}

// Lines gathered into large writes.
class LineWriter {
public:
    LineWriter(std::ofstream& file, char delimiter)
        : file_(file), delimiter_(delimiter), buffer_(2 * kChunk) {}

    // Appends one line; false if a write it needed failed.
    template <class Row>
    bool line(const Row& row, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            std::string_view text = row[i];
            make_room(room_for(text));
            char* end = put_field(buffer_.data() + used_, text, delimiter_);
            *end++ = i + 1 < size ? delimiter_ : '\n';
            used_ = static_cast<std::size_t>(end - buffer_.data());
        }
        if (size == 0) {
            make_room(1);
            buffer_[used_++] = '\n';
        }
        return used_ < kChunk || flush();
    }

    bool write(std::string_view bytes) {
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return flush_file();
    }

    bool flush() {
        file_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
        return flush_file();
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;

    // The buffer is flushed after each line that fills a chunk, so it grows only for a longer line.
    void make_room(std::size_t bytes) {
        if (used_ + bytes > buffer_.size()) buffer_.resize(used_ + bytes);
    }

    bool flush_file() {
        file_.flush();
        return static_cast<bool>(file_);
    }

    std::ofstream& file_;
    char delimiter_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace

std::string quote_field(std::string_view text, char delimiter) {
    std::string out(room_for(text), '\0');
    out.resize(static_cast<std::size_t>(put_field(out.data(), text, delimiter) - out.data()));
    return out;
}

namespace {

class DelimitedSink final : public RowSink {
   public:
    DelimitedSink(std::filesystem::path path, char delimiter)
        : path_(std::move(path)), delimiter_(delimiter) {}

    WriteResult header(std::span<const std::string> names) override {
        auto staged = StagedFile::create(path_);
        if (!staged) return write_failed(WriteStep::create_csv, staged.error());
        staged_.emplace(std::move(*staged));
        errno = 0;
        file_.open(staged_->path(), std::ios::binary | std::ios::out | std::ios::trunc);
        if (!file_) return write_failed(WriteStep::create_csv, system_error_text());

        // The byte order mark and the header line go out on their own, so a failure
        // there is named as such; rows are gathered into large writes.
        out_.emplace(file_, delimiter_);
        if (!out_->write("\xEF\xBB\xBF")) return write_failed(WriteStep::write_bom, system_error_text());
        if (!out_->line(names, names.size()) || !out_->flush())
            return write_failed(WriteStep::write_headers, system_error_text());
        return {};
    }

    WriteResult row(std::span<const std::string_view> cells) override {
        if (!out_->line(cells, cells.size())) return write_failed(WriteStep::write_row, system_error_text());
        return {};
    }

    WriteResult finish(Progress* progress) override {
        if (!out_->flush()) return write_failed(WriteStep::write_row, system_error_text());
        file_.close();
        if (!file_) return write_failed(WriteStep::write_row, system_error_text());
        if (progress && progress->cancelled()) return write_failed(WriteStep::cancelled);
        if (auto done = staged_->commit(); !done) return write_failed(WriteStep::create_csv, done.error());
        return {};
    }

   private:
    std::filesystem::path path_;
    char delimiter_;
    // Unfinished, the staged file goes with the sink, after the file is closed; the destination
    // was never touched.
    std::optional<StagedFile> staged_;
    std::ofstream file_;
    std::optional<LineWriter> out_;
};

}  // namespace

std::unique_ptr<RowSink> delimited_sink(const std::filesystem::path& path, char delimiter) {
    return std::make_unique<DelimitedSink>(path, delimiter);
}

}  // namespace korvalen
