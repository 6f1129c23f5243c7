// The synonym file as the window writes it.
#include "core/matching/synonym_file.hpp"

#include <algorithm>
#include <set>

#include "core/data_paths.hpp"
#include "core/files/file_util.hpp"
#include "core/json_file.hpp"
#include "core/matching/matching.hpp"
#include "core/unicode.hpp"

namespace korvalen {

std::vector<SynonymGroup> synonym_groups(const SynonymTable& table) {
    std::vector<SynonymGroup> out;
    out.reserve(table.size());
    for (const auto& [key, members] : table) out.push_back({key, members});
    return out;
}

std::string synonym_problem(const std::vector<SynonymGroup>& groups, const Texts& t) {
    std::set<std::string_view> seen;
    for (const SynonymGroup& g : groups) {
        if (is_blank(g.key)) return std::string(t.synonyms_unnamed);
        // The file could hold both, but it would then not be read back.
        if (!seen.insert(g.key).second) return fill(t.synonyms_twice, {g.key});
    }
    return {};
}

SynonymTable synonym_table(const std::vector<SynonymGroup>& groups) {
    SynonymTable table;
    for (const SynonymGroup& g : groups) {
        std::vector<std::string>& members = table[g.key];
        for (const std::string& m : g.members)
            if (!is_blank(m)) members.push_back(m);
    }
    return table;
}

std::string synonym_file_text(const std::vector<SynonymGroup>& groups) {
    nlohmann::ordered_json mappings = nlohmann::ordered_json::object();
    for (const SynonymGroup& g : groups) {
        nlohmann::ordered_json members = nlohmann::ordered_json::array();
        for (const std::string& m : g.members)
            if (!is_blank(m)) members.push_back(m);
        mappings[g.key] = std::move(members);
    }
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["mappings"] = std::move(mappings);
    return pretty_json(root) + "\n";
}

std::size_t rematch_plain_sources(AppState& state) {
    std::size_t count = 0;
    for (SourceWorkbook& source : state.sources) {
        const bool kept = std::ranges::any_of(source.match_reasons, [](const std::vector<SlotReason>& row) {
            return std::ranges::any_of(row, [](const SlotReason& r) {
                return r.origin == SlotOrigin::Remembered || r.origin == SlotOrigin::ByHand;
            });
        });
        if (kept) continue;
        auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
        ++count;
    }
    return count;
}

bool save_synonyms(AppState& state, const std::filesystem::path& file) {
    SynonymDraft& draft = state.synonym_draft;
    const Texts& t = texts_for(state.language);
    if (std::string problem = synonym_problem(draft.groups, t); !problem.empty()) {
        draft.message = std::move(problem);
        return false;
    }
    auto failed = [&](std::string_view why) {
        draft.message = std::string(t.error_prefix) + " " + fill(t.synonyms_not_saved, {why});
        state.status_message = draft.message;
        return false;
    };
    // The data folder is made by the first file written into it.
    if (Result<void> made = make_data_folder(file); !made) return failed(made.error());
    if (!draft.backup_kept) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            Result<std::string> old = read_file(file);
            if (!old) return failed(old.error());
            if (Result<void> kept = write_file_atomically(with_suffix(file, ".bak"), *old); !kept)
                return failed(kept.error());
        }
        draft.backup_kept = true;
    }
    if (Result<void> written = write_file_atomically(file, synonym_file_text(draft.groups)); !written)
        return failed(written.error());
    state.mapping_config = {synonym_table(draft.groups), true, {}};
    const std::size_t count = rematch_plain_sources(state);
    draft.message = fill(t.synonyms_saved, {std::to_string(count)});
    state.status_message = draft.message;
    return true;
}

}  // namespace korvalen
