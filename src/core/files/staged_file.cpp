// Files written beside their destination and renamed over it when complete.
#include "core/files/staged_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "core/files/file_util.hpp"
#include "core/os/os.hpp"

namespace korvalen {

namespace fs = std::filesystem;

namespace {

// .korvalen-<16 hex digits>.tmp, the names create() gives. Compared in the system's own
// characters, as a name of another program may not convert to a narrow one.
bool is_staged_name(const fs::path::string_type& name) {
    constexpr std::string_view prefix = ".korvalen-", suffix = ".tmp";
    if (name.size() != prefix.size() + 16 + suffix.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = name[i];
        bool ok = i < prefix.size()        ? c == static_cast<decltype(c)>(prefix[i])
                  : i >= prefix.size() + 16 ? c == static_cast<decltype(c)>(suffix[i - prefix.size() - 16])
                                            : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void remove_stale_staged_files(const fs::path& folder, std::chrono::hours age) {
    std::error_code ec;
    const auto cutoff = fs::file_time_type::clock::now() - age;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!is_staged_name(it->path().filename().native())) continue;
        std::error_code entry_ec;
        // Only our own plain files: never follow a link someone placed under such a name.
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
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
    remove_stale_staged_files(folder, std::chrono::hours(24));
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (std::uint64_t(seed()) << 32));
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".korvalen-%016llx.tmp", static_cast<unsigned long long>(random()));
        fs::path staged = folder / name;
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
