// The window icon: app_icon.png from the working directory, decoded to RGBA.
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

IconLoad load_window_icon(const std::filesystem::path& file = "app_icon.png");

}  // namespace korvalen::platform
