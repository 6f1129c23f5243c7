// The action row, the shortcuts, the preview grid and the log section, drawn headless.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/fonts.hpp"
#include "app/shortcuts.hpp"
#include "core/texts.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;
using ui::ItemKind;

SourceWorkbook source(const char* path, TextTable rows, ColumnMapping mapping) {
    SourceWorkbook s;
    s.path = path;
    s.sheet().rows = std::move(rows);
    s.layout().mapping = std::move(mapping);
    return s;
}

// What the user can load: a template with a header, two sources, a selection.
void load(AppState& state, bool with_template, int sources, std::optional<std::size_t> selected) {
    if (with_template) state.template_.headers = {"Artikelnr", "Name"};
    for (int i = 0; i < sources; ++i)
        state.sources.push_back(source(i == 0 ? "a.xlsx" : "b.xlsx", TextTable{{"1", "Schraube"}},
                                       {{"Artikelnr", {0}}, {"Name", {1}}}));
    state.selected_source = selected;
}

std::vector<const ui::DrawnItem*> of_kind(const Driver& d, ItemKind kind) {
    std::vector<const ui::DrawnItem*> out;
    for (const ui::DrawnItem& item : d.items())
        if (item.kind == kind) out.push_back(&item);
    return out;
}

const ui::DrawnItem* text_item(const Driver& d, std::string_view text) {
    for (const ui::DrawnItem& item : d.items())
        if (item.text == text) return &item;
    return nullptr;
}

// Both buttons and both shortcuts, for every combination that decides them: Transform
// needs a template header and a source, Preview also a selection.
TEST(ActionRow, ButtonsAndShortcutsOnlyWhenEnabled) {
    struct Case {
        const char* name;
        bool with_template;
        int sources;
        std::optional<std::size_t> selected;
        bool preview, transform;
    };
    const Case cases[] = {
        {"nothing loaded", false, 0, std::nullopt, false, false},
        {"template only", true, 0, std::nullopt, false, false},
        {"sources only", false, 2, 0, false, false},
        {"template and sources, none selected", true, 2, std::nullopt, false, true},
        {"template, sources, one selected", true, 2, 1, true, true},
    };
    enum class How { click, shortcut };
    for (const Case& c : cases) {
        for (How how : {How::click, How::shortcut}) {
            Driver d;
            load(d.state, c.with_template, c.sources, c.selected);
            d.frames(2);  // the mapping area takes its height in the second frame
            ASSERT_NE(d.find("preview_button"), nullptr);
            ASSERT_NE(d.find("transform_button"), nullptr);
            EXPECT_EQ(d.find("preview_button")->enabled, c.preview) << c.name;
            EXPECT_EQ(d.find("transform_button")->enabled, c.transform) << c.name;
            EXPECT_LT(d.find("preview_button")->max.x, d.find("transform_button")->min.x) << "Preview comes first";

            if (how == How::click) {
                d.click("preview_button");
            } else {
                d.press(kKeyP, true);
            }
            EXPECT_EQ(d.state.preview.has_value(), c.preview) << c.name;
            EXPECT_EQ(d.state.show_preview, c.preview) << c.name;
            if (c.preview) {
                EXPECT_EQ(d.state.preview->file_name, "b.xlsx") << c.name;
            }

            d.dialogs.save_answers.push_back(std::nullopt);  // cancelled: nothing is written
            if (how == How::click) {
                d.click("transform_button");
            } else {
                d.press(kKeyS, true);
            }
            EXPECT_EQ(d.dialogs.save_requests.size(), c.transform ? 1u : 0u) << c.name;
            EXPECT_EQ(!d.state.log_lines.empty(), c.transform) << c.name;
        }
    }
}

// A shortcut is its keys exactly, fires once however long they are held, and is ignored
// while a drop-down is open.
TEST(Shortcuts, ExactKeysOncePerPressNotOverPopups) {
    struct Case {
        const char* name;
        int key;
        bool ctrl, shift;
        int held;
        std::size_t runs;  // transform runs started
        bool preview, guide;
        std::size_t template_dialogs, source_dialogs;
    };
    const Case cases[] = {
        {"Ctrl+S", kKeyS, true, false, 1, 1, false, false, 0, 0},
        {"Ctrl+S held for two seconds", kKeyS, true, false, 120, 1, false, false, 0, 0},
        {"S alone", kKeyS, false, false, 1, 0, false, false, 0, 0},
        {"Ctrl+Shift+S", kKeyS, true, true, 1, 0, false, false, 0, 0},
        {"Ctrl+P", kKeyP, true, false, 1, 0, true, false, 0, 0},
        {"Ctrl+Shift+P", kKeyP, true, true, 1, 0, false, false, 0, 0},
        {"F1", kKeyF1, false, false, 1, 0, false, true, 0, 0},
        {"Ctrl+F1", kKeyF1, true, false, 1, 0, false, false, 0, 0},
        {"Ctrl+O", kKeyO, true, false, 1, 0, false, false, 1, 0},
        {"Ctrl+O held", kKeyO, true, false, 120, 0, false, false, 1, 0},
        {"Ctrl+Shift+O", kKeyO, true, true, 1, 0, false, false, 0, 1},
        {"O alone", kKeyO, false, false, 1, 0, false, false, 0, 0},
        {"Ctrl+Shift+A", kKeyA, true, true, 1, 0, false, false, 0, 1},
        {"Ctrl+A", kKeyA, true, false, 1, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Driver d;
        load(d.state, true, 1, 0);
        // Cancelled dialogs; what is left over tells which dialog was asked.
        d.dialogs.open_answers.assign(3, std::nullopt);
        d.dialogs.open_many_answers.assign(3, {});
        d.frame();
        d.press(c.key, c.ctrl, c.shift, c.held);
        EXPECT_EQ(d.dialogs.save_requests.size(), c.runs) << c.name;
        EXPECT_EQ(d.state.preview.has_value(), c.preview) << c.name;
        EXPECT_EQ(d.state.show_guide, c.guide) << c.name;
        EXPECT_EQ(3 - d.dialogs.open_answers.size(), c.template_dialogs) << c.name;
        EXPECT_EQ(3 - d.dialogs.open_many_answers.size(), c.source_dialogs) << c.name;
    }

    Driver d;
    load(d.state, true, 1, 0);
    d.extra = [] {
        ImGui::Begin("combo_host");
        if (ui::begin_combo("some_combo", "x")) {
            ui::selectable("y", "some_entry", false);
            ui::end_combo();
        }
        ImGui::End();
    };
    d.frames(2);
    d.click("some_combo");
    ASSERT_NE(d.find("some_entry"), nullptr) << "the drop-down is open";
    d.press(kKeyS, true);
    d.press(kKeyP, true);
    d.press(kKeyF1);
    d.press(kKeyO, true);
    d.press(kKeyO, true, true);
    EXPECT_TRUE(d.dialogs.save_requests.empty());
    EXPECT_TRUE(d.dialogs.open_requests.empty());
    EXPECT_FALSE(d.state.preview.has_value());
    EXPECT_FALSE(d.state.show_guide);
}

// Without the mouse: the arrow keys move the toolkit's keyboard focus onto each action
// button, and Space presses it.
TEST(Keyboard, ArrowKeysReachTheActionButtonsAndSpacePressesThem) {
    constexpr int kDown = 264, kRight = 262, kSpace = 32;  // GLFW key codes
    for (const char* id : {"preview_button", "transform_button"}) {
        Driver d;
        load(d.state, true, 1, 0);
        d.frame();
        ImGuiWindow* panel = ImGui::FindWindowByName("central_panel");
        ASSERT_NE(panel, nullptr);
        auto id_of = [&](std::string_view name) {
            const std::string label = "###" + std::string(name);
            return ImHashStr(label.c_str(), 0, panel->ID);
        };
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGui::FocusWindow(panel);
        // Down to the action row, which starts with Preview; Transform is to its right.
        for (int steps = 0; g.NavId != id_of("preview_button") && steps < 40; ++steps) d.press(kDown);
        if (std::string_view(id) == "transform_button") d.press(kRight);
        ASSERT_EQ(g.NavId, id_of(id)) << id << " not reached";
        d.dialogs.save_answers.push_back(std::nullopt);
        d.press(kSpace);
        if (std::string_view(id) == "preview_button") {
            EXPECT_TRUE(d.state.preview.has_value());
        } else {
            EXPECT_EQ(d.dialogs.save_requests.size(), 1u);
        }
    }
}

// Every button with a shortcut names it on hover, in the current language.
TEST(Shortcuts, HoverTextsNameThem) {
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        Driver d;
        d.state.language = lang;
        load(d.state, true, 1, 0);
        d.frames(2);  // the mapping area takes its height in the second frame
        const Texts& t = texts_for(lang);
        const std::string guide = std::string(t.guide) + "\n" + std::string(t.shortcut_guide);
        const std::pair<const char*, std::string_view> hovers[] = {
            {"preview_button", t.shortcut_preview},
            {"transform_button", t.shortcut_transform},
            {"load_template_button", t.shortcut_load_template},
            {"load_source_button", t.shortcut_load_sources},
            {"guide_button", guide}};
        for (const auto& [id, want] : hovers) {
            d.hover(id);
            const auto tips = of_kind(d, ItemKind::Tooltip);
            ASSERT_EQ(tips.size(), 1u) << id;
            EXPECT_EQ(tips[0]->text, want) << id;
        }
    }
}

PreviewData wide_preview(std::size_t columns, std::size_t rows) {
    PreviewData p;
    for (std::size_t c = 0; c < columns; ++c) p.headers.push_back("Spalte " + std::to_string(c));
    for (std::size_t r = 0; r < rows; ++r) {
        p.rows.emplace_back();
        for (std::size_t c = 0; c < columns; ++c) p.rows.back().push_back("z" + std::to_string(r) + "s" + std::to_string(c));
    }
    p.file_name = "breit.xlsx";
    p.total_rows = rows + 15;
    return p;
}

// The tables the last frame drew, by their column count.
std::vector<int> table_columns_with_stripes() {
    std::vector<int> out;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        const ImGuiTable* table = g.Tables.TryGetMapData(i);
        if (table == nullptr || table->LastFrameActive != g.FrameCount) continue;
        if (table->Flags & ImGuiTableFlags_RowBg) out.push_back(table->ColumnsCount);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The grid: caption, header row in bold, the rows in order, spacing 10 × 4, and every
// column even beyond the 64 one toolkit table holds.
TEST(PreviewGrid, HeaderInBoldRowsInOrderEveryColumn) {
    struct Case {
        std::size_t columns, rows;
        std::vector<int> tables;
    };
    const Case cases[] = {{3, 10, {3}}, {64, 2, {64}}, {70, 3, {6, 64}}, {2, 0, {2}}};
    for (const Case& c : cases) {
        Driver d;
        ImGui::GetIO().DisplaySize = ImVec2(8000.0f, 700.0f);  // room for every column unscrolled
        d.state.preview = wide_preview(c.columns, c.rows);
        d.state.show_preview = true;
        d.frame();
        EXPECT_FALSE(text_item(d, "Spalte 0")) << "the section is closed at first";
        d.click("preview_section");
        d.frames(2);  // fitted columns settle

        EXPECT_TRUE(text_item(d, "Zeige Vorschau für Datei: breit.xlsx (" + std::to_string(c.rows) + " / " +
                                     std::to_string(c.rows + 15) + ")"))
            << c.columns;
        EXPECT_EQ(table_columns_with_stripes(), c.tables) << c.columns;

        const auto headers = of_kind(d, ItemKind::Strong);
        ASSERT_EQ(headers.size(), c.columns);
        for (std::size_t col = 0; col < c.columns; ++col) {
            const ui::DrawnItem& h = *headers[col];
            EXPECT_EQ(h.text, "Spalte " + std::to_string(col));
            // Drawn in the bold face: wider than the body face would draw it.
            EXPECT_GT(h.max.x - h.min.x, ImGui::CalcTextSize(h.text.c_str()).x) << h.text;
            EXPECT_EQ(h.min.y, headers[0]->min.y) << "one header row, also across tables";
            if (col > 0) {
                EXPECT_GT(h.min.x, headers[col - 1]->max.x) << h.text;
            }
        }
        const float line = ImGui::GetTextLineHeight();
        for (std::size_t r = 0; r < c.rows; ++r) {
            for (std::size_t col = 0; col < c.columns; ++col) {
                const ui::DrawnItem* cell = text_item(d, "z" + std::to_string(r) + "s" + std::to_string(col));
                ASSERT_NE(cell, nullptr) << r << "/" << col;
                EXPECT_FLOAT_EQ(cell->min.x, headers[col]->min.x) << "under its header";
                EXPECT_FLOAT_EQ(cell->min.y, headers[0]->min.y + static_cast<float>(r + 1) * (line + 4.0f))
                    << r << "/" << col;
            }
        }
        // Ten points between the widest text of a column and the next column.
        if (c.columns > 1) {
            EXPECT_FLOAT_EQ(headers[1]->min.x - headers[0]->max.x, 10.0f);
        }
    }
}

// Cells of different heights in tables side by side still share their rows.
TEST(PreviewGrid, TallCellsKeepRowsAlignedAcrossTables) {
    Driver d;
    ImGui::GetIO().DisplaySize = ImVec2(8000.0f, 700.0f);
    PreviewData p = wide_preview(66, 2);
    p.rows[0][65] = "drei\nZeilen\nhoch";
    d.state.preview = p;
    d.state.show_preview = true;
    d.frame();
    d.click("preview_section");
    d.frames(2);
    const ui::DrawnItem* left = text_item(d, "z1s0");
    const ui::DrawnItem* right = text_item(d, "z1s65");
    ASSERT_TRUE(left && right);
    EXPECT_FLOAT_EQ(left->min.y, right->min.y);
    EXPECT_GT(left->min.y - text_item(d, "z0s0")->min.y, 3.0f * ImGui::GetTextLineHeight());
}

// The grid scrolls both ways inside at most 300 points.
TEST(PreviewGrid, ScrollAreaAtMost300ScrollingBothWays) {
    Driver d;
    PreviewData p = wide_preview(40, 10);
    for (auto& row : p.rows) row[0] = "eins\nzwei\ndrei";
    d.state.preview = p;
    d.state.show_preview = true;
    d.frame();
    d.click("preview_section");
    d.frames(3);
    const ImGuiWindow* area = nullptr;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) && (w->Flags & ImGuiWindowFlags_HorizontalScrollbar)) area = w;
    ASSERT_NE(area, nullptr);
    EXPECT_FLOAT_EQ(area->Size.y, 300.0f);
    EXPECT_TRUE(area->ScrollbarX);
    EXPECT_TRUE(area->ScrollbarY);
    EXPECT_GT(area->ScrollMax.x, 0.0f);
    EXPECT_GT(area->ScrollMax.y, 0.0f);
    // Wider than the window, the columns keep their widths and the area scrolls.
    const auto headers = of_kind(d, ItemKind::Strong);
    ASSERT_EQ(headers.size(), 40u);
    for (std::size_t c = 1; c < headers.size() && headers[c]->max.x < area->Pos.x + area->Size.x; ++c)
        EXPECT_FLOAT_EQ(headers[c]->min.x - headers[c - 1]->max.x, 10.0f) << c;

    // A small grid takes only its own height, scrollbar included.
    d.state.preview = wide_preview(40, 1);
    d.frames(3);
    EXPECT_LT(area->Size.y, 300.0f);
    EXPECT_GE(area->Size.y, area->ContentSize.y + area->ScrollbarSizes.y);
    EXPECT_FALSE(area->ScrollbarY);
}

// Preview, then Transform: the log section comes before the preview section, both opened by
// their news, and the status strip comes last with the written file's name; the log lines stand
// in run order.
TEST(ActionRow, TransformThenPreviewSectionsInOrder) {
    korvalen::testing::TempDir dir;
    Driver d;
    d.state.language = Language::English;
    d.state.template_.path = dir.file("t.xlsx");
    d.state.template_.headers = {"Artikelnr", "Name"};
    d.state.sources = {source("a.xlsx", TextTable{{"1", "Schraube"}, {"", "Mutter"}}, {{"Artikelnr", {0}}, {"Name", {1}}})};
    d.state.selected_source = 0;
    d.frames(2);  // the mapping area takes its height in the second frame
    d.click("preview_button");
    d.dialogs.save_answers.push_back(dir.file("out.csv"));
    d.click("transform_button");
    EXPECT_EQ(dir.read("out.csv"),
              "\xEF\xBB\xBF"
              "Artikelnr,Name\n1,Schraube\n");
    d.frame();

    std::vector<std::string> order;
    for (const ui::DrawnItem& item : d.items()) {
        if (item.id == "preview_button" || item.id == "transform_button") order.push_back(item.id);
        if (item.kind == ItemKind::Header) order.push_back(item.id);
        if (item.kind == ItemKind::Text && item.text.starts_with("🔄")) order.push_back("first log line");
    }
    const auto& items = d.items();
    ASSERT_GE(items.size(), 2u);
    order.push_back(items[items.size() - 2].text);
    order.push_back(items.back().id + " " + items.back().text);
    const std::vector<std::string> want = {
        "preview_button",         "transform_button", "log_section",
        "first log line",         "preview_section",  "⚠ Export OK: 1 rows (1 skipped)",
        "exported_file 📂 out.csv"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(d.state.log_lines,
              (std::vector<std::string>{"🔄 Processing file: a.xlsx",
                                        R"(⚠ Row 3: Skipped. Missing fields: [Artikelnr]. Content: ["Mutter"])",
                                        "✅ Export successfully completed."}));
    for (const std::string& line : d.state.log_lines) EXPECT_TRUE(text_item(d, line)) << line;
}

// The preview's "as exported" switch: off at first (the merged values), on it shows the prices as
// the export reads them, decided by all rows of the file, and a skipped row greyed with its reason.
TEST(PreviewGrid, AsExportedShowsTheExportsRulesAndSkippedRows) {
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        const Texts& t = texts_for(lang);
        Driver d;
        d.state.language = lang;
        d.state.template_.headers = {"Artikelnr", "Preis"};
        TextTable rows{{"A1", "1.299"}, {"", "5"}};
        for (int i = 0; i < 12; ++i) rows.append_row(std::vector<std::string>{"x", "2,50"});  // evidence beyond the rows shown
        d.state.sources = {source("a.xlsx", std::move(rows), {{"Artikelnr", {0}}, {"Preis", {1}}})};
        d.state.selected_source = 0;
        d.frames(2);
        d.click("preview_button");  // the section opens by itself
        d.frames(2);
        ASSERT_NE(d.find("preview_as_exported"), nullptr);
        EXPECT_EQ(d.find("preview_as_exported")->text, t.preview_as_exported);
        EXPECT_FALSE(d.state.preview_as_exported);
        EXPECT_TRUE(text_item(d, "1.299"));
        const std::string reason = fill(t.preview_row_skipped, {"Artikelnr"});
        EXPECT_FALSE(text_item(d, reason));

        d.click("preview_as_exported");
        d.frames(2);
        EXPECT_TRUE(d.state.preview_as_exported);
        EXPECT_FALSE(text_item(d, "1.299"));
        ASSERT_TRUE(text_item(d, "1299,00"));
        ASSERT_TRUE(text_item(d, reason));
        // the reason in the row of the skipped values, after the template's columns
        EXPECT_FLOAT_EQ(text_item(d, reason)->min.y, text_item(d, "5")->min.y);
        EXPECT_GT(text_item(d, reason)->min.x, text_item(d, "5")->max.x);
        // a new preview keeps the switch
        d.click("preview_button");
        d.frames(2);
        EXPECT_TRUE(text_item(d, "1299,00"));
    }
}

}  // namespace
}  // namespace korvalen::app
