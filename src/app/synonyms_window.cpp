// The Synonyms window: every group with its name and members as text fields; additions and
// deletions are applied after the lists are drawn, so that no field is drawn from a changed list.
#include "app/synonyms_window.hpp"

#include <imgui.h>

#include <optional>
#include <string>

#include "app/fonts.hpp"
#include "app/ui.hpp"
#include "core/actions/synonyms.hpp"
#include "core/matching/synonym_file.hpp"

namespace korvalen::app {

namespace {

// The draft in state.synonym_draft lives across frames: it is filled once from the mapping
// configuration, and its text fields then edit the strings in place. Buttons that would add or
// erase an element only leave its index in Changes while the loops run, and apply() carries this
// out once the list is drawn. An added field is named in window.new_field, which
// take_focus_if_new() uses up when it reaches that field in the next frame. Closing the window
// clears the loaded flag, so the following opening copies the configuration again.
constexpr float kKeyWidth = 220.0f;
constexpr float kMemberWidth = 260.0f;
const ImVec2 kFirstPos(140.0f, 60.0f);
const ImVec2 kFirstSize(620.0f, 520.0f);

// The indexes count positions in the draft as it was drawn this frame, so they hold only until the
// first erase.
struct Changes {
    std::optional<std::size_t> delete_group, add_member;
    std::optional<std::pair<std::size_t, std::size_t>> delete_member;
    bool add_group = false;
};

// Has to be called directly before the field it is meant for, because the toolkit gives the keys
// to the next widget. An empty m matches only a pending group name, never member 0.
void take_focus_if_new(SynonymsWindow& window, std::size_t g, std::optional<std::size_t> m) {
    std::optional<SynonymsWindow::Field>& pending = window.new_field;
    if (!pending || pending->group != g || pending->member != m) return;
    ImGui::SetKeyboardFocusHere();
    ImGui::SetScrollHereY();
    // Asked for once: left in place, the request would pull the keys back to this field in every
    // frame.
    pending.reset();
}

void draw_group(SynonymsWindow& window, SynonymGroup& group, std::size_t g, Changes& changes,
                const Texts& t) {
    // Identities come from positions, so fields with equal or empty text stay apart: member 0 of
    // group 2 is "syn_2_0" and its delete button "syn_2_0_delete".
    const std::string id = "syn_" + std::to_string(g);
    ImGui::AlignTextToFramePadding();
    ui::text(t.synonym_group);
    ImGui::SameLine();
    take_focus_if_new(window, g, std::nullopt);
    ui::string_field(id + "_key", group.key, kKeyWidth);
    ImGui::SameLine();
    if (ui::button("➖", id + "_delete")) changes.delete_group = g;
    ui::hover_text(t.delete_hint);
    ImGui::Indent();
    for (std::size_t m = 0; m < group.members.size(); ++m) {
        const std::string member = id + "_" + std::to_string(m);
        take_focus_if_new(window, g, m);
        ui::string_field(member, group.members[m], kMemberWidth);
        ImGui::SameLine();
        if (ui::button("➖", member + "_delete")) changes.delete_member = {g, m};
        ui::hover_text(t.delete_hint);
    }
    if (ui::button(t.add_member_button, id + "_add")) changes.add_member = g;
    ImGui::Unindent();
    ui::separator();
}

// Member changes come before the group erase because their group indexes refer to the list as
// drawn: of three groups, erasing group 0 first would leave index 2 past the end.
void apply(SynonymDraft& draft, SynonymsWindow& window, const Changes& c) {
    if (c.delete_member) {
        auto& members = draft.groups[c.delete_member->first].members;
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(c.delete_member->second));
    }
    if (c.add_member) {
        draft.groups[*c.add_member].members.emplace_back();
        // The size is read after the append: a group that had two members now has three, and the
        // new field is member 2.
        window.new_field =
            SynonymsWindow::Field{*c.add_member, draft.groups[*c.add_member].members.size() - 1};
    }
    if (c.delete_group)
        draft.groups.erase(draft.groups.begin() + static_cast<std::ptrdiff_t>(*c.delete_group));
    if (c.add_group) {
        draft.groups.push_back({});
        window.new_field = SynonymsWindow::Field{draft.groups.size() - 1, std::nullopt};
    }
}

}  // namespace

void draw_synonyms_window(AppState& state, SynonymsWindow& window, const std::filesystem::path& file,
                          const Texts& t) {
    SynonymDraft& draft = state.synonym_draft;
    // Without this check each frame would overwrite what the user has typed with the
    // configuration's groups.
    if (!draft.loaded) {
        draft.groups = synonym_groups(state.mapping_config.mappings);
        draft.message.clear();
        draft.loaded = true;
    }
    // Resizable, as a long table wants room; the list scrolls between the texts and the buttons.
    const float scale = font_scale();
    ImGui::SetNextWindowPos(ImVec2(kFirstPos.x * scale, kFirstPos.y * scale), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(kFirstSize.x * scale, kFirstSize.y * scale), ImGuiCond_FirstUseEver);
    const bool visible = ui::begin_window(t.synonyms_title, "synonyms_window", &state.show_synonyms,
                                          ImGuiWindowFlags_NoCollapse);
    if (visible) {
        ui::wrapped_text(t.synonyms_intro);
        if (!state.mapping_config.from_file) ui::wrapped_text(t.synonyms_builtin);
        ui::separator();
        Changes changes;
        // Room for one row of buttons and one line of message; the negative height below makes the
        // list end that far above the window's bottom.
        const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing();
        ImGui::BeginChild("synonyms_list", ImVec2(0.0f, -footer));
        for (std::size_t g = 0; g < draft.groups.size(); ++g) {
            ImGui::PushID(static_cast<int>(g));
            draw_group(window, draft.groups[g], g, changes, t);
            ImGui::PopID();
        }
        ImGui::EndChild();
        if (ui::button(t.add_group_button, "syn_add_group")) changes.add_group = true;
        ImGui::SameLine();
        if (ui::button(t.save_button, "syn_save")) save_synonyms(state, file);
        if (!draft.message.empty()) ui::text(draft.message);
        apply(draft, window, changes);
    }
    ui::end_window();
    // Closed without saving: the next opening starts from the table in use.
    if (!state.show_synonyms) draft.loaded = false;
}

}  // namespace korvalen::app
