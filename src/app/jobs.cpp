// Starting the window's long work: each action's plan is taken now, its reading or writing runs
// on the worker, and its apply step runs in the frame that finds the work ended.
#include "app/jobs.hpp"

#include <imgui.h>

#include <memory>

#include "app/start_files.hpp"
#include "app/ui.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/actions/transform.hpp"

namespace korvalen::app {

namespace {

constexpr float kBarWidth = 420.0f;

// The record is shared by the work and its apply step; the worker alone touches it meanwhile.
template <class Record, class Work, class Apply>
void start(Services& services, Record record, Work work, Apply apply) {
    // While jobs are already busy the earlier time stays, so the progress bar's delay counts from
    // the start of the running work.
    if (!services.jobs.busy()) services.busy_since = ImGui::GetTime();
    // Both lambdas hold this pointer, so the record lives until the later of them is gone.
    auto shared = std::make_shared<Record>(std::move(record));
    // The apply step moves the record out, so it can run just once for a record. Its lambda is
    // mutable because an apply function may itself move from its captures, as the one for a series
    // of sheets does.
    services.jobs.start([shared, work](Progress& progress) { work(*shared, &progress); },
                        [shared, apply]() mutable { apply(std::move(*shared)); });
}

}  // namespace

void start_load_template(AppState& state, Services& services, const std::filesystem::path& path) {
    start(services, plan_load_template(state, path), read_template,
          [&state](TemplateRead&& read) { apply_template_read(state, std::move(read)); });
}

void start_switch_template_sheet(AppState& state, Services& services, const std::string& sheet) {
    // An empty plan starts no job and leaves the running time untouched.
    if (auto read = plan_switch_template_sheet(state, sheet))
        start(services, std::move(*read), read_template,
              [&state](TemplateRead&& read) { apply_template_read(state, std::move(read)); });
}

void start_set_template_header_row(AppState& state, Services& services, std::uint32_t sheet_row) {
    if (auto read = plan_set_template_header_row(state, sheet_row))
        start(services, std::move(*read), read_template,
              [&state](TemplateRead&& read) { apply_template_read(state, std::move(read)); });
}

void start_set_source_header_row(AppState& state, Services& services, std::size_t index, std::uint32_t sheet_row) {
    if (auto read = plan_set_source_header_row(state, index, sheet_row))
        start(services, std::move(*read), read_sheet_switch,
              [&state](SourceSheetRead&& read) { apply_source_sheet_read(state, std::move(read)); });
}

void start_load_sources(AppState& state, Services& services, std::vector<std::filesystem::path> paths) {
    start(services, plan_load_sources(state, paths), read_sources,
          [&state](SourcesRead&& read) { apply_sources_read(state, std::move(read)); });
}

void start_add_sources(AppState& state, Services& services, std::vector<std::filesystem::path> paths) {
    SourcesRead read = plan_load_sources(state, paths);
    // Set before the record goes to the worker, because from then on this thread may not touch it
    // until the apply step.
    read.append = true;
    start(services, std::move(read), read_sources,
          [&state](SourcesRead&& read) { apply_sources_read(state, std::move(read)); });
}

// Runs one job per entry: the front entry is planned, and the rest travels in its apply step,
// which calls this function again. With (0, "A") and (2, "B"), the plan for source 2 is made after
// the sheet of source 0 was applied, so it sees the new state.
void start_switch_source_sheets(AppState& state, Services& services,
                                std::vector<std::pair<std::size_t, std::string>> switches) {
    if (switches.empty()) return;
    auto read = plan_switch_source_sheet(state, switches.front().first, switches.front().second);
    // Comes after the plan, which is given references into the front entry.
    switches.erase(switches.begin());
    // An entry without a plan does not stop the series. The list is one shorter at each call, so
    // the recursion ends at the empty list.
    if (!read) {
        start_switch_source_sheets(state, services, std::move(switches));
        return;
    }
    start(services, std::move(*read), read_sheet_switch,
          [&state, &services, rest = std::move(switches)](SourceSheetRead&& read) mutable {
              // Copied before the next statement moves the record away.
              const bool cancelled = read.cancelled;  // a cancel ends the whole series
              apply_source_sheet_read(state, std::move(read));
              if (!cancelled) start_switch_source_sheets(state, services, std::move(rest));
          });
}

// An export is two jobs in a row: transform_rows, then write_rows, started from the apply step of
// the first once a destination is chosen. `exporting` stays set across both, so may_close also
// asks during the second.
void start_transform(AppState& state, Services& services) {
    auto run = plan_transform(state);
    if (!run) return;
    services.exporting = true;
    start(services, std::move(*run), transform_rows, [&state, &services](ExportRun&& run) {
        // The save dialog opens on the window's thread, after the rows are ready.
        if (choose_destination(state, run, services.dialogs, services.paths)) {
            // Here no second job follows to clear the flag, so it is cleared now.
            services.exporting = false;
            return;
        }
        start(services, std::move(run), write_rows, [&state, &services](ExportRun&& run) {
            services.exporting = false;
            finish_transform(state, std::move(run));
        });
    });
}

void start_opening_files(AppState& state, Services& services, StartFiles files, bool append) {
    // Copies the template's path, since `files` is gone by the time the apply step runs.
    auto then = [&state, &services, tmpl = files.template_file] {
        if (tmpl) start_load_template(state, services, *tmpl);
    };
    if (files.sources.empty()) {
        then();
        return;
    }
    SourcesRead read = plan_load_sources(state, files.sources);
    read.append = append;
    start(services, std::move(read), read_sources, [&state, then](SourcesRead&& read) {
        // Read before the move below; after a cancel the template is not started.
        const bool cancelled = read.cancelled;  // a cancel ends both
        apply_sources_read(state, std::move(read));
        if (!cancelled) then();
    });
}

// Handles at most one waiting entry per call. While work runs the entry stays in the queue for a
// later call.
bool open_handed_files(AppState& state, Services& services) {
    if (services.handed.empty() || services.jobs.busy()) return false;
    CommandLine line = parse_command_line(services.handed.front());
    // Removed before it is judged, so an entry that names nothing to open is dropped and does not
    // block those behind it.
    services.handed.erase(services.handed.begin());
    line.files = without_open_sources(state, std::move(line.files));  // a file handed over again comes once
    // Tested after the open sources are taken out: an entry with just files that are already open,
    // and no template, starts no work.
    if (line.action != CommandLine::Action::run || (line.files.sources.empty() && !line.files.template_file))
        return false;
    start_opening_files(state, services, line.files, true);
    return true;
}

bool may_close(Services& services, bool requested) {
    // Comes first, so that after the user's yes the window may close without a new press of its
    // button and even while the cancelled export is still ending.
    if (services.close_confirmed) return true;
    if (!requested) return false;
    if (!services.exporting || !services.jobs.busy()) return true;
    services.close_asked = true;
    return false;
}

void draw_close_question(Services& services, const Texts& texts) {
    if (!services.close_asked) return;
    constexpr const char* kId = "close_question";
    // Opened once; the following frames find it open and just draw it.
    if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the popup's middle on the given point: at a centre of (640, 360), a
    // popup of 400 by 100 begins at (440, 310).
    ImGui::SetNextWindowPos(view->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kId, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove))
        return;
    ui::text(texts.close_during_export);
    ui::space(5.0f);
    if (ui::button(texts.close_export_yes, "close_export_yes")) {
        // Closes nothing itself: the next may_close sees the confirmation and answers true.
        services.jobs.cancel();
        services.close_confirmed = true;
    }
    ImGui::SameLine();
    // The button is the first operand, so it is still drawn in the frame where yes was clicked.
    // Either answer ends the question; no leaves the export running.
    if (ui::button(texts.close_export_no, "close_export_no") || services.close_confirmed) {
        services.close_asked = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

bool progress_shown(const Services& services) {
    // With work busy since 10.0 s, the answer is false at 10.1 s and true at 10.3 s.
    return services.jobs.busy() && ImGui::GetTime() - services.busy_since >= kProgressDelay;
}

void draw_progress_row(Services& services, const Texts& texts) {
    Progress& progress = services.jobs.progress();
    ImGui::AlignTextToFramePadding();
    ui::progress_bar(static_cast<float>(progress.fraction()), progress.label(), "work_progress", kBarWidth);
    ImGui::SameLine();
    // Once a cancel is requested the button is greyed until the work ends. BeginDisabled is called
    // in either case, because EndDisabled below must have its partner.
    ImGui::BeginDisabled(progress.cancelled());
    if (ui::button(texts.cancel_button, "cancel_button")) services.jobs.cancel();
    ImGui::EndDisabled();
}

}  // namespace korvalen::app
