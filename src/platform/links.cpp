// The window's link opener: the system's default browser, web addresses only.
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

class NativeLinkOpener : public LinkOpener {
public:
    bool open(std::string_view url) override { return open_link(url); }
};

}  // namespace

std::unique_ptr<LinkOpener> make_native_link_opener() { return std::make_unique<NativeLinkOpener>(); }

}  // namespace korvalen::platform
