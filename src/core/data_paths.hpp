// Where the three data files live. Resolved once by whoever starts the program (the window's
// entry, the command line, a test) and handed to everything that reads or writes them.
#pragma once

#include <filesystem>

namespace korvalen {

struct DataPaths {
    std::filesystem::path config;          // korvalen_config.json
    std::filesystem::path mapping_config;  // mapping_config.json
    std::filesystem::path mapping_cache;   // mapping_cache.json
};

// The three files inside one folder.
DataPaths data_paths_in(const std::filesystem::path& folder);

}  // namespace korvalen
