// Writing the synonym table to mapping_config.json from the synonym window, and matching the
// sources again with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/result.hpp"
#include "core/texts.hpp"

namespace korvalen {

std::vector<SynonymGroup> synonym_groups(const SynonymTable& table);

// What keeps the groups from being saved, in the words of `texts`; empty when they can be.
std::string synonym_problem(const std::vector<SynonymGroup>& groups, const Texts& texts);
// The table the groups make: blank members are left out.
SynonymTable synonym_table(const std::vector<SynonymGroup>& groups);
// The file's bytes: {"mappings": {...}} with two-space indentation, groups and members in order,
// UTF-8 without byte order mark, one line break at the end.
std::string synonym_file_text(const std::vector<SynonymGroup>& groups);

// Saves the draft's groups to `file` through a staged write; before the first save of a run an
// existing file is kept as mapping_config.json.bak. On success the table is the one in use and the
// sources without a remembered or hand-made slot are matched again. Sets the draft's message and
// the status line; false when nothing was written.
bool save_synonyms(AppState& state, const std::filesystem::path& file);

// Matches again every source none of whose slots was remembered or chosen by hand; gives how many.
std::size_t rematch_plain_sources(AppState& state);

}  // namespace korvalen
