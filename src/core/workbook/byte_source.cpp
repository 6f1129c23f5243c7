// Reading a workbook's bytes from a file or from memory.
#include "core/workbook/byte_source.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace korvalen {

namespace {

// Gives random access to a workbook's bytes through one interface, over an open file stream or a
// caller's buffer. open_file or in_memory sets the size once, and read_at checks each range
// against it before copying. This counter is shared by the whole process and atomic, so sources
// may be opened from several threads.
std::atomic<std::uint64_t> opened{0};

}  // namespace

ReadResult<ByteSource> ByteSource::open_file(const std::filesystem::path& path) {
    ByteSource s;
    std::error_code ec;
    // Opening a pipe or a device could block for good, before a cancel could act.
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) return fail(ReadError::cannot_open_file, "a directory");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return fail(ReadError::cannot_open_file, "not a regular file");
    opened.fetch_add(1, std::memory_order_relaxed);
    s.file_ = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*s.file_) return fail(ReadError::cannot_open_file, std::strerror(errno));
    s.file_->seekg(0, std::ios::end);
    auto end = s.file_->tellg();
    if (end < 0) return fail(ReadError::cannot_read_file);
    s.size_ = static_cast<std::uint64_t>(end);
    return s;
}

std::uint64_t ByteSource::files_opened() { return opened.load(std::memory_order_relaxed); }

ByteSource ByteSource::in_memory(std::span<const unsigned char> bytes) {
    ByteSource s;
    // Only the view is kept, so the buffer must outlive the source.
    s.memory_ = bytes;
    s.size_ = bytes.size();
    return s;
}

bool ByteSource::read_at(std::uint64_t offset, void* dst, std::size_t n) {
    // Written as a subtraction because offset + n could wrap around; the first test keeps size_ -
    // offset from going below zero.
    if (offset > size_ || n > size_ - offset) return false;
    if (n == 0) return true;
    if (!file_) {
        std::memcpy(dst, memory_.data() + offset, n);
        return true;
    }
    // A short read leaves the stream in a failed state, in which seeking and reading do nothing;
    // clearing it lets a later read succeed.
    file_->clear();
    file_->seekg(static_cast<std::streamoff>(offset));
    file_->read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(file_->gcount()) == n;
}

}  // namespace korvalen
