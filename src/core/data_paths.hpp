// Where the three data files live. Resolved once by whoever starts the program (the window's
// entry, the command line, a test) and handed to everything that reads or writes them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace korvalen {

struct DataPaths {
    std::filesystem::path config;          // korvalen_config.json
    std::filesystem::path mapping_config;  // mapping_config.json
    std::filesystem::path mapping_cache;   // mapping_cache.json
    std::filesystem::path folder;          // the folder of the three, as the About window shows it
};

// The three files inside one folder.
DataPaths data_paths_in(const std::filesystem::path& folder);

// Which folder the command line asked for: the working folder (portable use, scripts), the
// user's own folder (--user-data), or a named one (--data-folder DIR).
struct DataFolderChoice {
    enum class Kind { working_folder, user_data, named };
    Kind kind = Kind::working_folder;
    std::filesystem::path named;
};

// Reads a data-folder option at args[i]: false when args[i] is none. Otherwise true, with i on
// the option's last argument and either `choice` set or `error` saying what was wrong (a
// usage error: no folder, both options, one twice).
bool take_data_folder_option(const std::vector<std::filesystem::path>& args, std::size_t& i,
                             DataFolderChoice& choice, std::string& error);

// The data paths of a choice. A relative named folder is taken from `working_folder`; the
// user's folder is `per_user` (per_user_data_folder()), an error when the system names none.
Result<DataPaths> data_paths_for(const DataFolderChoice& choice, const std::filesystem::path& working_folder,
                                 const std::optional<std::filesystem::path>& per_user);

// The platform's folder for one user's settings of this program: %APPDATA%\Korvalen Matching
// on Windows, $XDG_CONFIG_HOME/korvalen-matching or ~/.config/korvalen-matching elsewhere.
// Nothing is created here: the first write makes it.
std::optional<std::filesystem::path> per_user_data_folder();

// Makes the folder of a data file if it is missing, just before the file is written: the data
// folder is created by its first write. A folder that cannot be made fails that write as any
// failed write does.
Result<void> make_data_folder(const std::filesystem::path& data_file);

// The working folder, or "." when the system cannot tell it.
std::filesystem::path working_folder();

}  // namespace korvalen
