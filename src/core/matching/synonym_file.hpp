// The synonym table as the synonym window edits it and mapping_config.json holds it.
#pragma once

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

}  // namespace korvalen
