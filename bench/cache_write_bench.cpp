// Rewriting mapping_cache.json after an export, as the export does it: the file holds TEMPLATES
// remembered templates, the process remembers one more, and update_mapping_cache reads, merges
// and writes the whole file under its lock.
// Usage: bench_cache_write_bench [TEMPLATES...]   (default 10000 40000 132000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/matching/cache.hpp"

using namespace korvalen;
namespace fs = std::filesystem;

namespace {

// Twelve headers per template, eight of them mapped, every third one to two source columns.
TemplateMapping make_entry(std::size_t t, std::vector<std::string>& headers) {
    headers.clear();
    for (int h = 0; h < 12; ++h) headers.push_back("Spalte " + std::to_string(t) + "-" + std::to_string(h));
    TemplateMapping entry;
    entry.template_name = "Vorlage " + std::to_string(t) + ".xlsx";
    entry.template_headers = headers;
    entry.last_used = "2026-12-15T09:43:39.123456+01:00";
    for (int h = 0; h < 8; ++h) {
        std::vector<std::string> names{"Quelle " + std::to_string(h)};
        if (h % 3 == 0) names.push_back("Zusatz " + std::to_string(h));
        entry.mappings[headers[h]] = std::move(names);
    }
    return entry;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10000, 40000, 132000};

    const fs::path dir = fs::temp_directory_path() / ("cache_write_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "mapping_cache.json";
    std::vector<std::string> headers;
    for (std::size_t n : sizes) {
        fs::remove(file);
        MappingCache memory;
        for (std::size_t t = 0; t < n; ++t) {
            TemplateMapping entry = make_entry(t, headers);
            memory.templates[template_key(headers)] = std::move(entry);
        }
        auto start = std::chrono::steady_clock::now();
        CacheWrite first = update_mapping_cache(memory, file);
        const double first_s = seconds_since(start);

        TemplateMapping extra = make_entry(n, headers);
        memory.templates[template_key(headers)] = std::move(extra);
        start = std::chrono::steady_clock::now();
        CacheWrite second = update_mapping_cache(memory, file);
        const double second_s = seconds_since(start);

        std::printf("%zu templates, %.1f MB: first write %.3f s, rewrite after an export %.3f s%s\n", n,
                    static_cast<double>(fs::file_size(file)) / 1e6, first_s, second_s,
                    first.written && second.written ? "" : " (NOT WRITTEN)");
    }
    fs::remove_all(dir);
}
