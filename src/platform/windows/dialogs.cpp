// Native dialogs, the browser and the light/dark choice on Windows.
#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/windows/wide.hpp"

namespace korvalen::platform {

namespace {

// "Name\0*.ext\0" pairs, closed by an extra zero.
std::wstring filter_string(const std::vector<FileFilter>& filters) {
    std::wstring out;
    for (const auto& f : filters) {
        out += widen(f.name);
        out += L'\0';
        // An extension list of "xlsx" and "csv" becomes "*.xlsx;*.csv", so one filter entry
        // matches them all.
        for (std::size_t i = 0; i < f.extensions.size(); ++i) out += (i ? L";*." : L"*.") + widen(f.extensions[i]);
        out += L'\0';
    }
    // The last pair already ended in a zero, so this one makes two in a row, which is how the
    // dialog finds the end of the list.
    out += L'\0';
    return out;
}

constexpr DWORD kBufferChars = 32768;

class WindowsDialogs : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override {
        auto paths = run(filters, L"", false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
        if (paths.empty()) return std::nullopt;
        return paths.front();
    }
    std::vector<std::filesystem::path> open_files(const std::vector<FileFilter>& filters) override {
        // Without OFN_EXPLORER a multiple selection comes back in the old dialog style, separated
        // by spaces, and run() could not split it at the zeros.
        return run(filters, L"", false,
                   OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    }
    std::optional<std::filesystem::path> save_file(const std::vector<FileFilter>& filters,
                                                   const std::string& suggested_name) override {
        // The file need not exist here. The question about overwriting is asked inside the dialog,
        // so a returned path has already been confirmed.
        auto paths = run(filters, widen(suggested_name), true, OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR);
        if (paths.empty()) return std::nullopt;
        return paths.front();
    }

private:
    static std::vector<std::filesystem::path> run(const std::vector<FileFilter>& filters,
                                                  const std::wstring& initial, bool save, DWORD flags) {
        std::wstring filter = filter_string(filters);
        // The dialog appends this to a name typed without an extension: with "xlsx" first, "out"
        // comes back as "out.xlsx".
        std::wstring default_ext =
            filters.empty() || filters.front().extensions.empty() ? L"" : widen(filters.front().extensions.front());
        std::vector<wchar_t> buffer(kBufferChars, L'\0');
        // The buffer carries the suggested name in and the chosen paths out. copy() writes no
        // terminator, so at most 32767 characters are taken and the last zero stays.
        initial.copy(buffer.data(), std::min<std::size_t>(initial.size(), kBufferChars - 1));
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = filter.c_str();
        // Counted from 1; 0 would mean the custom filter, which is not set.
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = kBufferChars;
        ofn.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
        ofn.Flags = flags;
        BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        // Cancelling and failing, such as a selection too long for the buffer, both end here and
        // look the same to the callers.
        if (!ok) return {};
        // With several files the buffer holds the folder, then each name, each zero-terminated.
        std::vector<std::wstring> parts;
        for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) parts.emplace_back(p);
        // A single choice is one string holding the full path, with no separate folder part.
        if (parts.size() <= 1) return {parts.begin(), parts.end()};
        std::vector<std::filesystem::path> out;
        // "C:\in", "a.xlsx", "b.xlsx" become "C:\in\a.xlsx" and "C:\in\b.xlsx".
        for (std::size_t i = 1; i < parts.size(); ++i) out.push_back(std::filesystem::path(parts[0]) / parts[i]);
        return out;
    }
};

}  // namespace

std::unique_ptr<FileDialogs> make_native_file_dialogs() { return std::make_unique<WindowsDialogs>(); }

std::optional<bool> system_prefers_dark() {
    DWORD light = 1;
    DWORD size = sizeof light;
    LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // A missing value is no answer, not a light one, so the caller can choose its own default.
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return light == 0;
}

bool open_link(std::string_view url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    auto result = ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The result is a status number in the guise of a handle: above 32 means started, and there is
    // nothing to close.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool open_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // "open" on a file would launch it, so only an existing directory goes on. With the error
    // code, a failed lookup yields false and does not throw.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
    auto result = ShellExecuteW(nullptr, L"open", folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace korvalen::platform
#endif
