// Streaming XML scanner: read-ahead, encoding detection and transcoding to UTF-8, tokens.
#include "core/workbook/xlsx/xml.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/unicode.hpp"
#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

namespace {

// Turns the bytes of one zip entry into start, text and end tokens whose views point straight into
// one buffer. next() has parse_markup() cut a token and calls more() when the tag is incomplete;
// more() shifts the unread rest forward and takes bytes from fill(), which reads the entry
// directly, through the ReadAhead thread, or by way of transcode(). The encoding is settled on the
// first bytes and again at the XML declaration. Names, texts and attribute values hold only until
// the next call of next(), because more() may move or reallocate the buffer.
constexpr std::size_t kInitialBuffer = 1 << 18;
constexpr std::size_t kMaxBuffer = 1 << 25;  // bounds a single tag or comment
constexpr std::size_t kMaxDepth = 256;

// Character classes by table: the scanner asks these for nearly every byte of a tag.
constexpr unsigned char kSpace = 1, kNameEnd = 2;
// White space carries both bits, so a name stops at it as well as at '>', '/' and '='.
constexpr auto kClass = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace | kNameEnd;
    for (unsigned char c : {'>', '/', '='}) t[c] = kNameEnd;
    return t;
}();
// The cast matters: where char is signed, a byte above 0x7F would be a negative index.
bool is_space(char c) { return kClass[static_cast<unsigned char>(c)] & kSpace; }
bool ends_name(char c) { return kClass[static_cast<unsigned char>(c)] & kNameEnd; }

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// "x:row" gives "row" and sets prefixed; a name without a colon comes back whole.
std::string_view local_of(std::string_view qname, bool* prefixed = nullptr) {
    std::size_t colon = qname.rfind(':');
    if (prefixed) *prefixed = colon != std::string_view::npos;
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

const char* find2(const char* b, const char* e, const char* pat, std::size_t n) {
    auto it = std::search(b, e, pat, pat + n);
    return it == e ? nullptr : it;
}

// windows-1252 at 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

}  // namespace

// A producer thread fills a ring of chunks from the entry (inflate and CRC) while the scanner
// works on the previous ones; the scanner copies chunks out, so the two never share a buffer.
class ReadAhead {
public:
    // The thread starts in the body, after the chunks have their size, because it writes into them
    // at once. While it runs, nobody else may read from in.
    explicit ReadAhead(EntryReader& in) : in_(in) {
        for (auto& c : ring_) c.data.resize(kChunk);
        thread_ = std::thread([this] { produce(); });
    }
    // stop_ is set under the lock, so the producer cannot check it, miss the change and then sleep
    // through the wake-up. A read in progress is finished first; join() then keeps the ring and
    // the mutex alive until the thread is gone.
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Blocks until a chunk is ready or the input has ended, then copies what is there without
    // waiting for cap to fill. For a cap above 0, a result of 0 therefore means the end.
    ReadResult<std::size_t> read(char* dst, std::size_t cap) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ > 0 || finished_; });
        std::size_t n = 0;
        while (count_ > 0 && n < cap) {
            Chunk& c = ring_[head_];
            std::size_t take = std::min(cap - n, c.len - c.used);
            // Copying without the lock is possible because the producer writes to the slot after
            // the last filled one and waits while all are full, so the chunk at head_ stays
            // untouched until count_ drops.
            lock.unlock();
            std::memcpy(dst + n, c.data.data() + c.used, take);
            lock.lock();
            c.used += take;
            n += take;
            if (c.used == c.len) {
                // head_ goes up as count_ goes down, so the slot the producer is filling stays the
                // same: head 1 with count 2 means slot 3, and so does head 2 with count 1.
                head_ = (head_ + 1) % kChunks;
                --count_;
                changed_.notify_all();
            }
        }
        // Chunks read before a failure are handed out first; the error shows once nothing is left.
        if (n == 0 && error_) return fail(*error_);
        return n;
    }

private:
    // Up to 4 chunks of 256 KiB, 1 MiB in all, are held ahead of the scanner.
    static constexpr std::size_t kChunks = 4, kChunk = 1 << 18;
    struct Chunk {
        std::vector<char> data;
        std::size_t len = 0, used = 0;
    };

    void produce() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return count_ < kChunks || stop_; });
            if (stop_) return;
            Chunk& c = ring_[(head_ + count_) % kChunks];
            lock.unlock();
            ReadResult<std::size_t> n{0};
            try {
                n = in_.read(c.data.data(), c.data.size());
            } catch (const std::exception&) {
                n = fail(ReadError::out_of_memory);
            }
            lock.lock();
            // An empty or failed read ends the thread. error_ is stored before finished_ is
            // announced, both under the lock, so read() sees them together.
            if (!n || *n == 0) {
                if (!n) error_ = n.error();
                finished_ = true;
                changed_.notify_all();
                return;
            }
            c.len = *n;
            c.used = 0;
            ++count_;
            changed_.notify_all();
        }
    }

    EntryReader& in_;
    std::array<Chunk, kChunks> ring_;
    std::size_t head_ = 0, count_ = 0;
    bool finished_ = false, stop_ = false;
    std::optional<ReadFailure> error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// With read_ahead the producer thread does the reading from in, and fill() must go through ahead_.
// The entry reader has to outlive the scanner in both modes.
XmlScanner::XmlScanner(EntryReader& in, bool read_ahead) : in_(in) {
    if (read_ahead) ahead_ = std::make_unique<ReadAhead>(in);
}

// Defined here, where ReadAhead is a complete type; destroying ahead_ stops and joins its thread.
XmlScanner::~XmlScanner() = default;

// Matches the name without its prefix and takes the first hit, so "id" also finds "r:id". The
// value is the raw text between the quotes, with references such as &amp; still in it. A missing
// attribute and an empty one both give an empty view; has_attr() tells them apart.
std::string_view XmlScanner::attr(std::string_view local) const {
    for (const auto& a : attrs_)
        if (a.name == local) return a.value;
    return {};
}

bool XmlScanner::has_attr(std::string_view local) const {
    for (const auto& a : attrs_)
        if (a.name == local) return true;
    return false;
}

// at is an offset into buf_, and consumed_ counts what has been shifted out before it: 262000
// consumed and at 100 report byte 262100. For transcoded input this counts UTF-8 bytes, not those
// of the entry. The first error stays.
void XmlScanner::fail_xml(std::string_view what, std::size_t at) {
    if (error_) return;
    error_ = ReadFailure{ReadError::malformed_xml,
                         in_.name() + ", byte " + std::to_string(consumed_ + at) + ": " + std::string(what)};
}

// Lets the code that reads the tokens stop the scan with its own error: next() then gives at most
// a pending end token before it returns false.
void XmlScanner::fail_content(ReadFailure failure) {
    if (!error_) error_ = std::move(failure);
}

// Moves the unread rest to the front and reads more; grows the buffer only when one token fills it.
bool XmlScanner::more() {
    // False without error_ means the end of input; the other false returns below set error_.
    if (eof_) return false;
    // The first size follows the entry, held between 4 KiB and 256 KiB: an expected 10000 bytes
    // give a buffer of 10001.
    if (buf_.empty())
        buf_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(in_.plausible_size() + 1, 1 << 12, kInitialBuffer)));
    // From here on pointers into the old buffer contents are stale, so next() takes b and e afresh
    // after each call.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        consumed_ += pos_;
        len_ -= pos_;
        pos_ = 0;
    }
    // Transcoding writes whole characters, so keep room for the longest one.
    if (buf_.size() - len_ < 8) {
        // The test precedes the doubling, so the last size may exceed kMaxBuffer but stays below
        // twice that: 5000 bytes reach 40960000 after 13 doublings.
        if (buf_.size() >= kMaxBuffer) {
            error_ = ReadFailure{ReadError::xml_token_too_long,
                                 in_.name() + ", byte " + std::to_string(consumed_)};
            return false;
        }
        buf_.resize(buf_.size() * 2);
    }
    auto n = fill(buf_.data() + len_, buf_.size() - len_);
    if (!n) {
        error_ = n.error();
        return false;
    }
    // Still returns true at the end, so that next() looks at the remaining bytes once more, now
    // with eof_ set.
    if (*n == 0) eof_ = true;
    len_ += *n;
    if (!started_ && len_ > 0) {
        started_ = true;
        detect_encoding();
    }
    return true;
}

// Returns 0 only at the end of input. Bytes that detect_encoding() or apply_declaration() put into
// raw_ are converted before anything more is read.
ReadResult<std::size_t> XmlScanner::fill(char* dst, std::size_t cap) {
    if (encoding_ == Encoding::utf8) return ahead_ ? ahead_->read(dst, cap) : in_.read(dst, cap);
    for (;;) {
        if (std::size_t n = transcode(dst, cap); n > 0) return n;
        if (raw_eof_) {
            // A leftover at the end, such as the odd last byte of UTF-16, becomes one U+FFFD; the
            // call after that finds raw_ used up and returns 0.
            if (raw_pos_ == raw_len_) return 0;
            raw_pos_ = raw_len_;  // half a character at the very end
            return put_utf8(dst, 0xFFFD);
        }
        if (raw_.size() < (1u << 16)) raw_.resize(1u << 16);
        // At most 3 bytes are left here, a high surrogate and half of its partner, so there is
        // room to read; a read into no space would look like the end.
        std::memmove(raw_.data(), raw_.data() + raw_pos_, raw_len_ - raw_pos_);
        raw_len_ -= raw_pos_;
        raw_pos_ = 0;
        auto r = ahead_ ? ahead_->read(raw_.data() + raw_len_, raw_.size() - raw_len_)
                        : in_.read(raw_.data() + raw_len_, raw_.size() - raw_len_);
        if (!r) return r;
        if (*r == 0) raw_eof_ = true;
        raw_len_ += *r;
    }
}

// Whole characters from raw_ into dst; stops before one that is incomplete or does not fit.
std::size_t XmlScanner::transcode(char* dst, std::size_t cap) {
    auto u = reinterpret_cast<const unsigned char*>(raw_.data());
    std::size_t w = 0;
    // 4 bytes is the longest UTF-8 character, so the one about to be written fits.
    while (raw_pos_ < raw_len_ && cap - w >= 4) {
        char32_t cp;
        if (encoding_ == Encoding::latin1 || encoding_ == Encoding::cp1252) {
            cp = u[raw_pos_++];
            // Byte 0x80 becomes U+20AC; byte 0x81 has a 0 in the table and stays U+0081.
            if (encoding_ == Encoding::cp1252 && cp >= 0x80 && cp < 0xA0 && kCp1252[cp - 0x80]) cp = kCp1252[cp - 0x80];
        } else {
            auto unit = [&](std::size_t at) -> char32_t {
                return encoding_ == Encoding::utf16le ? u[at] | (u[at + 1] << 8) : (u[at] << 8) | u[at + 1];
            };
            if (raw_len_ - raw_pos_ < 2) break;
            cp = unit(raw_pos_);
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // The second half may still be on its way, so wait for it unless the input has
                // ended.
                if (raw_len_ - raw_pos_ < 4 && !raw_eof_) break;
                char32_t lo = raw_len_ - raw_pos_ >= 4 ? unit(raw_pos_ + 2) : 0;
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. This step of 2 and the
                    // common one below pass all four bytes; an unpaired half passes two, and the
                    // next unit is read on its own.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    raw_pos_ += 2;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            raw_pos_ += 2;
        }
        w += put_utf8(dst + w, cp);
    }
    return w;
}

// A byte-order mark, or the zero bytes of UTF-16 around the first character, tell the encoding.
void XmlScanner::detect_encoding() {
    auto b = reinterpret_cast<const unsigned char*>(buf_.data());
    if (len_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        // at_start_ stays set, so a declaration right after the mark still counts as the first
        // thing.
        pos_ = 3;
        return;
    }
    if (len_ < 2) return;
    std::size_t skip = 0;
    if (b[0] == 0xFF && b[1] == 0xFE) encoding_ = Encoding::utf16le, skip = 2;
    else if (b[0] == 0xFE && b[1] == 0xFF) encoding_ = Encoding::utf16be, skip = 2;
    else if (b[0] != 0 && b[1] == 0) encoding_ = Encoding::utf16le;
    else if (b[0] == 0 && b[1] != 0) encoding_ = Encoding::utf16be;
    else return;
    // The bytes already read are still UTF-16, so they go to raw_ without the mark. The emptied
    // buffer makes next() call more(), which refills it through transcode().
    raw_.assign(buf_.begin() + static_cast<std::ptrdiff_t>(skip), buf_.begin() + static_cast<std::ptrdiff_t>(len_));
    raw_pos_ = 0;
    raw_len_ = raw_.size();
    len_ = pos_ = 0;
}

// The encoding named in <?xml ... ?>: an 8-bit one re-reads everything after the declaration.
bool XmlScanner::apply_declaration(std::string_view decl) {
    std::size_t k = decl.find("encoding");
    if (k == std::string_view::npos) return true;
    k += 8;
    while (k < decl.size() && is_space(decl[k])) ++k;
    if (k == decl.size() || decl[k] != '=') return true;
    ++k;
    while (k < decl.size() && is_space(decl[k])) ++k;
    if (k == decl.size() || (decl[k] != '"' && decl[k] != '\'')) return true;
    std::size_t close = decl.find(decl[k], k + 1);
    if (close == std::string_view::npos) return true;
    std::string name(decl.substr(k + 1, close - k - 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    Encoding declared;
    if (name == "utf-8" || name == "utf8" || name.starts_with("utf-16") || name == "unicode") {
        return true;  // the bytes themselves tell UTF-8 from UTF-16
    } else if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
               name == "latin-1" || name == "l1" || name == "cp819" || name == "us-ascii" || name == "ascii") {
        declared = Encoding::latin1;
    } else if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") {
        declared = Encoding::cp1252;
    } else {
        error_ = ReadFailure{ReadError::xml_encoding, in_.name() + ": " + sanitize_utf8(name)};
        return false;
    }
    if (encoding_ != Encoding::utf8) return true;  // UTF-16 bytes outrank a wrong declaration
    encoding_ = declared;
    // Everything behind the declaration was taken in unconverted. It moves to raw_, and cutting
    // len_ back to pos_ makes next() ask for it again in UTF-8.
    raw_.assign(buf_.begin() + static_cast<std::ptrdiff_t>(pos_), buf_.begin() + static_cast<std::ptrdiff_t>(len_));
    raw_pos_ = 0;
    raw_len_ = raw_.size();
    // The entry may have ended, but raw_ has yet to be converted: the end passes to raw_eof_, and
    // eof_ must be cleared or more() would refuse to run.
    raw_eof_ = eof_;
    eof_ = false;
    len_ = pos_;
    return true;
}

bool XmlScanner::next() {
    // The end token of <c/>: name_ still holds the name from the start token, as the buffer has
    // not moved since.
    if (pending_end_) {
        pending_end_ = false;
        token_ = XmlToken::end;
        return true;
    }
    if (error_) return false;
    for (;;) {
        if (pos_ == len_) {
            if (!more()) {
                if (error_) return false;
                // Running out of input is a normal end only when every element is closed and at
                // least one byte was read.
                if (!stack_ends_.empty()) fail_xml("document ends inside an element", len_);
                else if (!started_)
                    error_ = ReadFailure{ReadError::malformed_xml, in_.name() + ": empty part"};
                return false;
            }
            continue;
        }
        const char* b = buf_.data() + pos_;
        const char* e = buf_.data() + len_;
        if (*b != '<') {
            const char* lt = static_cast<const char*>(std::memchr(b, '<', static_cast<std::size_t>(e - b)));
            const char* stop = lt;
            if (!lt) {
                // Text is gathered until it fills half the buffer, 131072 of 262144 bytes, and is
                // then handed out in pieces. Readers must therefore join text tokens that follow
                // each other.
                if (!eof_ && static_cast<std::size_t>(e - b) < buf_.size() / 2) {
                    if (!more() && error_) return false;
                    continue;
                }
                // Deliver a piece, but never cut an entity reference in two.
                stop = e;
                if (!eof_) {
                    // Looks back over the last 16 bytes. A ';' first means no reference is open
                    // there; an '&' first ends the piece before it, so "a &am" gives "a " and
                    // "&am" waits for the rest.
                    for (const char* p = e; p > b && e - p < 16;) {
                        --p;
                        if (*p == ';') break;
                        if (*p == '&') {
                            stop = p;
                            break;
                        }
                    }
                    // Nor a CR from the LF that may follow it.
                    if (stop > b && stop[-1] == '\r') --stop;
                    if (stop == b) {
                        if (!more() && error_) return false;
                        continue;
                    }
                }
            }
            pos_ += static_cast<std::size_t>(stop - b);
            // Even white space before <?xml ends the start, and its encoding is then not applied.
            at_start_ = false;
            // Outside the root element white space is dropped, and other text is an error.
            if (stack_ends_.empty()) {
                for (const char* p = b; p < stop; ++p)
                    if (!is_space(*p)) {
                        fail_xml("text outside the root element", static_cast<std::size_t>(p - buf_.data()));
                        return false;
                    }
                continue;
            }
            token_ = XmlToken::text;
            text_ = std::string_view(b, static_cast<std::size_t>(stop - b));
            // Tells the reader of the token that references in this text still need decoding; in
            // CDATA an '&' is just an '&'.
            cdata_ = false;
            return true;
        }
        switch (parse_markup(b, e)) {
            case Parse::done: return true;
            case Parse::skipped: continue;
            case Parse::failed: return false;
            case Parse::incomplete:
                // more() has already reported the end and the markup was tried once more with all
                // the bytes there are.
                if (eof_) {
                    fail_xml("document ends inside a tag", pos_);
                    return false;
                }
                if (!more()) {
                    if (!error_) fail_xml("document ends inside a tag", pos_);
                    return false;
                }
                continue;
        }
    }
}

// Parses one piece of markup that begins at b. On incomplete, pos_ and the element stack are
// unchanged, and the whole piece is parsed again from its '<' once more bytes are there; so state
// may change only after the closing mark is found, or must be put back.
XmlScanner::Parse XmlScanner::parse_markup(const char* b, const char* e) {
    auto at = [&](const char* p) { return static_cast<std::size_t>(p - buf_.data()); };
    if (e - b < 2) return Parse::incomplete;
    bool first = at_start_;
    at_start_ = false;
    if (b[1] == '/') {
        const char* gt = static_cast<const char*>(std::memchr(b + 2, '>', static_cast<std::size_t>(e - b - 2)));
        if (!gt) return Parse::incomplete;
        const char* ne = gt;
        while (ne > b + 2 && is_space(ne[-1])) --ne;
        std::string_view qname(b + 2, static_cast<std::size_t>(ne - b - 2));
        // stack_names_ holds the open names end to end and stack_ends_ where each one ends. With
        // sheetData and row open these are "sheetDatarow" and 9, 12, so the innermost name runs
        // from 9 to 12. Names are compared with their prefix.
        std::size_t top_begin = stack_ends_.size() > 1 ? stack_ends_[stack_ends_.size() - 2] : 0;
        if (stack_ends_.empty() ||
            !same(std::string_view(stack_names_).substr(top_begin, stack_ends_.back() - top_begin), qname)) {
            fail_xml("unexpected end tag </" + std::string(qname) + ">", at(b));
            return Parse::failed;
        }
        stack_ends_.pop_back();
        stack_names_.resize(top_begin);
        token_ = XmlToken::end;
        name_ = local_of(qname);
        pos_ = at(gt + 1);
        return Parse::done;
    }
    if (b[1] == '?') {
        const char* q = find2(b + 2, e, "?>", 2);
        if (!q) {
            // Put back for the retry, or a declaration split between two reads would lose its
            // encoding.
            at_start_ = first;
            return Parse::incomplete;
        }
        // Must come before apply_declaration(), which takes the bytes from pos_ on as those still
        // to convert.
        pos_ = at(q + 2);
        std::string_view pi(b + 2, static_cast<std::size_t>(q - b - 2));
        // The white space test keeps <?xml-stylesheet ...?> from being taken for the declaration.
        if (first && pi.size() > 3 && pi.starts_with("xml") && is_space(pi[3]) && !apply_declaration(pi))
            return Parse::failed;
        return Parse::skipped;
    }
    if (b[1] == '!') {
        // A comment may be shorter than the other markup: tell them apart by what is there.
        std::string_view have(b, static_cast<std::size_t>(std::min<std::ptrdiff_t>(e - b, 9)));
        auto may_be = [&](std::string_view full) { return full.starts_with(have.substr(0, std::min(have.size(), full.size()))); };
        // "<!-" could still become a comment, so it waits; "<!x" fits none of the three forms and
        // falls through to the error at once.
        if (have.size() < 4 && may_be("<!--")) return Parse::incomplete;
        if (have.size() < 9 && (may_be("<![CDATA[") || may_be("<!DOCTYPE"))) return Parse::incomplete;
        if (have.starts_with("<!--")) {
            // The search starts behind the opening mark, so "<!-->" does not count as closed.
            const char* q = find2(b + 4, e, "-->", 3);
            if (!q) return Parse::incomplete;
            pos_ = at(q + 3);
            return Parse::skipped;
        }
        if (have.starts_with("<![CDATA[")) {
            // Unlike plain text, a CDATA section comes as one token, so it has to fit into the
            // buffer whole.
            const char* q = find2(b + 9, e, "]]>", 3);
            if (!q) return Parse::incomplete;
            pos_ = at(q + 3);
            if (stack_ends_.empty()) {
                fail_xml("text outside the root element", at(b));
                return Parse::failed;
            }
            token_ = XmlToken::text;
            text_ = std::string_view(b + 9, static_cast<std::size_t>(q - b - 9));
            cdata_ = true;
            return Parse::done;
        }
        // A document type is refused outright, so there are no entity declarations to follow.
        if (have.starts_with("<!DOCTYPE")) {
            error_ = ReadFailure{ReadError::xml_doctype, in_.name()};
            return Parse::failed;
        }
        fail_xml("unknown markup", at(b));
        return Parse::failed;
    }

    // Start tag: name, then attributes name="value" or name='value', then > or />.
    const char* p = b + 1;
    while (p < e && !ends_name(*p)) ++p;
    // The name may go on in the next read.
    if (p == e) return Parse::incomplete;
    std::string_view qname(b + 1, static_cast<std::size_t>(p - b - 1));
    if (qname.empty()) {
        fail_xml("element without a name", at(b));
        return Parse::failed;
    }
    // Cleared on each attempt, since a retry collects the attributes again from the first.
    attrs_.clear();
    bool self_closing = false;
    for (;;) {
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 == e) return Parse::incomplete;
            if (p[1] != '>') {
                fail_xml("expected '>' after '/'", at(p));
                return Parse::failed;
            }
            // Both ways out of the loop leave p on the '>', which is where pos_ is taken from
            // below.
            self_closing = true;
            ++p;
            break;
        }
        // Refuses a="1"b="2", where the byte before b is a quote.
        if (p > b + 1 && !is_space(p[-1])) {
            fail_xml("expected white space between attributes", at(p));
            return Parse::failed;
        }
        const char* an = p;
        while (p < e && !ends_name(*p)) ++p;
        if (p == e) return Parse::incomplete;
        std::string_view aname(an, static_cast<std::size_t>(p - an));
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        if (aname.empty() || *p != '=') {
            fail_xml("expected an attribute", at(p));
            return Parse::failed;
        }
        ++p;
        while (p < e && is_space(*p)) ++p;
        if (p == e) return Parse::incomplete;
        char quote = *p;
        if (quote != '"' && quote != '\'') {
            fail_xml("expected a quoted attribute value", at(p));
            return Parse::failed;
        }
        // Looks for the matching quote alone, so a '>' or the other kind of quote may stand inside
        // a value.
        const char* q = static_cast<const char*>(std::memchr(p + 1, quote, static_cast<std::size_t>(e - p - 1)));
        if (!q) return Parse::incomplete;
        XmlAttr a;
        a.name = local_of(aname, &a.prefixed);
        a.value = std::string_view(p + 1, static_cast<std::size_t>(q - p - 1));
        // Drops xmlns and xmlns:r but keeps a name such as xmlnsx. Namespaces are not resolved;
        // prefixed merely records that there was a prefix.
        if (!(aname.starts_with("xmlns") && (aname.size() == 5 || aname[5] == ':'))) attrs_.push_back(a);
        p = q + 1;
    }
    // Checked before the push, so at most 256 elements are open; at that depth a self-closing one
    // is refused too.
    if (stack_ends_.size() >= kMaxDepth) {
        error_ = ReadFailure{ReadError::xml_too_deep, in_.name()};
        return Parse::failed;
    }
    token_ = XmlToken::start;
    name_ = local_of(qname);
    pos_ = at(p + 1);
    // A self-closing element is not put on the stack; the next call of next() delivers its end.
    if (self_closing) {
        pending_end_ = true;
    } else {
        // Keeps a copy of the name with its prefix, as the buffer may move before the end tag is
        // compared with it.
        stack_names_ += qname;
        stack_ends_.push_back(stack_names_.size());
    }
    return Parse::done;
}

}  // namespace korvalen
