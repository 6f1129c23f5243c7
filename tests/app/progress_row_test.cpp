// Long work in the window, drawn headless: the progress bar in place of the action row, the
// inputs disabled meanwhile, Cancel, and the result once the work ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/jobs.hpp"
#include "app/shortcuts.hpp"
#include "core/texts.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen::app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using Hold = Jobs::Hold;

// Frames of 1/60 s until the bar may show.
const int kDelayFrames = static_cast<int>(kProgressDelay * 60.0) + 1;

struct Files {
    korvalen::testing::TempDir dir;
    fs::path a = dir.file("a.xlsx"), b = dir.file("b.xlsx"), tmpl = dir.file("vorlage.xlsx");
    Files() {
        dir.write("a.xlsx", korvalen::testing::text_workbook({{"Daten", {{"Artikelnr", "Name"}, {"A1", "Schraube"}}},
                                                              {"Zwei", {{"Name"}}}}));
        dir.write("b.xlsx", korvalen::testing::text_workbook({{"Blatt", {{"Nr", "Text"}, {"1", "Mutter"}}}}));
        dir.write("vorlage.xlsx", korvalen::testing::text_workbook({{"Vorlage", {{"Artikelnr", "Name"}}}}));
    }
};

// Every item that changes files or mappings, and whether the last frame drew it enabled.
std::vector<std::pair<std::string, bool>> inputs(const Driver& d) {
    std::vector<std::pair<std::string, bool>> out;
    for (const ui::DrawnItem& item : d.items())
        if (item.id == "load_template_button" || item.id == "load_source_button" || item.id.starts_with("src_sheet_") ||
            item.id == "tmpl_sheet" || item.id.starts_with("map_") || item.id.starts_with("source_row_"))
            out.emplace_back(item.id, item.enabled);
    return out;
}

bool all_enabled(const Driver& d, bool enabled) {
    for (const auto& [id, on] : inputs(d))
        if (on != enabled) return false;
    return !inputs(d).empty();
}

// Loads, a sheet switch and an export, each held on its worker: the row while it runs, then its result.
TEST(ProgressRow, BarStandsForTheActionRowWhileWorkRuns) {
    struct Case {
        const char* name;
        std::function<void(Driver&, Files&)> act;  // starts the work with a click
        std::string label;                         // the bar's text once the work is done but not handed over
        std::function<bool(const AppState&)> applied;
    };
    const Case cases[] = {
        {"source load",
         [](Driver& d, Files& f) {
             d.dialogs.open_many_answers.push_back({f.a, f.b});
             d.click("load_source_button");
         },
         "Reading b.xlsx (2 of 2)", [](const AppState& s) { return s.sources.size() == 2; }},
        {"template load",
         [](Driver& d, Files& f) {
             d.state.template_.headers = {"old"};
             d.dialogs.open_answers.push_back(f.tmpl);
             d.click("load_template_button");
         },
         "Reading vorlage.xlsx (1 of 1)", [](const AppState& s) { return s.template_.headers.size() == 2; }},
        {"source sheet switch", [](Driver& d, Files&) { d.pick("src_sheet_0", "src_sheet_0_entry_1"); },
         "Reading a.xlsx (1 of 1)", [](const AppState& s) { return s.sources[0].sheet().name == "Zwei"; }},
        {"transform", [](Driver& d, Files&) { d.click("transform_button"); }, "Transforming a.xlsx (3 of 3)",
         [](const AppState& s) { return !s.log_lines.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        Driver d;
        d.state.language = Language::English;
        d.dialogs.open_many_answers.push_back({f.a, f.b, f.a});
        d.click("load_source_button");
        d.dialogs.open_answers.push_back(f.tmpl);
        d.click("load_template_button");
        d.dialogs.save_answers.push_back(std::nullopt);  // the export's dialog is cancelled
        d.frames(2);
        ASSERT_EQ(d.state.sources.size(), 3u);
        ASSERT_TRUE(all_enabled(d, true));

        d.hold_work(Hold::after_work);
        c.act(d, f);
        d.services.jobs.wait_until_held();
        d.frame();  // a button clicked in the action row was drawn before its click
        ASSERT_TRUE(d.services.jobs.busy());
        EXPECT_FALSE(c.applied(d.state)) << "not applied while it runs";
        // Under a quarter of a second: the buttons stay, disabled, and no bar shows.
        ASSERT_NE(d.find("transform_button"), nullptr);
        EXPECT_FALSE(d.find("transform_button")->enabled);
        EXPECT_EQ(d.find("work_progress"), nullptr);
        d.frames(kDelayFrames);
        const ui::DrawnItem* bar = d.find("work_progress");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text, c.label);
        ASSERT_NE(d.find("cancel_button"), nullptr);
        EXPECT_EQ(d.find("cancel_button")->text, "Cancel");
        EXPECT_EQ(d.find("transform_button"), nullptr);
        EXPECT_EQ(d.find("preview_button"), nullptr);
        EXPECT_TRUE(all_enabled(d, false)) << "inputs disabled, still drawn";
        EXPECT_FALSE(c.applied(d.state));

        d.hold_work(Hold::none);
        d.frame();
        EXPECT_TRUE(c.applied(d.state));
        EXPECT_FALSE(d.services.jobs.busy());
        EXPECT_EQ(d.find("work_progress"), nullptr);
        ASSERT_NE(d.find("transform_button"), nullptr);
        EXPECT_TRUE(all_enabled(d, true));
    }
}

// The export's two pieces of work: the rows, then the save dialog, then the writing with its own bar.
TEST(ProgressRow, ExportAsksBetweenTransformingAndWriting) {
    Files f;
    Driver d;
    d.state.language = Language::English;
    d.dialogs.open_many_answers.push_back({f.a});
    d.click("load_source_button");
    d.dialogs.open_answers.push_back(f.tmpl);
    d.click("load_template_button");
    d.dialogs.save_answers.push_back(f.dir.file("out.csv"));
    d.frames(2);  // the mapping area takes its height in the second frame

    d.hold_work(Hold::after_work);
    d.click("transform_button");
    ASSERT_TRUE(d.services.jobs.busy());
    d.services.jobs.wait_until_held();
    d.frames(kDelayFrames);
    EXPECT_TRUE(d.dialogs.save_requests.empty()) << "no dialog before the rows are ready";
    d.services.jobs.hold(Hold::none);
    d.services.jobs.wait();
    d.services.jobs.hold(Hold::after_work);
    d.frame();  // applies the rows, asks for the file, starts the writing
    EXPECT_EQ(d.dialogs.save_requests.size(), 1u);
    EXPECT_TRUE(d.services.jobs.busy());
    d.services.jobs.wait_until_held();
    d.frames(kDelayFrames);
    ASSERT_NE(d.find("work_progress"), nullptr);
    EXPECT_EQ(d.find("work_progress")->text, "Writing out.csv");
    const std::string written = fill(texts_for(Language::English).export_ok, {"1", "0"});
    EXPECT_NE(d.state.status_message, written) << "written, but not yet handed over";

    d.hold_work(Hold::none);
    d.frame();
    EXPECT_EQ(f.dir.read("out.csv"), "\xEF\xBB\xBF" "Artikelnr,Name\nA1,Schraube\n");
    EXPECT_EQ(d.state.status_message, written);
}

// Cancel before the work begins: nothing changes but the status line. Meanwhile shortcuts and
// dropped files do nothing.
TEST(ProgressRow, CancelKeepsEverythingAndInputsWaitMeanwhile) {
    Files f;
    Driver d;
    d.state.language = Language::German;
    d.dialogs.open_many_answers.push_back({f.a});
    d.click("load_source_button");
    const std::vector<fs::path> loaded = {d.state.sources[0].path};
    d.state.log_lines = {"Protokoll"};

    d.hold_work(Hold::before_work);
    d.dialogs.open_many_answers.push_back({f.b});
    d.click("load_source_button");
    d.frames(kDelayFrames);
    ASSERT_NE(d.find("cancel_button"), nullptr);
    EXPECT_EQ(d.find("cancel_button")->text, "Abbrechen");
    // A drop and the load shortcut while the work runs: ignored, no dialog asked.
    const std::size_t asked = d.dialogs.open_requests.size();
    d.services.dropped = DroppedFiles{{f.tmpl}, 10.0f, 10.0f};
    d.press(kKeyO, true, true);
    d.frame();
    EXPECT_FALSE(d.services.dropped.has_value());
    EXPECT_EQ(d.dialogs.open_requests.size(), asked);

    d.click("cancel_button");
    EXPECT_TRUE(d.services.jobs.progress().cancelled());
    d.hold_work(Hold::none);
    d.frame();
    EXPECT_FALSE(d.services.jobs.busy());
    ASSERT_EQ(d.state.sources.size(), 1u);
    EXPECT_EQ(d.state.sources[0].path, loaded[0]);
    EXPECT_EQ(d.state.log_lines, std::vector<std::string>{"Protokoll"});
    EXPECT_FALSE(d.state.template_.path.has_value()) << "the dropped template was not loaded";
    EXPECT_EQ(d.state.status_message, texts_for(Language::German).load_cancelled);
}

// The window's command-line files load as work, to the same state as the synchronous load.
TEST(ProgressRow, StartFilesLoadAsWork) {
    Files f;
    for (const StartFiles& files : {StartFiles{f.tmpl, {f.a, f.b}}, StartFiles{std::nullopt, {f.b}},
                                    StartFiles{f.tmpl, {}}}) {
        Driver sync, steps;
        load_start_files(sync.state, files);
        steps.hold_work(Hold::before_work);
        start_opening_files(steps.state, steps.services, files);
        EXPECT_TRUE(steps.state.sources.empty() && !steps.state.template_.path) << "nothing before the work";
        steps.hold_work(Hold::none);
        steps.frame();
        EXPECT_EQ(steps.state.template_.path, sync.state.template_.path);
        EXPECT_EQ(steps.state.template_.headers, sync.state.template_.headers);
        ASSERT_EQ(steps.state.sources.size(), sync.state.sources.size());
        for (std::size_t i = 0; i < sync.state.sources.size(); ++i)
            EXPECT_EQ(steps.state.sources[i].layout().mapping, sync.state.sources[i].layout().mapping);
        EXPECT_EQ(steps.state.status_message, sync.state.status_message);
    }
}

// Closing while an export runs asks first; "Keep exporting" goes on, "Cancel and close" cancels
// and lets the window close. A load is not asked about.
TEST(ProgressRow, ClosingDuringAnExportAsksFirst) {
    for (Language language : {Language::German, Language::English, Language::Russian}) {
        Files f;
        Driver d;
        d.state.language = language;
        d.dialogs.open_many_answers.push_back({f.a});
        d.click("load_source_button");
        d.dialogs.open_answers.push_back(f.tmpl);
        d.click("load_template_button");
        d.frames(2);
        EXPECT_TRUE(may_close(d.services, true)) << "nothing runs";
        EXPECT_FALSE(may_close(d.services, false));

        d.hold_work(Hold::before_work);
        d.dialogs.open_many_answers.push_back({f.b});
        d.click("load_source_button");
        ASSERT_TRUE(d.services.jobs.busy());
        EXPECT_TRUE(may_close(d.services, true)) << "a load is not asked about";
        d.hold_work(Hold::none);
        d.frame();

        d.hold_work(Hold::before_work);
        d.click("transform_button");
        ASSERT_TRUE(d.services.jobs.busy());
        EXPECT_FALSE(may_close(d.services, true));
        d.frames(2);
        const Texts& t = texts_for(language);
        EXPECT_TRUE(d.drew_text(t.close_during_export));
        ASSERT_NE(d.find("close_export_no"), nullptr);
        EXPECT_EQ(d.find("close_export_no")->text, t.close_export_no);
        d.click("close_export_no");
        d.frame();
        EXPECT_EQ(d.find("close_export_yes"), nullptr);
        EXPECT_FALSE(d.services.jobs.progress().cancelled());
        EXPECT_FALSE(may_close(d.services, false));

        EXPECT_FALSE(may_close(d.services, true));
        d.frames(2);
        d.click("close_export_yes");
        EXPECT_TRUE(d.services.jobs.progress().cancelled());
        EXPECT_TRUE(may_close(d.services, false));
        d.hold_work(Hold::none);
    }
}

}  // namespace
}  // namespace korvalen::app
