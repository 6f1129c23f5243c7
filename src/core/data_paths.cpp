// The data files' names inside their folder.
#include "core/data_paths.hpp"

namespace korvalen {

DataPaths data_paths_in(const std::filesystem::path& folder) {
    return {folder / "korvalen_config.json", folder / "mapping_config.json", folder / "mapping_cache.json"};
}

}  // namespace korvalen
