// The message a second start sends to the running window, the same on every system.
#include <algorithm>
#include <cstdio>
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
    const HandOverAnswer answer = send_hand_over(encode_hand_over(args), name);
    if (answer == HandOverAnswer::full)
        std::fputs("Korvalen Matching has too many files still waiting to be opened; try again later.\n",
                   stderr);
    return answer == HandOverAnswer::taken;
}

std::vector<std::vector<std::filesystem::path>> HandOverListener::take() {
    std::lock_guard lock(mutex_);
    queued_bytes_ = 0;
    return std::exchange(arrived_, {});
}

bool HandOverListener::queue(std::vector<std::filesystem::path> args) {
    // What the arguments hold, about: the paths, and the names past their inline room.
    std::size_t bytes = 0;
    for (const std::filesystem::path& arg : args) bytes += sizeof arg + arg.native().size();
    std::lock_guard lock(mutex_);
    if (!arrived_.empty() && queued_bytes_ + bytes > limits_.queue_bytes) return false;
    queued_bytes_ += bytes;
    arrived_.push_back(std::move(args));
    return true;
}

HandOverReader::State HandOverReader::add(std::string_view more) {
    if (more.empty() || state_ == State::hopeless) return state_;
    if (state_ == State::whole || bytes_.size() + more.size() > kMaxHandOver) {
        args_.clear();
        return state_ = State::hopeless;  // bytes after the end, or too many
    }
    const std::size_t old = bytes_.size();
    bytes_ += more;
    if (old < kMark.size() &&
        kMark.substr(old, bytes_.size() - old) != std::string_view(bytes_).substr(old, kMark.size() - old))
        return state_ = State::hopeless;
    // Arguments are never empty, so the first two zero bytes in a row close the message; the
    // mark's own closing zero byte may be the first of them. Looked for among the new bytes only.
    const std::size_t from = std::max(kMark.size() - 1, old == 0 ? 0 : old - 1);
    const std::size_t end = bytes_.find(std::string_view("\0\0", 2), from);
    if (end == std::string::npos) return state_;
    auto args = end + 2 == bytes_.size() ? decode_hand_over(bytes_) : std::nullopt;
    if (!args) return state_ = State::hopeless;
    args_ = std::move(*args);
    bytes_ = {};
    return state_ = State::whole;
}

bool hand_over_hopeless(std::string_view bytes) {
    HandOverReader reader;
    return reader.add(bytes) == HandOverReader::State::hopeless;
}

}  // namespace korvalen::platform
