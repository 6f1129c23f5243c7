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
    // The table is a std::map, so the groups come out sorted by key, whatever order they had in
    // the file.
    for (const auto& [key, members] : table) out.push_back({key, members});
    return out;
}

std::string synonym_problem(const std::vector<SynonymGroup>& groups, const Texts& t) {
    // The set holds views into the keys of `groups`, not copies; that works because the groups
    // stay unchanged while the loop runs.
    std::set<std::string_view> seen;
    // Stops at the first problem, so the user is told of one at a time, in the order of the
    // groups.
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
        // Indexing creates the group even when no member follows, so a group whose members are all
        // blank stays in the table with an empty list.
        std::vector<std::string>& members = table[g.key];
        for (const std::string& m : g.members)
            if (!is_blank(m)) members.push_back(m);
    }
    return table;
}

std::string synonym_file_text(const std::vector<SynonymGroup>& groups) {
    // The ordered kind of JSON object keeps the order of insertion; the plain one would sort the
    // groups by name.
    nlohmann::ordered_json mappings = nlohmann::ordered_json::object();
    for (const SynonymGroup& g : groups) {
        nlohmann::ordered_json members = nlohmann::ordered_json::array();
        for (const std::string& m : g.members)
            if (!is_blank(m)) members.push_back(m);
        // Assignment replaces: a key given twice would keep only its last members here, while
        // synonym_table would join both lists. Groups that pass synonym_problem have no such key.
        mappings[g.key] = std::move(members);
    }
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["mappings"] = std::move(mappings);
    return pretty_json(root) + "\n";
}

}  // namespace korvalen
