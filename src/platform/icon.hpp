// The window icon: app_icon.png from the working directory, else the installed icon, decoded to RGBA.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvalen::platform {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // row by row, 4 bytes per pixel
};

struct IconLoad {
    std::optional<IconImage> image;
    std::string warning;  // the line for standard error when there is no image, with its line feed
};

// Where `cmake --install` puts the icon, seen from the running executable (bin/../share/icons/...);
// nothing where that cannot be known. Windows executables carry their icon as a resource.
std::optional<std::filesystem::path> installed_icon_path();

// `file` when it exists (a broken one is reported, not replaced); otherwise `installed` when that
// exists; otherwise the "not found" warning.
IconLoad load_window_icon(const std::filesystem::path& file = "app_icon.png",
                          const std::optional<std::filesystem::path>& installed = installed_icon_path());

}  // namespace korvalen::platform
