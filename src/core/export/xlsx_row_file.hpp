// The temporary row file of a constant-memory worksheet in libxlsxwriter, closed on every way out.
#pragma once

#include <cstdio>

namespace korvalen {

// The library closes a worksheet's row file only when it packs a sheet that holds data. A refused
// cell, an empty sheet or a save that fails before the sheet is packed leave it open: a descriptor
// lost until the program ends, and on Windows a file in the destination folder that cannot be
// removed until then. This guard closes the file unless the library has.
class XlsxRowFile {
public:
    explicit XlsxRowFile(std::FILE* file);
    XlsxRowFile(const XlsxRowFile&) = delete;
    XlsxRowFile& operator=(const XlsxRowFile&) = delete;
    // Must run after the workbook was closed or freed: the library may close the file until then.
    ~XlsxRowFile();

private:
    std::FILE* file_;
    long long handle_ = -1;  // the file's descriptor (a HANDLE on Windows) as the library holds it
    long long keep_ = -1;    // a duplicate: the file stays in existence, so no other file can
                             // take its identity while the guard looks
};

}  // namespace korvalen
