// Header similarity on lower-cased texts, split so that a header row is lower-cased once, not per pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalen {

// Characters of a header that the similarity score looks at; equality and containment see all.
inline constexpr std::size_t kSimilarityChars = 256;

// A header lower-cased, kept both as UTF-8 (for equality and containment) and as scalar values.
struct LoweredText {
    std::string utf8;
    std::u32string chars;  // the first kSimilarityChars only
    // Characters counted per bucket (code point modulo 128, saturating): bounds how many can match.
    std::array<std::uint8_t, 128> histogram{};
    // Characters left after trimming white space: a text of fewer than two is too short to count
    // as contained in another, or "E" would be found in "Price".
    std::size_t trimmed_length = 0;
};

inline constexpr std::size_t kMinContainedLength = 2;
// Containment of a text this short or shorter is shown as doubtful.
inline constexpr std::size_t kDoubtfulContainedLength = 3;

// Whether one text contains the other in a way that counts: the contained one is long enough.
// Gives the contained text's trimmed length, or 0 when neither counts.
std::size_t counted_containment(const LoweredText& source, const LoweredText& target);

LoweredText lower_text(std::string_view text);
// `text` must already be lower-cased.
LoweredText as_lowered(std::string_view text);

// Score of a lower-cased source header against a lower-cased target; the same value as similarity().
double lowered_similarity(const LoweredText& source, const LoweredText& target);
// Only scores strictly above `floor` matter to the caller: returns `floor` or less without
// computing Jaro–Winkler when an upper bound (from the characters the texts share and their
// common prefix) rules out a higher score. Exact otherwise.
double lowered_similarity_above(const LoweredText& source, const LoweredText& target, double floor);

double jaro_winkler(std::u32string_view a, std::u32string_view t);

}  // namespace korvalen
