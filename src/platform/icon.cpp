// Decoding the window icon with stb_image.
#include "platform/icon.hpp"

#include <stb_image.h>

#include <fstream>
#include <iterator>

namespace korvalen::platform {

namespace {

// Every failure ends in a warning that carries `name` and a reason, with `image` left empty.
// Success returns early with an empty warning, so the caller can tell the two apart by either
// field. An empty file passes both checks below and is turned down by the decoder.
IconLoad decode_icon(const std::filesystem::path& file, const std::string& name) {
    IconLoad result;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!in.good() && !in.eof()) {
        reason = "cannot read the file";
    } else if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        // The decoder takes the length as an int, so a larger size must be stopped before the
        // cast.
        reason = "file too large";
    } else {
        int w = 0, h = 0, channels = 0;
        // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own
        // count and is not used.
        unsigned char* pixels =
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
        if (pixels) {
            IconImage image;
            image.width = w;
            image.height = h;
            // Copied so that the decoder's buffer can be freed at once. A 2 by 3 image gives 24
            // bytes; widening before multiplying keeps the product out of int range limits.
            image.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            stbi_image_free(pixels);
            result.image = std::move(image);
            return result;
        }
        const char* why = stbi_failure_reason();
        reason = why ? why : "unknown image format";
    }
    result.warning = "Warning: Failed to load " + name + ": " + reason + "\n";
    return result;
}

}  // namespace

std::optional<std::filesystem::path> installed_icon_path() {
#if defined(_WIN32) || !defined(KORVALEN_INSTALLED_ICON)
    return std::nullopt;
#else
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path() / KORVALEN_INSTALLED_ICON;
#endif
}

IconLoad load_window_icon(const std::filesystem::path& file, const std::optional<std::filesystem::path>& installed) {
    std::error_code ec;
    // With an error code, exists() answers false instead of throwing, so a path that cannot be
    // examined counts as absent.
    if (std::filesystem::exists(file, ec)) return decode_icon(file, "app_icon.png");
    if (installed && std::filesystem::exists(*installed, ec)) return decode_icon(*installed, installed->string());
    IconLoad result;
    result.warning = "Warning: app_icon.png not found\n";
    return result;
}

}  // namespace korvalen::platform
