// The bytes of a workbook file, whatever its format: read piecewise from disk, or a buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

#include "core/workbook/read_error.hpp"

namespace korvalen {

// A file read piecewise on demand, or a buffer in memory.
class ByteSource {
public:
    static ReadResult<ByteSource> open_file(const std::filesystem::path& path);
    // How many files open_file has opened in this process: tests check that a read opens its file once.
    static std::uint64_t files_opened();
    static ByteSource in_memory(std::span<const unsigned char> bytes);

    std::uint64_t size() const { return size_; }
    // Copies n bytes at offset; false when the range lies outside the source or reading fails.
    bool read_at(std::uint64_t offset, void* dst, std::size_t n);
    // In-memory sources hand out their bytes without a copy.
    const unsigned char* direct(std::uint64_t offset) const {
        return memory_.empty() ? nullptr : memory_.data() + offset;
    }

private:
    std::span<const unsigned char> memory_;
    std::unique_ptr<std::ifstream> file_;
    std::uint64_t size_ = 0;
};

}  // namespace korvalen
