// The data files' names inside their folder, and the folder the command line chose.
#include "core/data_paths.hpp"

#include <system_error>

#include "core/files/file_util.hpp"
#include "core/os/os.hpp"

namespace korvalen {

DataPaths data_paths_in(const std::filesystem::path& folder) {
    // Filled by position, in the order DataPaths declares its members; all four are paths, so a
    // swapped pair would still compile.
    return {folder / "korvalen_config.json", folder / "mapping_config.json", folder / "mapping_cache.json",
            folder};
}

// A true return means only that the argument was consumed, so the caller must look at `error` as
// well. On an error `choice` keeps what it held before.
bool take_data_folder_option(const std::vector<std::filesystem::path>& args, std::size_t& i,
                             DataFolderChoice& choice, std::string& error) {
    using Kind = DataFolderChoice::Kind;
    const std::string arg = path_to_utf8(args[i]);
    std::optional<std::filesystem::path> named;
    if (arg == "--data-folder") {
        if (i + 1 >= args.size()) {
            error = "--data-folder needs a folder";
            return true;
        }
        // The next argument is taken as the folder whatever it looks like, even when it starts
        // with dashes.
        named = args[++i];
    } else if (arg.starts_with("--data-folder=")) {
        // Cut from the native name: a UTF-8 std::string would be read in the ANSI code page on Windows.
        named = std::filesystem::path(args[i].native().substr(14));
    } else if (arg != "--user-data") {
        return false;
    }
    // `named` is set for both spellings of --data-folder, even with an empty value, so it tells
    // the two options apart.
    const Kind kind = named ? Kind::named : Kind::user_data;
    // A kind other than the default records that an earlier argument already chose, so `choice`
    // must be the same object across the whole command line.
    if (choice.kind != Kind::working_folder) {
        // Cuts "--data-folder=x" to "--data-folder"; without '=' find gives npos and the whole
        // argument stays.
        error = choice.kind == kind ? arg.substr(0, arg.find('=')) + " given twice"
                                    : "--user-data and --data-folder cannot be given together";
    } else if (named && named->empty()) {
        error = "--data-folder needs a folder";
    } else {
        choice.kind = kind;
        if (named) choice.named = std::move(*named);
    }
    return true;
}

Result<DataPaths> data_paths_for(const DataFolderChoice& choice, const std::filesystem::path& working_folder,
                                 const std::optional<std::filesystem::path>& per_user) {
    switch (choice.kind) {
        case DataFolderChoice::Kind::working_folder:
            return data_paths_in(working_folder);
        case DataFolderChoice::Kind::named: {
            // Shown in the About window: "../shared/" as the folder it names.
            std::filesystem::path folder = (working_folder / choice.named).lexically_normal();
            // From /srv/app, "../shared/" normalizes to "/srv/shared/", whose file name is empty;
            // the parent is "/srv/shared". A bare root has no relative part and stays as it is.
            if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
            return data_paths_in(folder);
        }
        case DataFolderChoice::Kind::user_data:
            if (!per_user) return fail("the system names no folder for this user's settings");
            return data_paths_in(*per_user);
    }
    return data_paths_in(working_folder);
}

std::optional<std::filesystem::path> per_user_data_folder() {
    return os::per_user_data_folder();
}

Result<void> make_data_folder(const std::filesystem::path& data_file) {
    const std::filesystem::path folder = data_file.parent_path();
    std::error_code ec;
    // A bare file name has no parent and lies in the working folder, so there is nothing to make.
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    // Missing parent folders are made too.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot create the folder " + path_to_utf8(folder) + ": " + ec.message());
    return {};
}

std::filesystem::path working_folder() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : here;
}

}  // namespace korvalen
