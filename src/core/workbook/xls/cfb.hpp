// The compound-file container of .xls workbooks: its sector tables and directory, just far enough
// to find the workbook stream and read it piecewise through its sector chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/workbook/byte_source.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

class Progress;

class WorkbookStream {
public:
    // The stream named "Workbook" (else "Book") at the top of a compound file. A stream in the mini
    // stream is copied out whole: a progress, when given, gets its size as the total and is told
    // the bytes as they are copied, and a cancel ends the opening.
    static ReadResult<WorkbookStream> open(ByteSource source, Progress* progress = nullptr);
    // A file that is a bare workbook stream, without a container.
    static WorkbookStream whole_file(ByteSource source);

    std::uint64_t size() const { return size_; }
    // Copies n bytes at offset; false when the range lies outside the stream or reading fails.
    bool read(std::uint64_t offset, unsigned char* dst, std::size_t n);

private:
    ByteSource source_;
    std::uint32_t sector_size_ = 0;      // 0: the stream is the whole file, or held in small_
    std::vector<std::uint32_t> sectors_;  // the stream's sectors in order
    std::vector<unsigned char> small_;    // a stream below the cutoff, read whole from the mini stream
    std::uint64_t size_ = 0;
};

// The eight bytes every compound file starts with.
bool is_compound_file(const unsigned char* head, std::size_t size);

}  // namespace korvalen
