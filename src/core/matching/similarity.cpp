// Equality, containment, then Jaro–Winkler over Unicode scalar values.
#include "core/matching/similarity.hpp"

#include <algorithm>
#include <vector>

#include "core/matching/matching.hpp"
#include "core/unicode.hpp"

namespace korvalen {

LoweredText lower_text(std::string_view text) { return as_lowered(to_lower(text)); }

LoweredText as_lowered(std::string_view text) { return {std::string(text), decode_utf8(text)}; }

double jaro_winkler(std::u32string_view a, std::u32string_view t) {
    if (a.empty() && t.empty()) return 1.0;
    if (a.empty() || t.empty()) return 0.0;
    const std::size_t half = std::max(a.size(), t.size()) / 2;
    const std::size_t window = half > 0 ? half - 1 : 0;

    // Headers are short; the flags live on the stack unless a text is unusually long.
    constexpr std::size_t kInline = 128;
    char a_inline[kInline] = {}, t_inline[kInline] = {};
    std::vector<char> a_heap, t_heap;
    char* a_matched = a_inline;
    char* t_matched = t_inline;
    if (a.size() > kInline) a_heap.assign(a.size(), 0), a_matched = a_heap.data();
    if (t.size() > kInline) t_heap.assign(t.size(), 0), t_matched = t_heap.data();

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

double lowered_similarity(const LoweredText& source, const LoweredText& target) {
    if (source.utf8 == target.utf8) return 1.0;
    if (source.utf8.find(target.utf8) != std::string::npos || target.utf8.find(source.utf8) != std::string::npos)
        return 0.9;
    return jaro_winkler(source.chars, target.chars);
}

double lowered_similarity_above(const LoweredText& source, const LoweredText& target, double floor) {
    if (source.utf8 == target.utf8) return 1.0;
    if (source.utf8.find(target.utf8) != std::string::npos || target.utf8.find(source.utf8) != std::string::npos)
        return 0.9;
    // At most min(|A|, |T|) characters can match and the prefix bonus is at most 0.4 of the rest.
    const double shorter = static_cast<double>(std::min(source.chars.size(), target.chars.size()));
    const double jaro_bound =
        (shorter / static_cast<double>(source.chars.size()) + shorter / static_cast<double>(target.chars.size()) + 1.0) /
        3.0;
    const double bound = jaro_bound + (1.0 - jaro_bound) * 0.4;
    if (bound + 1e-9 < floor) return bound;
    return jaro_winkler(source.chars, target.chars);
}

double similarity(std::string_view source_header, std::string_view target_lower) {
    return lowered_similarity(lower_text(source_header), as_lowered(target_lower));
}

}  // namespace korvalen
