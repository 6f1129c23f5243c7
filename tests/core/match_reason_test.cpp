// Why a slot holds its column: recorded by the matcher, by the remembered mapping and by edits
// by hand, and put into words for the editor's hover line.
#include <gtest/gtest.h>

#include <functional>

#include "core/matching/matching.hpp"
#include "core/matching/reason.hpp"
#include "core/state.hpp"
#include "core/texts.hpp"

namespace korvalen {

// GoogleTest finds this printer through argument-dependent lookup, so it has to stand in korvalen
// itself, beside SlotReason, and not in the unnamed namespace below. Without it a failed
// comparison would print the record as raw bytes. The enums are cast to int so that they can be
// streamed as plain numbers.
void PrintTo(const SlotReason& r, std::ostream* os) {
    *os << "{origin " << int(r.origin) << ", pass " << int(r.pass) << ", kind " << int(r.kind) << ", score " << r.score
        << ", synonym \"" << r.synonym << "\", group \"" << r.group << "\"}";
}

namespace {

using Headers = std::vector<std::string>;
using Remembered = std::map<std::string, std::vector<std::string>>;
// An empty slot: it keeps its place in the column's list but points at no source column. The Slot
// type lets it stand beside plain indices in one braced list, as in {kNone, 1}.
constexpr Slot kNone = std::nullopt;

// Builds the record expected from the matcher. It starts from slot_reason, so that fields not set
// here hold whatever that function gives them. The synonym and its group stay empty for a direct
// match.
SlotReason matched(MatchPass pass, MatchKind kind, double score, std::string synonym = {}, std::string group = {}) {
    SlotReason r = slot_reason(SlotOrigin::Matched);
    r.pass = pass;
    r.kind = kind;
    r.score = score;
    r.synonym = std::move(synonym);
    r.group = std::move(group);
    // A similar name is doubtful by default, while an equal or contained one is not. A contained
    // text that is very short is the exception and is wrapped in doubtful() by the case that needs
    // it.
    r.doubtful = kind == MatchKind::Similar;
    return r;
}

// Works on its own copy and returns it, so it can wrap matched() inside a table entry. "EAN"
// within "EAN Nummer" needs it: the kind is Contained with score 0.9, yet three characters are
// weak evidence.
SlotReason doubtful(SlotReason r) {
    r.doubtful = true;
    return r;
}

// Every way a slot is filled, with the record and the English line it gives.
TEST(MatchReason, RecordedForEveryWayASlotIsFilled) {
    using enum MatchPass;
    using enum MatchKind;
    // One template header per case, so the mapping under test has a single column. The lists
    // slots, reasons and lines run in parallel: entry i of each describes the same slot.
    struct Case {
        const char* what;
        std::string template_header;
        Headers sources;
        // Applied after automatic matching (or the remembered mapping) of the one column.
        std::optional<Remembered> remembered;
        // Runs once the mapping is in place. An empty function means that the automatic or
        // remembered result is checked as it stands.
        std::function<void(SourceWorkbook&)> by_hand;
        std::vector<Slot> slots;
        // An empty slot has a record too, which tells "nothing was similar enough" apart from
        // "left empty by hand".
        std::vector<SlotReason> reasons;
        std::vector<std::string> lines;
    };
    // Expected scores of similar names are computed with similarity() and not typed in rounded,
    // because "Artikelnr" gives 0.938462 and only the line of text shows 0.94. For the header
    // "Nr." and the source "Nr", the direct pass finds containment at 0.9 and the synonym pass
    // equality at 1.0, so the synonym is what gets recorded.
    const Case cases[] = {
        {"direct, same name in another case", "Preis", {"x", "PREIS"}, {}, {}, {1},
         {matched(Direct, Equal, 1.0)}, {"Found by the column's own name: same name"}},
        {"direct, contained", "Name", {"Nachname"}, {}, {}, {0},
         {matched(Direct, Contained, 0.9)}, {"Found by the column's own name: one name contains the other"}},
        {"direct, a contained text of three characters is doubtful", "EAN", {"EAN Nummer"}, {}, {}, {0},
         {doubtful(matched(Direct, Contained, 0.9))}, {"Found by the column's own name: one name contains the other"}},
        {"direct, similar", "Artikelnummer", {"Preis", "Artikelnr"}, {}, {}, {1},
         {matched(Direct, Similar, similarity("Artikelnr", "artikelnummer"))},
         {"Found by the column's own name: similar name, Jaro–Winkler 0.94"}},
        {"synonym, same name", "Nr.", {"Bezeichnung", "Artikelnummer"}, {}, {}, {1},
         {matched(Synonym, Equal, 1.0, "Artikelnummer", "Nr.")},
         {"Found by the synonym \"Artikelnummer\" of \"Nr.\": same name"}},
        {"synonym beats a weaker direct match", "Nr.", {"Nr", "x"}, {}, {}, {0},
         {matched(Synonym, Equal, 1.0, "Nr", "Nr.")}, {"Found by the synonym \"Nr\" of \"Nr.\": same name"}},
        {"synonym, contained; the first of equal members wins", "E-Mail", {"Kontakt Email"}, {}, {}, {0},
         {matched(Synonym, Contained, 0.9, "Email", "E-Mail")},
         {"Found by the synonym \"Email\" of \"E-Mail\": one name contains the other"}},
        {"synonym, similar", "Vorname", {"Firstname"}, {}, {}, {0},
         {matched(Synonym, Similar, similarity("Firstname", "first name"), "First Name", "Vorname")},
         {"Found by the synonym \"First Name\" of \"Vorname\": similar name, Jaro–Winkler 0.98"}},
        {"nothing similar enough", "Gewicht", {"Farbe"}, {}, {}, {kNone},
         {slot_reason(SlotOrigin::NoMatch)}, {"No source column is similar enough"}},
        {"remembered, two names", "Name", {"Nachname", "Vorname"}, Remembered{{"Name", {"Vorname", "Nachname"}}}, {},
         {1, 0}, {slot_reason(SlotOrigin::Remembered), slot_reason(SlotOrigin::Remembered)},
         {"Remembered for this template", "Remembered for this template"}},
        {"remembered names missing: matched instead",
         "Name",
         {"Nachname"},
         Remembered{{"Name", {"Vorname"}}},
         {},
         {0},
         {matched(Direct, Contained, 0.9)},
         {"Found by the column's own name: one name contains the other"}},
        {"picked by hand",
         "Preis",
         {"Preis", "Netto"},
         {},
         [](SourceWorkbook& s) { set_slot_by_hand(s.layout().mapping, s.layout().match_reasons, 0, 0, 1); },
         {1},
         {slot_reason(SlotOrigin::ByHand)},
         {"Chosen by hand"}},
        {"added by hand, then removed the matched one",
         "Preis",
         {"Preis", "Netto"},
         {},
         [](SourceWorkbook& s) {
             // The matched column gives slots {0}. Two appends make {0, none, none}, setting slot
             // 2 to source column 1 makes {0, none, 1}, and removing slot 0 leaves {none, 1}. The
             // matched reason has to go with its slot, leaving two made by hand.
             append_slot_by_hand(s.layout().mapping, s.layout().match_reasons, 0);
             append_slot_by_hand(s.layout().mapping, s.layout().match_reasons, 0);
             set_slot_by_hand(s.layout().mapping, s.layout().match_reasons, 0, 2, 1);
             remove_slot(s.layout().mapping, s.layout().match_reasons, 0, 0);
         },
         {kNone, 1}, {slot_reason(SlotOrigin::ByHand), slot_reason(SlotOrigin::ByHand)},
         {"Chosen by hand", "Chosen by hand"}},
        {"removal keeps the other slots' reasons in their order", "Name", {"Nachname", "Vorname", "Name"},
         Remembered{{"Name", {"Vorname", "Name"}}},
         [](SourceWorkbook& s) {
             // The remembered names resolve to {1, 2}, the append makes {1, 2, none}, and removing
             // slot 0 leaves {2, none}. Erasing the wrong reason would leave two Remembered
             // records, or put ByHand on the slot that was remembered.
             append_slot_by_hand(s.layout().mapping, s.layout().match_reasons, 0);
             remove_slot(s.layout().mapping, s.layout().match_reasons, 0, 0);
         },
         {2, kNone}, {slot_reason(SlotOrigin::Remembered), slot_reason(SlotOrigin::ByHand)},
         {"Remembered for this template", "Chosen by hand"}},
    };
    const Texts& english = texts_for(Language::English);
    for (const Case& c : cases) {
        SourceWorkbook source;
        source.layout().headers = c.sources;
        // Two columns of old reasons are planted although the new mapping has one column. The size
        // check further down fails if set_mapping keeps or merely overwrites part of them.
        source.layout().match_reasons = {{slot_reason(SlotOrigin::ByHand)},
                                         {}};  // stale, from an earlier mapping
        // Both branches hand their result to set_mapping, which stores slots and reasons together,
        // so the checks below are the same for either source.
        if (c.remembered)
            set_mapping(source.layout(),
                        apply_remembered_mapping(source.layout().headers, {c.template_header}, *c.remembered,
                                                 builtin_synonyms()));
        else
            set_mapping(source.layout(),
                        auto_match(builtin_synonyms(), {c.template_header}, source.layout().headers));
        if (c.by_hand) c.by_hand(source);
        // Fatal, because the next line indexes column 0; the same holds for the size of
        // match_reasons.
        ASSERT_EQ(source.layout().mapping.size(), 1u) << c.what;
        EXPECT_EQ(source.layout().mapping[0].source_columns, c.slots) << c.what;
        ASSERT_EQ(source.layout().match_reasons.size(), 1u) << c.what;
        EXPECT_EQ(source.layout().match_reasons[0], c.reasons) << c.what;
        std::vector<std::string> lines;
        // The lines are made from the stored records and not from the expected ones, so this
        // covers the way from matching to the text on screen.
        for (const SlotReason& r : source.layout().match_reasons[0]) lines.push_back(reason_text(r, english));
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(MatchReason, LinesInEachLanguageWithItsDecimalSign) {
    // The score is shown with two decimals, and 0.80499 must give 0.80. Rounding to three places
    // first would make 0.805 and could then end at 0.81.
    SlotReason similar = matched(MatchPass::Synonym, MatchKind::Similar, 0.80499, "First Name", "Vorname");
    EXPECT_EQ(reason_text(similar, texts_for(Language::German)),
              "Gefunden über das Synonym „First Name“ von „Vorname“: ähnlicher Name, Jaro-Winkler 0,80");
    EXPECT_EQ(reason_text(similar, texts_for(Language::Russian)),
              "Найдено по синониму «First Name» группы «Vorname»: похожее имя, Джаро–Винклер 0,80");
    // The opposite case: 0.996 rounds up to 1.00, where cutting off digits would show 0.99.
    similar.score = 0.996;
    EXPECT_EQ(reason_text(similar, texts_for(Language::English)),
              "Found by the synonym \"First Name\" of \"Vorname\": similar name, Jaro–Winkler 1.00");
    // a member holding a placeholder is shown as it is
    EXPECT_EQ(reason_text(matched(MatchPass::Synonym, MatchKind::Equal, 1.0, "{}", "{}"), texts_for(Language::English)),
              "Found by the synonym \"{}\" of \"{}\": same name");
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        const Texts& t = texts_for(lang);
        // A default-made record gives an empty line in each of the three languages.
        EXPECT_EQ(reason_text(SlotReason{}, t), "") << "nothing recorded, nothing said";
        EXPECT_EQ(reason_text(slot_reason(SlotOrigin::ByHand), t), t.reason_by_hand);
        EXPECT_EQ(reason_text(slot_reason(SlotOrigin::Remembered), t), t.reason_remembered);
    }
}

// A mapping built without reasons (or one whose record lost its shape) says nothing, and
// an edit by hand gives the record the mapping's shape again.
TEST(MatchReason, ARecordOutOfShapeIsMendedByAnEdit) {
    // Column A has two slots and B one empty slot, while the reasons start with no columns at all.
    ColumnMapping mapping = {{"A", {0, 1}}, {"B", {kNone}}};
    MappingReasons reasons;
    // reason_at answers with a default record when the position lies outside the reasons, so a
    // reader need not check the shape first. Column 5 is outside the mapping as well.
    EXPECT_EQ(reason_at(reasons, 0, 1), SlotReason{});
    EXPECT_EQ(reason_at(reasons, 5, 0), SlotReason{});
    // Editing column 1 has to create the entry for column 0 too, since reasons are found by the
    // column's index. A's untouched slots then read as having no reason.
    set_slot_by_hand(mapping, reasons, 1, 0, 2);
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[1], std::vector<SlotReason>{slot_reason(SlotOrigin::ByHand)});
    EXPECT_EQ(mapping[1].source_columns, std::vector<Slot>{2});
    EXPECT_EQ(reason_at(reasons, 0, 1), SlotReason{});
    EXPECT_EQ(reason_at(reasons, 1, 0).origin, SlotOrigin::ByHand);

    reasons[0] = {slot_reason(SlotOrigin::Remembered)};  // one short of the two slots
    // The single Remembered record belonged to slot 0 and goes with it. The slot that moves up,
    // source column 1, gets a default record and must not inherit that reason.
    remove_slot(mapping, reasons, 0, 0);
    EXPECT_EQ(mapping[0].source_columns, std::vector<Slot>{1});
    EXPECT_EQ(reasons[0], std::vector<SlotReason>{SlotReason{}});
}

}  // namespace
}  // namespace korvalen
