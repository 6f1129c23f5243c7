// Saving the settings: the data folder is made by the first file written into it.
#include "core/actions/settings.hpp"

#include "core/settings.hpp"

namespace korvalen {

Result<void> save_settings(const AppState& state, const DataPaths& paths) {
    if (Result<void> made = make_data_folder(paths.config); !made) return made;
    return save_config(Config{state.language, state.theme}, paths.config);
}

}  // namespace korvalen
