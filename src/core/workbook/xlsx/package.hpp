// Opening an xlsx package: zip, package relationships, workbook part, its relationships.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/zip.hpp"

namespace korvalen {

struct Relationship {
    std::string id;
    std::string type;    // the full type URI
    std::string target;  // resolved to a part name inside the zip
    bool external = false;
};

struct SheetEntry {
    std::string name;
    std::string part;  // empty when the workbook does not say where the sheet is
};

struct Package {
    ZipArchive zip;
    std::string workbook_part;
    std::vector<SheetEntry> sheets;  // in workbook order, hidden ones included
    std::string shared_strings_part;
    std::string styles_part;
};

// Errors are descriptions ready to follow "Failed to open Excel file: ".
ReadResult<Package> open_package(ByteSource source);

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationships_part_of(std::string_view part);
// Resolves a relationship target against the part that holds it ("../x", "/x", "x").
std::string resolve_target(std::string_view source_part, std::string_view target);
ReadResult<std::vector<Relationship>> read_relationships(ZipArchive& zip, const ZipEntry& entry,
                                                         std::string_view source_part);

}  // namespace korvalen
