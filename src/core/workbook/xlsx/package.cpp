// The opening pipeline of an xlsx package, up to the list of sheets and where their parts are.
#include "core/workbook/xlsx/package.hpp"

#include <unordered_map>

#include "core/workbook/read_error.hpp"
#include "core/workbook/xlsx/xml.hpp"
#include "core/workbook/xlsx/xml_text.hpp"

namespace korvalen {

namespace {

// Matches the last segment of a type URI whatever stands before it, so one short name covers every
// namespace the type is written in. The slash is required: "a/styles" matches "styles", while
// "a/tablestyles" and a bare "styles" do not. The size test comes first because it keeps the index
// of the slash from wrapping below zero.
bool type_is(std::string_view type, std::string_view suffix) {
    return type.size() > suffix.size() && type.ends_with(suffix) && type[type.size() - suffix.size() - 1] == '/';
}

// An attribute value with a bad reference is kept as written instead of failing the package;
// assign also drops whatever was appended before the failure.
std::string decoded(std::string_view raw) {
    std::string out;
    if (!append_xml_text(out, raw)) out.assign(raw);
    repair_utf8(out);
    return out;
}

}  // namespace

std::string relationships_part_of(std::string_view part) {
    std::size_t slash = part.rfind('/');
    // The directory keeps its slash, so a part at the root needs no special case: "workbook.xml"
    // gives "_rels/workbook.xml.rels".
    std::string_view dir = slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string path;
    if (target.starts_with('/')) {
        path = target.substr(1);
    } else {
        std::size_t slash = source_part.rfind('/');
        if (slash != std::string_view::npos) path = source_part.substr(0, slash + 1);
        path += target;
    }
    // The segments are views into path, which must stay unchanged until they are joined below.
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        // Backslashes separate segments too. Without a further separator, substr takes the whole
        // rest.
        std::size_t slash = rest.find_first_of("/\\");
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            // Going above the root is ignored: "../../a.xml" held by "xl/workbook.xml" gives
            // "a.xml".
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(seg);
    }
    std::string out;
    for (std::string_view seg : segments) {
        if (!out.empty()) out += '/';
        out += seg;
    }
    return out;
}

ReadResult<std::vector<Relationship>> read_relationships(ZipArchive& zip, const ZipEntry& entry,
                                                         std::string_view source_part) {
    auto reader = EntryReader::open(zip, entry);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    std::vector<Relationship> rels;
    while (x.next()) {
        if (x.token() != XmlToken::start || x.name() != "Relationship") continue;
        Relationship r;
        r.id = decoded(x.attr("Id"));
        r.type = decoded(x.attr("Type"));
        r.external = x.attr("TargetMode") == "External";
        // An external target is no part name, so it stays unresolved. Others are decoded before
        // they are resolved, so a slash written as a character reference still splits segments.
        r.target = r.external ? decoded(x.attr("Target")) : resolve_target(source_part, decoded(x.attr("Target")));
        rels.push_back(std::move(r));
    }
    // The loop also ends on an error, and then the relationships gathered so far are dropped.
    if (x.failed()) return fail(x.error());
    return rels;
}

ReadResult<Package> open_package(ByteSource source) {
    auto zip = ZipArchive::open(std::move(source));
    if (!zip) return fail(zip.error());
    Package pkg{std::move(*zip), {}, {}, {}, {}};

    // The package relationships name the workbook part; fall back to the usual name without them.
    if (const ZipEntry* root = pkg.zip.find("_rels/.rels")) {
        auto rels = read_relationships(pkg.zip, *root, "");
        if (!rels) return fail(rels.error());
        for (const auto& r : *rels)
            if (!r.external && type_is(r.type, "officeDocument") && pkg.workbook_part.empty())
                pkg.workbook_part = r.target;
    }
    if (pkg.workbook_part.empty() || !pkg.zip.find(pkg.workbook_part)) {
        if (pkg.workbook_part.ends_with(".bin") || pkg.zip.find("xl/workbook.bin"))
            return fail(ReadError::binary_workbook);
        pkg.workbook_part = "xl/workbook.xml";
    }
    // Looked up again because the name may just have been replaced by the usual one, which the zip
    // may lack as well.
    const ZipEntry* wb = pkg.zip.find(pkg.workbook_part);
    if (!wb) return fail(ReadError::no_workbook);

    std::vector<Relationship> rels;
    // Without this part the opening goes on: the sheets are still listed, but with no part, and
    // reading one then fails with missing_sheet_part.
    if (const ZipEntry* wb_rels = pkg.zip.find(relationships_part_of(pkg.workbook_part))) {
        auto r = read_relationships(pkg.zip, *wb_rels, pkg.workbook_part);
        if (!r) return fail(r.error());
        rels = std::move(*r);
    }
    // The first relationship of each type wins.
    for (const auto& r : rels) {
        if (r.external) continue;
        if (type_is(r.type, "sharedStrings") && pkg.shared_strings_part.empty()) pkg.shared_strings_part = r.target;
        if (type_is(r.type, "styles") && pkg.styles_part.empty()) pkg.styles_part = r.target;
    }
    // The usual names stand in only when no relationship gave one. A named part that the zip lacks
    // keeps its name, and the reader then takes it as empty.
    if (pkg.shared_strings_part.empty() && pkg.zip.find("xl/sharedStrings.xml"))
        pkg.shared_strings_part = "xl/sharedStrings.xml";
    if (pkg.styles_part.empty() && pkg.zip.find("xl/styles.xml")) pkg.styles_part = "xl/styles.xml";

    // By id: a workbook may hold thousands of sheets and relationships.
    std::unordered_map<std::string_view, std::string_view> targets;
    // Keys and values are views into rels, which must outlive the map unchanged. Of duplicate ids,
    // emplace keeps the first.
    for (const auto& r : rels)
        if (!r.external) targets.emplace(r.id, r.target);

    auto reader = EntryReader::open(pkg.zip, *wb);
    if (!reader) return fail(reader.error());
    XmlScanner x(*reader);
    bool in_sheets = false;
    while (x.next()) {
        if (x.token() == XmlToken::end && x.name() == "sheets") in_sheets = false;
        if (x.token() != XmlToken::start) continue;
        if (x.name() == "sheets") in_sheets = true;
        if (!in_sheets || x.name() != "sheet") continue;
        SheetEntry sheet;
        sheet.name = decoded(x.attr("name"));
        std::string_view rid;
        // The relationship id is told from a plain id attribute by having a prefix; which prefix
        // it is does not matter.
        for (const auto& a : x.attrs())
            if (a.name == "id" && a.prefixed) rid = a.value;
        std::string id = decoded(rid);
        // A sheet with an unknown id is listed all the same, with an empty part, so its absence
        // shows only when that sheet is read.
        if (auto it = targets.find(id); it != targets.end()) sheet.part = it->second;
        pkg.sheets.push_back(std::move(sheet));
    }
    if (x.failed()) return fail(x.error());
    return pkg;
}

}  // namespace korvalen
