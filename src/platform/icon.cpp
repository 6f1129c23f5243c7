// Decoding the window icon with stb_image.
#include "platform/icon.hpp"

#include <stb_image.h>

#include <fstream>
#include <iterator>

namespace korvalen::platform {

IconLoad load_window_icon(const std::filesystem::path& file) {
    IconLoad result;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        result.warning = "Warning: app_icon.png not found\n";
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!in.good() && !in.eof()) {
        reason = "cannot read the file";
    } else if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        reason = "file too large";
    } else {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels =
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
        if (pixels) {
            IconImage image;
            image.width = w;
            image.height = h;
            image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            stbi_image_free(pixels);
            result.image = std::move(image);
            return result;
        }
        const char* why = stbi_failure_reason();
        reason = why ? why : "unknown image format";
    }
    result.warning = "Warning: Failed to load app_icon.png: " + reason + "\n";
    return result;
}

}  // namespace korvalen::platform
