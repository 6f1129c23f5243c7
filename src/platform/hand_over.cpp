// The message a second start sends to the running window, the same on every system.
#include <mutex>
#include <string>
#include <utility>

#include "core/files/file_util.hpp"
#include "core/unicode.hpp"
#include "platform/platform.hpp"

namespace korvalen::platform {

namespace {
constexpr std::string_view kMark("KORVALEN-HAND-OVER-1\0", 21);
}

std::string encode_hand_over(const std::vector<std::filesystem::path>& args) {
    std::string out(kMark);
    for (const std::filesystem::path& arg : args) {
        out += path_to_utf8(arg);
        out += '\0';
    }
    out += '\0';
    return out;
}

std::optional<std::vector<std::filesystem::path>> decode_hand_over(std::string_view bytes) {
    if (!bytes.starts_with(kMark) || bytes.size() > kMaxHandOver) return std::nullopt;
    bytes.remove_prefix(kMark.size());
    std::vector<std::filesystem::path> args;
    for (;;) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        if (end == 0) break;
        const std::string_view arg = bytes.substr(0, end);
#ifdef _WIN32
        if (!is_valid_utf8(arg)) return std::nullopt;  // a POSIX name may be any bytes
#endif
        args.push_back(path_from_utf8(std::string(arg)));
        bytes.remove_prefix(end + 1);
    }
    if (bytes.size() != 1) return std::nullopt;  // only the closing zero byte
    return args;
}

bool hand_over(const std::vector<std::filesystem::path>& args, std::string_view name) {
    return send_hand_over(encode_hand_over(args), name);
}

std::vector<std::vector<std::filesystem::path>> HandOverListener::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(arrived_, {});
}

HandOverListener::Received HandOverListener::received(std::string_view bytes) {
    if (hand_over_hopeless(bytes)) return Received::refused;
    auto args = decode_hand_over(bytes);
    if (!args) return Received::more;
    std::lock_guard lock(mutex_);
    arrived_.push_back(std::move(*args));
    return Received::taken;
}

bool hand_over_hopeless(std::string_view bytes) {
    if (kMark.substr(0, bytes.size()) != bytes.substr(0, kMark.size())) return true;
    if (bytes.size() > kMaxHandOver) return true;
    // Arguments are never empty, so the first two zero bytes in a row close the message.
    return bytes.find(std::string_view("\0\0", 2), kMark.size() - 1) != std::string_view::npos &&
           !decode_hand_over(bytes);
}

}  // namespace korvalen::platform
