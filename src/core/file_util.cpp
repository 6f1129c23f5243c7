// Whole-file reading and crash-safe replacement (temporary file + flush + rename).
#include "core/file_util.hpp"

#include "core/staged_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvalen {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& file, std::string_view what, const std::string& reason) {
    auto name = file.u8string();
    return std::string(what) + " " + std::string(name.begin(), name.end()) + ": " + reason;
}

std::string describe(const fs::path& file, std::string_view what, int err) {
    return describe(file, what, std::string(std::strerror(err)));
}

// The only calls that differ between the systems: opening by wide name, and flushing to disk.
std::FILE* open_file(const fs::path& path, bool write) {
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

bool flush_to_disk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

Result<std::string> read_file(const fs::path& file) {
    std::FILE* f = open_file(file, false);
    if (!f) return fail(describe(file, "cannot open", errno));
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;  // a directory, for one, opens but cannot be read
    const int err = errno;
    std::fclose(f);
    if (failed) return fail(describe(file, "cannot read", err));
    return bytes;
}

Result<void> write_file_atomically(const fs::path& file, std::string_view bytes) {
    auto staged = StagedFile::create(file);
    if (!staged) return fail(describe(file, "cannot create a temporary file for", staged.error()));
    std::FILE* f = open_file(staged->path(), true);
    if (!f) return fail(describe(file, "cannot create a temporary file for", errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && flush_to_disk(f);
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // on failure the staged file removes itself and the old file stays
    if (!ok) return fail(describe(file, "cannot write", err));
    if (auto committed = staged->commit(); !committed) return fail(describe(file, "cannot replace", committed.error()));
    return {};
}

}  // namespace korvalen
