// The synonym table: built in, or replaced as a whole by mapping_config.json.
#include "core/json_file.hpp"
#include "core/matching/matching.hpp"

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

}  // namespace

MappingConfig load_mapping_config(const std::filesystem::path& file) {
    // The file is optional and hand-written; anything unusable silently means the built-in table.
    if (Result<nlohmann::json> root = read_json_file(file))
        if (auto table = parse_mapping_config(*root)) return {std::move(*table)};
    return {builtin_synonyms()};
}

}  // namespace korvalen
