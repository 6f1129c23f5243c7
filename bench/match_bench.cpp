// Column matching at scale: 300 template columns against 1,000 source headers, built-in synonyms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/matching/matching.hpp"
#include "core/unicode.hpp"

namespace {

using korvalen::SynonymTable;

// The rule written out plainly, one similarity() per pair: the baseline and the check of the fast path.
std::optional<std::size_t> plain_best_match(const SynonymTable& table, const std::vector<std::string>& sources,
                                            const std::string& header) {
    // Shared by the passes below through the reference capture, so a synonym takes over from the
    // header's own match only with a strictly higher score.
    double best = 0;
    std::optional<std::size_t> result;
    auto pass = [&](const std::string& text) {
        // Lowered once per pass rather than once per source; the source header goes in as it
        // stands.
        const std::string target = korvalen::to_lower(text);
        for (std::size_t k = 0; k < sources.size(); ++k) {
            double s = korvalen::similarity(sources[k], target);
            // Both comparisons are strict: a score of exactly 0.8 is no match, and a tie keeps the
            // earlier source. Scores of 0.85, 0.9 and 0.9 leave the second source as the result.
            if (s > 0.8 && s > best) best = s, result = k;
        }
    };
    pass(header);
    // The group is looked up under the header exactly as written. Without one, the direct pass
    // alone decides.
    if (auto group = table.find(header); group != table.end())
        for (const std::string& member : group->second) pass(member);
    return result;
}

// Deterministic, so every run matches the same texts.
struct Lcg {
    std::uint64_t s = 0x2545F4914F6CDD1DULL;
    std::size_t next(std::size_t n) {
        // The unsigned product wraps modulo 2^64, which the language defines.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Drops the low 33 bits, which repeat soonest in a generator of this kind. n must not be
        // 0; the result lies in 0 to n - 1.
        return static_cast<std::size_t>((s >> 33) % n);
    }
};

const std::vector<std::string> kWords = {
    "Artikel", "Nummer", "Bezeichnung", "Preis", "Menge", "Lieferant", "Kunde", "Datum", "Lager", "Farbe",
    "Gewicht", "Größe", "Einheit", "Rabatt", "Steuer", "Währung", "Kategorie", "Marke", "Modell", "Status",
    "Item", "Code", "Description", "Price", "Quantity", "Supplier", "Customer", "Date", "Stock", "Colour",
    "Weight", "Size", "Unit", "Discount", "Tax", "Currency", "Category", "Brand", "Model", "Order",
    "Straße", "Ort", "PLZ", "Land", "Telefon", "Kommentar", "Zusatz", "Index", "Profil", "Breite"};

// Takes three draws from rng for a single word and five for a compound, so one more or one fewer
// call changes every header made after it.
std::string header(Lcg& rng, int salt) {
    std::string h = kWords[rng.next(kWords.size())];
    if (rng.next(3) != 0) h += (rng.next(2) ? " " : "-") + kWords[rng.next(kWords.size())];
    if (rng.next(4) == 0) h += " " + std::to_string(salt % 97);
    return h;
}

}  // namespace

int main() {
    using namespace korvalen;
    Lcg rng;
    const SynonymTable table = builtin_synonyms();

    // Realistic source rows: mostly compound words, with some of the synonym members among them.
    std::vector<std::string> members;
    // A member that stands in several groups is added once for each, and is drawn that much more
    // often.
    for (const auto& [key, group] : table) members.insert(members.end(), group.begin(), group.end());
    SourceWorkbook source;
    // Every 25th header is a synonym member, 40 of the 1,000. The template below draws on from the
    // same rng, so this loop has to stay ahead of it for the texts to remain the same.
    for (int i = 0; i < 1000; ++i)
        source.layout().headers.push_back(i % 25 == 0 ? members[rng.next(members.size())] : header(rng, i));

    // Template: every synonym key several times (each gets a synonym pass), the rest compound headers.
    std::vector<std::string> keys;
    for (const auto& [key, group] : table) keys.push_back(key);
    std::vector<std::string> tmpl;
    // Every tenth column is a key, 30 of 300. The salt carries on from 1,000: column 1 can get the
    // number 1001 % 97 = 31.
    for (int i = 0; i < 300; ++i) tmpl.push_back(i % 10 == 0 ? keys[rng.next(keys.size())] : header(rng, i + 1000));

    // The harder case: letters swapped in every longer template header, so few columns find a
    // perfect score that would end their search early.
    std::vector<std::string> misspelt = tmpl;
    // Swapping only two ASCII bytes keeps the UTF-8 whole: "Preis" becomes "Peris", while "Größe"
    // stays because its third byte begins the ö.
    for (std::string& h : misspelt)
        if (h.size() > 3 && static_cast<unsigned char>(h[1]) < 0x80 && static_cast<unsigned char>(h[2]) < 0x80)
            std::swap(h[1], h[2]);

    int status = 0;
    auto measure = [&](const char* name, const std::vector<std::string>& columns) {
        double best_ms = 1e9, plain_ms = 1e9;
        ColumnMapping plain;
        for (int run = 0; run < 9; ++run) {
            auto start = std::chrono::steady_clock::now();
            // Storing the mapping is part of the timed step.
            set_mapping(source.layout(), auto_match(table, columns, source.layout().headers));
            auto stop = std::chrono::steady_clock::now();
            best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(stop - start).count());
        }
        for (int run = 0; run < 3; ++run) {
            auto start = std::chrono::steady_clock::now();
            // Without this the second run would append the same columns again and the comparison
            // below would fail.
            plain.clear();
            for (const std::string& p : columns)
                plain.push_back({p, {plain_best_match(table, source.layout().headers, p)}});
            auto stop = std::chrono::steady_clock::now();
            plain_ms = std::min(plain_ms, std::chrono::duration<double, std::milli>(stop - start).count());
        }
        std::size_t mapped = 0;
        // Relies on an entry having at least one slot, even when nothing matched; an unmatched
        // column holds an empty optional there.
        for (const MappingEntry& e : source.layout().mapping) mapped += e.source_columns.front().has_value();
        std::printf("%-20s %zu x %zu: %6.2f ms (plain per-pair rule %7.2f ms, %.1fx), %zu columns matched\n",
                    name, columns.size(), source.layout().headers.size(), best_ms, plain_ms,
                    plain_ms / best_ms, mapped);
        // Compares whole mappings after the timing, so a tie settled on another source counts as a
        // difference too. Once set, status stays 1 whatever the next template gives.
        if (plain != source.layout().mapping) {
            std::printf("  MISMATCH: the fast path differs from the plain rule\n");
            status = 1;
        }
    };
    std::printf("auto_match, built-in synonyms, one thread, best of 9 (plain: best of 3)\n");
    measure("template as written", tmpl);
    measure("template misspelt", misspelt);
    return status;
}
