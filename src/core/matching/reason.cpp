// Reason lines for the mapping editor's hover texts.
#include "core/matching/reason.hpp"
#include "core/state.hpp"

#include <charconv>

namespace korvalen {

namespace {

// Formats with std::to_chars, which ignores the locale and writes a '.', so the sign of the chosen
// language has to be put in afterwards: 0.876 becomes "0.88", then "0,88" when decimal_sign is a
// comma. A number too long for the buffer gives an empty string.
std::string two_decimals(double score, std::string_view decimal_sign) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, score, std::chars_format::fixed, 2);
    if (ec != std::errc{}) return {};
    std::string out(buffer, end);
    if (auto dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, decimal_sign);
    return out;
}

std::string matched_text(const SlotReason& r, const Texts& t) {
    // The sentence is built in two halves that reason_matched joins: which pass found the column,
    // then how the texts agreed. Only the synonym pass has a member and a group to name.
    const std::string pass =
        r.pass == MatchPass::Synonym ? fill(t.reason_synonym, {r.synonym, r.group}) : std::string(t.reason_own_name);
    std::string how;
    switch (r.kind) {
        case MatchKind::Equal: how = t.reason_equal; break;
        case MatchKind::Contained: how = t.reason_contained; break;
        // The score is shown only here; for the other two kinds the wording alone tells how the
        // texts agreed.
        case MatchKind::Similar: how = fill(t.reason_similar, {two_decimals(r.score, t.decimal_sign)}); break;
    }
    return fill(t.reason_matched, {pass, how});
}

}  // namespace

std::string reason_text(const SlotReason& reason, const Texts& texts) {
    switch (reason.origin) {
        case SlotOrigin::Matched: return matched_text(reason, texts);
        case SlotOrigin::NoMatch: return std::string(texts.reason_no_match);
        case SlotOrigin::Remembered: return std::string(texts.reason_remembered);
        case SlotOrigin::ByHand: return std::string(texts.reason_by_hand);
        // Unknown leaves the switch and gives the empty text, which tells the caller that there is
        // nothing to show.
        case SlotOrigin::Unknown: break;
    }
    return {};
}

const SlotReason& reason_at(const MappingReasons& reasons, std::size_t entry, std::size_t slot) {
    // Static because the function returns a reference: the fallback must outlive the call, and
    // every caller without a record shares this one constant object.
    static const SlotReason unknown;
    if (entry < reasons.size() && slot < reasons[entry].size()) return reasons[entry][slot];
    return unknown;
}

namespace {

// A record that lost the mapping's shape gets it back, with unknown reasons where it had none.
std::vector<SlotReason>& fitted(MappingReasons& reasons, const ColumnMapping& mapping, std::size_t entry) {
    // Resizing keeps the reasons already there at their indexes, drops surplus ones from the end
    // and fills up with default ones, whose origin is Unknown. The reference returned below points
    // into `reasons` and holds only until that vector is resized again.
    if (reasons.size() != mapping.size()) reasons.resize(mapping.size());
    std::vector<SlotReason>& why = reasons[entry];
    if (why.size() != mapping[entry].source_columns.size()) why.resize(mapping[entry].source_columns.size());
    return why;
}

}  // namespace

void set_slot_by_hand(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry, std::size_t slot, Slot value) {
    fitted(reasons, mapping, entry)[slot] = slot_reason(SlotOrigin::ByHand);
    mapping[entry].source_columns[slot] = value;
}

void append_slot_by_hand(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry) {
    // The record is fitted before the mapping grows. With two slots it is fitted to two and then
    // gets its third reason; were the slot added first, fitting would already make three and this
    // push a fourth.
    fitted(reasons, mapping, entry).push_back(slot_reason(SlotOrigin::ByHand));
    mapping[entry].source_columns.emplace_back();
}

void remove_slot(ColumnMapping& mapping, MappingReasons& reasons, std::size_t entry, std::size_t slot) {
    // Fitted while the slot is still in the mapping. Were the slot erased first, fitting would cut
    // off the last reason, and the erase below would then take a second one.
    std::vector<SlotReason>& why = fitted(reasons, mapping, entry);
    why.erase(why.begin() + static_cast<std::ptrdiff_t>(slot));
    std::vector<Slot>& slots = mapping[entry].source_columns;
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(slot));
}

}  // namespace korvalen
