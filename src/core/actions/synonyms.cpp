// The synonym window's Save: the file, the table in use, and the sources matched again.
#include "core/actions/synonyms.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/data_paths.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/matching.hpp"
#include "core/matching/synonym_file.hpp"
#include "core/texts.hpp"

namespace korvalen {

// Checks the synonym draft, writes it to disk, then swaps in the new table and maps the loaded
// sources again from it. Each step runs only if those before it succeeded, so a failed save leaves
// the table in use and the mappings as they were.
std::size_t rematch_plain_sources(AppState& state) {
    std::size_t count = 0;
    for (SourceWorkbook& source : state.sources) {
        const bool kept = std::ranges::any_of(source.layouts, [](const SourceLayoutMapping& layout) {
            return std::ranges::any_of(layout.match_reasons, [](const std::vector<SlotReason>& row) {
                return std::ranges::any_of(row, [](const SlotReason& r) {
                    return r.origin == SlotOrigin::Remembered || r.origin == SlotOrigin::ByHand;
                });
            });
        });
        // One remembered or hand-made slot in any layout keeps the whole source: with two layouts,
        // one edited by hand, neither is matched again or counted.
        if (kept) continue;
        for (SourceLayoutMapping& layout : source.layouts)
            set_mapping(layout,
                        auto_match(state.mapping_config.mappings, state.template_.headers, layout.headers));
        ++count;
    }
    return count;
}

bool save_synonyms(AppState& state, const std::filesystem::path& file) {
    SynonymDraft& draft = state.synonym_draft;
    const Texts& t = texts_for(state.language);
    // A problem in the groups stops the save before the disk is touched, and shows only in the
    // draft's message.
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
        // Set even when there was no file to copy, so a later save does not put this run's own
        // output in the .bak.
        draft.backup_kept = true;
    }
    if (Result<void> written = write_file_atomically(file, synonym_file_text(draft.groups)); !written)
        return failed(written.error());
    // Must come before the rematch, which reads its synonyms from state.mapping_config.
    state.mapping_config = {synonym_table(draft.groups), true, {}};
    const std::size_t count = rematch_plain_sources(state);
    draft.message = fill(t.synonyms_saved, {std::to_string(count)});
    state.status_message = draft.message;
    return true;
}

}  // namespace korvalen
