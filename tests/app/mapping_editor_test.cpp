// The mapping editor in the real frame, headless: picks, merges, removals, what each slot
// shows and says when hovered, and large mappings drawn through the list clipper.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/driver.hpp"
#include "core/matching/matching.hpp"
#include "core/matching/reason.hpp"
#include "core/state.hpp"
#include "core/texts.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::ItemKind;
constexpr Slot kNone = std::nullopt;
using Origins = std::vector<std::vector<SlotOrigin>>;

const std::vector<std::string> kSourceHeaders = {"Artikelnummer", "Vorname", "Nachname", "Preis"};

SourceWorkbook source(const char* path, ColumnMapping mapping, std::vector<std::string> headers = kSourceHeaders) {
    SourceWorkbook s;
    s.path = path;
    s.layout().headers = std::move(headers);
    s.layout().mapping = std::move(mapping);
    // Everything starts as remembered, so that edits by hand stand out.
    for (const MappingEntry& e : s.layout().mapping)
        s.layout().match_reasons.emplace_back(e.source_columns.size(), slot_reason(SlotOrigin::Remembered));
    return s;
}

void show(Driver& d, std::vector<SourceWorkbook> sources, Language lang = Language::English) {
    d.state.language = lang;
    d.state.sources = std::move(sources);
    d.state.selected_source = 0;
    d.frames(2);
}

Origins origins(const MappingReasons& reasons) {
    Origins out;
    for (const auto& entry : reasons) {
        out.emplace_back();
        for (const SlotReason& r : entry) out.back().push_back(r.origin);
    }
    return out;
}

std::vector<std::string> drawn(const Driver& d, ItemKind kind) {
    std::vector<std::string> out;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == kind) out.push_back(item.id.empty() ? item.text : item.id);
    return out;
}

// What the mapping area drew: everything after its heading up to the next control of another part.
std::vector<ui::DrawnItem> editor_items(const Driver& d) {
    std::vector<ui::DrawnItem> out;
    bool after_heading = false;
    for (const ui::DrawnItem& item : d.items()) {
        if (after_heading) {
            if (!item.id.empty() && !item.id.starts_with("map_")) break;
            out.push_back(item);
        }
        after_heading = after_heading || (item.kind == ItemKind::Heading && item.text.starts_with("Mapping for:"));
    }
    return out;
}

std::string tooltip(const Driver& d) {
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == ItemKind::Tooltip) return item.text;
    return {};
}

TEST(MappingEditor, EditSequences) {
    struct Step {
        const char* control;  // a button, or a combo box when `entry` is set
        const char* entry = nullptr;
    };
    struct Case {
        const char* what;
        ColumnMapping start;
        std::vector<Step> steps;
        ColumnMapping expected;
        Origins reasons;
    };
    using enum SlotOrigin;
    const ColumnMapping base = {{"Nr.", {0}}, {"Name", {kNone}}, {"Preis", {3}}};
    const Case cases[] = {
        {"pick a header", base, {{"map_0_1_0", "map_entry_2"}},
         {{"Nr.", {0}}, {"Name", {2}}, {"Preis", {3}}}, {{Remembered}, {ByHand}, {Remembered}}},
        {"pick not found", base, {{"map_0_0_0", "map_entry_none"}},
         {{"Nr.", {kNone}}, {"Name", {kNone}}, {"Preis", {3}}}, {{ByHand}, {Remembered}, {Remembered}}},
        {"the highlighted entry changes nothing", base, {{"map_0_2_0", "map_entry_3"}, {"map_0_1_0", "map_entry_none"}},
         base, {{Remembered}, {Remembered}, {Remembered}}},
        {"merge, then pick for the new slot", base, {{"map_0_2_add"}, {"map_0_2_1", "map_entry_0"}},
         {{"Nr.", {0}}, {"Name", {kNone}}, {"Preis", {3, 0}}}, {{Remembered}, {Remembered}, {Remembered, ByHand}}},
        {"the same column twice", base, {{"map_0_0_add"}, {"map_0_0_1", "map_entry_0"}},
         {{"Nr.", {0, 0}}, {"Name", {kNone}}, {"Preis", {3}}}, {{Remembered, ByHand}, {Remembered}, {Remembered}}},
        {"remove the first of three", {{"Nr.", {0}}, {"Name", {1, 2, 0}}, {"Preis", {3}}}, {{"map_0_1_0_remove"}},
         {{"Nr.", {0}}, {"Name", {2, 0}}, {"Preis", {3}}}, {{Remembered}, {Remembered, Remembered}, {Remembered}}},
        {"remove the middle, then the last", {{"Nr.", {0}}, {"Name", {1, 2, 0}}, {"Preis", {3}}},
         {{"map_0_1_1_remove"}, {"map_0_1_1_remove"}},
         {{"Nr.", {0}}, {"Name", {1}}, {"Preis", {3}}}, {{Remembered}, {Remembered}, {Remembered}}},
        {"merge, then remove the old slot", base, {{"map_0_0_add"}, {"map_0_0_0_remove"}},
         {{"Nr.", {kNone}}, {"Name", {kNone}}, {"Preis", {3}}}, {{ByHand}, {Remembered}, {Remembered}}},
        {"an index past the headers is replaced by a pick", {{"Nr.", {7}}, {"Name", {kNone}}, {"Preis", {3}}},
         {{"map_0_0_0", "map_entry_1"}}, {{"Nr.", {1}}, {"Name", {kNone}}, {"Preis", {3}}},
         {{ByHand}, {Remembered}, {Remembered}}},
    };
    Driver d;  // one window for all: every case ends with its popups closed
    for (const Case& c : cases) {
        show(d, {source("/data/a.xlsx", c.start)});
        for (const Step& s : c.steps) {
            if (s.entry != nullptr)
                d.pick(s.control, s.entry);
            else
                d.click(s.control);
            d.frame();
        }
        EXPECT_EQ(d.state.sources[0].layout().mapping, c.expected) << c.what;
        EXPECT_EQ(origins(d.state.sources[0].layout().match_reasons), c.reasons) << c.what;
        EXPECT_EQ(d.find("map_entry_none"), nullptr) << c.what << ": a popup stayed open";
    }
}

TEST(MappingEditor, RowsShowTheTargetAndWhatEachSlotHolds) {
    Driver d;
    show(d, {source("/data/a.xlsx", {{"Nr.", {0}}, {"Name", {kNone, 2}}, {"Preis", {4}}, {"Netto\r\nPreis", {3}}})});
    std::vector<std::string> texts;
    for (const ui::DrawnItem& item : editor_items(d))
        texts.push_back(item.kind == ItemKind::Separator ? "---" : item.id + "=" + item.text);
    const std::vector<std::string> expected = {
        "map_0_0_required=🔑", "map_0_0_price=💶", "=Nr.: ", "map_0_0_0=Artikelnummer", "map_0_0_add=➕", "---",
        "map_0_1_required=🔑", "map_0_1_price=💶", "=Name: ", "map_0_1_0=⚠ Not found", "map_0_1_0_remove=➖",
        "map_0_1_1=Nachname", "map_0_1_1_remove=➖", "map_0_1_add=➕", "---",
        "map_0_2_required=🔑", "map_0_2_price=💶", "=Preis: ", "map_0_2_0=???", "map_0_2_add=➕", "---",
        // a line break would make this row taller than the rest
        "map_0_3_required=🔑", "map_0_3_price=💶", "=Netto Preis: ", "map_0_3_0=Preis", "map_0_3_add=➕", "---",
    };
    EXPECT_EQ(texts, expected);
    // the first boxes of all rows line up after the widest label
    const float column = d.find("map_0_0_0")->min.x;
    for (const char* id : {"map_0_1_0", "map_0_2_0", "map_0_3_0"}) EXPECT_FLOAT_EQ(d.find(id)->min.x, column) << id;
    EXPECT_GT(column, d.find("map_0_0_price")->max.x + ImGui::CalcTextSize("Netto Preis: ").x);

    // the popup: not found, a separator, then every header in order
    d.click("map_0_1_1");
    d.frame();
    std::vector<std::string> popup;
    bool in_popup = false;
    for (const ui::DrawnItem& item : d.items()) {
        if (item.id == "map_entry_none") in_popup = true;
        if (!in_popup) continue;
        if (item.kind != ItemKind::Selectable && item.kind != ItemKind::Separator) break;
        popup.push_back(item.kind == ItemKind::Separator ? "---" : item.id + "=" + item.text);
    }
    // each header with its column letter (the source has no rows, so no samples)
    EXPECT_EQ(popup, (std::vector<std::string>{"map_entry_none=⚠ Not found", "---", "map_entry_0=Artikelnummer · A",
                                               "map_entry_1=Vorname · B", "map_entry_2=Nachname · C",
                                               "map_entry_3=Preis · D"}));
    // a header's line break, CR LF too, is one space in the popup as in the slot's box
    d.state.sources[0].layout().headers[1] = "Vor\r\nname";
    d.frame();
    const ui::DrawnItem* entry = d.find("map_entry_1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, "Vor name · B");
}

TEST(MappingEditor, RemoveButtonsOnlyWithTwoOrMoreSlots) {
    Driver d;
    show(d, {source("/data/a.xlsx", {{"Nr.", {0}}})});
    std::vector<std::string> buttons;
    for (const ui::DrawnItem& item : editor_items(d))
        if (item.kind == ItemKind::Button) buttons.push_back(item.id);
    EXPECT_EQ(buttons, (std::vector<std::string>{"map_0_0_required", "map_0_0_price", "map_0_0_add"}));
    d.click("map_0_0_add");
    // the press itself is in the middle of a frame: the new slot and both removals come in the next
    d.frame();
    EXPECT_EQ(d.find("map_0_0_1")->text, "⚠ Not found");
    EXPECT_NE(d.find("map_0_0_0_remove"), nullptr);
    EXPECT_NE(d.find("map_0_0_1_remove"), nullptr);
    d.click("map_0_0_1_remove");
    d.frame();
    EXPECT_EQ(d.find("map_0_0_0_remove"), nullptr);
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Nr.", {0}}}));
}

TEST(MappingEditor, EachSourceShowsItsOwnMappingUnderItsOwnIdentities) {
    Driver d;
    show(d, {source("/data/a.xlsx", {{"Nr.", {0}}, {"Preis", {3}}}),
             source("/data/b.xlsx", {{"Nr.", {1}}, {"Preis", {kNone}}}, {"Menge", "Nummer"})});
    EXPECT_EQ(drawn(d, ItemKind::Combo), (std::vector<std::string>{"map_0_0_0", "map_0_1_0"}));
    d.state.selected_source = 1;
    d.frame();
    EXPECT_EQ(drawn(d, ItemKind::Combo), (std::vector<std::string>{"map_1_0_0", "map_1_1_0"}));
    EXPECT_EQ(d.find("map_1_0_0")->text, "Nummer");
    EXPECT_TRUE(d.drew_text("Mapping for: b.xlsx"));

    d.pick("map_1_1_0", "map_entry_0");
    EXPECT_EQ(d.state.sources[1].layout().mapping, (ColumnMapping{{"Nr.", {1}}, {"Preis", {0}}}));
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Nr.", {0}}, {"Preis", {3}}}));
    EXPECT_EQ(d.state.selected_source, 1u) << "the editor never changes the selection";
}

TEST(MappingEditor, HoveringASlotSaysWhyItIsThere) {
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        const Texts& t = texts_for(lang);
        Driver d;
        SourceWorkbook s = source("/data/a.xlsx", {});
        set_mapping(s.layout(), auto_match(builtin_synonyms(), {"Nr.", "Gewicht"}, s.layout().headers));
        show(d, {s}, lang);

        d.hover("map_0_0_0");
        EXPECT_EQ(tooltip(d), "Artikelnummer · A — " + reason_text(s.layout().match_reasons[0][0], t));
        EXPECT_NE(tooltip(d).find("Artikelnummer", 3), std::string::npos)
            << "names the synonym: " << tooltip(d);
        d.hover("map_0_1_0");
        EXPECT_EQ(tooltip(d), std::string(t.not_found) + " — " + std::string(t.reason_no_match));

        d.pick("map_0_1_0", "map_entry_3");
        d.hover("map_0_1_0");
        EXPECT_EQ(tooltip(d), "Preis · D — " + std::string(t.reason_by_hand));
        d.click("map_0_1_add");
        d.frame();
        d.hover("map_0_1_1");
        EXPECT_EQ(tooltip(d), std::string(t.not_found) + " — " + std::string(t.reason_by_hand));
    }
}

// The roles beside each template column: what the name gives, switched by a click for the template
// (so in every source's editor), and the hover line saying why.
TEST(MappingEditor, RoleSwitchesShowWhyAndChangeTheTemplatesRoles) {
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        const Texts& t = texts_for(lang);
        Driver d;
        d.state.template_.headers = {"Notiz", "Menge"};
        show(d, {source("/data/a.xlsx", {{"Notiz", {0}}, {"Menge", {1}}}), source("/data/b.xlsx", {{"Notiz", {0}}, {"Menge", {1}}})},
             lang);
        const std::string click = "\n" + std::string(t.role_switch);
        d.hover("map_0_0_required");
        EXPECT_EQ(tooltip(d), std::string(t.role_required) + "\n" + fill(t.role_by_name, {"no"}) + click);
        d.hover("map_0_1_price");
        EXPECT_EQ(tooltip(d), std::string(t.role_not_price) + click);

        d.click("map_0_0_required");
        d.click("map_0_1_price");
        EXPECT_EQ(d.state.column_rules, (ColumnRules{{"Notiz", {false, false}}, {"Menge", {false, true}}}));
        d.hover("map_0_0_required");
        EXPECT_EQ(tooltip(d), std::string(t.role_not_required) + "\n" + std::string(t.role_by_user) + click);
        d.hover("map_0_1_price");
        EXPECT_EQ(tooltip(d), std::string(t.role_price) + "\n" + std::string(t.role_by_user) + click);

        // the other source's editor shows the template's roles, and switching back there leaves no rule
        d.state.selected_source = 1;
        d.frame();
        d.click("map_1_0_required");
        EXPECT_EQ(d.state.column_rules, (ColumnRules{{"Menge", {false, true}}}));
        EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Notiz", {0}}, {"Menge", {1}}}))
            << "no mapping edit";
    }
}

// The file list marks a source "⚠" while a template column is unmapped, from the frame after an edit.
TEST(MappingEditor, FileListMarkerFollowsTheEdits) {
    Driver d;
    show(d, {source("/data/a.xlsx", {{"Nr.", {0}}, {"Name", {kNone}}})});
    EXPECT_EQ(d.find("source_row_0")->text, "⚠ a.xlsx");
    d.pick("map_0_1_0", "map_entry_2");
    d.frame();
    EXPECT_EQ(d.find("source_row_0")->text, "✅ a.xlsx");
    d.click("map_0_1_add");
    d.frame();
    EXPECT_EQ(d.find("source_row_0")->text, "✅ a.xlsx") << "an empty slot beside a mapped one";
    d.click("map_0_1_0_remove");
    d.frame();
    EXPECT_EQ(d.find("source_row_0")->text, "⚠ a.xlsx");
    d.pick("map_0_0_0", "map_entry_none");
    d.pick("map_0_1_0", "map_entry_1");
    d.frame();
    EXPECT_EQ(d.find("source_row_0")->text, "⚠ a.xlsx");
}

// A mapping built elsewhere, without reasons, still shows and edits; its hover line is the text alone.
TEST(MappingEditor, MappingWithoutReasons) {
    Driver d;
    SourceWorkbook s = source("/data/a.xlsx", {{"Nr.", {0}}, {"Preis", {3}}});
    s.layout().match_reasons.clear();
    show(d, {s});
    d.hover("map_0_1_0");
    EXPECT_EQ(tooltip(d), "Preis · D");
    d.click("map_0_1_add");
    d.frame();
    d.hover("map_0_1_1");
    EXPECT_EQ(tooltip(d), "⚠ Not found — Chosen by hand");
    d.hover("map_0_1_0");
    EXPECT_EQ(tooltip(d), "Preis · D");
}

// A long header is clipped inside a box of fixed width; "➕" stays in the window.
TEST(MappingEditor, LongHeadersDoNotPushThePlusAway) {
    Driver d;
    const std::string long_header(300, 'W');
    show(d, {source("/data/a.xlsx", {{"Nr.", {0, 1}}, {"Preis", {2}}}, {long_header, long_header + "X", "P"})});
    const ui::DrawnItem* wide = d.find("map_0_0_0");
    const ui::DrawnItem* narrow = d.find("map_0_1_0");
    ASSERT_TRUE(wide && narrow);
    EXPECT_FLOAT_EQ(wide->max.x - wide->min.x, narrow->max.x - narrow->min.x);
    EXPECT_LT(d.find("map_0_0_add")->max.x, 900.0f);
    EXPECT_FLOAT_EQ(wide->min.x, narrow->min.x);

    // a very long label moves the column only so far; beyond that it is cut, its boxes in line,
    // and the whole label shows on hover
    const std::string long_label(120, 'L');
    d.state.sources[0].layout().mapping.push_back({long_label, {2}});
    d.frames(2);  // the scroll area grows to the new row in the second
    ASSERT_TRUE(d.find("map_0_0_0") && d.find("map_0_1_0") && d.find("map_0_2_0"));
    const float column = d.find("map_0_0_0")->min.x;
    EXPECT_FLOAT_EQ(d.find("map_0_1_0")->min.x, column);
    EXPECT_LT(column - d.find("map_0_0_price")->max.x, 900.0f * 0.4f);
    EXPECT_FLOAT_EQ(d.find("map_0_2_0")->min.x, column);
    const ui::DrawnItem* cut = nullptr;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == ItemKind::Text && item.text.starts_with("LLL")) cut = &item;
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->text.ends_with("…")) << cut->text;
    EXPECT_LT(cut->max.x, column);
    ImGui::GetIO().MousePos = ImVec2((cut->min.x + cut->max.x) / 2.0f, (cut->min.y + cut->max.y) / 2.0f);
    d.frame();
    EXPECT_EQ(tooltip(d), long_label + ": ");
    d.hover("map_0_0_1");
    EXPECT_EQ(tooltip(d), long_header + "X · B — Remembered for this template");
}

// Hundreds of rows and a thousand headers: only what the scroll area and the popup show is laid out,
// and scrolling reaches the end of both.
TEST(MappingEditor, LargeMappingsAreClipped) {
    std::vector<std::string> headers;
    for (int i = 0; i < 1000; ++i) headers.push_back("Spalte " + std::to_string(i));
    ColumnMapping mapping;
    for (int r = 0; r < 300; ++r) mapping.push_back({"Ziel " + std::to_string(r), {std::size_t(r * 3)}});
    Driver d;
    show(d, {source("/data/big.xlsx", mapping, headers)});

    const auto combos = drawn(d, ItemKind::Combo);
    ASSERT_FALSE(combos.empty());
    EXPECT_LT(combos.size(), 40u);
    EXPECT_EQ(combos.front(), "map_0_0_0");
    const float top = d.find("map_0_0_0")->min.y;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == ItemKind::Combo) {
            EXPECT_LT(item.min.y - top, 400.0f) << item.id;
        }

    // the popup of row 290 opens on its current entry, far down the list
    d.hover("map_0_0_0");
    ImGui::GetIO().MouseWheel = -1000.0f;
    d.frame();
    ImGui::GetIO().MouseWheel = 0.0f;
    d.frame();
    ASSERT_NE(d.find("map_0_299_0"), nullptr) << "scrolling reaches the last row";
    EXPECT_EQ(d.find("map_0_299_0")->text, "Spalte 897");
    ASSERT_NE(d.find("map_0_290_0"), nullptr);
    d.click("map_0_290_0");
    d.frame();
    EXPECT_NE(d.find("map_entry_870"), nullptr);
    EXPECT_LT(drawn(d, ItemKind::Selectable).size(), 40u);
    d.click("map_entry_871");
    d.frame();
    EXPECT_EQ(d.state.sources[0].layout().mapping[290].source_columns, std::vector<Slot>{871});
}

}  // namespace
}  // namespace korvalen::app
