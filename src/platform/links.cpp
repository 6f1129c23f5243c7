// The window's link opener: web addresses to the default browser, folders to the file manager.
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

class NativeLinkOpener : public LinkOpener {
public:
    bool open(std::string_view url) override { return open_link(url); }
    bool open_folder(const std::filesystem::path& folder) override { return platform::open_folder(folder); }
};

}  // namespace

std::unique_ptr<LinkOpener> make_native_link_opener() { return std::make_unique<NativeLinkOpener>(); }

}  // namespace korvalen::platform
