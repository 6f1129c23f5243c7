// Runs the real frame function without a window or renderer, and plays a user on it: items are
// found by their identity in the draw log and clicked with the mouse. For tests and benchmarks.
#pragma once

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/ui.hpp"
#include "core/data_paths.hpp"
#include "platform/fake_dialogs.hpp"
#include "platform/fake_links.hpp"

namespace korvalen::testing {

struct FrameDriverOptions {
    ImVec2 display{900.0f, 700.0f};
    // Keyboard navigation as the window has it, with the keys the GLFW backend maps.
    bool keyboard = true;
    // Every frame notes its items in the draw log. Off, so that measured frames do not pay for
    // it, only look() and the lookups by identity draw a frame with it on.
    bool record = true;
};

class FrameDriver {
    // Made before the state, which builds its fonts in it.
    ImGuiContext* context_;
    bool record_;

public:
    // Needs no ImGui context: it makes its own, and the state reads its data files from `data`.
    explicit FrameDriver(DataPaths data, const FrameDriverOptions& options = {})
        : context_(ImGui::CreateContext()), record_(options.record), paths(std::move(data)),
          state(app::create_state(paths)) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = options.display;
        if (options.keyboard) {
            const std::pair<ImGuiKey, int> keys[] = {
                {ImGuiKey_Tab, 258},      {ImGuiKey_LeftArrow, 263}, {ImGuiKey_RightArrow, 262},
                {ImGuiKey_UpArrow, 265},  {ImGuiKey_DownArrow, 264}, {ImGuiKey_PageUp, 266},
                {ImGuiKey_PageDown, 267}, {ImGuiKey_Home, 268},      {ImGuiKey_End, 269},
                {ImGuiKey_Insert, 260},   {ImGuiKey_Delete, 261},    {ImGuiKey_Backspace, 259},
                {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 257},     {ImGuiKey_Escape, 256},
                {ImGuiKey_KeyPadEnter, 335}};
            for (const auto& [key, code] : keys) io.KeyMap[key] = code;
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        }
        app::ui::draw_log().enabled = record_;
    }
    ~FrameDriver() {
        app::ui::draw_log() = {};
        ImGui::DestroyContext(context_);
    }
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        if (before_frame) before_frame();
        app::ui::draw_log().items.clear();
        ImGui::NewFrame();
        app::frame(state, services);
        if (extra) extra();
        ImGui::Render();
        app::between_frames();
        if (after_frame) after_frame();
        // Unless told otherwise, work started in this frame is done and applied, and drawn in one
        // more frame, before the caller looks, as the synchronous window did it in the same frame.
        if (!finish_work || !services.jobs.busy()) return;
        while (services.jobs.busy()) {
            services.jobs.wait();
            services.jobs.poll();
        }
        frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // While held, work started by a frame waits on its worker thread at the given point and
    // frames go on with it running; released (Hold::none), the next frame finishes it.
    void hold_work(Jobs::Hold where) {
        finish_work = where == Jobs::Hold::none;
        services.jobs.hold(where);
    }
    // One frame with the draw log on, whatever the options say.
    void look() {
        app::ui::DrawLog& log = app::ui::draw_log();
        const bool was = log.enabled;
        log.enabled = true;
        frame();
        log.enabled = was;
    }

    // The last frame's items: empty if it was not recorded.
    const std::vector<app::ui::DrawnItem>& items() const { return app::ui::draw_log().items; }
    // The last frame's item with this identity, or null.
    const app::ui::DrawnItem* find(std::string_view id) const {
        for (const app::ui::DrawnItem& item : items())
            if (item.id == id) return &item;
        return nullptr;
    }
    bool drew_text(std::string_view text) const {
        for (const app::ui::DrawnItem& item : items())
            if (item.text == text) return true;
        return false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const app::ui::DrawnItem& item : items())
            if (!item.text.empty()) out.push_back(item.text);
        return out;
    }

    // Puts the mouse on the item's centre, without drawing a frame there.
    bool move_to(std::string_view id) {
        if (!record_) look();
        const app::ui::DrawnItem* item = find(id);
        if (item == nullptr) {
            fail("no item \"" + std::string(id) + "\" in the last frame");
            return false;
        }
        ImGui::GetIO().MousePos = ImVec2((item->min.x + item->max.x) / 2.0f, (item->min.y + item->max.y) / 2.0f);
        return true;
    }
    // Moves the mouse onto the item and draws a frame there.
    void hover(std::string_view id) {
        move_to(id);
        frame();
    }
    // Press and release over the item, as a user would.
    bool click(std::string_view id) {
        if (!move_to(id)) return false;
        frame();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
        return true;
    }
    // Holds a key (a GLFW key code, as the window's backend reports it) with the given
    // modifiers for `held` frames, then lets everything go and draws one more frame.
    void press(int key, bool ctrl = false, bool shift = false, int held = 1) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeysDown[key] = true;
        frames(held);
        io.KeysDown[key] = false;
        io.KeyCtrl = io.KeyShift = false;
        frame();
    }
    // Clicks into a text field (which selects what it holds), types `text` and confirms with Enter.
    void type_into(std::string_view id, std::string_view text) {
        if (!click(id)) return;
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
            frame();
        }
        press(257);
    }
    // Opens a drop-down and clicks one of its entries.
    void pick(std::string_view combo_id, std::string_view entry_id) {
        click(combo_id);
        frame();  // a new popup is measured before it is shown where it belongs
        click(entry_id);
    }

    // Clicks the close button of a floating window (found by its id in the draw log).
    void close_window(std::string_view id) {
        const app::ui::DrawnItem* w = window(id);
        if (w == nullptr) return;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float button = ImGui::GetFontSize();
        press_at(ImVec2(w->max.x - style.FramePadding.x - button / 2.0f, w->min.y + style.FramePadding.y + button / 2.0f));
    }
    // Tries to move a floating window by dragging its title bar.
    void drag_window(std::string_view id, ImVec2 delta) {
        const app::ui::DrawnItem* w = window(id);
        if (w == nullptr) return;
        const ImVec2 from(w->min.x + 2.0f * ImGui::GetStyle().WindowPadding.x, w->min.y + ImGui::GetFontSize() / 2.0f);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        frame();
        io.MouseDown[0] = true;
        frame();
        for (float step : {0.25f, 0.5f, 1.0f}) {
            io.MousePos = ImVec2(from.x + delta.x * step, from.y + delta.y * step);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
    }

    DataPaths paths;
    AppState state;
    // Drawn after the main window in every frame, for widgets the window does not have yet.
    std::function<void()> extra;
    // Around every frame: a benchmark paces and times frames here.
    std::function<void()> before_frame, after_frame;
    // Off, frames go on while work runs, as in the window's loop.
    bool finish_work = true;
    // What the driver could not do, such as click an item the last frame did not draw.
    std::function<void(const std::string&)> fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::exit(2);
    };
    FakeFileDialogs dialogs;
    FakeLinkOpener links;
    app::Services services{dialogs, links, paths};

private:
    const app::ui::DrawnItem* window(std::string_view id) {
        if (!record_) look();
        const app::ui::DrawnItem* w = find(id);
        if (w == nullptr || w->kind != app::ui::ItemKind::Window) {
            fail("no window \"" + std::string(id) + "\" in the last frame");
            return nullptr;
        }
        return w;
    }
    void press_at(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
};

}  // namespace korvalen::testing
