// Equality, containment, then Jaro–Winkler over Unicode scalar values.
#include "core/matching/similarity.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/matching/matching.hpp"
#include "core/unicode.hpp"

namespace korvalen {

LoweredText lower_text(std::string_view text) { return as_lowered(to_lower(text)); }

LoweredText as_lowered(std::string_view text) {
    LoweredText out{std::string(text), decode_utf8(text), {}};
    // Jaro–Winkler costs the product of the lengths: a cell-sized header (32,767 characters)
    // would take seconds per pair. No real header differs only after this many characters.
    if (out.chars.size() > kSimilarityChars) out.chars.resize(kSimilarityChars);
    for (char32_t c : out.chars) {
        std::uint8_t& n = out.histogram[c % 128];
        if (n < 255) ++n;
    }
    out.trimmed_length = code_points(trim_space(out.utf8));
    return out;
}

std::size_t counted_containment(const LoweredText& source, const LoweredText& target) {
    std::size_t best = 0;
    if (target.trimmed_length >= kMinContainedLength && source.utf8.find(target.utf8) != std::string::npos)
        best = target.trimmed_length;
    if (source.trimmed_length >= kMinContainedLength && target.utf8.find(source.utf8) != std::string::npos)
        best = std::max(best, source.trimmed_length);
    return best;
}

double jaro_winkler(std::u32string_view a, std::u32string_view t) {
    if (a.empty() && t.empty()) return 1.0;
    if (a.empty() || t.empty()) return 0.0;
    const std::size_t half = std::max(a.size(), t.size()) / 2;
    const std::size_t window = half > 0 ? half - 1 : 0;

    // Headers are short; the flags live on the stack unless a text is unusually long.
    constexpr std::size_t kInline = 128;
    char a_inline[kInline], t_inline[kInline];
    std::vector<char> a_heap, t_heap;
    char* a_matched = a_inline;
    char* t_matched = t_inline;
    if (a.size() > kInline) a_heap.resize(a.size()), a_matched = a_heap.data();
    if (t.size() > kInline) t_heap.resize(t.size()), t_matched = t_heap.data();
    std::fill_n(a_matched, a.size(), 0);
    std::fill_n(t_matched, t.size(), 0);

    std::size_t m = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t lo = i > window ? i - window : 0;
        std::size_t hi = std::min(t.size(), i + window + 1);
        for (std::size_t j = lo; j < hi; ++j) {
            if (!t_matched[j] && t[j] == a[i]) {
                t_matched[j] = a_matched[i] = 1;
                ++m;
                break;
            }
        }
    }
    if (m == 0) return 0.0;

    std::size_t differing = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!t_matched[j]) ++j;
        if (a[i] != t[j]) ++differing;
        ++j;
    }
    const double md = static_cast<double>(m);
    const double transpositions = static_cast<double>(differing / 2);
    const double jaro = (md / static_cast<double>(a.size()) + md / static_cast<double>(t.size()) +
                         (md - transpositions) / md) /
                        3.0;
    if (!(jaro > 0.7)) return jaro;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < t.size() && a[prefix] == t[prefix]) ++prefix;
    return jaro + (1.0 - jaro) * (0.1 * static_cast<double>(prefix));
}

namespace {

// Two texts that are not equal score 1.0 only when they agree in every character compared,
// which a cut makes possible: they stay below an equal text, as their whole would.
double below_equal(double jw) {
    return std::min(jw, std::nextafter(1.0, 0.0));
}

}  // namespace

double lowered_similarity(const LoweredText& source, const LoweredText& target) {
    if (source.utf8 == target.utf8) return 1.0;
    if (counted_containment(source, target) > 0) return 0.9;
    return below_equal(jaro_winkler(source.chars, target.chars));
}

double lowered_similarity_above(const LoweredText& source, const LoweredText& target, double floor) {
    if (source.utf8 == target.utf8) return 1.0;
    if (counted_containment(source, target) > 0) return 0.9;
    // Jaro grows with the number of matches m, which cannot exceed the characters the texts share
    // (counted per bucket, so collisions only loosen the bound); Winkler then adds at most the
    // bonus of the real common prefix.
    const auto& ha = source.histogram;
    const auto& ht = target.histogram;
    // Counts saturate at 255, so they are exact on the side of a text shorter than that.
    const std::size_t shorter = std::min(source.chars.size(), target.chars.size());
    std::size_t shared = shorter;
    if (shorter < 255) {
        unsigned sum = 0;
        for (std::size_t b = 0; b < ha.size(); ++b) sum += std::min(ha[b], ht[b]);
        shared = std::min<std::size_t>(sum, shorter);
    }
    const double m = static_cast<double>(shared);
    const double jaro_bound =
        (m / static_cast<double>(source.chars.size()) + m / static_cast<double>(target.chars.size()) + 1.0) / 3.0;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < source.chars.size() && prefix < target.chars.size() &&
           source.chars[prefix] == target.chars[prefix])
        ++prefix;
    const double bound = jaro_bound + (1.0 - jaro_bound) * (0.1 * static_cast<double>(prefix));
    if (bound + 1e-9 < floor) return bound;
    return below_equal(jaro_winkler(source.chars, target.chars));
}

double similarity(std::string_view source_header, std::string_view target_lower) {
    return lowered_similarity(lower_text(source_header), as_lowered(target_lower));
}

}  // namespace korvalen
