// Closing libxlsxwriter's row file when the library has not: the file's descriptor is compared
// with a duplicate taken at the start. The row file is deleted on its last close and cannot be
// opened again by name, so while the duplicate keeps it alive, a descriptor that still leads to
// the same file is the library's own one, still open.
#include "core/export/xlsx_row_file.hpp"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvalen {

namespace {

#ifdef _WIN32
bool same_file(long long a, long long b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(a), &x)) return false;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(b), &y)) return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}
#else
bool same_file(long long a, long long b) {
    struct stat x, y;
    if (fstat(static_cast<int>(a), &x) != 0 || fstat(static_cast<int>(b), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}
#endif

}  // namespace

XlsxRowFile::XlsxRowFile(std::FILE* file) : file_(file) {
    if (file_ == nullptr) return;
#ifdef _WIN32
    // Handles, not C descriptors: asking the C library about a closed descriptor may abort.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
    HANDLE keep = nullptr;
    if (handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &keep, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    handle_ = reinterpret_cast<long long>(handle);
    keep_ = reinterpret_cast<long long>(keep);
#else
    handle_ = fileno(file_);
    keep_ = dup(static_cast<int>(handle_));
#endif
}

XlsxRowFile::~XlsxRowFile() {
    if (keep_ == -1) return;
    if (same_file(handle_, keep_)) std::fclose(file_);
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(keep_));
#else
    close(static_cast<int>(keep_));
#endif
}

}  // namespace korvalen
