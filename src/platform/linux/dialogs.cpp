// Native dialogs on Linux through zenity, the browser through xdg-open, the desktop's
// light/dark choice through gsettings.
#include <string>

#include "platform/linux/spawn.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

std::vector<std::string> filter_args(const std::vector<FileFilter>& filters) {
    std::vector<std::string> args;
    for (const auto& f : filters) args.push_back("--file-filter=" + f.name + " | *." + f.extension);
    return args;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ask(std::vector<std::string> argv, const std::vector<FileFilter>& filters) {
    for (auto& a : filter_args(filters)) argv.push_back(std::move(a));
    auto result = run_and_capture(argv);
    if (!result || result->exit_status != 0) return {};  // cancelled, or no dialog program
    return split_lines(result->output);
}

class ZenityDialogs : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override {
        auto paths = ask({"zenity", "--file-selection"}, filters);
        if (paths.empty()) return std::nullopt;
        return std::filesystem::path(paths.front());
    }
    std::vector<std::filesystem::path> open_files(const std::vector<FileFilter>& filters) override {
        auto paths = ask({"zenity", "--file-selection", "--multiple", "--separator=\n"}, filters);
        return {paths.begin(), paths.end()};
    }
    std::optional<std::filesystem::path> save_file(const std::vector<FileFilter>& filters,
                                                   const std::string& suggested_name) override {
        auto paths = ask({"zenity", "--file-selection", "--save", "--confirm-overwrite",
                          "--filename=" + suggested_name},
                         filters);
        if (paths.empty()) return std::nullopt;
        return std::filesystem::path(paths.front());
    }
};

}  // namespace

std::unique_ptr<FileDialogs> make_native_file_dialogs() { return std::make_unique<ZenityDialogs>(); }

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

}  // namespace korvalen::platform
