// Compound file: header, FAT (through the DIFAT), directory tree, mini stream. Every table is
// bounded by the file's own size and every chain by its table, so a lying file ends in an error.
#include "core/workbook/xls/cfb.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/progress.hpp"
#include "core/workbook/read_error.hpp"

namespace korvalen {

namespace {

// Opens a compound file and hands out its workbook stream as one run of bytes. Container parses in
// a fixed order: the header sets the sector size that each later step divides by, the FAT must be
// loaded before a chain can be followed, and the directory before a stream can be looked up. fill
// then leaves either a list of file sectors, which read maps to offsets on demand, or, for a
// stream below the cutoff, a complete copy in memory. Once opened, a WorkbookStream keeps only the
// source and that result; the tables go away with the Container.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// Same bits as kFreeSector, but found in directory links. find_stream needs no test for it,
// because it is beyond the index of the last entry.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;
// Mini sectors that lie one after another in the file are copied in reads of up to this much, and
// a progress hears of them as often.
constexpr std::size_t kMiniRun = 1 << 20;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: a byte of 0x80 or more shifted left by 24 as an int would
// not fit.
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::unexpected<ReadFailure> damaged(std::string_view detail) {
    return fail(ReadError::damaged_compound_file, std::string(detail));
}

// One directory slot. left, right and child are indexes into the directory, while start is a
// sector number: of the FAT when size reaches the cutoff, of the mini FAT below it, and for the
// root the first sector of the mini stream.
struct Entry {
    std::u16string name;
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// Compares without regard to case, for ASCII letters only; other characters must match exactly.
// The length test comes first so that both strings can be indexed together.
bool named(const Entry& e, std::string_view ascii) {
    if (e.name.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        char16_t c = e.name[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        char a = ascii[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (c != static_cast<char16_t>(a)) return false;
    }
    return true;
}

class Container {
public:
    explicit Container(ByteSource& source) : src_(source) {}

    // Must run first and succeed: it sets sector_ and file_sectors_, the divisor and the bound of
    // the other steps.
    ReadResult<void> read_header() {
        unsigned char h[kHeaderSize];
        if (src_.size() < kHeaderSize || !src_.read_at(0, h, kHeaderSize)) return damaged("truncated header");
        if (std::memcmp(h, kSignature, 8) != 0) return damaged("bad signature");
        if (u16(h + 0x1C) != 0xFFFE) return damaged("bad byte order mark");
        std::uint16_t shift = u16(h + 0x1E);
        if (shift != 9 && shift != 12) return damaged("bad sector size");
        // The stored value is a shift, 1 << 6 = 64. fill works with the constant kMiniSectorSize,
        // so no other size can be accepted here.
        if (u16(h + 0x20) != 6) return damaged("bad mini sector size");
        major_ = u16(h + 0x1A);
        sector_ = 1u << shift;
        fat_sectors_ = u32(h + 0x2C);
        first_dir_ = u32(h + 0x30);
        cutoff_ = u32(h + 0x38);
        first_minifat_ = u32(h + 0x3C);
        first_difat_ = u32(h + 0x44);
        // Rounded up, so a last sector cut short still counts: 1300 bytes in sectors of 512 give
        // 3. The header's own sector is included, which is harmless as this serves only as an
        // upper bound.
        file_sectors_ = (src_.size() + sector_ - 1) / sector_;
        // A FAT sector maps sector_/4 sectors; more of them than the file has sectors is a lie.
        if (fat_sectors_ == 0 || fat_sectors_ > file_sectors_) return damaged("sector table size beyond the file");
        // The header has room for 109 ids: 0x4C + 4 * 109 = 512, exactly its end. A larger FAT
        // goes on in the sectors that read_fat follows.
        for (std::size_t i = 0; i < 109 && fat_ids_.size() < fat_sectors_; ++i) fat_ids_.push_back(u32(h + 0x4C + 4 * i));
        return {};
    }

    // Works in two passes: first it completes the list of sectors that hold the FAT, then it joins
    // their contents in list order, so that fat_[s] is the sector after s.
    ReadResult<void> read_fat() {
        std::vector<unsigned char> buf(sector_);
        std::uint32_t next = first_difat_;
        std::uint64_t visited = 0;
        while (fat_ids_.size() < fat_sectors_) {
            if (next == kEndOfChain || next == kFreeSector) return damaged("sector table list ends early");
            if (++visited > file_sectors_) return damaged("sector table list loops");
            if (!read_sector(next, buf.data())) return damaged("sector table list outside the file");
            // The last four bytes of such a sector link to the next one, so a sector of 512 bytes
            // holds 127 ids and not 128.
            for (std::size_t i = 0; i + 1 < sector_ / 4 && fat_ids_.size() < fat_sectors_; ++i)
                fat_ids_.push_back(u32(buf.data() + 4 * i));
            next = u32(buf.data() + sector_ - 4);
        }
        for (std::uint32_t id : fat_ids_) {
            if (!read_sector(id, buf.data())) return damaged("sector table outside the file");
            for (std::size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(buf.data() + 4 * i));
        }
        return {};
    }

    // The sectors of a chain, at most `limit` of them (the rest of a longer chain is not needed).
    ReadResult<std::vector<std::uint32_t>> chain(std::uint32_t start, std::uint64_t limit,
                                                 const std::vector<std::uint32_t>& table,
                                                 bool regular) const {
        // Reaching the limit is a success even if later links are bad. A chain that ends early is
        // returned short without an error, so callers that need a certain length compare it
        // themselves.
        std::vector<std::uint32_t> out;
        std::vector<bool> seen(table.size());
        for (std::uint32_t s = start; s != kEndOfChain && out.size() < limit; s = table[s]) {
            if (s >= table.size()) return damaged("sector chain points outside the sector table");
            if (seen[s]) return damaged("sector chain loops");
            seen[s] = true;
            // Sector s starts at (s + 1) * sector_, as the header takes the first place. Only the
            // start has to lie inside the file; a cut-off tail is left to the readers. Mini sector
            // numbers count within the mini stream, so this test would be wrong for them.
            if (regular && (static_cast<std::uint64_t>(s) + 1) * sector_ >= src_.size())
                return damaged("sector outside the file");
            out.push_back(s);
        }
        return out;
    }

    ReadResult<void> read_directory() {
        auto sectors = chain(first_dir_, file_sectors_, fat_, true);
        if (!sectors) return fail(sectors.error());
        // Past this check entries_ holds at least four entries, since the smallest sector fits 512
        // / 128 of them. The calls to front() here and later depend on it.
        if (sectors->empty()) return damaged("no directory");
        std::vector<unsigned char> buf(sector_);
        for (std::uint32_t s : *sectors) {
            if (!read_sector(s, buf.data())) return damaged("directory outside the file");
            for (std::size_t at = 0; at + kEntrySize <= sector_; at += kEntrySize) {
                const unsigned char* p = buf.data() + at;
                Entry e;
                // The stored length is in bytes and is capped at the 64 of the name field. "Book"
                // with its terminator is 10 bytes, read as five units, and the loop below drops
                // the trailing zero.
                std::size_t bytes = std::min<std::size_t>(u16(p + 0x40), 64);
                for (std::size_t i = 0; i + 1 < bytes; i += 2) e.name += static_cast<char16_t>(u16(p + i));
                while (!e.name.empty() && e.name.back() == 0) e.name.pop_back();
                e.type = p[0x42];
                e.left = u32(p + 0x44);
                e.right = u32(p + 0x48);
                e.child = u32(p + 0x4C);
                e.start = u32(p + 0x74);
                e.size = u32(p + 0x78);
                // Version 3 files may leave garbage in the high half.
                if (major_ >= 4) e.size |= static_cast<std::uint64_t>(u32(p + 0x7C)) << 32;
                // Unused slots are kept too: the tree links are positions in the directory, and
                // leaving one out would shift the entries after it.
                entries_.push_back(std::move(e));
            }
        }
        if (entries_.front().type != 5) return damaged("no root entry");
        return {};
    }

    // The streams directly below the root, by a walk of the root's tree that visits each entry once.
    const Entry* find_stream(std::string_view name) const {
        std::vector<bool> seen(entries_.size());
        // Starts at the root's child and follows only left and right, so entries inside nested
        // storages are not searched. Missing links and repeated ones are both dropped by the index
        // and seen test, which also ends a looping tree. The pointer returned points into entries_
        // and lasts as long as the Container.
        std::vector<std::uint32_t> stack{entries_.front().child};
        while (!stack.empty()) {
            std::uint32_t i = stack.back();
            stack.pop_back();
            if (i >= entries_.size() || seen[i]) continue;
            seen[i] = true;
            const Entry& e = entries_[i];
            if (e.type == 2 && named(e, name)) return &e;
            stack.push_back(e.left);
            stack.push_back(e.right);
        }
        return nullptr;
    }

    ReadResult<void> fill(const Entry& e, std::uint32_t& sector_size, std::vector<std::uint32_t>& sectors,
                          std::vector<unsigned char>& small, Progress* progress) {
        // Checked before the roundings below, where a size near the top of 64 bits would wrap to a
        // small sector count, and before memory is allocated for the copy.
        if (e.size > src_.size()) return damaged("stream larger than the file");
        if (e.size >= cutoff_) {
            // Rounded up: 5000 bytes in sectors of 512 need 10. read indexes the list without a
            // check of its own, so a shorter chain must be refused here.
            std::uint64_t need = (e.size + sector_ - 1) / sector_;
            auto c = chain(e.start, need, fat_, true);
            if (!c) return fail(c.error());
            if (c->size() < need) return damaged("stream shorter than its size");
            sectors = std::move(*c);
            sector_size = sector_;
            return {};
        }
        // A small stream lives in the mini stream, which is the root entry's own chain.
        auto minifat_sectors = chain(first_minifat_, file_sectors_, fat_, true);
        if (!minifat_sectors) return fail(minifat_sectors.error());
        std::vector<std::uint32_t> minifat;
        std::vector<unsigned char> buf(sector_);
        for (std::uint32_t s : *minifat_sectors) {
            if (!read_sector(s, buf.data())) return damaged("mini sector table outside the file");
            for (std::size_t i = 0; i < sector_ / 4; ++i) minifat.push_back(u32(buf.data() + 4 * i));
        }
        // The same rounding in units of 64: 100 bytes need 2 mini sectors. An empty stream needs
        // none, so its start is never looked at and the copy stays empty.
        std::uint64_t need = (e.size + kMiniSectorSize - 1) / kMiniSectorSize;
        auto minis = chain(e.start, need, minifat, false);
        if (!minis) return fail(minis.error());
        if (minis->size() < need) return damaged("stream shorter than its size");
        const Entry& root = entries_.front();
        auto root_chain = chain(root.start, (root.size + sector_ - 1) / sector_, fat_, true);
        if (!root_chain) return fail(root_chain.error());
        small.resize(static_cast<std::size_t>(e.size));
        if (progress) progress->set_total(small.size());
        // Where mini sector k of the stream lies in the file.
        auto file_offset = [&](std::size_t k, std::uint64_t& offset) {
            // With sectors of 512, mini sector 10 is at byte 640 of the mini stream: index 1 of
            // the root's chain, 128 bytes in. If that entry is sector 7, the offset is 8 * 512 +
            // 128 = 4224.
            std::uint64_t at = static_cast<std::uint64_t>((*minis)[k]) * kMiniSectorSize;
            std::size_t index = static_cast<std::size_t>(at / sector_);
            if (index >= root_chain->size()) return false;
            offset = (static_cast<std::uint64_t>((*root_chain)[index]) + 1) * sector_ + at % sector_;
            return true;
        };
        std::size_t unreported = 0;
        // k moves on inside the body, by as many mini sectors as the run took.
        for (std::size_t k = 0; k < minis->size();) {
            std::uint64_t start = 0, next = 0;
            if (!file_offset(k, start)) return damaged("mini sector outside the mini stream");
            std::size_t from = k * kMiniSectorSize;
            // The last mini sector gives only what is left of the stream: of 100 bytes, the second
            // one gives 36.
            std::size_t n = std::min<std::size_t>(kMiniSectorSize, small.size() - from);
            for (++k; k < minis->size() && n < kMiniRun; ++k) {
                if (!file_offset(k, next)) return damaged("mini sector outside the mini stream");
                // k is not advanced on this break, so the mini sector that did not adjoin starts
                // the next run.
                if (next != start + n) break;
                n += std::min<std::size_t>(kMiniSectorSize, small.size() - k * kMiniSectorSize);
            }
            // The chains lie inside the file, but a last sector cut short by its end reads as zeros.
            std::uint64_t available = start < src_.size() ? src_.size() - start : 0;
            // The start of a run can itself be beyond the end of the file when its sector is cut
            // short before it. Then got is 0, nothing is read and the whole run becomes zeros.
            std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, available));
            if (got && !src_.read_at(start, small.data() + from, got))
                return damaged("mini stream outside the file");
            std::memset(small.data() + from + got, 0, n - got);
            unreported += n;
            // The second condition reports the remainder after the last run, so the reported bytes
            // add up to the total set above.
            if (progress && (unreported >= kMiniRun || k == minis->size())) {
                if (!progress->advance(unreported)) return fail(ReadError::cancelled);
                unreported = 0;
            }
        }
        // Zero tells read not to use a sector list; the bytes are in small.
        sector_size = 0;
        return {};
    }

    // A last sector cut short by the end of the file reads as zeros beyond it.
    bool read_sector(std::uint32_t id, unsigned char* dst) const {
        std::uint64_t at = (static_cast<std::uint64_t>(id) + 1) * sector_;
        if (at >= src_.size()) return false;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sector_, src_.size() - at));
        if (n < sector_) std::memset(dst + n, 0, sector_ - n);
        return src_.read_at(at, dst, n);
    }

private:
    // Borrowed, not owned: the source must stay in place while the Container is in use.
    ByteSource& src_;
    std::uint16_t major_ = 3;
    std::uint32_t sector_ = 512, fat_sectors_ = 0, first_dir_ = 0, cutoff_ = 4096, first_minifat_ = 0,
                  first_difat_ = 0;
    std::uint64_t file_sectors_ = 0;
    // fat_ids_ lists the sectors the FAT is stored in; fat_ is its content, indexed by sector
    // number.
    std::vector<std::uint32_t> fat_ids_, fat_;
    std::vector<Entry> entries_;
};

}  // namespace

// Fewer than 8 bytes is simply no match, and head is then not touched.
bool is_compound_file(const unsigned char* head, std::size_t size) {
    return size >= 8 && std::memcmp(head, kSignature, 8) == 0;
}

ReadResult<WorkbookStream> WorkbookStream::open(ByteSource source, Progress* progress) {
    Container c(source);
    if (auto r = c.read_header(); !r) return fail(r.error());
    if (auto r = c.read_fat(); !r) return fail(r.error());
    if (auto r = c.read_directory(); !r) return fail(r.error());
    // "Workbook" wins when a file holds both streams.
    const Entry* e = c.find_stream("Workbook");
    if (!e) e = c.find_stream("Book");
    if (!e) {
        // An xlsx package saved with a password is a compound file too.
        if (c.find_stream("EncryptedPackage")) return fail(ReadError::encrypted_workbook);
        return fail(ReadError::no_workbook_stream);
    }
    WorkbookStream s;
    auto filled = c.fill(*e, s.sector_size_, s.sectors_, s.small_, progress);
    if (!filled) return fail(filled.error());
    s.size_ = e->size;
    // Moved only now, since the Container reads through a reference to it up to the end of fill.
    s.source_ = std::move(source);
    return s;
}

// Leaves sector_size_ at 0 and small_ empty, the state in which read passes offsets straight to
// the source.
WorkbookStream WorkbookStream::whole_file(ByteSource source) {
    WorkbookStream s;
    s.size_ = source.size();
    s.source_ = std::move(source);
    return s;
}

bool WorkbookStream::read(std::uint64_t offset, unsigned char* dst, std::size_t n) {
    // Written as a subtraction because offset + n could overflow. With a size of 100, offset 90
    // and n 20, 20 > 10 refuses the read.
    if (offset > size_ || n > size_ - offset) return false;
    // An empty stream has an empty small_ too, so the size test keeps it from falling through to
    // the source; n can only be 0 then.
    if (!small_.empty() || size_ == 0) {
        if (n) std::memcpy(dst, small_.data() + offset, n);
        return true;
    }
    if (sector_size_ == 0) return source_.read_at(offset, dst, n);
    while (n > 0) {
        std::size_t index = static_cast<std::size_t>(offset / sector_size_);
        std::uint64_t within = offset % sector_size_;
        std::uint32_t first = sectors_[index];
        // Consecutive sectors are read in one go.
        std::uint64_t run = sector_size_ - within;
        // With sectors of 512, offset 700 and n 1000, the read starts 188 bytes into index 1,
        // which leaves 324. If indexes 1 to 3 are sectors 5, 6 and 7, run grows to 836 and then
        // 1348, and one read of 1000 bytes at 6 * 512 + 188 = 3260 is enough.
        for (std::size_t k = index + 1; run < n && k < sectors_.size() && sectors_[k] == first + (k - index); ++k)
            run += sector_size_;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(run, n));
        std::uint64_t at = (static_cast<std::uint64_t>(first) + 1) * sector_size_ + within;
        std::uint64_t available = at < source_.size() ? source_.size() - at : 0;
        std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(available, take));
        // A run that begins beyond the end of the file fails, while one that only ends beyond it
        // is filled up with zeros. After a failure dst may already hold the earlier runs.
        if (got == 0 || !source_.read_at(at, dst, got)) return false;
        std::memset(dst + got, 0, take - got);
        dst += take;
        offset += take;
        n -= take;
    }
    return true;
}

}  // namespace korvalen
