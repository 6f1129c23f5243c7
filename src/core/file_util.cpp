// Whole-file reading and crash-safe replacement (temporary file + flush + rename).
#include "core/file_util.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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
std::FILE* open_file(const fs::path& path, bool create_new) {
#ifdef _WIN32
    if (!create_new) return _wfopen(path.c_str(), L"rb");
    // _O_EXCL rather than the "x" mode, which older C runtimes do not know
    int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
#else
    return std::fopen(path.c_str(), create_new ? "wbx" : "rb");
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

// A name of our own next to the target, so the rename stays within one file system.
std::FILE* create_temp_next_to(const fs::path& file, fs::path& temp) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
        temp = file;
        temp += suffix;
        // "x": fail rather than reuse a file someone else is writing
        if (std::FILE* f = open_file(temp, true)) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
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
    fs::path temp;
    std::FILE* f = create_temp_next_to(file, temp);
    if (!f) return fail(describe(file, "cannot create a temporary file for", errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && flush_to_disk(f);
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail(describe(file, "cannot write", err));
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail(describe(file, "cannot replace", ec.message()));
    }
    return {};
}

}  // namespace korvalen
