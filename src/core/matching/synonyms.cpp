// The synonym table: built in, or replaced as a whole by mapping_config.json.
#include <algorithm>
#include <tuple>

#include "core/files/file_util.hpp"
#include "core/json_file.hpp"
#include "core/matching/matching.hpp"
#include "core/unicode.hpp"

namespace korvalen {

SynonymTable builtin_synonyms() {
    return {
        {"Nr.", {"Nr", "Item Code", "Artikelnummer", "Artikel-Nr.", "Prod.Nr."}},
        {"Beschreibung",
         {"Description", "Bezeichnung", "Produktbezeichnung", "Size", "Größe", "Pattern", "Profil", "Dimension"}},
        {"Beschreibung 2", {"Description 2", "Zusatz", "Info", "Service Index", "LI / SI"}},
        {"EAN", {"EAN Code", "Barcode", "GTIN", "EAN-Code"}},
        {"Netto VK",
         {"Preis", "Price", "Einzelpreis", "VK", "Netto", "Net Price", "DC-Angebot", "DDP", "DDP Schwerin"}},
        {"Netto EK", {"EK", "Einkaufspreis", "Purchase Price", "Cost", "FOB", "FOB QINGDAO USD PRICE"}},
        {"Nachname", {"Last Name", "Surname", "Name"}},
        {"Vorname", {"First Name", "Rufname"}},
        {"E-Mail", {"Email", "Mail"}},
    };
}

namespace {

// All or nothing: one group whose value is not accepted as a list of strings rejects the whole
// table. Members of the root other than "mappings" are ignored, and an empty "mappings" object is
// valid and gives a table without synonyms.
std::optional<SynonymTable> parse_mapping_config(const nlohmann::json& root) {
    if (!root.is_object()) return std::nullopt;
    auto mappings = root.find("mappings");
    if (mappings == root.end() || !mappings->is_object()) return std::nullopt;
    SynonymTable table;
    for (const auto& [key, value] : mappings->items()) {
        auto members = string_array(value);
        if (!members) return std::nullopt;
        table.emplace(key, std::move(*members));
    }
    return table;
}

// 1-based line and column (in characters) of a byte of the text.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
    // An offset past the end is taken as the end, so a fault there is placed just behind the last
    // character.
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    // Counts code points rather than bytes, so an "ö" earlier in the line moves the column by one,
    // not two.
    return {line, 1 + code_points(before.substr(line_start))};
}

ConfigProblem problem_of(const JsonFault& fault, std::string_view text) {
    // Starts as "none" with no position and no name; each case fills in only what
    // describe_config_problem reads for that kind.
    ConfigProblem p;
    switch (fault.kind) {
        case JsonFault::Kind::unreadable:
            p.kind = ConfigProblem::Kind::unreadable;
            break;
        case JsonFault::Kind::encoding:
            p.kind = ConfigProblem::Kind::encoding;
            break;
        case JsonFault::Kind::repeated:
            p.kind = ConfigProblem::Kind::repeated;
            p.name = fault.name;
            break;
        case JsonFault::Kind::syntax:
            p.kind = ConfigProblem::Kind::syntax;
            // The offset counts bytes of the parsed text, so `text` must be the very string that
            // was given to the parser.
            std::tie(p.line, p.column) = line_and_column(text, fault.offset);
            break;
        case JsonFault::Kind::too_deep:  // no synonym table nests so deep
            p.kind = ConfigProblem::Kind::shape;
            break;
    }
    return p;
}

}  // namespace

MappingConfig load_mapping_config(const std::filesystem::path& file) {
    // The file is optional; one that is there but unusable means the built-in table, and the
    // caller tells the user why.
    MappingConfig config{builtin_synonyms(), false, {}};
    std::error_code ec;
    // The overload with an error code does not throw. It also gives false when the file's state
    // cannot be determined, so that case counts as no file and is not reported.
    if (!std::filesystem::exists(file, ec)) return config;
    Result<std::string> text = read_file(file, kJsonFileLimit);
    if (!text) {
        config.problem.kind = ConfigProblem::Kind::unreadable;
        return config;
    }
    // Filled in by the parser and read only when parsing failed.
    JsonFault fault;
    Result<nlohmann::json> root = parse_json_strict(*text, &fault);
    if (!root) {
        config.problem = problem_of(fault, *text);
        return config;
    }
    // From here on the text is valid JSON; what can still be wrong is its structure, hence the
    // kind "shape" below.
    auto table = parse_mapping_config(*root);
    if (!table) {
        config.problem.kind = ConfigProblem::Kind::shape;
        return config;
    }
    // The file's table takes the place of the built-in one and is not merged with it: a built-in
    // group the file lacks is gone.
    return {std::move(*table), true, {}};
}

std::string describe_config_problem(const ConfigProblem& problem, const Texts& t) {
    std::string why;
    switch (problem.kind) {
        case ConfigProblem::Kind::none:
            // Returns before the sentence around the reason is added, so a config without a
            // problem gives an empty text and not a "not used" line with a gap.
            return {};
        case ConfigProblem::Kind::unreadable:
            why = t.config_unreadable;
            break;
        case ConfigProblem::Kind::encoding:
            why = t.config_encoding;
            break;
        case ConfigProblem::Kind::shape:
            why = t.config_shape;
            break;
        case ConfigProblem::Kind::repeated:
            why = fill(t.config_twice, {problem.name});
            break;
        case ConfigProblem::Kind::syntax:
            // Line and column are set only for a syntax error; for the other kinds they stay 0 and
            // are not shown.
            why = fill(t.config_at, {std::to_string(problem.line), std::to_string(problem.column)});
            break;
    }
    return fill(t.config_not_used, {why});
}

}  // namespace korvalen
