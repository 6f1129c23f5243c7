// Proposing a source column per template column, and rebuilding remembered mappings.
#include <algorithm>

#include "core/matching/matching.hpp"
#include "core/matching/similarity.hpp"
#include "core/unicode.hpp"

namespace korvalen {

namespace {

std::vector<LoweredText> lower_all(const std::vector<std::string>& headers) {
    std::vector<LoweredText> out;
    out.reserve(headers.size());
    for (const std::string& h : headers) out.push_back(lower_text(h));
    return out;
}

// Earliest candidate wins ties: the direct pass, then the members in table order, leftmost column first.
std::optional<std::size_t> best_match_lowered(const SynonymTable& table, const std::vector<LoweredText>& sources,
                                              std::string_view template_header) {
    constexpr double kThreshold = 0.8;
    double best = 0.0;
    std::optional<std::size_t> result;
    auto pass = [&](const LoweredText& target) {
        for (std::size_t k = 0; k < sources.size() && best < 1.0; ++k) {
            double s = lowered_similarity_above(sources[k], target, std::max(kThreshold, best));
            if (s > kThreshold && s > best) {
                best = s;
                result = k;
            }
        }
    };
    pass(lower_text(template_header));
    if (auto group = table.find(std::string(template_header)); group != table.end())
        for (const std::string& member : group->second) pass(lower_text(member));
    return result;
}

}  // namespace

std::optional<std::size_t> best_match(const SynonymTable& table, const std::vector<std::string>& source_headers,
                                      std::string_view template_header) {
    return best_match_lowered(table, lower_all(source_headers), template_header);
}

void auto_match_source(const SynonymTable& table, const std::vector<std::string>& template_headers,
                       SourceWorkbook& source) {
    const std::vector<LoweredText> sources = lower_all(source.headers);
    ColumnMapping mapping;
    mapping.reserve(template_headers.size());
    for (const std::string& p : template_headers) mapping.push_back({p, {best_match_lowered(table, sources, p)}});
    source.mapping = std::move(mapping);
}

void auto_match_all(AppState& state) {
    for (SourceWorkbook& source : state.sources)
        auto_match_source(state.mapping_config.mappings, state.template_.headers, source);
}

void apply_remembered_mapping(SourceWorkbook& source, const std::vector<std::string>& template_headers,
                              const std::map<std::string, std::vector<std::string>>& remembered,
                              const SynonymTable& table) {
    std::optional<std::vector<LoweredText>> lowered;  // only needed when a column falls back
    ColumnMapping mapping;
    mapping.reserve(template_headers.size());
    for (const std::string& p : template_headers) {
        std::vector<Slot> slots;
        if (auto names = remembered.find(p); names != remembered.end()) {
            for (const std::string& name : names->second) {
                auto it = std::find(source.headers.begin(), source.headers.end(), name);
                if (it != source.headers.end())
                    slots.emplace_back(static_cast<std::size_t>(it - source.headers.begin()));
            }
        }
        if (slots.empty()) {
            if (!lowered) lowered = lower_all(source.headers);
            slots.push_back(best_match_lowered(table, *lowered, p));
        }
        mapping.push_back({p, std::move(slots)});
    }
    source.mapping = std::move(mapping);
}

}  // namespace korvalen
