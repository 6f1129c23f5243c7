// Files written beside their destination and renamed over it when complete.
#include "core/files/staged_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <type_traits>

#include "core/files/file_util.hpp"
#include "core/os/os.hpp"

namespace korvalen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".korvalen-", kSuffix = ".tmp";

bool is_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// This machine's name as it stands in staged names: only characters every file system keeps.
const std::string& this_host() {
    static const std::string host = [] {
        std::string name = os::host_name().substr(0, 64);
        for (char& c : name)
            if (!is_host_char(c)) c = '_';
        return name.empty() ? std::string("host") : name;
    }();
    return host;
}

// Who made a staged file: .korvalen-HOST-PID-<16 hex digits>.tmp, or .korvalen-<16 hex digits>.tmp
// (older versions; `pid` then stays 0). Compared in the system's own characters, as a name of
// another program may not convert to a narrow one.
struct StagedName {
    std::string host;
    std::int64_t pid = 0;
};

std::optional<StagedName> parse_staged_name(const fs::path::string_type& native) {
    std::string name;
    for (auto c : native) {
        const auto code = static_cast<std::make_unsigned_t<decltype(c)>>(c);
        if (code == 0 || code >= 128) return std::nullopt;
        name += static_cast<char>(code);
    }
    if (name.size() < kPrefix.size() + 16 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return std::nullopt;
    std::string_view middle(name);
    middle = middle.substr(kPrefix.size(), middle.size() - kPrefix.size() - kSuffix.size());
    if (!is_hex(middle.substr(middle.size() - 16))) return std::nullopt;
    if (middle.size() == 16) return StagedName{};
    if (middle[middle.size() - 17] != '-') return std::nullopt;
    const std::string_view maker = middle.substr(0, middle.size() - 17);
    const std::size_t dash = maker.rfind('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    const std::string_view host = maker.substr(0, dash), pid = maker.substr(dash + 1);
    if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string_view::npos ||
        !std::all_of(host.begin(), host.end(), is_host_char))
        return std::nullopt;
    StagedName out{std::string(host), 0};
    for (char c : pid) out.pid = out.pid * 10 + (c - '0');
    return out;
}

}  // namespace

void remove_stale_staged_files(const fs::path& folder, std::chrono::hours age) {
    std::error_code ec;
    const auto cutoff = fs::file_time_type::clock::now() - age;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto name = parse_staged_name(it->path().filename().native());
        if (!name) continue;
        std::error_code entry_ec;
        // Only our own plain files: never follow a link someone placed under such a name.
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        // A process of this machine that has ended writes no more; a file of another machine
        // sharing the folder may be a write in progress there.
        const bool orphan = name->pid > 0 && name->host == this_host() && !os::process_running(name->pid);
        if (orphan) {
            fs::remove(it->path(), entry_ec);
            continue;
        }
        auto written = fs::last_write_time(it->path(), entry_ec);
        if (!entry_ec && written < cutoff) fs::remove(it->path(), entry_ec);
    }
}

std::string system_error_text() {
    return errno ? std::generic_category().message(errno) : std::string("unknown system error");
}

Result<StagedFile> StagedFile::create(const fs::path& destination) {
    std::error_code ec;
    fs::path target = destination;
    if (fs::is_symlink(target, ec) && fs::exists(target, ec)) {
        // Replace what the link points to, not the link.
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) return fail(std::make_error_code(std::errc::is_a_directory).message());
    if (fs::exists(status) && !fs::is_regular_file(status)) return StagedFile(target, {});
    if (fs::is_regular_file(status)) {
        // A file the user may not write (read-only, locked by another program) is refused
        // as writing it in place would be, not replaced behind its back. Opening to append
        // changes nothing in it.
        errno = 0;
        std::ofstream probe(target, std::ios::binary | std::ios::app);
        if (!probe) return fail(system_error_text());
    }

    fs::path folder = target.parent_path();
    // A run killed mid-write left its staged file; a day is far longer than any write takes.
    // A file of this machine whose process has ended goes at once.
    remove_stale_staged_files(folder, std::chrono::hours(24));
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (std::uint64_t(seed()) << 32));
    for (int attempt = 0; attempt < 16; ++attempt) {
        char number[48];
        std::snprintf(number, sizeof number, "-%lld-%016llx",
                      static_cast<long long>(os::current_process_id()),
                      static_cast<unsigned long long>(random()));
        fs::path staged = folder / (std::string(kPrefix) + this_host() + number + std::string(kSuffix));
        errno = 0;
        if (!os::create_new_file(staged)) {
            if (errno == EEXIST) continue;
            return fail(system_error_text());
        }
        if (fs::is_regular_file(status)) {
            // Keep the permissions the user gave the file being replaced.
            fs::permissions(staged, fs::status(target, ec).permissions(), ec);
        }
        return StagedFile(target, staged);
    }
    return fail(std::make_error_code(std::errc::file_exists).message());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : destination_(std::move(other.destination_)), staged_(std::move(other.staged_)) {
    other.staged_.clear();
}

StagedFile::~StagedFile() {
    if (staged_.empty()) return;
    std::error_code ec;
    fs::remove(staged_, ec);
}

Result<void> StagedFile::commit() {
    if (staged_.empty()) return {};
    // Flushed before the rename, so a power cut cannot leave an empty or partial file under
    // the destination's name; the folder afterwards, so the rename itself is kept.
    if (auto flushed = flush_file_to_disk(staged_); !flushed) return fail(flushed.error());
    std::error_code ec;
    fs::rename(staged_, destination_, ec);
    if (ec) return fail(ec.message());
    staged_.clear();
    flush_folder_to_disk(destination_.parent_path());
    return {};
}

}  // namespace korvalen
