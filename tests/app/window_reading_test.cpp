// The window read at a glance, drawn headless: the status strip, sections opening on news, the
// log's copy button, opaque themes, Escape and F1, cut and elided texts, glyphs of other scripts
// and sizes that follow the display scale.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/driver.hpp"
#include "app/fonts.hpp"
#include "app/theme.hpp"
#include "core/files/file_util.hpp"
#include "core/texts.hpp"
#include "core/unicode.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::DrawnItem;
using ui::ItemKind;

constexpr int kEscape = 256;  // GLFW key codes, as the driver maps them
constexpr int kF1 = 290;

const DrawnItem* text_item(const Driver& d, std::string_view text) {
    for (const DrawnItem& item : d.items())
        if (item.text == text) return &item;
    return nullptr;
}

std::string tooltip(const Driver& d) {
    for (const DrawnItem& item : d.items())
        if (item.kind == ItemKind::Tooltip) return item.text;
    return {};
}

void hover_at(Driver& d, const DrawnItem& item) {
    ImGui::GetIO().MousePos = ImVec2((item.min.x + item.max.x) / 2.0f, (item.min.y + item.max.y) / 2.0f);
    d.frame();
}

// A template and one selected source of `rows` template columns, each mapped to its own column.
void load_mapping(Driver& d, const korvalen::testing::TempDir& dir, int rows) {
    d.state.language = Language::English;
    d.state.template_.path = dir.file("t.xlsx");
    SourceWorkbook s;
    s.path = dir.file("a.csv");
    std::vector<std::string> row;
    for (int i = 0; i < rows; ++i) {
        const std::string name = "Column " + std::to_string(i);
        d.state.template_.headers.push_back(name);
        s.layout().headers.push_back(name);
        s.layout().mapping.push_back({name, {static_cast<std::size_t>(i)}});
        row.push_back("v" + std::to_string(i));
    }
    s.sheet().rows = TextTable::from_rows({row});
    d.state.sources.push_back(std::move(s));
    d.state.selected_source = 0;
    d.frames(2);
}

// With a mapping far taller than the window, the status line stays in view at the bottom edge,
// the central panel scrolling above it; after an export the written file's name stands beside
// it, shows its path on hover and opens its folder when clicked, until another status replaces it.
TEST(StatusStrip, AlwaysInViewAndNamesTheExportedFile) {
    korvalen::testing::TempDir dir;
    Driver d;
    load_mapping(d, dir, 300);
    d.dialogs.save_answers.push_back(dir.file("out.csv"));
    d.press(83, true);  // Ctrl+S: the button is out of view below the long mapping
    ASSERT_TRUE(std::filesystem::exists(dir.file("out.csv")));
    d.look();

    const float bottom = ImGui::GetIO().DisplaySize.y;
    const DrawnItem* status = text_item(d, d.state.status_message);
    ASSERT_NE(status, nullptr) << d.state.status_message;
    EXPECT_TRUE(d.state.status_message.starts_with("✅ Export OK")) << d.state.status_message;
    EXPECT_LE(status->max.y, bottom);
    EXPECT_GT(status->min.y, bottom - 3.0f * ImGui::GetTextLineHeight());
    const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
    ASSERT_NE(central, nullptr);
    EXPECT_GT(central->ScrollMax.y, 0.0f) << "the central panel scrolls";
    EXPECT_LE(central->Pos.y + central->Size.y, status->min.y);

    const DrawnItem* file = d.find("exported_file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text, "📂 out.csv");
    EXPECT_NEAR(file->min.y, status->min.y, 1.0f);
    EXPECT_GT(file->min.x, status->max.x);
    d.hover("exported_file");
    EXPECT_EQ(tooltip(d), path_to_utf8(dir.file("out.csv")) + "\n" +
                              std::string(texts_for(Language::English).open_folder_hint));
    d.click("exported_file");
    EXPECT_EQ(d.links.folders, (std::vector<std::filesystem::path>{dir.path()}));

    d.state.status_message = "✅ 1 Files loaded";
    d.look();
    EXPECT_EQ(d.find("exported_file"), nullptr);
}

// Closed at first, each section opens when its content is new and stays as the user leaves it.
TEST(Sections, OpenOnNewsAndCloseByHand) {
    korvalen::testing::TempDir dir;
    Driver d;
    load_mapping(d, dir, 2);
    d.click("preview_button");
    d.look();
    EXPECT_TRUE(text_item(d, "v0")) << "the preview section opened";
    d.click("preview_section");
    d.frames(2);
    d.look();
    EXPECT_FALSE(text_item(d, "v0")) << "closed by hand, it stays closed";
    d.click("preview_button");
    d.look();
    EXPECT_TRUE(text_item(d, "v0")) << "a new preview opens it again";

    d.dialogs.save_answers.push_back(dir.file("out.csv"));
    d.click("transform_button");
    d.look();
    ASSERT_FALSE(d.state.log_lines.empty());
    for (const std::string& line : d.state.log_lines) EXPECT_TRUE(text_item(d, line)) << line;
    d.click("log_section");
    d.frames(2);
    d.look();
    EXPECT_FALSE(text_item(d, d.state.log_lines.front()));
}

TEST(Sections, CopyPutsTheWholeLogOnTheClipboard) {
    Driver d;
    for (int i = 0; i < 500; ++i) d.state.log_lines.push_back("line " + std::to_string(i));
    d.state.log_news = true;
    d.frame();
    ImGui::SetClipboardText("");
    d.click("log_copy");
    std::string want;
    for (const std::string& line : d.state.log_lines) want += line + "\n";
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), want);
}

TEST(Theme, WindowsAndPopupsAreOpaque) {
    Driver d;
    for (Theme theme : {Theme::Light, Theme::Dark, Theme::System}) {
        apply_theme(theme);
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w, 1.0f) << static_cast<int>(theme);
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w, 1.0f) << static_cast<int>(theme);
    }
    for (bool dark : {false, true}) {
        apply_desktop_look(dark);
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w, 1.0f) << dark;
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w, 1.0f) << dark;
    }
}

// Escape closes the small window that has the focus and only that one; Settings keeps what was
// chosen for this run without writing it.
TEST(Keys, EscapeClosesTheFocusedSmallWindow) {
    struct Case {
        const char* button;
        const char* window;
        bool AppState::*flag;
    };
    const Case cases[] = {{"settings_button", "settings_window", &AppState::show_settings},
                          {"about_button", "about_window", &AppState::show_about},
                          {"guide_button", "guide_window", &AppState::show_guide},
                          {"synonyms_button", "synonyms_window", &AppState::show_synonyms}};
    for (const Case& c : cases) {
        Driver d;
        for (const Case& other : cases)
            if (other.flag != c.flag) d.state.*other.flag = true;
        d.frames(2);
        d.click(c.button);  // a window that appears takes the focus
        d.frames(2);
        ASSERT_NE(d.find(c.window), nullptr) << c.window;
        d.press(kEscape);
        EXPECT_FALSE(d.state.*c.flag) << c.window;
        for (const Case& other : cases)
            EXPECT_EQ(d.state.*other.flag, other.flag != c.flag) << c.window << " / " << other.window;
        EXPECT_FALSE(std::filesystem::exists(d.paths.config)) << c.window;
    }
    // Nothing small has the focus: Escape leaves the windows alone.
    Driver d;
    d.state.show_about = true;
    d.frames(2);
    d.click("load_template_button");
    d.press(kEscape);
    EXPECT_TRUE(d.state.show_about);
}

// An open drop-down or a text field takes the Escape itself; the window stays.
TEST(Keys, EscapeOfAPopupOrTextFieldLeavesTheWindowOpen) {
    Driver d;
    d.click("settings_button");
    d.frames(2);
    d.click("lang_combo");
    d.frame();
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
    d.press(kEscape);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
    EXPECT_TRUE(d.state.show_settings);
    d.press(kEscape);
    EXPECT_FALSE(d.state.show_settings) << "the next Escape is the window's";

    korvalen::testing::TempDir dir;
    Driver typing;
    typing.state.template_.path = dir.file("t.xlsx");
    typing.state.template_.headers = {"A"};
    typing.state.show_about = true;
    typing.frames(2);
    typing.click("tmpl_header_row");
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    typing.state.show_about = true;
    typing.press(kEscape);
    EXPECT_TRUE(typing.state.show_about);
}

TEST(Keys, F1TogglesTheGuide) {
    Driver d;
    d.press(kF1);
    EXPECT_TRUE(d.state.show_guide);
    d.press(kF1);
    EXPECT_FALSE(d.state.show_guide);
}

// A file name too long for the window loses its middle; the whole heading shows on hover.
TEST(LongTexts, MappingHeadingElidedInTheMiddle) {
    Driver d;
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 600.0f);
    const std::string name = "supplier_" + std::string(150, 'x') + "_2026.xlsx";
    SourceWorkbook s;
    s.path = "/data/" + name;
    s.layout().headers = {"Nr"};
    s.layout().mapping = {{"Nr", {0}}};
    d.state.language = Language::English;
    d.state.sources = {s};
    d.state.selected_source = 0;
    d.frames(2);
    d.look();
    const DrawnItem* heading = nullptr;
    for (const DrawnItem& item : d.items())
        if (item.kind == ItemKind::Heading && item.text.starts_with("Mapping for: ")) heading = &item;
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->text.starts_with("Mapping for: supplier_x")) << heading->text;
    EXPECT_TRUE(heading->text.ends_with("x_2026.xlsx")) << heading->text;
    EXPECT_NE(heading->text.find("…"), std::string::npos) << heading->text;
    EXPECT_LE(heading->max.x, 800.0f);
    EXPECT_GT(heading->max.x, 700.0f) << "the name takes the room there is";
    hover_at(d, *heading);
    EXPECT_EQ(tooltip(d), "Mapping for: " + name);

    // A name that fits is left whole, with nothing on hover.
    d.state.sources[0].path = "/data/short.xlsx";
    d.look();
    ASSERT_TRUE(text_item(d, "Mapping for: short.xlsx"));
    hover_at(d, *text_item(d, "Mapping for: short.xlsx"));
    EXPECT_EQ(tooltip(d), "");
}

// Headers in other scripts ask for their letters; after the next frame the atlas has them in
// every face, from a script font of the system, and nothing is asked again.
TEST(ScriptGlyphs, HeadersInOtherScriptsComeIntoTheAtlas) {
    if (default_font_files().script_fonts.empty()) GTEST_SKIP() << "no script fonts installed";
    // Chinese, Japanese and Korean: every list of script fonts starts with one that has all three.
    const std::vector<std::string> headers = {"品名", "数量", "価格", "単価", "품명", "수량"};
    Driver d;
    std::u32string letters;
    for (const std::string& h : headers) letters += decode_utf8(h);
    const ImFont* before = ImGui::GetIO().Fonts->Fonts[0];
    for (char32_t c : letters) ASSERT_EQ(before->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);

    SourceWorkbook s;
    s.path = path_from_utf8("/data/供应商.xlsx");
    s.layout().headers = headers;
    for (const std::string& h : headers) s.layout().mapping.push_back({h, {s.layout().mapping.size()}});
    d.state.sources = {s};
    d.state.selected_source = 0;
    d.frame();
    EXPECT_EQ(wanted_glyph_count(), 0u) << "taken in between the frames";
    letters += U"供应商";
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
        for (char32_t c : letters) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            ASSERT_NE(g, nullptr) << std::hex << static_cast<unsigned>(c) << " in " << font->GetDebugName();
            EXPECT_GT(g->X1 - g->X0, 0.0f);
        }
    const int size = ImGui::GetIO().Fonts->TexHeight;
    d.frames(3);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexHeight, size);
    EXPECT_EQ(wanted_glyph_count(), 0u);
}

// While a text field is typed into, the atlas waits; it is built once the field is left.
TEST(ScriptGlyphs, NoRebuildWhileTyping) {
    if (default_font_files().script_fonts.empty()) GTEST_SKIP() << "no script fonts installed";
    korvalen::testing::TempDir dir;
    Driver d;
    d.state.template_.path = dir.file("t.xlsx");
    d.state.template_.headers = {"A"};
    d.frames(2);
    d.click("tmpl_header_row");
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    d.state.template_.headers.push_back("品名");
    d.frames(2);
    EXPECT_EQ(wanted_glyph_count(), 2u);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x54C1), nullptr);
    d.click("load_template_button");  // leaves the field
    d.frame();
    EXPECT_EQ(wanted_glyph_count(), 0u);
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x54C1), nullptr);
}

// The sizes given in points grow with the display scale.
TEST(Scale, SizesInPoints) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        korvalen::testing::TempDir dir;
        Driver d;
        apply_display_scale(scale);
        ImGui::GetIO().DisplaySize = ImVec2(1600.0f * scale, 1200.0f * scale);
        d.state.template_.path = dir.file("t.xlsx");
        d.state.template_.sheet_names = {"A", "B"};
        d.state.template_.sheet = "A";
        d.state.template_.headers = {"H"};
        d.state.show_settings = d.state.show_guide = true;
        d.frames(3);
        d.look();
        const DrawnItem* guide = d.find("guide_window");
        ASSERT_NE(guide, nullptr);
        EXPECT_NEAR(guide->max.x - guide->min.x, 500.0f * scale, 0.5f);
        EXPECT_NEAR(guide->max.y - guide->min.y, 450.0f * scale, 0.5f);
        EXPECT_NEAR(guide->min.x, 100.0f * scale, 0.5f);
        EXPECT_NEAR(guide->min.y, 100.0f * scale, 0.5f);
        const DrawnItem* sheet = d.find("tmpl_sheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_NEAR(sheet->max.x - sheet->min.x, 220.0f * scale, 0.5f);
        const DrawnItem* settings = d.find("settings_window");
        const DrawnItem* lang = d.find("lang_combo");
        const DrawnItem* theme = d.find("theme_combo");
        ASSERT_TRUE(settings && lang && theme);
        EXPECT_GE(settings->max.x - settings->min.x, 300.0f * scale);
        EXPECT_NEAR(theme->min.y - lang->max.y, 10.0f * scale, 0.5f);
        // The input area is at least 700 points wide: its framed group reaches that far.
        const ImGuiWindow* central = ImGui::FindWindowByName("central_panel");
        ASSERT_NE(central, nullptr);
        EXPECT_GE(central->ContentSize.x, 700.0f * scale);

        // The preview's cells: 10 points between columns.
        PreviewData preview;
        preview.headers = {"A", "B"};
        preview.rows = {{"a", "b"}};
        d.state.preview = preview;
        d.state.show_preview = d.state.preview_news = true;
        d.state.show_settings = d.state.show_guide = false;
        d.frames(2);
        d.look();
        const DrawnItem* a = text_item(d, "a");
        const DrawnItem* b = text_item(d, "b");
        ASSERT_TRUE(a && b);
        const DrawnItem* header = nullptr;
        for (const DrawnItem& item : d.items())
            if (item.kind == ItemKind::Strong && item.text == "A") header = &item;
        ASSERT_NE(header, nullptr);
        const float column_a = std::max(a->max.x, header->max.x);
        EXPECT_NEAR(b->min.x - column_a, 10.0f * scale, 0.5f);
    }
}

}  // namespace
}  // namespace korvalen::app
