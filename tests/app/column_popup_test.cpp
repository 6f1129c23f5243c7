// The slot popup of the mapping editor headless: letters and sample values of a loaded sheet,
// finding by typing, the keys that walk and pick, undo and redo, and the doubtful mark.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/shortcuts.hpp"
#include "core/matching/matching.hpp"
#include "core/state.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::ItemKind;
using Rows = std::vector<std::vector<std::string>>;
constexpr Slot kNone = std::nullopt;
constexpr int kEnter = 257, kEscape = 256, kUp = 265, kDown = 264, kKeyY = 89, kKeyZ = 90;

// The popup's entries as "id=text", "not found" first.
std::vector<std::string> entries(const Driver& d) {
    std::vector<std::string> out;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == ItemKind::Selectable && item.id.starts_with("map_entry_"))
            out.push_back(item.id + "=" + item.text);
    return out;
}

void type(Driver& d, const std::string& text) {
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    d.frame();
}

void open(Driver& d, std::string_view combo) {
    d.click(combo);
    d.frame();  // measured in the first frame, shown in the second
}

// Loads a template and a source whose table starts in column D through the buttons, as a user would.
void load_price_list(Driver& d) {
    const Rows source = {
        {"Preisliste Frühjahr"},
        {},
        {"", "", "", "Артикул", "Bezeichnung", "", "Preis"},
        {"", "", "", "ШД-0457", "Schraube\nM6", "x", "1,20"},
        {"", "", "", " ", "Mutter", "", "0,40"},
        {"", "", "", "ШД-0612", "Scheibe mit einem sehr langen Namen für die Liste", "", "0,05"},
        {"", "", "", "ШД-1120", "Dübel", "", "0,10"},
        {"", "", "", "ШД-9999", "Haken", "", "2,00"},
    };
    d.folder.write("template.xlsx",
                   korvalen::testing::text_workbook({{"T", {{"Artikelnummer", "Preis", "Menge"}}}}));
    d.folder.write("liste.xlsx", korvalen::testing::text_workbook({{"Blatt", source}}));
    d.state.language = Language::English;
    d.dialogs.open_answers.push_back(d.folder.file("template.xlsx"));
    d.click("load_template_button");
    d.dialogs.open_many_answers.push_back({d.folder.file("liste.xlsx")});
    d.click("load_source_button");
    d.frames(2);
}

TEST(ColumnPopup, EntriesShowExcelLettersAndTheFirstValuesOfTheirColumn) {
    Driver d;
    load_price_list(d);
    ASSERT_EQ(d.state.sources.size(), 1u);
    EXPECT_EQ(d.state.sources[0].layout().headers,
              (std::vector<std::string>{"Артикул", "Bezeichnung", "$C", "Preis"}));
    open(d, "map_0_2_0");
    EXPECT_EQ(entries(d), (std::vector<std::string>{
                              "map_entry_none=⚠ Not found",
                              // a blank cell is passed over, the fourth value is not shown
                              "map_entry_0=Артикул · D · ШД-0457, ШД-0612, ШД-1120",
                              "map_entry_1=Bezeichnung · E · Schraube M6, Mutter, Scheibe mit einem sehr l…",
                              // named from the first used column, lettered as Excel shows it
                              "map_entry_2=$C · F · x",
                              "map_entry_3=Preis · G · 1,20, 0,40, 0,05",
                          }));
    d.press(kEscape);
    d.frame();
    EXPECT_EQ(d.find("map_entry_none"), nullptr) << "Escape closes the popup";
    EXPECT_TRUE(d.state.show_settings == false && d.state.show_guide == false);

    // the hover line of a slot says the same
    d.hover("map_0_1_0");
    std::string tooltip;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == ItemKind::Tooltip) tooltip = item.text;
    EXPECT_EQ(tooltip, "Preis · G · 1,20, 0,40, 0,05 — Found by the column's own name: same name");
    // what is stored stays the header text
    EXPECT_EQ(d.find("map_0_1_0")->text, "Preis");
}

TEST(ColumnPopup, TypingFiltersAndTheKeysPick) {
    struct Case {
        const char* what;
        const char* typed;
        std::vector<int> keys;           // after typing
        std::vector<std::string> shown;  // entry ids while the popup is open, after the keys
        Slot picked;                     // the slot after Return (kNone: the Not found entry)
    };
    const Case cases[] = {
        {"any part of a header, in any case", "BEZ", {}, {"map_entry_none", "map_entry_1"}, 1},
        {"the sample values too", "0,4", {}, {"map_entry_none", "map_entry_3"}, 3},
        {"Cyrillic lower-cased", "шд-06", {}, {"map_entry_none", "map_entry_0"}, 0},
        {"down to the second match", "e", {kDown}, {"map_entry_none", "map_entry_1", "map_entry_3"}, 3},
        {"up from the first match reaches Not found",
         "e",
         {kUp},
         {"map_entry_none", "map_entry_1", "map_entry_3"},
         kNone},
        {"nothing found: Return chooses Not found", "zzz", {}, {"map_entry_none"}, kNone},
        {"nothing typed: the keys walk from the current entry",
         "",
         {kDown, kDown},
         {"map_entry_none", "map_entry_0", "map_entry_1", "map_entry_2", "map_entry_3"},
         2},
    };
    for (const Case& c : cases) {
        Driver d;
        load_price_list(d);
        d.state.sources[0].layout().mapping[2].source_columns = {0};
        open(d, "map_0_2_0");
        type(d, c.typed);
        for (int key : c.keys) d.press(key);
        std::vector<std::string> shown;
        for (const std::string& e : entries(d)) shown.push_back(e.substr(0, e.find('=')));
        EXPECT_EQ(shown, c.shown) << c.what;
        d.press(kEnter);
        d.frame();
        EXPECT_EQ(d.find("map_entry_none"), nullptr) << c.what << ": Return closes the popup";
        EXPECT_EQ(d.state.sources[0].layout().mapping[2].source_columns, std::vector<Slot>{c.picked})
            << c.what;
    }
}

TEST(ColumnPopup, EscapeLeavesTheSlotAsItWas) {
    Driver d;
    load_price_list(d);
    open(d, "map_0_0_0");
    type(d, "preis");
    d.press(kDown);
    d.press(kEscape);
    d.frame();
    EXPECT_EQ(d.find("map_entry_none"), nullptr);
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{kNone});
    // typed text is gone when the popup opens again
    open(d, "map_0_0_0");
    EXPECT_EQ(entries(d).size(), 5u);
    EXPECT_EQ(d.find("map_find")->text, "");
}

// A thousand and more headers: only the entries in view are laid out, filtered or not.
TEST(ColumnPopup, ManyColumnsAreClippedWhileFiltering) {
    Driver d;
    SourceWorkbook s;
    s.path = "/data/gross.xlsx";
    for (int i = 0; i < 1500; ++i) s.layout().headers.push_back("Spalte " + std::to_string(i));
    s.layout().mapping = {{"Ziel", {kNone}}};
    s.layout().match_reasons = {{slot_reason(SlotOrigin::NoMatch)}};
    d.state.sources.push_back(std::move(s));
    d.state.selected_source = 0;
    d.frames(2);
    open(d, "map_0_0_0");
    EXPECT_LT(entries(d).size(), 40u);
    type(d, "14");  // 14, 140..149, 1400..1499, 214, ...
    EXPECT_LT(entries(d).size(), 40u);
    d.press(kEnter);
    d.frame();
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{14});
}

const char* german_key_names(int key, int) {
    // QWERTZ: the key GLFW calls Y types z, and the other way round.
    static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "z", "y"};
    return key >= 65 && key <= 90 ? letters[key - 65] : nullptr;
}

TEST(UndoRedo, EditSequencesGoBackAndForth) {
    struct Step {
        const char* control = nullptr;  // a button, or a combo box when `entry` is set
        const char* entry = nullptr;
        int key = 0;  // else a key with Ctrl (and Shift)
        bool shift = false;
    };
    const Step undo{nullptr, nullptr, kKeyZ}, redo{nullptr, nullptr, kKeyY},
        redo_shift{nullptr, nullptr, kKeyZ, true};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::vector<Slot>> expected;  // slots of the three rows
    };
    // After the load: Artikelnummer -> none, Preis -> 3, Menge -> none.
    const Case cases[] = {
        {"one pick undone", {{"map_0_0_0", "map_entry_0"}, undo}, {{kNone}, {3}, {kNone}}},
        {"undone and redone", {{"map_0_0_0", "map_entry_0"}, undo, redo}, {{0}, {3}, {kNone}}},
        {"redo with Shift", {{"map_0_0_0", "map_entry_0"}, undo, redo_shift}, {{0}, {3}, {kNone}}},
        {"no further back than the load",
         {{"map_0_1_0", "map_entry_1"}, undo, undo, undo},
         {{kNone}, {3}, {kNone}}},
        {"add, pick, remove, then two back",
         {{"map_0_1_add"}, {"map_0_1_1", "map_entry_2"}, {"map_0_1_0_remove"}, undo, undo},
         {{kNone}, {3, kNone}, {kNone}}},
        {"a new edit drops what was undone",
         {{"map_0_0_0", "map_entry_0"}, undo, {"map_0_2_0", "map_entry_1"}, redo},
         {{kNone}, {3}, {1}}},
        {"edits of several rows, back in turn",
         {{"map_0_0_0", "map_entry_0"},
          {"map_0_2_0", "map_entry_1"},
          {"map_0_1_0", "map_entry_none"},
          undo,
          undo},
         {{0}, {3}, {kNone}}},
    };
    for (const Case& c : cases) {
        Driver d;
        load_price_list(d);
        for (const Step& s : c.steps) {
            if (s.key != 0)
                d.press(s.key, true, s.shift);
            else if (s.entry != nullptr)
                d.pick(s.control, s.entry);
            else
                d.click(s.control);
            d.frame();
        }
        std::vector<std::vector<Slot>> slots;
        for (const MappingEntry& e : d.state.sources[0].layout().mapping) slots.push_back(e.source_columns);
        EXPECT_EQ(slots, c.expected) << c.what;
    }
}

TEST(UndoRedo, GoesByTheTypedLetterAndNotWhileTyping) {
    Driver d;
    load_price_list(d);
    d.pick("map_0_0_0", "map_entry_0");
    d.frame();
    set_key_names(german_key_names);
    d.press(kKeyZ, true);  // types y on this layout: redo, of which there is none
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{0});
    d.press(kKeyY, true);  // types z
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{kNone});
    d.press(kKeyZ, true);
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{0});
    set_key_names(nullptr);

    // with the popup's find field taking the keys, Ctrl+Z is its own
    open(d, "map_0_0_0");
    type(d, "pr");
    d.press(kKeyZ, true);
    d.press(kEscape);
    d.frame();
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{0});
    // a new matching of the source (its sheet read again) starts its history afresh
    set_mapping(d.state.sources[0].layout(),
                auto_match(d.state.mapping_config.mappings, d.state.template_.headers,
                           d.state.sources[0].layout().headers));
    d.press(kKeyZ, true);
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{kNone});
    EXPECT_TRUE(d.state.sources[0].layout().history.done.empty());
}

// Each source has its own history.
TEST(UndoRedo, PerSource) {
    Driver d;
    load_price_list(d);
    d.state.sources.push_back(d.state.sources[0]);
    d.frames(2);
    d.pick("map_0_0_0", "map_entry_0");
    d.state.selected_source = 1;
    d.frame();
    d.press(kKeyZ, true);
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{0});
    d.state.selected_source = 0;
    d.frame();
    d.press(kKeyZ, true);
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].source_columns, std::vector<Slot>{kNone});
}

TEST(DoubtfulMark, OnlyForSimilarNamesAndVeryShortContainment) {
    Driver d;
    SourceWorkbook s;
    s.path = "/data/a.xlsx";
    s.layout().headers = {"Artikelnr", "EAN Nummer", "Nachname", "PREIS", "Bezeichnung"};
    // similar, containment of three characters, of four, equal, synonym equal, nothing, then by hand
    set_mapping(s.layout(), auto_match(builtin_synonyms(),
                                       {"Artikelnummer", "EAN", "Name", "Preis", "Beschreibung", "Gewicht"},
                                       s.layout().headers));
    d.state.language = Language::English;
    d.state.sources.push_back(s);
    d.state.selected_source = 0;
    d.frames(2);
    std::vector<std::string> marked;
    for (const ui::DrawnItem& item : d.items())
        if (item.id.ends_with("_doubtful")) marked.push_back(item.id + "=" + item.text);
    EXPECT_EQ(marked, (std::vector<std::string>{"map_0_0_0_doubtful=≈", "map_0_1_0_doubtful=≈"}));
    d.hover("map_0_0_0_doubtful");
    EXPECT_TRUE(d.drew_text(texts_for(Language::English).doubtful_match));
    // a pick by hand is not doubtful
    d.pick("map_0_0_0", "map_entry_4");
    d.frame();
    EXPECT_EQ(d.find("map_0_0_0_doubtful"), nullptr);
    EXPECT_NE(d.find("map_0_1_0_doubtful"), nullptr);
}

TEST(MappingEditorHover, PlusAndMinusSayWhatTheyDo) {
    Driver d;
    load_price_list(d);
    d.click("map_0_0_add");
    d.frame();
    const Texts& t = texts_for(Language::English);
    d.hover("map_0_0_add");
    EXPECT_TRUE(d.drew_text(t.add_slot_hint));
    d.hover("map_0_0_1_remove");
    EXPECT_TRUE(d.drew_text(t.remove_slot_hint));
}

}  // namespace
}  // namespace korvalen::app
