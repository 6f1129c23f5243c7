// Zip central directory parsing and entry streaming (zlib for inflate, libdeflate for CRC-32).
#include "core/workbook/xlsx/zip.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/progress.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

namespace {

// Reads a zip file from its end: ZipArchive::open finds the end record, follows it or its ZIP64
// counterpart to the central directory, and turns each record there into a ZipEntry.
// EntryReader::open checks an entry against its local header and prepares a raw inflate stream if
// needed. EntryReader::read then hands out the content in chunks, keeping a running size and CRC
// that are compared with the directory's values once the data ends. The reader points at the
// archive's own ByteSource, so the archive must outlive it and stay where it is.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// Signatures as little-endian numbers: 0x04034b50 stands in the file as the bytes 50 4B 03 04,
// which u32 joins the same way on any host.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
// Folds ASCII letters and backslashes only, so "XL\Workbook.xml" equals "xl/workbook.xml"; all
// other bytes must match exactly.
bool equal_loosely(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '\\' ? '/' : a[i], y = b[i] == '\\' ? '/' : b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

ReadResult<ZipArchive> ZipArchive::open(ByteSource source) {
    std::uint64_t size = source.size();
    unsigned char head[8] = {};
    // A failed read leaves head zeroed. That does no harm, as head only picks between two error
    // codes.
    if (size >= 8) (void)source.read_at(0, head, 8);
    bool starts_like_zip = size >= 4 && u32(head) == kLocalSig;
    if (size < 22)
        return fail(starts_like_zip ? ReadError::truncated_zip : ReadError::not_zip,
                    size == 0 ? "the file is empty" : "");

    // The end record sits in the last 64 KiB + 22 bytes; search backwards for its signature.
    std::size_t tail_len = static_cast<std::size_t>(std::min<std::uint64_t>(size, 65535 + 22));
    std::vector<unsigned char> tail(tail_len);
    if (!source.read_at(size - tail_len, tail.data(), tail_len)) return fail(ReadError::cannot_read_file);
    std::ptrdiff_t end_at = -1;
    // Starting 22 bytes before the end leaves room for a whole end record; the match nearest the
    // end of the file wins.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(tail_len) - 22; i >= 0; --i) {
        if (u32(&tail[i]) == kEndSig) {
            end_at = i;
            break;
        }
    }
    if (end_at < 0)
        return fail(starts_like_zip ? ReadError::truncated_zip : ReadError::not_zip,
                    starts_like_zip ? "end of central directory missing" : "");
    const unsigned char* end = &tail[end_at];
    std::uint64_t end_pos = size - tail_len + static_cast<std::uint64_t>(end_at);
    std::uint64_t count = u16(end + 10);
    std::uint64_t cd_size = u32(end + 12);
    std::uint64_t cd_offset = u32(end + 16);

    // A locator right before the end record means zip64 records, whatever the end record holds
    // (writers may put real values there as well as 0xFF..): the directory then ends at the zip64
    // record. The locator's offset is from the archive's start, so bytes put before the archive
    // move the record; it is then looked for where it ends at the locator, as writers put it.
    const bool saturated = count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF;
    unsigned char loc[20];
    const bool has_locator =
        end_pos >= 20 && source.read_at(end_pos - 20, loc, 20) && u32(loc) == kEnd64LocatorSig;
    if (!has_locator && saturated) return fail(ReadError::damaged_zip, "ZIP64 locator missing");
    if (has_locator) {
        const std::uint64_t loc_pos = end_pos - 20;
        unsigned char rec[56];
        // The order of the tests matters: pos comes from the file, and loc_pos - pos would wrap if
        // it lay behind the locator.
        auto record_at = [&](std::uint64_t pos) {
            return pos <= loc_pos && loc_pos - pos >= 56 && source.read_at(pos, rec, 56) &&
                   u32(rec) == kEnd64Sig;
        };
        std::uint64_t rec_pos = u64(loc + 8);
        // The second try assigns rec_pos, so the end_pos set from it below is right whichever
        // place held the record.
        const bool found = record_at(rec_pos) || (loc_pos >= 56 && record_at(rec_pos = loc_pos - 56));
        // Without the record, real values in the end record still do (the locator's signature
        // may then be the tail of something else).
        if (!found && saturated) return fail(ReadError::damaged_zip, "ZIP64 end record missing");
        if (found) {
            count = u64(rec + 32);
            cd_size = u64(rec + 40);
            cd_offset = u64(rec + 48);
            end_pos = rec_pos;
        }
    }
    // Keeps the subtraction below from wrapping and bounds the directory buffer by the size of the
    // file.
    if (cd_size > end_pos) return fail(ReadError::damaged_zip, "central directory outside the file");
    // Data prepended to the archive shifts every offset; the directory ends where the end record starts.
    std::uint64_t cd_start = end_pos - cd_size;
    if (cd_offset > cd_start) return fail(ReadError::truncated_zip, "central directory outside the file");
    // Example: 100 bytes put in front, end record at 1100, directory of 200 bytes, stored offset
    // 800. cd_start is 900, so shift is 100, and each local header offset is moved by it.
    std::uint64_t shift = cd_start - cd_offset;
    // A directory record takes at least 46 bytes, so this bounds the reserve below by what the
    // file can hold.
    if (count > cd_size / 46) return fail(ReadError::damaged_zip, "entry count exceeds central directory");

    std::vector<unsigned char> cd(static_cast<std::size_t>(cd_size));
    if (!source.read_at(cd_start, cd.data(), cd.size())) return fail(ReadError::cannot_read_file);

    ZipArchive zip;
    zip.entries_.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (cd.size() - p < 46 || u32(&cd[p]) != kCentralSig)
            return fail(ReadError::damaged_zip, "bad central directory entry");
        const unsigned char* h = &cd[p];
        ZipEntry e;
        e.flags = u16(h + 8);
        e.method = u16(h + 10);
        e.crc = u32(h + 16);
        e.compressed_size = u32(h + 20);
        e.size = u32(h + 24);
        std::size_t name_len = u16(h + 28), extra_len = u16(h + 30), comment_len = u16(h + 32);
        e.local_header = u32(h + 42);
        if (cd.size() - p - 46 < name_len + extra_len + comment_len)
            return fail(ReadError::damaged_zip, "bad central directory entry");
        e.name.assign(reinterpret_cast<const char*>(h + 46), name_len);
        // ZIP64 extra field: the 64-bit values for each 32-bit field that is saturated, in order.
        const unsigned char* x = h + 46 + name_len;
        const unsigned char* x_end = x + extra_len;
        while (x_end - x >= 4) {
            std::uint16_t id = u16(x), len = u16(x + 2);
            // A field that claims more bytes than are left ends the walk without failing the
            // archive; the values taken so far stand.
            if (x_end - x - 4 < len) break;
            if (id == 0x0001) {
                const unsigned char* v = x + 4;
                const unsigned char* v_end = v + len;
                auto take = [&](std::uint64_t& field) {
                    if (v_end - v >= 8) {
                        field = u64(v);
                        v += 8;
                    }
                };
                // The order of these three is fixed by the format, and values that are not
                // saturated are left out: if only compressed_size is, the first eight bytes belong
                // to it.
                if (e.size == 0xFFFFFFFF) take(e.size);
                if (e.compressed_size == 0xFFFFFFFF) take(e.compressed_size);
                if (e.local_header == 0xFFFFFFFF) take(e.local_header);
            }
            x += 4 + len;
        }
        e.local_header += shift;
        p += 46 + name_len + extra_len + comment_len;
        zip.entries_.push_back(std::move(e));
    }
    zip.source_ = std::move(source);
    return zip;
}

// Two full passes, so an exact match late in the directory beats a loose one before it. Of
// duplicate names the first wins. The pointer leads into entries_.
const ZipEntry* ZipArchive::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    for (const auto& e : entries_)
        if (equal_loosely(e.name, name)) return &e;
    return nullptr;
}

// zlib's inflate state points back at its z_stream, so the stream lives on the heap behind zs_ and
// keeps its address when the reader moves. next_in stays good too, as a moved vector keeps its
// buffer.
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() {
    if (zs_) inflateEnd(zs_.get());
}

ReadResult<EntryReader> EntryReader::open(ZipArchive& zip, const ZipEntry& entry) {
    if (entry.flags & 1) return fail(ReadError::encrypted_entry, entry.name);
    if (entry.method != 0 && entry.method != 8)
        return fail(ReadError::unsupported_compression,
                    entry.name + ", method " + std::to_string(entry.method));
    if (entry.method == 0 && entry.compressed_size != entry.size)
        return fail(ReadError::entry_size_mismatch, entry.name);
    ByteSource& src = zip.source();
    unsigned char lh[30];
    if (!src.read_at(entry.local_header, lh, 30)) return fail(ReadError::truncated_zip, entry.name);
    if (u32(lh) != kLocalSig) return fail(ReadError::damaged_zip, "bad local header of " + entry.name);
    // The two lengths are read from the local header because its extra field may differ in length
    // from the directory's. Sizes and CRC come from the directory.
    std::uint64_t data = entry.local_header + 30 + u16(lh + 26) + u16(lh + 28);
    if (data > src.size() || entry.compressed_size > src.size() - data)
        return fail(ReadError::truncated_zip, entry.name);

    EntryReader r;
    r.source_ = &src;
    // Taken once, here: report_to has to be called before the entry is opened for this reader to
    // report.
    r.progress_ = zip.progress();
    r.name_ = entry.name;
    r.data_pos_ = data;
    r.compressed_ = r.in_left_ = entry.compressed_size;
    r.size_ = entry.size;
    r.expected_crc_ = entry.crc;
    r.deflated_ = entry.method == 8;
    if (r.deflated_) {
        r.zs_ = std::make_unique<z_stream>();
        // Negative window bits mean raw deflate, with no zlib header or trailer. On failure zs_ is
        // dropped, so the destructor does not end a stream that never began.
        if (inflateInit2(r.zs_.get(), -MAX_WBITS) != Z_OK) {
            r.zs_.reset();
            return fail(ReadError::damaged_entry, entry.name);
        }
        if (!src.direct(0)) r.in_buf_.resize(1 << 16);
    }
    return r;
}

ReadResult<std::size_t> EntryReader::read(char* dst, std::size_t cap) {
    if (done_ || cap == 0) return 0;
    std::size_t n = 0;
    if (!deflated_) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(cap, in_left_));
        if (!source_->read_at(data_pos_ + (compressed_ - in_left_), dst, n))
            return fail(ReadError::truncated_zip, name_);
        in_left_ -= n;
        if (in_left_ == 0) done_ = true;
    } else {
        z_stream& zs = *zs_;
        zs.next_out = reinterpret_cast<Bytef*>(dst);
        // zlib counts in uInt, which can be narrower than size_t, hence the limit of 1 GiB a call,
        // here and for direct input.
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(cap, 1u << 30));
        uInt start_out = zs.avail_out;
        // Goes on until a byte comes out or the stream ends, because returning 0 tells the caller
        // that the entry is complete.
        while (zs.avail_out == start_out) {
            if (zs.avail_in == 0 && in_left_ > 0) {
                std::uint64_t pos = data_pos_ + (compressed_ - in_left_);
                std::size_t take;
                if (const unsigned char* direct = source_->direct(pos)) {
                    take = static_cast<std::size_t>(std::min<std::uint64_t>(in_left_, 1u << 30));
                    zs.next_in = const_cast<Bytef*>(direct);
                } else {
                    take = static_cast<std::size_t>(std::min<std::uint64_t>(in_left_, in_buf_.size()));
                    if (!source_->read_at(pos, in_buf_.data(), take))
                        return fail(ReadError::truncated_zip, name_);
                    zs.next_in = in_buf_.data();
                }
                zs.avail_in = static_cast<uInt>(take);
                in_left_ -= take;
            }
            int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                done_ = true;
                break;
            }
            // Z_BUF_ERROR only says that no progress was possible. While input is left to fetch,
            // the loop refills and goes on; with none left, the stream lacks its end.
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in_left_ == 0)
                return fail(ReadError::damaged_entry, name_ + ": compressed data ends early");
            if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(ReadError::damaged_entry, name_);
        }
        n = start_out - zs.avail_out;
    }
    produced_ += n;
    // Checked per chunk, so an entry that inflates past its declared size stops at the chunk that
    // crosses it.
    if (produced_ > size_) return fail(ReadError::entry_size_mismatch, name_);
    crc_ = static_cast<std::uint32_t>(libdeflate_crc32(crc_, dst, n));
    // Once per chunk the caller asked for (a quarter MiB while a sheet streams), so the cost is nil.
    if (progress_ && !progress_->advance(n)) return fail(ReadError::cancelled);
    // The last chunk is checked before it is returned, so a mismatch gives an error in its place.
    // Earlier chunks were handed out before the CRC could be compared.
    if (done_) {
        if (produced_ != size_) return fail(ReadError::entry_size_mismatch, name_);
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        if (crc_ != expected_crc_) return fail(ReadError::checksum_mismatch, name_);
#endif
    }
    return n;
}

}  // namespace korvalen
