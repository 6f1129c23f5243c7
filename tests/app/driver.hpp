// Runs the real frame function without a window or renderer, and plays a user on it:
// items are found by their identity in the draw log and clicked with the mouse.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/ui.hpp"
#include "core/data_paths.hpp"
#include "platform/fake_dialogs.hpp"
#include "support/temp_dir.hpp"
#include "platform/fake_links.hpp"

namespace korvalen::app::testing {

class Driver {
public:
    // setup may write the data files into the driver's folder before the state is created.
    using Setup = std::function<void(const korvalen::testing::TempDir& folder)>;
    explicit Driver(const Setup& setup = {}) : context_(ImGui::CreateContext()), state(create(setup)) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(900.0f, 700.0f);
        // Keyboard navigation as the window has it, with the keys the GLFW backend maps.
        const std::pair<ImGuiKey, int> keys[] = {
            {ImGuiKey_Tab, 258},      {ImGuiKey_LeftArrow, 263}, {ImGuiKey_RightArrow, 262},
            {ImGuiKey_UpArrow, 265},  {ImGuiKey_DownArrow, 264}, {ImGuiKey_PageUp, 266},
            {ImGuiKey_PageDown, 267}, {ImGuiKey_Home, 268},      {ImGuiKey_End, 269},
            {ImGuiKey_Insert, 260},   {ImGuiKey_Delete, 261},    {ImGuiKey_Backspace, 259},
            {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 257},     {ImGuiKey_Escape, 256},
            {ImGuiKey_KeyPadEnter, 335}};
        for (const auto& [key, code] : keys) io.KeyMap[key] = code;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ui::draw_log().enabled = true;
        frames(2);  // auto-sized windows settle in their second frame
    }
    ~Driver() {
        ui::draw_log() = {};
        ImGui::DestroyContext(context_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ui::draw_log().items.clear();
        ImGui::NewFrame();
        app::frame(state, services);
        if (extra) extra();
        ImGui::Render();
        // Unless held, work started in this frame is done and applied, and drawn in one more
        // frame, before the test looks, as the synchronous window did it in the same frame.
        if (held_ || !services.jobs.busy()) return;
        while (services.jobs.busy()) {
            services.jobs.wait();
            services.jobs.poll();
        }
        frame();
    }
    // While held, work started by a frame waits on its worker thread at the given point and
    // frames go on with it running; released (Hold::none), the next frame finishes it.
    void hold_work(Jobs::Hold where) {
        held_ = where != Jobs::Hold::none;
        services.jobs.hold(where);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    const std::vector<ui::DrawnItem>& items() const { return ui::draw_log().items; }

    // The last frame's item with this identity, or null.
    const ui::DrawnItem* find(std::string_view id) const {
        for (const ui::DrawnItem& item : items())
            if (item.id == id) return &item;
        return nullptr;
    }
    bool drew_text(std::string_view text) const {
        for (const ui::DrawnItem& item : items())
            if (item.text == text) return true;
        return false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ui::DrawnItem& item : items())
            if (!item.text.empty()) out.push_back(item.text);
        return out;
    }

    // Moves the mouse onto the item and draws a frame there.
    void hover(std::string_view id) {
        move_to(id);
        frame();
    }
    // Press and release over the item, as a user would.
    void click(std::string_view id) {
        if (!move_to(id)) return;
        frame();
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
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
    // Opens a drop-down and clicks one of its entries.
    void pick(std::string_view combo_id, std::string_view entry_id) {
        click(combo_id);
        frame();  // a new popup is measured before it is shown where it belongs
        click(entry_id);
    }

    // Clicks the close button of a floating window (found by its id in the draw log).
    void close_window(std::string_view id) {
        const ui::DrawnItem* w = window(id);
        if (w == nullptr) return;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float button = ImGui::GetFontSize();
        press_at(ImVec2(w->max.x - style.FramePadding.x - button / 2.0f, w->min.y + style.FramePadding.y + button / 2.0f));
    }
    // Tries to move a floating window by dragging its title bar.
    void drag_window(std::string_view id, ImVec2 delta) {
        const ui::DrawnItem* w = window(id);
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

    // The data files live in a folder of the driver's own, never where the tests run.
    korvalen::testing::TempDir folder;
    DataPaths paths = data_paths_in(folder.path());
    ImGuiContext* context_;
    AppState state;
    // Drawn after the main window in every frame, for widgets the window does not have yet.
    std::function<void()> extra;
    FakeFileDialogs dialogs;
    FakeLinkOpener links;
    Services services{dialogs, links, paths};

private:
    bool held_ = false;
    AppState create(const Setup& setup) {
        if (setup) setup(folder);
        return create_state(paths);
    }
    const ui::DrawnItem* window(std::string_view id) const {
        const ui::DrawnItem* w = find(id);
        if (w == nullptr || w->kind != ui::ItemKind::Window) {
            ADD_FAILURE() << "no window \"" << id << "\" in the last frame";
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
    bool move_to(std::string_view id) {
        const ui::DrawnItem* item = find(id);
        if (item == nullptr) {
            ADD_FAILURE() << "no item \"" << id << "\" in the last frame";
            return false;
        }
        ImGui::GetIO().MousePos = ImVec2((item->min.x + item->max.x) / 2.0f, (item->min.y + item->max.y) / 2.0f);
        return true;
    }
};

}  // namespace korvalen::app::testing
