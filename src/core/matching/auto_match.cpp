// Proposing a source column per template column, and rebuilding remembered mappings.
#include <algorithm>

#include "core/matching/matching.hpp"
#include "core/matching/similarity.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

// Index k of the result is source column k, so a position found in the lowered texts can be used
// directly as a slot. Lowering once here spares repeating it for each template column and synonym.
std::vector<LoweredText> lower_all(const std::vector<std::string>& headers) {
    std::vector<LoweredText> out;
    out.reserve(headers.size());
    for (const std::string& h : headers) out.push_back(lower_text(h));
    return out;
}

// An empty `column` goes with the origin NoMatch; a filled one comes with the kind, score and pass
// that chose it.
struct Match {
    Slot column;
    SlotReason reason;
};

// How a winning pair matched; decided on the texts, not the score, since Jaro–Winkler can reach 0.9 too.
MatchKind kind_of(const LoweredText& source, const LoweredText& target, bool& doubtful) {
    doubtful = false;
    // Equality is tested before containment, so identical texts are reported as Equal and never as
    // doubtful.
    if (source.utf8 == target.utf8) return MatchKind::Equal;
    if (std::size_t contained = counted_containment(source, target); contained > 0) {
        // A short shared text proves little, so a containment up to the limit, inclusive, is
        // flagged as doubtful.
        doubtful = contained <= kDoubtfulContainedLength;
        return MatchKind::Contained;
    }
    doubtful = true;
    return MatchKind::Similar;
}

// Earliest candidate wins ties: the direct pass, then the members in table order, leftmost column first.
Match best_match_lowered(const SynonymTable& table, const std::vector<LoweredText>& sources,
                         std::string_view template_header) {
    // Exclusive: a score of exactly 0.8 is no match.
    constexpr double kThreshold = 0.8;
    double best = 0.0;
    Slot result;
    LoweredText winner;
    const std::string* winning_member = nullptr;  // null: the direct pass
    // Every source header would contain an empty one.
    if (is_blank(template_header)) return {Slot{}, slot_reason(SlotOrigin::NoMatch)};
    // `best` carries over from pass to pass, so a synonym must beat the direct result: after a
    // direct 0.9, a member's 0.9 changes nothing and its 0.95 takes over. At 1.0 the loop ends,
    // and later passes compare nothing.
    auto pass = [&](const LoweredText& target, const std::string* member) {
        for (std::size_t k = 0; k < sources.size() && best < 1.0; ++k) {
            double s = lowered_similarity_above(sources[k], target, std::max(kThreshold, best));
            if (s > kThreshold && s > best) {
                best = s;
                result = k;
                // A copy, because `target` is a temporary that ends with this pass, while kind_of
                // needs the winning text afterwards.
                winner = target;
                winning_member = member;
            }
        }
    };
    pass(lower_text(template_header), nullptr);
    // The group is looked up by the header exactly as written; only the comparisons use lowered
    // text.
    auto group = table.find(std::string(template_header));
    if (group != table.end())
        for (const std::string& member : group->second) pass(lower_text(member), &member);

    Match match{result, {}};
    if (!result) {
        match.reason.origin = SlotOrigin::NoMatch;
        return match;
    }
    match.reason.origin = SlotOrigin::Matched;
    match.reason.kind = kind_of(sources[*result], winner, match.reason.doubtful);
    match.reason.score = best;
    if (winning_member != nullptr) {
        match.reason.pass = MatchPass::Synonym;
        match.reason.synonym = *winning_member;
        match.reason.group = group->first;
    }
    return match;
}

}  // namespace

std::optional<std::size_t> best_match(const SynonymTable& table, const std::vector<std::string>& source_headers,
                                      std::string_view template_header) {
    return best_match_lowered(table, lower_all(source_headers), template_header).column;
}

// Mapping and reasons run parallel to the template headers, one slot each, empty when nothing
// matched. Columns are matched independently, so several may get the same source column.
MatchedMapping auto_match(const SynonymTable& table, const std::vector<std::string>& template_headers,
                          const std::vector<std::string>& source_headers) {
    const std::vector<LoweredText> sources = lower_all(source_headers);
    ColumnMapping mapping;
    MappingReasons reasons;
    mapping.reserve(template_headers.size());
    reasons.reserve(template_headers.size());
    for (const std::string& p : template_headers) {
        Match m = best_match_lowered(table, sources, p);
        mapping.push_back({p, {m.column}});
        reasons.push_back({std::move(m.reason)});
    }
    return {std::move(mapping), std::move(reasons)};
}

// Remembered names are looked up exactly, case included. A template column falls back to automatic
// matching only when none of its names is found; a partial find is kept as it is.
MatchedMapping apply_remembered_mapping(const std::vector<std::string>& source_headers,
                                        const std::vector<std::string>& template_headers,
                                        const std::map<std::string, std::vector<std::string>>& remembered,
                                        const SynonymTable& table) {
    std::optional<std::vector<LoweredText>> lowered;  // only needed when a column falls back
    ColumnMapping mapping;
    MappingReasons reasons;
    std::size_t ignored = 0;
    mapping.reserve(template_headers.size());
    reasons.reserve(template_headers.size());
    for (const std::string& p : template_headers) {
        std::vector<Slot> slots;
        std::vector<SlotReason> why;
        if (auto names = remembered.find(p); names != remembered.end()) {
            const std::vector<std::string>& listed = names->second;
            for (std::size_t n = 0; n < listed.size(); ++n) {
                // A cache can list one name any number of times; more slots than the source has
                // columns would only repeat cells, and could make every output cell huge.
                if (slots.size() == source_headers.size()) {
                    // Counts this name and all after it without looking them up: with 3 source
                    // columns and 5 listed names whose first 3 were found, 2 are ignored. Names
                    // missing from the source before the limit are not counted.
                    ignored += listed.size() - n;
                    break;
                }
                // Where source headers repeat, the leftmost one is taken.
                auto it = std::find(source_headers.begin(), source_headers.end(), listed[n]);
                if (it != source_headers.end()) {
                    slots.emplace_back(static_cast<std::size_t>(it - source_headers.begin()));
                    why.push_back(slot_reason(SlotOrigin::Remembered));
                }
            }
        }
        // Also reached with an empty remembered list or a source without columns; the slot pushed
        // may then be empty, but each template column still gets at least one.
        if (slots.empty()) {
            if (!lowered) lowered = lower_all(source_headers);
            Match m = best_match_lowered(table, *lowered, p);
            slots.push_back(m.column);
            why.push_back(std::move(m.reason));
        }
        mapping.push_back({p, std::move(slots)});
        reasons.push_back(std::move(why));
    }
    return {std::move(mapping), std::move(reasons), ignored};
}

}  // namespace korvalen
