// The main window drawn headless: top bar, central panel rules, texts, theme check.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/theme.hpp"
#include "core/matching/matching.hpp"
#include "core/texts.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::ItemKind;

// Drives the main window without a screen: a test builds a Driver, changes its state or clicks and
// hovers items by id, draws a frame, and reads back the log of what was drawn. A new Driver has
// already drawn, so its items can be looked up at once. State set by hand shows only after the
// next frame() call, which is why that call stands between a change and the look at the result.
// Code put into extra runs inside the frames, which lets a test draw widgets of its own beside the
// real ones.
constexpr Language kLanguages[] = {Language::German, Language::English, Language::Russian};

// Made in memory only: the path serves as a name and no file has to exist under it. The one header
// gives the source a column to map.
SourceWorkbook source(const char* path) {
    SourceWorkbook s;
    s.path = path;
    s.layout().headers = {"Nr"};
    return s;
}

// Looks at the last drawn frame only. The comparison adds 1 for a match and 0 otherwise.
int count(const Driver& d, ItemKind kind) {
    int n = 0;
    for (const ui::DrawnItem& item : d.items()) n += item.kind == kind;
    return n;
}

TEST(TopBar, ButtonsOnlyEverSetTheirFlag) {
    struct Case {
        const char* id;
        bool AppState::*flag;
    };
    const Case cases[] = {{"about_button", &AppState::show_about},
                          {"guide_button", &AppState::show_guide},
                          {"settings_button", &AppState::show_settings}};
    // A new Driver for each button starts with all three windows closed, so a flag set in one
    // round cannot hide a missing one in the next.
    for (const Case& c : cases) {
        Driver d;
        d.click(c.id);
        d.click(c.id);  // a second click must not toggle the window off
        d.frame();
        // All three flags are compared, so a button that opens a neighbour's window fails too. For
        // guide_button the expected values are false, true, false in the order of the table.
        for (const Case& other : cases) EXPECT_EQ(d.state.*other.flag, other.flag == c.flag) << c.id << " / " << other.id;
    }
}

TEST(TopBar, TitleLeftAndButtonsFromTheRightEdge) {
    Driver d;
    const ui::DrawnItem* settings = d.find("settings_button");
    const ui::DrawnItem* guide = d.find("guide_button");
    const ui::DrawnItem* about = d.find("about_button");
    ASSERT_TRUE(settings && guide && about);
    EXPECT_EQ(settings->text, "⚙");
    EXPECT_EQ(guide->text, "📖");
    EXPECT_EQ(about->text, "ℹ");
    EXPECT_LT(settings->max.x, guide->min.x);
    EXPECT_LT(guide->max.x, about->min.x);
    // The test counts on a display 900 wide: the last button ends where the window's padding
    // begins, so at 892 if the padding is 8.
    EXPECT_NEAR(about->max.x, 900.0f - ImGui::GetStyle().WindowPadding.x, 1.0f);

    // The title has to be the very first item in the log, hence front() and no search by id.
    const ui::DrawnItem& title = d.items().front();
    EXPECT_EQ(title.kind, ItemKind::Heading);
    EXPECT_EQ(title.text, "Korvalen Matching");
    EXPECT_LT(title.max.x, settings->min.x);
    // The heading face is larger than the body text of the buttons.
    EXPECT_GT(title.max.y - title.min.y, ImGui::GetFontSize());
    // Buttons are centred on the title's row.
    EXPECT_NEAR((about->min.y + about->max.y) / 2, (title.min.y + title.max.y) / 2, 1.5f);
}

// Every text of a frame comes from the current language; a switch shows in the next
// frame, and sections keep their open state across it.
TEST(Frame, LanguageChangeShowsEverywhereInTheNextFrame) {
    // A source, a log line and an empty preview are enough to bring up the sections that are drawn
    // only when they have content, so their texts take part in the check.
    Driver d;
    d.state.sources = {source("a.xlsx")};
    d.state.log_lines = {"line one"};
    d.state.show_preview = true;
    d.state.preview = PreviewData{};
    d.frame();
    // The log section starts closed. It is opened once here and must still be open after all three
    // switches, so its identity may not depend on the translated label.
    d.click("log_section");
    ASSERT_TRUE(d.drew_text("line one"));

    // The driver starts in German, so with German last every step is a real change and the way
    // back is covered as well.
    for (Language lang : {Language::English, Language::Russian, Language::German}) {
        d.state.language = lang;
        d.frame();
        const Texts& t = texts_for(lang);
        for (std::string_view want : {t.app_title, t.select_file_hint, t.log_title, t.preview_title})
            EXPECT_TRUE(d.drew_text(want)) << want;
        EXPECT_TRUE(d.drew_text("line one")) << "log section closed by the switch";

        // A text that is the same in the current and in another language says nothing about a
        // missed switch. Only texts absent from the current set count as foreign.
        std::set<std::string_view> current;
        for (const TextKey& k : text_keys()) current.insert(t.*k.member);
        std::set<std::string_view> foreign;
        for (Language other : kLanguages)
            for (const TextKey& k : text_keys())
                if (!current.contains(texts_for(other).*k.member)) foreign.insert(texts_for(other).*k.member);
        // Reads the texts at the time of the call, so it can run again after each hover, when a
        // tooltip has joined the frame.
        auto check_no_foreign = [&] {
            for (const std::string& text : d.texts()) EXPECT_FALSE(foreign.contains(text)) << text;
        };
        check_no_foreign();

        // The guide button's tooltip has a second line with its shortcut; the other two show a
        // single text.
        const std::string guide_hover = std::string(t.guide) + "\n" + std::string(t.shortcut_guide);
        const std::pair<const char*, std::string_view> hovers[] = {
            {"about_button", t.about}, {"guide_button", guide_hover}, {"settings_button", t.settings}};
        for (const auto& [id, want] : hovers) {
            d.hover(id);
            std::vector<std::string> tips;
            for (const ui::DrawnItem& item : d.items())
                if (item.kind == ItemKind::Tooltip) tips.push_back(item.text);
            // Comparing whole lists demands exactly one tooltip: none at all, or one left over
            // from the button hovered before, fails as well.
            EXPECT_EQ(tips, std::vector<std::string>{std::string(want)}) << id;
            check_no_foreign();
        }
    }
}

TEST(Frame, MappingAreaFollowsTheSelection) {
    struct Case {
        const char* name;
        std::optional<std::size_t> selected;
        int sources;
        bool heading, hint;
    };
    // With two sources the valid indexes are 0 and 1, so a selection of 2 points past the end. It
    // must give neither heading nor hint, just like index 0 with an empty list.
    const Case cases[] = {
        {"nothing loaded", std::nullopt, 0, false, false},
        {"sources, none selected", std::nullopt, 2, false, true},
        {"second selected", 1, 2, true, false},
        {"selection past the end", 2, 2, false, false},
        {"selection without sources", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Driver d;
        // The paths have a folder in front, while the heading is expected to show the file name
        // alone, blank included.
        for (int i = 0; i < c.sources; ++i) d.state.sources.push_back(source(i == 0 ? "/data/first.xlsx" : "/data/Zweite Datei.xlsx"));
        d.state.selected_source = c.selected;
        d.frame();
        EXPECT_EQ(d.drew_text("Mapping für: Zweite Datei.xlsx"), c.heading) << c.name;
        EXPECT_EQ(d.drew_text(texts_for(Language::German).select_file_hint), c.hint) << c.name;
        // The one separator belongs to the mapping heading. The count holds because no preview is
        // shown here, which would bring a separator of its own.
        EXPECT_EQ(count(d, ItemKind::Separator), c.heading ? 1 : 0) << c.name;
    }
}

TEST(Frame, LogSectionOnlyWithLinesClosedAtFirst) {
    Driver d;
    EXPECT_EQ(d.find("log_section"), nullptr);
    EXPECT_EQ(count(d, ItemKind::Separator), 0);

    // Far more lines than the area can hold, so that drawing all of them would be noticed below.
    for (int i = 0; i < 500; ++i) d.state.log_lines.push_back("line " + std::to_string(i));
    d.frame();
    const ui::DrawnItem* header = d.find("log_section");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text, "Protokoll / Log");
    EXPECT_FALSE(d.drew_text("line 0"));

    d.click("log_section");
    d.frame();
    std::vector<std::string> shown;
    float bottom = 0.0f;
    for (const ui::DrawnItem& item : d.items()) {
        if (item.kind != ItemKind::Text || !item.text.starts_with("line ")) continue;
        shown.push_back(item.text);
        bottom = std::max(bottom, item.max.y);
    }
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], "line " + std::to_string(i));
    EXPECT_LT(shown.size(), 500u) << "only what fits into the scrolling area is drawn";
    // The area starts below the copy button. It may be 200 high, with room on top of that for one
    // line cut off at the lower edge and for the item spacing.
    const float area_top = d.find("log_copy")->max.y;
    EXPECT_LE(bottom - area_top, 200.0f + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y);

    // Without lines the whole section goes, even though it was open in the frame before.
    d.state.log_lines.clear();
    d.frame();
    EXPECT_EQ(d.find("log_section"), nullptr);
}

TEST(Frame, PreviewSectionAndStatusLineOnlyWhenThereIsSomething) {
    struct Case {
        bool show;
        bool preview;
        const char* status;
    };
    // All four pairs of flag and data: the section needs both. The status texts alternate between
    // empty and filled, so the status line is seen with and without the section.
    const Case cases[] = {{false, false, ""}, {true, false, "✅ Template geladen"}, {false, true, ""}, {true, true, "x"}};
    for (const Case& c : cases) {
        Driver d;
        d.state.show_preview = c.show;
        if (c.preview) d.state.preview = PreviewData{};
        d.state.status_message = c.status;
        d.frame();
        const bool section = c.show && c.preview;
        const ui::DrawnItem* header = d.find("preview_section");
        EXPECT_EQ(header != nullptr, section);
        if (header != nullptr) {
            EXPECT_EQ(header->text, "Vorschau (Erste 10 Zeilen)");
        }
        EXPECT_EQ(count(d, ItemKind::Separator), section ? 1 : 0);
        // The status line is the last thing in the central panel.
        const bool status = *c.status != '\0';
        // Works both ways: a filled status must be the last item, and an empty one must not leave
        // an empty text at the end. The check for an empty log comes first because back() needs an
        // item.
        EXPECT_EQ(!d.items().empty() && d.items().back().text == c.status && d.items().back().kind == ItemKind::Text,
                  status)
            << c.status;
    }
}

TEST(Theme, StockVisualsAndSystemKeepsTheLookInUse) {
    Driver d;
    struct Step {
        Theme theme;
        bool dark;
    };
    // The order matters, as the steps share one style: System comes once after Light and once
    // after Dark and must keep what it finds both times.
    const Step steps[] = {{Theme::Light, false}, {Theme::System, false}, {Theme::Dark, true},
                          {Theme::System, true}, {Theme::Light, false}};
    for (const Step& s : steps) {
        apply_theme(s.theme);
        EXPECT_EQ(style_is_dark(), s.dark) << static_cast<int>(s.theme);
    }
}

TEST(Theme, FrameAppliesAChangedThemeOnlyOnce) {
    Driver d;
    d.state.theme = Theme::Light;  // as the Settings window would change it
    d.frame();
    EXPECT_EQ(d.state.applied_theme, Theme::Light);
    EXPECT_FALSE(style_is_dark());

    // Unchanged theme: the style in use is left alone.
    ImGui::StyleColorsDark();
    // The style was made dark behind the frame's back. As theme and applied_theme are both Light,
    // the frame has nothing to apply and dark stays; setting the theme in every frame would turn
    // it light again.
    d.frame();
    EXPECT_TRUE(style_is_dark());

    d.state.theme = Theme::System;
    d.frame();
    EXPECT_EQ(d.state.applied_theme, Theme::System);
    EXPECT_TRUE(style_is_dark());
}

TEST(CreateState, DefaultsWithoutFilesAndAReadyAtlas) {
    Driver d;
    EXPECT_EQ(d.state.language, Language::German);
    EXPECT_EQ(d.state.theme, Theme::System);
    EXPECT_EQ(d.state.applied_theme, Theme::System);
    EXPECT_TRUE(d.state.sources.empty() && d.state.log_lines.empty() && !d.state.selected_source &&
                !d.state.preview && d.state.status_message.empty() && d.state.mapping_cache.templates.empty());
    EXPECT_FALSE(d.state.show_about || d.state.show_guide || d.state.show_settings || d.state.show_preview);
    // With no mapping file in the data folder the built-in synonyms are used.
    EXPECT_EQ(d.state.mapping_config.mappings, builtin_synonyms());
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.IniFilename, nullptr) << "window layout must not be written to disk";
    EXPECT_NE(io.Fonts->TexPixelsRGBA32, nullptr);
}

TEST(CreateState, ReadsTheThreeFilesOfItsDataFolder) {
    // The callback fills the data folder before the state is created, so the files are there when
    // the start reads them.
    Driver d([](const korvalen::testing::TempDir& dir) {
        dir.write("korvalen_config.json", R"({"language": "Russian", "theme": "Dark"})");
        dir.write("mapping_config.json", R"({"mappings": {"Kunde": ["Client"]}})");
        dir.write("mapping_cache.json", R"({"templates": {"k": {"template_name": "t.xlsx", "template_headers": ["A"],
            "last_used": "2026-01-01T00:00:00+01:00", "mappings": {"A": ["B"]}}}})");
    });
    EXPECT_EQ(d.state.language, Language::Russian);
    EXPECT_EQ(d.state.theme, Theme::Dark);
    // Applied during the start already, so no frame has to be drawn first.
    EXPECT_EQ(d.state.applied_theme, Theme::Dark);
    EXPECT_TRUE(style_is_dark());
    // The table from the file replaces the built-in synonyms and is not merged with them: one
    // entry in the file gives one entry here.
    EXPECT_EQ(d.state.mapping_config.mappings, (SynonymTable{{"Kunde", {"Client"}}}));
    EXPECT_EQ(d.state.mapping_cache.templates.at("k").mappings.at("A"), std::vector<std::string>{"B"});
}

// User texts (headers, sheet names) may hold "##"; it must neither hide the rest of the
// label nor change the widget's identity.
TEST(Ui, LabelsShowDoubleHashes) {
    Driver d;
    int clicks = 0;
    d.extra = [&] {
        ImGui::Begin("label_host");
        if (ui::button("Preis ## netto", "with_hashes")) ++clicks;
        ui::button("Preis ", "cut_short");
        ImGui::End();
    };
    d.frames(2);
    const ui::DrawnItem* full = d.find("with_hashes");
    const ui::DrawnItem* cut = d.find("cut_short");
    ASSERT_TRUE(full && cut);
    // Both labels begin with the same text and have the same padding, so the difference in width
    // is the part from the hashes on. One pixel is allowed for rounding.
    EXPECT_GT(full->max.x - full->min.x, cut->max.x - cut->min.x + ImGui::CalcTextSize("## netto").x - 1.0f);
    d.click("with_hashes");
    EXPECT_EQ(clicks, 1);
}

// The driver picks drop-down entries the way a user does.
TEST(Driver, PicksComboEntries) {
    Driver d;
    const std::string_view entries[] = {"Deutsch", "English", "Russian"};
    std::size_t current = 0;
    // Runs in every later frame and holds references to current and entries. The assignment inside
    // the loop is what a pick changes, and the next frame shows the new entry in the closed box.
    d.extra = [&] {
        ImGui::Begin("combo_host");
        if (ui::begin_combo("lang_combo", entries[current])) {
            for (std::size_t i = 0; i < 3; ++i)
                if (ui::selectable(entries[i], "lang_" + std::to_string(i), i == current)) current = i;
            ui::end_combo();
        }
        ImGui::End();
    };
    d.frames(2);
    d.pick("lang_combo", "lang_2");
    EXPECT_EQ(current, 2u);
    d.pick("lang_combo", "lang_1");
    EXPECT_EQ(current, 1u);
    d.frame();
    // Entries are drawn only while the list is open, so a missing entry means that it has closed.
    EXPECT_EQ(d.find("lang_0"), nullptr) << "the drop-down closes after a pick";
}

}  // namespace
}  // namespace korvalen::app
