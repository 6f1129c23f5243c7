// Loads and exports run in steps on a worker thread: the same results as the synchronous
// actions, and a cancel at any point leaves the state and the files as they were.
#include "core/jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/actions/transform.hpp"
#include "core/export/export.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/progress.hpp"
#include "core/texts.hpp"
#include "platform/fake_dialogs.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// Everything of the state that an action may change, in one comparable value.
struct Seen {
    std::optional<fs::path> template_path;
    std::vector<std::string> template_sheets, template_headers;
    std::string template_sheet;
    std::vector<fs::path> paths;
    std::vector<std::vector<std::string>> headers, sheet_names;
    std::vector<std::string> sheets;
    std::vector<TextTable> rows;
    std::vector<ColumnMapping> mappings;
    std::optional<std::size_t> selected;
    std::vector<std::string> log;
    std::string status;
    std::vector<std::pair<std::string, std::map<std::string, std::vector<std::string>>>> cache;
    std::vector<TextChoice> text_choices;
    std::vector<std::pair<std::string, TextChoice>> text_files;  // without the time of the choice
    bool operator==(const Seen&) const = default;
};

Seen seen(const AppState& state) {
    Seen s;
    s.template_path = state.template_.path;
    s.template_sheets = state.template_.sheet_names;
    s.template_headers = state.template_.headers;
    s.template_sheet = state.template_.sheet;
    for (const SourceWorkbook& source : state.sources) {
        s.paths.push_back(source.path);
        s.headers.push_back(source.layout().headers);
        s.sheet_names.push_back(source.sheet_names);
        s.sheets.push_back(source.sheet().name);
        s.rows.push_back(source.sheet().rows);
        s.mappings.push_back(source.layout().mapping);
        s.text_choices.push_back(source.text_choice);
    }
    s.selected = state.selected_source;
    s.log = state.log_lines;
    s.status = state.status_message;
    for (const auto& [key, remembered] : state.mapping_cache.templates) s.cache.emplace_back(key, remembered.mappings);
    for (const auto& [name, remembered] : state.mapping_cache.text_files)
        s.text_files.emplace_back(name, remembered.choice);
    return s;
}

// A sheet of `n` rows under the header Artikelnr | Name | Preis; every seventh row lacks its number.
Rows price_rows(int n) {
    Rows rows = {{"Artikelnr", "Name", "Preis"}};
    for (int i = 0; i < n; ++i)
        rows.push_back({i % 7 == 3 ? "" : "A" + std::to_string(i), "Schraube " + std::to_string(i), "1,5"});
    return rows;
}

// The files of a load: two good workbooks, one that is none, one big enough for many reports.
struct Files {
    TempDir dir;
    fs::path tmpl = dir.file("vorlage.xlsx"), a = dir.file("a.xlsx"), bad = dir.file("bad.xlsx"),
             big = dir.file("big.xlsx"), csv = dir.file("liste.csv");
    Files() {
        dir.write("liste.csv", "Nr.;Bezeichnung,Preis\r\nA1;Schraube,1\r\n");
        dir.write("vorlage.xlsx", testing::text_workbook({{"Vorlage", {{"Nr.", "Bezeichnung", "Preis"}}},
                                                          {"Zweites", {{"Kunde"}}}}));
        dir.write("a.xlsx", testing::text_workbook({{"Daten", price_rows(3)}, {"Leer", {{"X"}}}}));
        dir.write("bad.xlsx", std::string("\x7F" "ELF\0\0 no workbook", 17));
        dir.write("big.xlsx", testing::text_workbook({{"Daten", price_rows(20000)}}));
    }
    std::vector<fs::path> sources() const { return {a, bad, big}; }
};

AppState loaded_state(const Files& files) {
    AppState state;
    state.language = Language::English;
    state.mapping_config.mappings = builtin_synonyms();
    state.mapping_cache.templates[template_key({"Nr.", "Bezeichnung", "Preis"})] = {
        "vorlage.xlsx", {}, "2026-01-01T00:00:00+01:00", {{"Bezeichnung", {"Name", "Artikelnr"}}}, {}, {}};
    load_template(state, files.tmpl);
    state.log_lines = {"a line of an earlier run"};
    state.status_message = "before";
    return state;
}

// Runs one work step on a worker thread, as the window does, and gives its record back.
template <class Record, class Work>
Record on_worker(Record record, Work work) {
    Jobs jobs;
    bool ended = false;
    jobs.start([&](Progress& progress) { work(record, &progress); }, [&] { ended = true; });
    jobs.wait();
    EXPECT_TRUE(jobs.poll());
    EXPECT_TRUE(ended);
    return record;
}

// The whole transform run in steps, the rows on worker threads.
TransformOutcome export_on_worker(AppState& state, FileDialogs& dialogs, const DataPaths& paths) {
    auto run = plan_transform(state);
    if (!run) return TransformOutcome::failed;
    *run = on_worker(std::move(*run), transform_rows);
    if (auto ended = choose_destination(state, *run, dialogs, paths)) return *ended;
    *run = on_worker(std::move(*run), write_rows);
    return finish_transform(state, std::move(*run));
}

TEST(Jobs, WorkerStepsGiveWhatTheActionsGive) {
    Files files;
    struct Case {
        const char* name;
        std::function<void(AppState&)> sync, steps;
    };
    const std::vector<fs::path> sources = files.sources();
    const Case cases[] = {
        {"sources with a failure", [&](AppState& s) { load_sources(s, sources); },
         [&](AppState& s) { apply_sources_read(s, on_worker(plan_load_sources(s, sources), read_sources)); }},
        {"remembered template over loaded sources",
         [&](AppState& s) {
             load_sources(s, sources);
             load_template(s, files.tmpl);
         },
         [&](AppState& s) {
             apply_sources_read(s, on_worker(plan_load_sources(s, sources), read_sources));
             apply_template_read(s, on_worker(plan_load_template(s, files.tmpl), read_template));
         }},
        {"sheet switches",
         [&](AppState& s) {
             load_sources(s, sources);
             switch_source_sheet(s, 0, "Leer");
             switch_template_sheet(s, "Zweites");
         },
         [&](AppState& s) {
             apply_sources_read(s, on_worker(plan_load_sources(s, sources), read_sources));
             apply_source_sheet_read(s, on_worker(*plan_switch_source_sheet(s, 0, "Leer"), read_sheet_switch));
             apply_template_read(s, on_worker(*plan_switch_template_sheet(s, "Zweites"), read_template));
         }},
        {"a text file's delimiter chosen",
         [&](AppState& s) {
             load_sources(s, std::span(&files.csv, 1));
             set_source_text(s, 0, {std::nullopt, ','});
         },
         [&](AppState& s) {
             apply_sources_read(s, on_worker(plan_load_sources(s, std::span(&files.csv, 1)), read_sources));
             apply_source_sheet_read(
                 s, on_worker(*plan_set_source_text(s, 0, {std::nullopt, ','}), read_sheet_switch));
         }},
    };
    for (const Case& c : cases) {
        AppState sync = loaded_state(files), steps = loaded_state(files);
        c.sync(sync);
        c.steps(steps);
        EXPECT_FALSE(sync.sources.empty()) << c.name;
        EXPECT_EQ(seen(steps), seen(sync)) << c.name;
    }
}

// Headers may be cell-long, so matching belongs to the work with the reading: the apply step
// only takes what the work found, even when the state's tables are gone meanwhile.
TEST(Jobs, SourcesAreMatchedInTheWorkStep) {
    Files files;
    AppState sync = loaded_state(files);
    load_sources(sync, std::vector<fs::path>{files.a});
    ASSERT_EQ(sync.sources.size(), 1u);
    const ColumnMapping loaded = sync.sources[0].layout().mapping;
    switch_source_sheet(sync, 0, "Daten");
    ASSERT_EQ(loaded.size(), 3u);
    // Bezeichnung from two columns: the load applies the remembered mapping, as the switch does.
    ASSERT_EQ(loaded[1].source_columns.size(), 2u);
    ASSERT_EQ(sync.sources[0].layout().mapping, loaded);

    AppState steps = loaded_state(files);
    SourcesRead read = on_worker(plan_load_sources(steps, std::vector<fs::path>{files.a}), read_sources);
    ASSERT_TRUE(read.files.at(0));
    EXPECT_EQ(read.files[0]->layout().mapping, loaded);
    const AppState kept = steps;
    steps.mapping_config.mappings.clear();
    apply_sources_read(steps, std::move(read));
    EXPECT_EQ(steps.sources.at(0).layout().mapping, loaded);
    steps.mapping_config = kept.mapping_config;
    SourceSheetRead sheet = on_worker(*plan_switch_source_sheet(steps, 0, "Daten"), read_sheet_switch);
    EXPECT_EQ(sheet.matched.mapping,
              sync.sources[0].layout().mapping);  // the remembered mapping and the synonyms of the plan
    steps.mapping_config.mappings.clear();
    steps.mapping_cache.templates.clear();
    apply_source_sheet_read(steps, std::move(sheet));
    steps.mapping_config = kept.mapping_config;
    steps.mapping_cache = kept.mapping_cache;
    EXPECT_EQ(seen(steps), seen(sync));

    // A template load matches every source in its work too.
    load_template(sync, files.tmpl);
    TemplateRead tmpl = on_worker(plan_load_template(steps, files.tmpl), read_template);
    ASSERT_EQ(tmpl.matched.size(), 1u);
    EXPECT_TRUE(tmpl.remembered);
    EXPECT_EQ(tmpl.matched[0].mapping, sync.sources[0].layout().mapping);
    steps.mapping_config.mappings.clear();
    apply_template_read(steps, std::move(tmpl));
    steps.mapping_config = kept.mapping_config;
    EXPECT_EQ(seen(steps), seen(sync));
}

TEST(Jobs, ExportOnWorkerWritesWhatTheActionWrites) {
    Files files;
    for (const char* name : {"out.csv", "out.xlsx"}) {
        TempDir sync_dir, steps_dir;
        AppState sync = loaded_state(files), steps = loaded_state(files);
        const std::vector<fs::path> sources = {files.a, files.big};
        load_sources(sync, sources);
        load_sources(steps, sources);
        FakeFileDialogs sync_dialogs, steps_dialogs;
        sync_dialogs.save_answers.push_back(sync_dir.file(name));
        steps_dialogs.save_answers.push_back(steps_dir.file(name));
        EXPECT_EQ(run_transform(sync, sync_dialogs, data_paths_in(sync_dir.path())), TransformOutcome::written);
        EXPECT_EQ(export_on_worker(steps, steps_dialogs, data_paths_in(steps_dir.path())), TransformOutcome::written);
        EXPECT_EQ(seen(steps), seen(sync)) << name;
        // xlsx files carry their time of writing, so their cells are compared.
        if (std::string_view(name).ends_with(".csv")) {
            EXPECT_EQ(steps_dir.read(name), sync_dir.read(name));
        } else {
            auto sync_out = read_source_sheet(sync_dir.file(name)), steps_out = read_source_sheet(steps_dir.file(name));
            ASSERT_TRUE(sync_out && steps_out) << name;
            EXPECT_GT(steps_out->rows.row_count(), 0u);
            EXPECT_TRUE(steps_out->rows == sync_out->rows);
        }
        EXPECT_TRUE(fs::exists(steps_dir.file("mapping_cache.json"))) << name;
    }
}

// How many progress reports the work gives when nobody cancels it.
template <class Record, class Work>
std::uint64_t reports_of(const Record& record, Work work) {
    Record copy = record;
    Progress progress;
    work(copy, &progress);
    return progress.reports();
}

TEST(Jobs, CancelledLoadLeavesEverythingAsItWas) {
    Files files;
    const std::vector<fs::path> sources = files.sources();
    AppState before = loaded_state(files);
    load_sources(before, std::vector<fs::path>{files.a});
    before.status_message = "before";
    const std::string cancelled(texts_for(Language::English).load_cancelled);

    struct Case {
        const char* name;
        // The action; true when it got through (the source load: it reports bad.xlsx).
        std::function<bool(AppState&, Progress&)> run;
        std::uint64_t reports;
    };
    std::vector<Case> cases = {
        {"source load", [&](AppState& s, Progress& p) { return !load_sources(s, sources, std::nullopt, &p).empty(); },
         reports_of(plan_load_sources(before, sources), read_sources)},
        {"template load", [&](AppState& s, Progress& p) { return load_template(s, files.big, std::nullopt, &p); },
         reports_of(plan_load_template(before, files.big), read_template)},
        {"source sheet switch", [&](AppState& s, Progress& p) { return switch_source_sheet(s, 0, "Leer", &p); },
         reports_of(*plan_switch_source_sheet(before, 0, "Leer"), read_sheet_switch)},
        {"template sheet switch", [&](AppState& s, Progress& p) { return switch_template_sheet(s, "Zweites", &p); },
         reports_of(*plan_switch_template_sheet(before, "Zweites"), read_template)},
    };
    EXPECT_GT(cases[0].reports, 4u) << "the big sheet reports as it is read";
    for (const Case& c : cases) {
        ASSERT_GT(c.reports, 0u) << c.name;
        // The first report, one in the middle, the last one.
        for (std::uint64_t at : {std::uint64_t{1}, (c.reports + 1) / 2, c.reports}) {
            AppState state = before;
            Progress progress;
            progress.cancel_at_report(at);
            EXPECT_FALSE(c.run(state, progress)) << c.name << " at " << at;
            Seen expected = seen(before);
            expected.status = cancelled;
            EXPECT_EQ(seen(state), expected) << c.name << " at " << at;
        }
    }
}

TEST(Jobs, CancelledExportWritesNothing) {
    const std::string old_bytes = "an earlier export\n";
    const std::string cancelled(texts_for(Language::English).export_cancelled);
    for (const char* name : {"out.csv", "out.xlsx"}) {
        for (bool existing : {false, true}) {
            // 20,000 rows: four reports while transforming, four while writing.
            AppState start;
            start.language = Language::English;
            start.template_.path = "vorlage.xlsx";
            start.template_.headers = {"Artikelnr", "Name", "Preis"};
            SourceWorkbook source;
            source.path = "a.xlsx";
            Rows rows = price_rows(20000);
            for (std::size_t r = 1; r < rows.size(); ++r) source.sheet().rows.append_row(rows[r]);
            source.layout().mapping = {{"Artikelnr", {0}}, {"Name", {1}}, {"Preis", {2}}};
            start.sources.push_back(std::move(source));
            start.log_lines = {"a line of an earlier run"};
            start.status_message = "before";

            // The xlsx writer's ninth report is its packing, which a cancel leaves behind.
            const bool xlsx = std::string_view(name).ends_with(".xlsx");
            for (std::uint64_t at : {1, 4, 5, 8, 9}) {
                if (at == 9 && !xlsx) continue;
                const bool writing = at > 4;
                SCOPED_TRACE(std::string(name) + (existing ? " over a file" : "") + " at " + std::to_string(at));
                TempDir dir;
                if (existing) dir.write(name, old_bytes);
                AppState state = start;
                FakeFileDialogs dialogs;
                dialogs.save_answers.push_back(dir.file(name));
                Progress progress;
                progress.cancel_at_report(at);
                EXPECT_EQ(run_transform(state, dialogs, data_paths_in(dir.path()), &progress),
                          TransformOutcome::cancelled);
                EXPECT_EQ(progress.reports(), at) << "nothing more after the cancel";
                progress.wait_for_left_running();
                // Only the file that was there before, as it was: no staged file, no cache file.
                std::vector<fs::path> left;
                for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
                EXPECT_EQ(left, existing ? std::vector<fs::path>{name} : std::vector<fs::path>{});
                if (existing) {
                    EXPECT_EQ(dir.read(name), old_bytes);
                }
                EXPECT_TRUE(state.mapping_cache.templates.empty());
                EXPECT_EQ(state.status_message, cancelled);
                // Cancelled while writing: the save dialog was answered after the transformation,
                // whose log stays as after a cancelled dialog.
                EXPECT_EQ(dialogs.save_requests.size(), writing ? 1u : 0u);
                if (writing) {
                    EXPECT_EQ(state.log_lines.size(), 1 + 20000u / 7);
                } else {
                    EXPECT_EQ(state.log_lines, start.log_lines);
                }
            }
        }
    }
}

// A held worker has not begun; the result waits for poll(); stop() during work drops it.
TEST(Jobs, JobsHandOverOnlyOnPoll) {
    Jobs jobs;
    jobs.hold(Jobs::Hold::before_work);
    int worked = 0, applied = 0;
    jobs.start([&](Progress&) { ++worked; }, [&] { ++applied; });
    EXPECT_TRUE(jobs.busy());
    EXPECT_FALSE(jobs.poll());
    jobs.hold(Jobs::Hold::none);
    jobs.wait();
    EXPECT_EQ(worked, 1);
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(jobs.poll());
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(jobs.busy());

    bool saw_cancel = false;
    jobs.hold(Jobs::Hold::before_work);
    jobs.start([&](Progress& p) { saw_cancel = p.cancelled(); }, [&] { ++applied; });
    jobs.stop();
    EXPECT_TRUE(saw_cancel);
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(applied, 1);
}

// What cancelled work left running (an export's packing) belongs to the jobs, not to the work's
// progress: a later work replaces the progress without waiting, and stop() waits for all of it.
TEST(Jobs, WaitForWhatCancelledWorkLeftRunning) {
    std::atomic<int> ended{0};
    std::atomic<bool> release{false};
    auto left_thread = [&] {
        return std::thread([&] {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ended;
        });
    };
    {
        Jobs jobs;
        for (int i = 0; i < 2; ++i) {
            jobs.start([&](Progress& p) { p.leave_running(left_thread()); }, [] {});
            jobs.wait();
            EXPECT_TRUE(jobs.poll());
        }
        // The next work starts at once although the packings still run.
        int applied = 0;
        jobs.start([](Progress&) {}, [&] { ++applied; });
        jobs.wait();
        EXPECT_TRUE(jobs.poll());
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(ended.load(), 0);
        release = true;
        jobs.wait_for_left_running();
        EXPECT_EQ(ended.load(), 2);

        release = false;
        jobs.start([&](Progress& p) { p.leave_running(left_thread()); }, [] {});
        jobs.wait();
        EXPECT_TRUE(jobs.poll());
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        jobs.stop();
        EXPECT_EQ(ended.load(), 3) << "stop() returned before the left work ended";
        releaser.join();
    }
}

}  // namespace
}  // namespace korvalen
