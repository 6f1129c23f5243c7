// Zip container of an xlsx file: central directory (ZIP64 included) and streamed entry reading.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/byte_source.hpp"
#include "core/workbook/read_error.hpp"

struct z_stream_s;

namespace korvalen {

class Progress;

struct ZipEntry {
    std::string name;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
};

class ZipArchive {
public:
    static ReadResult<ZipArchive> open(ByteSource source);

    // Exact name first, then ignoring ASCII case and slash direction (some writers differ).
    const ZipEntry* find(std::string_view name) const;
    const std::vector<ZipEntry>& entries() const { return entries_; }
    ByteSource& source() { return source_; }
    // Every entry read from now on reports its bytes here and stops when the work is cancelled.
    void report_to(Progress* progress) { progress_ = progress; }
    Progress* progress() const { return progress_; }

private:
    ByteSource source_;
    Progress* progress_ = nullptr;
    std::vector<ZipEntry> entries_;
};

// Streams one entry's bytes, inflating as it goes; checks size and CRC at the end.
class EntryReader {
public:
    static ReadResult<EntryReader> open(ZipArchive& zip, const ZipEntry& entry);
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Fills up to cap bytes; 0 means the entry is complete and verified.
    ReadResult<std::size_t> read(char* dst, std::size_t cap);
    const std::string& name() const { return name_; }
    // The declared size, but no more than the compressed data can give: a bound for reservations.
    std::uint64_t plausible_size() const {
        return deflated_ ? std::min<std::uint64_t>(size_, compressed_ * 1032 + 64) : size_;
    }

private:
    EntryReader() = default;

    ByteSource* source_ = nullptr;
    Progress* progress_ = nullptr;
    std::string name_;
    std::uint64_t data_pos_ = 0;
    std::uint64_t compressed_ = 0;
    std::uint64_t in_left_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t expected_crc_ = 0;
    std::uint32_t crc_ = 0;
    bool deflated_ = false;
    bool done_ = false;
    std::unique_ptr<z_stream_s> zs_;
    std::vector<unsigned char> in_buf_;
};

}  // namespace korvalen
