// Template key: SipHash-1-3 (zero key) over each header's UTF-8 bytes followed by one FF byte.
#include <cstdint>
#include <cstdio>

#include "core/matching/cache.hpp"

namespace korvalen {

namespace {

// `b` must be from 1 to 63: with 0 the right shift would be by 64, which is undefined for a 64-bit
// value.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Streaming SipHash-1-3: the digest of several writes equals that of their concatenation.
class SipHasher13 {
public:
    // Bytes gather in tail_ with the first one lowest, the fourth for example shifted by 24 bits,
    // and each full eight are mixed in. A partial word stays in tail_ for the next call, so it
    // does not matter how the input is split into writes.
    void write(const unsigned char* p, std::size_t n) {
        length_ += n;
        for (std::size_t i = 0; i < n; ++i) {
            tail_ |= std::uint64_t{p[i]} << (8 * tail_len_);
            if (++tail_len_ == 8) {
                compress(tail_);
                tail_ = 0;
                tail_len_ = 0;
            }
        }
    }

    std::uint64_t finish() {
        // At most seven bytes are waiting here, so the top byte of the last word is free for the
        // total length modulo 256. This changes the state, so a hasher gives one digest and is
        // then used up.
        compress(tail_ | (std::uint64_t{length_ & 0xFF} << 56));
        v2_ ^= 0xFF;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round() {
        v0_ += v1_, v1_ = rotl(v1_, 13), v1_ ^= v0_, v0_ = rotl(v0_, 32);
        v2_ += v3_, v3_ = rotl(v3_, 16), v3_ ^= v2_;
        v0_ += v3_, v3_ = rotl(v3_, 21), v3_ ^= v0_;
        v2_ += v1_, v1_ = rotl(v1_, 17), v1_ ^= v2_, v2_ = rotl(v2_, 32);
    }
    // One round for each word here and three in finish() are the 1 and 3 of the name.
    void compress(std::uint64_t m) {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }

    // The initial state for the key (0, 0).
    std::uint64_t v0_ = 0x736f6d6570736575ULL, v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL, v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::size_t tail_len_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::string template_key(const std::vector<std::string>& headers) {
    SipHasher13 h;
    const unsigned char separator = 0xFF;
    for (const std::string& header : headers) {
        h.write(reinterpret_cast<const unsigned char*>(header.data()), header.size());
        // FF occurs in no valid UTF-8, so it marks where a header ends: "ab", "c" and "a", "bc"
        // would otherwise give the same key.
        h.write(&separator, 1);
    }
    // Room for 16 hex digits and the closing zero. Leading zeros are not written, so a key can be
    // shorter. Remembered layouts are looked up by this string, so any change to the hash or its
    // format would leave the stored ones unfound.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h.finish()));
    return hex;
}

}  // namespace korvalen
