// Native dialogs on Linux through zenity, the browser through xdg-open, the desktop's
// light/dark choice through gsettings.
#include <string>

#include "platform/dialog_output.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

// One argument per filter, in zenity's "name | patterns" form: a filter named Images with png and
// jpg becomes "--file-filter=Images | *.png *.jpg". Extensions are expected without their dot,
// which is added here.
std::vector<std::string> filter_args(const std::vector<FileFilter>& filters) {
    std::vector<std::string> args;
    for (const auto& f : filters) {
        std::string arg = "--file-filter=" + f.name + " |";
        for (const auto& extension : f.extensions) arg += " *." + extension;
        args.push_back(std::move(arg));
    }
    return args;
}

// The three dialogs differ only in their zenity options; ask() runs the program and turns its
// output into paths, and an empty list stands for no choice.
class ZenityDialogs : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override {
        auto paths = ask({"zenity", "--file-selection"}, filters, false);
        if (paths.empty()) return std::nullopt;
        return std::filesystem::path(paths.front());
    }
    std::vector<std::filesystem::path> open_files(const std::vector<FileFilter>& filters) override {
        // The separator must be the one split_dialog_output() looks for, hence the shared
        // constant.
        auto paths = ask({"zenity", "--file-selection", "--multiple", "--separator=" + std::string(kDialogPathSeparator)},
                         filters, true);
        return {paths.begin(), paths.end()};
    }
    std::optional<std::filesystem::path> save_file(const std::vector<FileFilter>& filters,
                                                   const std::string& suggested_name) override {
        // zenity itself asks before an existing file is chosen, so the returned path needs no
        // second question here. The path comes back as chosen, with no extension added.
        auto paths = ask({"zenity", "--file-selection", "--save", "--confirm-overwrite",
                          "--filename=" + suggested_name},
                         filters, false);
        if (paths.empty()) return std::nullopt;
        return std::filesystem::path(paths.front());
    }
    // Speaks of the latest dialog only, since each ask() overwrites the flag. It separates a
    // dialog that could not run from one the user closed, which both return nothing.
    bool last_dialog_failed() const override { return failed_; }

private:
    std::vector<std::string> ask(std::vector<std::string> argv, const std::vector<FileFilter>& filters,
                                 bool multiple) {
        for (auto& a : filter_args(filters)) argv.push_back(std::move(a));
        auto result = run_and_capture(argv);
        failed_ = !result;  // no dialog program
        // A nonzero exit leaves `failed_` false, so a cancelled dialog is not reported as a
        // failure.
        if (!result || result->exit_status != 0) return {};  // cancelled, or the dialog failed
        return split_dialog_output(std::move(result->output), multiple);
    }

    bool failed_ = false;
};

}  // namespace

std::unique_ptr<FileDialogs> make_native_file_dialogs() { return std::make_unique<ZenityDialogs>(); }

// Searches the output instead of comparing it whole, because gsettings prints the value in quotes
// with a line feed. A value such as 'default' names neither look and gives nothing, as does a
// missing gsettings or key.
std::optional<bool> system_prefers_dark() {
    auto result = run_and_capture({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"});
    if (!result || result->exit_status != 0) return std::nullopt;
    if (result->output.find("prefer-dark") != std::string::npos) return true;
    if (result->output.find("prefer-light") != std::string::npos) return false;
    return std::nullopt;
}

bool open_link(std::string_view url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    return start_detached({"xdg-open", std::string(url)});
}

bool open_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // xdg-open would start a file's own application, so anything but an existing folder stops
    // here.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
    // Absolute, so that a name starting with "-" cannot be read as an option.
    return start_detached({"xdg-open", std::filesystem::absolute(folder, ec).string()});
}

}  // namespace korvalen::platform
