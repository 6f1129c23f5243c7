// The browser behind the LinkOpener port.
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {

class NativeLinks : public LinkOpener {
public:
    bool open_link(std::string_view url) override { return platform::open_link(url); }
};

}  // namespace

std::unique_ptr<LinkOpener> make_native_link_opener() { return std::make_unique<NativeLinks>(); }

}  // namespace korvalen::platform
