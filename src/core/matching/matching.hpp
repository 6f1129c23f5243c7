// Proposing source columns for template columns, and applying remembered mappings.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/texts.hpp"

namespace korvalen {

SynonymTable builtin_synonyms();
// The file's table when it exists and parses, else the built-in one with, for a file that is
// there but cannot be used, the reason.
MappingConfig load_mapping_config(const std::filesystem::path& file);
// The log and status line for a file that was not used; empty when there was no problem.
std::string describe_config_problem(const ConfigProblem& problem, const Texts& texts);

// target_lower must already be lower-cased.
double similarity(std::string_view source_header, std::string_view target_lower);
std::optional<std::size_t> best_match(const SynonymTable& table, const std::vector<std::string>& source_headers,
                                      std::string_view template_header);
// A proposal for every template column, in template order.
MatchedMapping auto_match(const SynonymTable& table, const std::vector<std::string>& template_headers,
                          const std::vector<std::string>& source_headers);
// The remembered source column names where the source has them, else automatic matching.
MatchedMapping apply_remembered_mapping(const std::vector<std::string>& source_headers,
                                        const std::vector<std::string>& template_headers,
                                        const std::map<std::string, std::vector<std::string>>& remembered,
                                        const SynonymTable& table);

}  // namespace korvalen
