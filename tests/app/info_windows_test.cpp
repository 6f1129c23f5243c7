// The Settings, About and Guide windows, drawn headless inside the real frame.
#include "app/info_windows.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/guide_text.hpp"
#include "app/theme.hpp"
#include "core/files/file_util.hpp"
#include "core/settings.hpp"
#include "core/texts.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::DrawnItem;
using ui::ItemKind;

// Opens the Settings, About and Guide windows through the top bar of a headless Driver and checks
// their texts, layout, closing and what Save leaves on disk. A choice in Settings changes the
// shared state at once, shows in the next frame and reaches the file only through Save, so tests
// look at state, drawn items and file separately. Freshly opened windows get two frames before
// they are measured or clicked, since their size settles in the second. The fixture makes a
// temporary folder the working directory, apart from the driver's data folder, and a start
// callback puts files there before they are read.
constexpr Language kLanguages[] = {Language::German, Language::English, Language::Russian};

// The exact bytes Save writes for the defaults: two blanks of indent, language before theme, no
// line break at the end.
constexpr const char* kGermanSystem = "{\n  \"language\": \"German\",\n  \"theme\": \"System\"\n}";

// The working directory is a folder of its own too, to see that Save writes only where the
// driver's data paths point.
class InfoWindows : public ::testing::Test {
protected:
    // Must be declared before cd: members are built in this order, so the path exists when the
    // directory changes, and destroyed in reverse, so cd goes before the folder does.
    korvalen::testing::TempDir dir;
    korvalen::testing::ChangeDir cd{dir.path()};

    // Looks in both places, so a file written to the working directory by mistake counts too.
    bool config_exists(const Driver& d) const {
        return std::filesystem::exists(d.paths.config) || std::filesystem::exists(dir.file("korvalen_config.json"));
    }
};

ImVec2 centre(const DrawnItem& item) { return {(item.min.x + item.max.x) / 2.0f, (item.min.y + item.max.y) / 2.0f}; }
float width(const DrawnItem& item) { return item.max.x - item.min.x; }

// Touching edges count as inside.
bool inside(const DrawnItem& item, const DrawnItem& window) {
    return item.min.x >= window.min.x && item.max.x <= window.max.x && item.min.y >= window.min.y &&
           item.max.y <= window.max.y;
}

// The items drawn inside a window (after its log entry, up to the next window).
std::vector<DrawnItem> window_items(const Driver& d, std::string_view id) {
    std::vector<DrawnItem> out;
    // False until the wanted window's entry comes up, so the items of the main window, which are
    // logged before it, are left out.
    bool in = false;
    for (const DrawnItem& item : d.items()) {
        if (item.kind == ItemKind::Window) {
            in = item.id == id;
            continue;
        }
        // Copies the items, so the result can still be read after more frames have been drawn.
        if (in) out.push_back(item);
    }
    return out;
}

// No value means that the window was not drawn, which is different from a window with an empty
// title.
std::optional<std::string> title(const Driver& d, std::string_view id) {
    const DrawnItem* w = d.find(id);
    if (w == nullptr || w->kind != ItemKind::Window) return std::nullopt;
    return w->text;
}

// Opens all three; the one opened last lies on top of the others.
void open_all(Driver& d, std::string_view last = "settings_button") {
    // The window named by the parameter is left out of the loop and clicked afterwards, so that
    // its widgets and close button are not covered by the other two.
    for (std::string_view button : {"about_button", "guide_button", "settings_button"})
        if (button != last) d.click(button);
    d.click(last);
    d.frames(2);  // auto-sized windows settle in their second frame
}

TEST_F(InfoWindows, LanguageChoiceShowsEverywhereInTheNextFrameBeforeSave) {
    Driver d;
    d.state.sources.resize(1);  // so that the hint below the file group is drawn
    open_all(d);
    ASSERT_EQ(title(d, "settings_window"), "Einstellungen");
    ASSERT_EQ(title(d, "about_window"), "Über Korvalen Matching");
    ASSERT_EQ(title(d, "guide_window"), "Anleitung");

    d.pick("lang_combo", "lang_English");
    // The pick has already changed the state, but the windows were drawn with the old texts, so
    // one more frame is needed before looking at them.
    EXPECT_EQ(d.state.language, Language::English);
    d.frame();
    const Texts& en = texts_for(Language::English);
    EXPECT_EQ(title(d, "settings_window"), "Settings");
    EXPECT_EQ(title(d, "about_window"), "About Korvalen Matching");
    EXPECT_EQ(title(d, "guide_window"), "Guide");
    // One list spans the main window, Settings, About and the last guide line, so a window that
    // keeps its old language is found by the missing text.
    for (std::string_view want : {en.select_file_hint, en.language_label, en.theme_label, en.theme_system,
                                  en.save_button, en.about_description, std::string_view("  Click 'Transform'.")})
        EXPECT_TRUE(d.drew_text(want)) << want;
    const Texts& de = texts_for(Language::German);
    for (std::string_view gone : {de.select_file_hint, de.language_label, de.save_button, de.about_description,
                                  std::string_view("  Klicken Sie auf 'Transformieren'.")})
        EXPECT_FALSE(d.drew_text(gone)) << gone;
    // Tooltips are drawn only while the pointer is over the button, so this text needs a hover of
    // its own.
    d.hover("settings_button");
    EXPECT_TRUE(d.drew_text(en.settings));

    EXPECT_TRUE(d.state.show_settings && d.state.show_about && d.state.show_guide);
    EXPECT_FALSE(config_exists(d)) << "nothing is written before Save";
}

TEST_F(InfoWindows, DropDownsListTheirEntriesInOrder) {
    for (Language lang : kLanguages) {
        Driver d;
        d.state.language = lang;
        d.click("settings_button");
        d.frames(2);
        const Texts& t = texts_for(lang);
        ASSERT_NE(d.find("lang_combo"), nullptr);
        // Language names are the same whatever language is in use. The theme names below are
        // translated and come from the texts.
        EXPECT_EQ(d.find("lang_combo")->text, lang == Language::German    ? "Deutsch"
                                              : lang == Language::English ? "English"
                                                                          : "Russian");
        EXPECT_EQ(d.find("theme_combo")->text, t.theme_system);

        struct Combo {
            const char* id;
            std::vector<std::string> entries;
        };
        const Combo combos[] = {
            {"lang_combo", {"Deutsch", "English", "Russian"}},
            {"theme_combo", {std::string(t.theme_light), std::string(t.theme_dark), std::string(t.theme_system)}}};
        // Only an open list has Selectable items, so all those in the frame belong to this combo.
        // It must be closed again before the next round, or two lists could mix.
        for (const Combo& c : combos) {
            d.click(c.id);
            d.frame();
            std::vector<std::string> listed;
            for (const DrawnItem& item : d.items())
                if (item.kind == ItemKind::Selectable) listed.push_back(item.text);
            EXPECT_EQ(listed, c.entries) << c.id;
            d.click(c.id);  // closes it again
        }
    }
}

TEST_F(InfoWindows, SettingsGridAndSaveButtonLayout) {
    for (Language lang : kLanguages) {
        Driver d;
        d.state.language = lang;
        d.click("settings_button");
        d.frames(2);
        const Texts& t = texts_for(lang);
        const DrawnItem* window = d.find("settings_window");
        const DrawnItem* lang_combo = d.find("lang_combo");
        const DrawnItem* theme_combo = d.find("theme_combo");
        const DrawnItem* save = d.find("save_button");
        ASSERT_TRUE(window && lang_combo && theme_combo && save);
        const ImGuiStyle& style = ImGui::GetStyle();
        // The 300 are for the content; the padding on the left and right comes on top.
        EXPECT_GE(width(*window), 300.0f + 2.0f * style.WindowPadding.x);
        for (const DrawnItem* item : {lang_combo, theme_combo, save}) EXPECT_TRUE(inside(*item, *window)) << item->id;

        // Measures to the end of the wider label, because that one sets the column's width. If it
        // ends at 120, both combos start at 140, give or take half a pixel.
        float labels_right = 0.0f;
        for (const DrawnItem& item : window_items(d, "settings_window"))
            if (item.text == t.language_label || item.text == t.theme_label) {
                labels_right = std::max(labels_right, item.max.x);
                EXPECT_LT(item.max.x, lang_combo->min.x);
            }
        EXPECT_NEAR(lang_combo->min.x - labels_right, 20.0f, 0.5f) << "column spacing";
        EXPECT_NEAR(theme_combo->min.y - lang_combo->max.y, 10.0f, 0.5f) << "row spacing";
        EXPECT_EQ(lang_combo->min.x, theme_combo->min.x);
        // A lower limit only, as the usual item spacing may add to the 15.
        EXPECT_GE(save->min.y - theme_combo->max.y, 15.0f);
        EXPECT_NEAR(centre(*save).x, centre(*window).x, 1.0f) << "Save is centred";
        EXPECT_EQ(save->text, t.save_button);
    }
}

TEST_F(InfoWindows, SaveWritesTheFileAndCloses) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // file content at start
        const char* language_entry;         // picked before Save, if any
        const char* theme_entry;
        std::string after;
    };
    // The middle case shows that Save writes the file anew and does not patch it: the keys change
    // their order and the extra key "x" is gone, though nothing was picked.
    const Case cases[] = {
        {"unchanged defaults, no file", std::nullopt, nullptr, nullptr, kGermanSystem},
        {"unchanged, from a file", R"({"theme": "Dark", "language": "Russian", "x": 1})", nullptr, nullptr,
         "{\n  \"language\": \"Russian\",\n  \"theme\": \"Dark\"\n}"},
        {"changed both", kGermanSystem, "lang_English", "theme_Light",
         "{\n  \"language\": \"English\",\n  \"theme\": \"Light\"\n}"},
    };
    for (const Case& c : cases) {
        // No content means that no file is made at all, which is the first start of a new user.
        Driver d([&](const korvalen::testing::TempDir& f) {
            if (c.before) f.write("korvalen_config.json", *c.before);
        });
        const korvalen::testing::TempDir& own = d.folder;
        d.click("settings_button");
        d.frames(2);
        if (c.language_entry) {
            d.pick("lang_combo", c.language_entry);
            d.frames(2);  // a new title makes a new window, which settles first
        }
        if (c.theme_entry) d.pick("theme_combo", c.theme_entry);
        if (c.before) {
            // The picks have changed the state by now, but the file must still hold its old text
            // to the byte.
            EXPECT_EQ(own.read("korvalen_config.json"), *c.before) << c.name << ": not yet saved";
        }
        d.frame();
        d.click("save_button");
        // The click itself does the saving, so the file can be read and the flag checked without
        // another frame. The window is gone only from the next one.
        EXPECT_EQ(own.read("korvalen_config.json"), c.after) << c.name;
        EXPECT_FALSE(d.state.show_settings) << c.name;
        d.frame();
        EXPECT_EQ(d.find("settings_window"), nullptr) << c.name;
        // Only the file was written beside nothing else (no staged leftovers).
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own.path()), {}), 1) << c.name;
    }
}

TEST_F(InfoWindows, FailedSaveClosesSilentlyAndKeepsTheSettings) {
    Driver d([](const korvalen::testing::TempDir& f) {
        std::filesystem::create_directory(f.file("korvalen_config.json"));  // cannot be replaced by a file
    });
    d.click("settings_button");
    d.frames(2);
    d.pick("theme_combo", "theme_Dark");
    d.frame();
    d.click("save_button");
    EXPECT_FALSE(d.state.show_settings);
    // The choice stays in use for the running program although it could not be stored, and the
    // empty status message shows that the user is not told.
    EXPECT_EQ(d.state.theme, Theme::Dark);
    EXPECT_TRUE(d.state.status_message.empty());
    // The folder in the file's place must survive the failed attempt unchanged.
    EXPECT_TRUE(std::filesystem::is_directory(d.paths.config));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.folder.path()), {}), 1) << "no staged leftovers";
}

// The user's own data folder does not exist before the first Save.
TEST_F(InfoWindows, SaveMakesAMissingDataFolder) {
    // Save has to make two levels here, "config" and the folder below it, since the temporary
    // folder starts out empty.
    korvalen::testing::TempDir home;
    // A plain FrameDriver takes data paths of the test's choice, while Driver brings a folder that
    // exists already. The fail hook set next reports a missing item as a test failure.
    korvalen::testing::FrameDriver d(data_paths_in(home.file("config") / "korvalen-matching"));
    d.fail = [](const std::string& what) { ADD_FAILURE() << what; };
    d.frames(2);
    d.click("settings_button");
    d.frames(2);
    d.pick("lang_combo", "lang_English");
    d.frames(2);
    d.click("save_button");
    EXPECT_FALSE(d.state.show_settings);
    // Read back through the loader, so the file must be where the next start looks for it and be
    // readable there.
    EXPECT_EQ(load_config(d.paths.config).language, Language::English);
    EXPECT_FALSE(std::filesystem::exists(dir.file("korvalen_config.json")));
}

TEST_F(InfoWindows, ThemeChangesAtTheNextFrameAndCloseButtonKeepsItUnsaved) {
    // Starts light, so that the change to dark can be seen.
    const std::string before = R"({"language": "German", "theme": "Light"})";
    Driver d([&](const korvalen::testing::TempDir& f) { f.write("korvalen_config.json", before); });
    ASSERT_FALSE(style_is_dark());
    d.click("settings_button");
    d.frames(2);

    d.pick("theme_combo", "theme_Dark");
    EXPECT_EQ(d.state.theme, Theme::Dark);
    // The pick only sets state.theme. The style follows when the next frame finds it different
    // from applied_theme.
    d.frame();
    EXPECT_EQ(d.state.applied_theme, Theme::Dark);
    EXPECT_TRUE(style_is_dark());
    EXPECT_EQ(d.find("theme_combo")->text, "Dunkel");

    // Goes back and forth once, so the style is seen to follow in both directions and ends on a
    // value that differs from the file.
    d.pick("theme_combo", "theme_Light");
    d.frame();
    EXPECT_FALSE(style_is_dark());
    d.pick("theme_combo", "theme_Dark");
    d.frame();

    // Closing by the window's own button neither saves nor takes the choice back: dark stays in
    // use while the file still says Light.
    d.close_window("settings_window");
    EXPECT_FALSE(d.state.show_settings);
    d.frames(2);
    EXPECT_EQ(d.find("settings_window"), nullptr);
    EXPECT_EQ(d.state.theme, Theme::Dark);
    EXPECT_TRUE(style_is_dark());
    EXPECT_EQ(d.folder.read("korvalen_config.json"), before);

    // Reopened, it shows the kept choice.
    d.click("settings_button");
    d.frames(2);
    EXPECT_EQ(d.find("theme_combo")->text, "Dunkel");
}

TEST_F(InfoWindows, AboutContentInOrderInEveryLanguage) {
    for (Language lang : kLanguages) {
        Driver d;
        d.state.language = lang;
        d.click("about_button");
        d.frames(2);
        const Texts& t = texts_for(lang);
        // Each item becomes one string with a mark for its kind, so a single comparison checks
        // order, kind and text. A link drawn as plain text would lack its "link " prefix and fail.
        std::vector<std::string> drawn;
        for (const DrawnItem& item : window_items(d, "about_window")) {
            switch (item.kind) {
                case ItemKind::Separator: drawn.push_back("---"); break;
                case ItemKind::Link: drawn.push_back("link " + item.text); break;
                case ItemKind::Button: drawn.push_back("button " + item.text); break;
                default: drawn.push_back(item.text);
            }
        }
        // Only the folder line and the description come from the current language. The other lines
        // are expected word for word the same in all three.
        const std::vector<std::string> want = {"Version: 0.5.0",
                                               fill(t.data_folder_line, {path_to_utf8(d.paths.folder)}),
                                               "---",
                                               "Korvalen Matching authors",
                                               "Freiwillige Spenden / Donations:",
                                               "link PayPal",
                                               "---",
                                               "Haftungsausschluss / Disclaimer:",
                                               "As-is software. Use at your own risk.",
                                               "---",
                                               std::string(t.about_description),
                                               "button OK"};
        EXPECT_EQ(drawn, want);
        const DrawnItem* window = d.find("about_window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->text, t.about_title);
        EXPECT_GE(width(*window), 300.0f + 2.0f * ImGui::GetStyle().WindowPadding.x);
        // The description keeps its two lines.
        for (const DrawnItem& item : window_items(d, "about_window"))
            if (item.text == t.about_description) {
                // The description is one item with a line break in it, so its height is that of
                // two text lines.
                EXPECT_NEAR(item.max.y - item.min.y, ImGui::GetTextLineHeight() * 2.0f, 1.0f);
            }
    }
}

TEST_F(InfoWindows, AboutLinkOpensTheDonationAddressAndOkCloses) {
    Driver d;
    d.click("about_button");
    d.frames(2);
    // The links object notes each address in opened and gives back this answer, so a failure can
    // be played through without a browser.
    d.links.answer = false;  // a link the system cannot open changes nothing
    d.click("donation_link");
    EXPECT_EQ(d.links.opened, std::vector<std::string>{"https://www.paypal.com/donate"});
    EXPECT_TRUE(d.state.show_about);
    EXPECT_TRUE(d.state.status_message.empty());

    d.click("about_ok");
    EXPECT_FALSE(d.state.show_about);
    d.frame();
    EXPECT_EQ(d.find("about_window"), nullptr);
    // Still the one address from before: OK closes the window and opens nothing.
    EXPECT_EQ(d.links.opened.size(), 1u);
}

TEST_F(InfoWindows, AboutStaysCentredAndInPlace) {
    Driver d;
    d.click("about_button");
    // Settings is opened as well because it can be moved; the end of the test uses it to show that
    // the drag itself works.
    d.click("settings_button");
    d.frames(2);
    // An ASSERT inside the lambda leaves only the lambda, not the test. It keeps the null pointer
    // from being used below.
    auto expect_centred = [&](const char* when) {
        const DrawnItem* w = d.find("about_window");
        ASSERT_NE(w, nullptr) << when;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        EXPECT_NEAR(centre(*w).x, display.x / 2.0f, 1.0f) << when;
        EXPECT_NEAR(centre(*w).y, display.y / 2.0f, 1.0f) << when;
    };
    expect_centred("at first");

    // Resizing the display stands for resizing the main window. The centre must move from the old
    // middle to (650, 475).
    ImGui::GetIO().DisplaySize = ImVec2(1300.0f, 950.0f);
    d.frames(2);
    expect_centred("after the main window grew");

    // Not even for the frames of the drag itself, nor taken by the toolkit as moving.
    float farthest = 0.0f;
    bool moving = false;
    // Runs in each frame of the drag, not just after it, and keeps the largest distance from the
    // centre. A window that jumps away and back would otherwise go unnoticed.
    d.extra = [&] {
        // Once the toolkit has taken hold of a window it sets MovingWindow, even if the window is
        // put back in its place each frame. The position alone would not show that.
        moving = moving || GImGui->MovingWindow != nullptr;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        if (const DrawnItem* w = d.find("about_window"))
            farthest = std::max({farthest, std::abs(centre(*w).x - display.x / 2.0f),
                                 std::abs(centre(*w).y - display.y / 2.0f)});
    };
    d.drag_window("about_window", ImVec2(150.0f, 90.0f));
    // Taken out before the next drag, which is meant to move a window.
    d.extra = nullptr;
    EXPECT_LE(farthest, 1.0f);
    EXPECT_FALSE(moving);
    d.frame();
    expect_centred("after a drag");

    // The same drag does move a movable window.
    const ImVec2 settings_before = d.find("settings_window")->min;
    d.drag_window("settings_window", ImVec2(150.0f, 90.0f));
    d.frame();
    // The window follows the pointer one to one, so it ends up 150 further right and 90 further
    // down.
    EXPECT_NEAR(d.find("settings_window")->min.x, settings_before.x + 150.0f, 1.0f);
    EXPECT_NEAR(d.find("settings_window")->min.y, settings_before.y + 90.0f, 1.0f);
}

TEST_F(InfoWindows, AllThreeOpenAtOnceAndEachClosesAlone) {
    struct Window {
        const char* id;
        const char* button;
        bool AppState::*flag;
    };
    const Window windows[] = {{"settings_window", "settings_button", &AppState::show_settings},
                              {"about_window", "about_button", &AppState::show_about},
                              {"guide_window", "guide_button", &AppState::show_guide}};
    for (const Window& closed : windows) {
        Driver d;
        // The window to be closed is opened last and so lies on top, where its close button can be
        // reached.
        open_all(d, closed.button);
        for (const Window& w : windows) ASSERT_NE(d.find(w.id), nullptr) << w.id;
        d.close_window(closed.id);
        d.frame();
        for (const Window& w : windows) {
            // Both the flag and the drawn window are checked for all three: exactly the closed one
            // may be gone.
            const bool open = w.flag != closed.flag;
            EXPECT_EQ(d.state.*w.flag, open) << "closed " << closed.id << ", looked at " << w.id;
            EXPECT_EQ(d.find(w.id) != nullptr, open) << "closed " << closed.id << ", looked at " << w.id;
        }
    }
}

TEST_F(InfoWindows, GuideFollowsTheLanguageInTheNextFrame) {
    Driver d;
    d.click("guide_button");
    d.frames(2);
    for (Language lang : {Language::English, Language::Russian, Language::German}) {
        d.state.language = lang;
        d.frame();
        const DrawnItem* window = d.find("guide_window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->text, texts_for(lang).guide);

        // The expected lines come from the guide's own content, without spaces and separators, as
        // those two have no text to compare.
        std::vector<std::string> want;
        for (const GuideItem& item : guide_for(lang))
            if (item.kind == GuideItem::Kind::Heading || item.kind == GuideItem::Kind::Line) want.emplace_back(item.text);
        std::vector<std::string> drawn;
        int headings = 0, separators = 0;
        for (const DrawnItem& item : window_items(d, "guide_window")) {
            headings += item.kind == ItemKind::Heading;
            separators += item.kind == ItemKind::Separator;
            if (item.kind == ItemKind::Heading || item.kind == ItemKind::Text) drawn.push_back(item.text);
        }
        EXPECT_EQ(drawn, want);
        EXPECT_EQ(headings, 1);
        EXPECT_EQ(separators, 1);
        ASSERT_FALSE(drawn.empty());
        // The guide repeats its window title as the first line, so the two must agree in each
        // language.
        EXPECT_EQ(drawn.front(), texts_for(lang).guide) << "the heading is the title";
        // One heading and 24 lines. The fixed number catches a line lost from the content itself,
        // which the comparison above would not notice because both sides come from it.
        EXPECT_EQ(drawn.size(), 25u);
    }
}

// Word for word, with the leading blanks and the odd spacing of some lines.
TEST_F(InfoWindows, GuideTextsAreQuotedExactly) {
    struct Quote {
        Language lang;
        std::size_t index;  // among the heading and lines
        const char* text;
    };
    // The escapes after the digit 1 are combining characters that turn it into a boxed number. In
    // English a blank follows them, in German the text follows directly.
    const Quote quotes[] = {
        {Language::English, 0, "Guide"},
        {Language::English, 1, "1\uFE0F\u20E3 Load Template"},
        {Language::English, 3, "  • If multiple sheets exist, select the desired sheet from the dropdown."},
        {Language::English, 9, "  - '⚠' indicates missing mappings."},
        {Language::English, 13, "  - ✎ Synonyms: the '✎' button at the top teaches matching the names your suppliers use."},
        {Language::English, 16, "  → Verify your mapping BEFORE exporting!"},
        {Language::English, 21, "💡 Export Formats:"},
        {Language::English, 24, "  • TSV Tab - For databases/scripts"},
        {Language::German, 0, "Anleitung"},
        {Language::German, 1, "1\uFE0F\u20E3Template laden"},
        {Language::German, 11, "  - Mehrfach: Nutzen Sie '➕', um mehrere Spalten zusammenzufügen (z.B. Beschr1 + Beschr2)."},
        {Language::German, 23, "  • CSV Semikolon - Für DE Excel (Umlaute OK!)"},
        {Language::Russian, 0, "Инструкция"},
        {Language::Russian, 10, "  - Замена: Пустые заголовки показаны как '$A', '$B'."},
        {Language::Russian, 18, "  Нажмите «Преобразовать»."},
        {Language::Russian, 24, "  • TSV Табуляция - Для баз данных"},
    };
    for (const Quote& q : quotes) {
        // Filtered as in the test above, so the indexes run from 0 for the heading to 24 for the
        // last line.
        std::vector<std::string_view> texts;
        for (const GuideItem& item : guide_for(q.lang))
            if (item.kind != GuideItem::Kind::Space && item.kind != GuideItem::Kind::Separator) texts.push_back(item.text);
        // Stops before an index past the end is used, should a language have fewer lines.
        ASSERT_LT(q.index, texts.size());
        EXPECT_EQ(texts[q.index], q.text);
    }
}

// Spaces of 10 after the heading and before the separator, 5 between the steps.
TEST_F(InfoWindows, GuideSpacing) {
    for (Language lang : kLanguages) {
        Driver d;
        d.state.language = lang;
        d.click("guide_button");
        d.frames(2);
        const std::vector<DrawnItem> items = window_items(d, "guide_window");
        const float item_spacing = ImGui::GetStyle().ItemSpacing.y;
        // Room between an item and the one above it beyond the usual item spacing.
        std::vector<float> spaces;
        for (std::size_t i = 1; i < items.size(); ++i) {
            // The gap below the separator is not part of the list, only the one above it.
            if (items[i - 1].kind == ItemKind::Separator) continue;
            const float room = items[i].min.y - items[i - 1].max.y - item_spacing;
            // A space is an item too and brings a second item spacing. With a spacing of 4, a
            // space of 10 makes a gap of 18: less 4 the room is 14, less 4 again it is 10. Plain
            // neighbours have a room of 0 and are skipped.
            if (room > 0.5f) spaces.push_back(std::round(room - item_spacing));
        }
        EXPECT_EQ(spaces, (std::vector<float>{10.0f, 5.0f, 5.0f, 5.0f, 5.0f, 10.0f})) << static_cast<int>(lang);
    }
}

TEST_F(InfoWindows, GuideStartsAt500WideAndAfreshWithANewTitle) {
    Driver d;
    d.click("guide_button");
    d.frames(2);
    // A copy, not a pointer, because it is compared with windows drawn many frames later.
    const DrawnItem first = *d.find("guide_window");
    EXPECT_NEAR(width(first), 500.0f, 0.5f);

    d.drag_window("guide_window", ImVec2(120.0f, 70.0f));
    d.frame();
    EXPECT_NEAR(d.find("guide_window")->min.x, first.min.x + 120.0f, 1.0f);

    // Closed and reopened in the same language, it is where it was left.
    d.close_window("guide_window");
    d.click("guide_button");
    d.frame();
    EXPECT_NEAR(d.find("guide_window")->min.x, first.min.x + 120.0f, 1.0f);

    // The toolkit knows the window by its title, so the translated title makes a new one that
    // starts at the first position and width instead of where the German one was dragged.
    d.state.language = Language::English;
    d.frames(2);
    const DrawnItem* fresh = d.find("guide_window");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NEAR(fresh->min.x, first.min.x, 1.0f);
    EXPECT_NEAR(fresh->min.y, first.min.y, 1.0f);
    EXPECT_NEAR(width(*fresh), 500.0f, 0.5f);
}

// What System follows at start: the desktop's choice, light when it says nothing,
// whichever look the toolkit had before.
TEST(StartLook, DesktopChoiceAndLightWhenUnknown) {
    struct Case {
        // No value stands for a desktop that does not say what it prefers.
        std::optional<bool> prefers_dark;
        bool dark;
    };
    const Case cases[] = {{std::nullopt, false}, {true, true}, {false, false}};
    Driver d;
    for (const Case& c : cases)
        for (bool was_dark : {false, true}) {
            // Both earlier looks are tried for each case, so a result that was merely left over
            // from before fails in one of the two rounds.
            apply_theme(was_dark ? Theme::Dark : Theme::Light);
            apply_desktop_look(c.prefers_dark);
            EXPECT_EQ(style_is_dark(), c.dark) << c.prefers_dark.has_value() << was_dark;
            // System takes over the look that is in use, so after the desktop's choice it must
            // leave the style as it is.
            apply_theme(Theme::System);
            EXPECT_EQ(style_is_dark(), c.dark) << c.prefers_dark.has_value() << was_dark;
        }
}

}  // namespace
}  // namespace korvalen::app
