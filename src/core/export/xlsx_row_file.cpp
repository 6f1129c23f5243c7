// Closing libxlsxwriter's row file when the library has not: the file's descriptor is compared
// with a duplicate taken at the start. The row file is deleted on its last close and cannot be
// opened again by name, so while the duplicate keeps it alive, a descriptor that still leads to
// the same file is the library's own one, still open.
#include "core/export/xlsx_row_file.hpp"

#include "core/os/os.hpp"

namespace korvalen {

XlsxRowFile::XlsxRowFile(std::FILE* file) : file_(file) {
    if (file_ == nullptr) return;
    const os::HandlePair pair = os::duplicate_handle(file_);
    if (pair.duplicate == -1) return;
    handle_ = pair.handle;
    keep_ = pair.duplicate;
}

XlsxRowFile::~XlsxRowFile() {
    if (keep_ == -1) return;
    if (os::same_open_file(handle_, keep_)) std::fclose(file_);
    os::close_handle(keep_);
}

}  // namespace korvalen
