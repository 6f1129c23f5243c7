// Loading a mapping_cache.json of many remembered templates, side by side with a plain
// nlohmann-json parse of the same bytes (no checks, no records built) and with the strict
// parse as it was first written (a parse callback watching for doubled member names).
// Usage: bench_cache_bench [TEMPLATES] [CALLBACK_RUNS]   (CALLBACK_RUNS 0 skips the old way)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"

using namespace korvalen;
namespace fs = std::filesystem;

namespace {

// A cache as the program writes it: twelve headers per template, eight of them mapped,
// every third one to two source columns; `unknown`: each entry also holds a member of a newer build.
std::string make_cache(std::size_t templates, bool unknown) {
    std::string out = "{\n  \"templates\": {\n";
    char buf[160];
    for (std::size_t t = 0; t < templates; ++t) {
        std::vector<std::string> headers;
        for (int h = 0; h < 12; ++h) headers.push_back("Spalte " + std::to_string(t) + "-" + std::to_string(h));
        out += "    \"" + template_key(headers) + "\": {\n";
        std::snprintf(buf, sizeof buf, "      \"template_name\": \"Vorlage %zu.xlsx\",\n", t);
        out += buf;
        out += "      \"template_headers\": [\n";
        for (int h = 0; h < 12; ++h) out += "        \"" + headers[h] + (h < 11 ? "\",\n" : "\"\n");
        out += "      ],\n      \"last_used\": \"2026-12-15T09:43:39.123456+01:00\",\n      \"mappings\": {\n";
        for (int h = 0; h < 8; ++h) {
            out += "        \"" + headers[h] + "\": [\n          \"Quelle " + std::to_string(h) + "\"";
            if (h % 3 == 0) out += ",\n          \"Zusatz " + std::to_string(h) + "\"";
            out += h < 7 ? "\n        ],\n" : "\n        ]\n";
        }
        out += unknown ? "      },\n      \"future_option\": {\"a\": [1, 2]}\n" : "      }\n";
        out += t + 1 < templates ? "    },\n" : "    }\n";
    }
    out += "  }\n}";
    return out;
}

// The earlier strict parse: the library's callback sees every key. After each closed value
// the library searches the enclosing object for a discarded member, so a file with n
// templates costs n * n.
std::size_t callback_parse(const std::string& text) {
    using nlohmann::json;
    std::vector<std::set<std::string>> open_objects;
    bool duplicate = false;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
                break;
            case json::parse_event_t::object_end: open_objects.pop_back(); break;
            default: break;
        }
        return true;
    };
    json value = json::parse(text.begin(), text.end(), watch);
    return duplicate ? 0 : value["templates"].size();
}

// Best of the runs in processor time (the machine is shared, so wall time follows its load).
double best_ms(int runs, const std::function<std::size_t()>& body, std::size_t& result) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        std::clock_t start = std::clock();
        result = body();
        best = std::min(best, 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t templates = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    const int callback_runs = argc > 2 ? std::atoi(argv[2]) : 1;
    const fs::path file = fs::temp_directory_path() / "bench_mapping_cache.json";
    const fs::path unknown_file = fs::temp_directory_path() / "bench_mapping_cache_unknown.json";
    const std::string text = make_cache(templates, false);
    for (const auto& [path, bytes] : {std::pair{file, text}, {unknown_file, make_cache(templates, true)}}) {
        if (auto written = write_file_atomically(path, bytes); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
    }

    std::size_t loaded = 0, parsed = 0;
    const double load = best_ms(5, [&] { return load_mapping_cache(file).templates.size(); }, loaded);
    // Their values are copied in a second pass over the text, which only a file that has them takes.
    std::size_t kept = 0;
    const double load_unknown = best_ms(5, [&] {
        std::size_t n = 0;
        for (const auto& [key, entry] : load_mapping_cache(unknown_file).templates) n += entry.unknown_members.size();
        return n;
    }, kept);
    const double plain = best_ms(5, [&] {
        auto bytes = read_file(file);
        return nlohmann::json::parse(*bytes)["templates"].size();
    }, parsed);
    std::size_t old_count = templates;
    const double old = callback_runs > 0 ? best_ms(callback_runs, [&] { return callback_parse(text); }, old_count) : 0;
    if (!std::getenv("KEEP")) {
        fs::remove(file);
        fs::remove(unknown_file);
    }
    std::printf("processor time, best of 5 (callback parse: of %d)\n", callback_runs);
    std::printf("%zu templates, %.1f MB\n", templates, static_cast<double>(text.size()) / 1e6);
    std::printf("load_mapping_cache  %9.1f ms  (%zu templates)\n", load, loaded);
    std::printf("  each entry with a newer build's member %9.1f ms  (%zu kept)\n", load_unknown, kept);
    std::printf("plain json::parse   %9.1f ms  (%zu templates)\n", plain, parsed);
    std::printf("load / plain        %9.2f\n", load / plain);
    if (callback_runs > 0) {
        std::printf("callback parse      %9.1f ms  (%zu templates)\n", old, old_count);
        std::printf("callback / load     %9.2f\n", old / load);
    }
    return loaded == templates && kept == templates && parsed == templates && old_count == templates ? 0 : 1;
}
