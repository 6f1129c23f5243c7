// Loading the sources and switching their sheets: reading, matching and the status line. A plan,
// a work step that only reads files, and an apply step that changes AppState.
#include "core/actions/sources.hpp"

#include <algorithm>
#include <utility>

#include "core/actions/common.hpp"
#include "core/actions/steps.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/matching.hpp"
#include "core/texts.hpp"
#include "core/workbook/text/code_pages.hpp"
#include "core/workbook/workbook.hpp"

namespace korvalen {

using namespace actions_detail;

namespace {

// Copies everything the match needs out of the state, so that the worker can use it without
// reading AppState. A template without a cache entry leaves remembered empty.
SourceMatching matching_for(const AppState& state) {
    SourceMatching m{state.template_.headers, state.mapping_config.mappings, std::nullopt};
    if (const TemplateMapping* remembered = find_template(state.mapping_cache, state.template_.headers))
        m.remembered = *remembered;
    return m;
}

// The sheet's table and where it stood; the rows are swapped, so that `data` then holds the
// rows replaced (freed off the window's thread with the read record).
void take_sheet(SourceSheet& sheet, SheetData& data) {
    // Headers and samples are not touched here; both callers take the headers out of the data
    // beforehand and set the samples afterwards.
    std::swap(sheet.rows, data.rows);
    sheet.header_row = data.header_row;
    sheet.text = data.text;
    sheet.first_column = data.first_column;
}

MatchedMapping match(const SourceMatching& m, const std::vector<std::string>& source_headers) {
    return map_source(m.template_headers, m.synonyms, m.remembered ? &*m.remembered : nullptr,
                      source_headers);
}

// Whether the headers are a supplier layout remembered for the template, as map_source finds one.
bool remembered_layout(const SourceMatching& m, const std::vector<std::string>& headers) {
    if (!m.remembered) return false;
    // The key finds the candidate and the full comparison decides, so a layout that merely shares
    // the key does not count as remembered.
    auto layout = m.remembered->source_layouts.find(template_key(headers));
    return layout != m.remembered->source_layouts.end() && layout->second.source_headers == headers;
}

ReadLimits text_limits(Progress* progress, HeaderChoice header, const TextChoice& text) {
    ReadLimits limits = limits_with(progress, header);
    limits.text = text;
    return limits;
}

// The sheet as the load reads it: with the choice given for every file; else with the one
// remembered for the file's name while that gives a remembered supplier layout, else as detected.
// Gives the choice the sheet was read with.
TextChoice read_load_sheet(Workbook& workbook, const std::string& sheet, const SourcesRead& read,
                           std::size_t i, Progress* progress, ReadResult<SheetData>& data) {
    // Setting either the encoding or the delimiter is enough to count as a choice for the whole
    // load, and it then outranks what is remembered for a file name.
    const bool given = read.text.encoding || read.text.delimiter;
    // remembered_text runs parallel to the paths; a list shorter than the paths reads as nothing
    // remembered for the rest.
    const std::optional<TextChoice>& remembered =
        i < read.remembered_text.size() ? read.remembered_text[i] : std::nullopt;
    TextChoice choice = given ? read.text : remembered.value_or(TextChoice{});
    data = workbook.read_sheet(sheet, text_limits(progress, read.header, choice));
    // One read is enough when the choice was given, when none was remembered (the first read
    // already detected), or when the user cancelled. A sheet that failed or has no text settings
    // reports an empty choice, so that none is stored for a source it did not apply to.
    if (given || !remembered || cancelled(progress)) return data && data->text ? choice : TextChoice{};
    // Blank headers are named before the comparison, because source layouts hold their headers in
    // that named form.
    if (data && data->text && remembered_layout(read.matching, name_blank_headers(data->headers)))
        return choice;
    // The remembered choice did not lead to a known layout, so its result is overwritten by a read
    // with detection. For example, a delimiter remembered for orders.csv is dropped when the
    // file's headers now match no remembered supplier layout, and the empty choice is returned.
    data = workbook.read_sheet(sheet, limits_with(progress, read.header));
    return {};
}

}  // namespace

SourcesRead plan_load_sources(const AppState& state, std::span<const std::filesystem::path> paths,
                              const std::optional<std::string>& sheet) {
    SourcesRead read;
    read.paths.assign(paths.begin(), paths.end());
    read.sheet = sheet;
    read.language = state.language;
    read.matching = matching_for(state);
    // The cache belongs to the state, so the choices are looked up here and copied. Exactly one
    // entry is pushed per path, empty when nothing is remembered, to keep the indexes aligned. The
    // lookup uses the display name, so files of the same name in different folders share one
    // choice.
    for (const std::filesystem::path& path : read.paths) {
        const TextChoice* remembered = remembered_text_choice(state.mapping_cache, display_file_name(path));
        read.remembered_text.push_back(remembered ? std::optional(*remembered) : std::nullopt);
    }
    return read;
}

void read_sources(SourcesRead& read, Progress* progress) {
    const Texts& texts = texts_for(read.language);
    read.files.reserve(read.paths.size());
    // Each pass pushes exactly one entry, a source or a failure, so files[i] belongs to paths[i].
    // Cancelling ends the loop early and can leave fewer entries than paths.
    for (std::size_t i = 0; i < read.paths.size() && !cancelled(progress); ++i) {
        const std::filesystem::path& path = read.paths[i];
        begin_file(progress, texts.reading_file, path, i, read.paths.size());
        // One opening for the sheet list and the sheet.
        auto workbook = Workbook::open(path, progress);
        if (!workbook) {
            read.files.push_back(std::unexpected(std::move(workbook.error())));
            continue;
        }
        const std::vector<std::string>& names = workbook->sheet_names();
        if (names.empty()) {
            read.files.push_back(std::unexpected(ReadFailure{ReadError::no_sheets}));
            continue;
        }
        SourceWorkbook source;
        SourceSheet& sheet = source.sheet();
        // A sheet name given for the load applies to every file; a file that cannot read that
        // sheet becomes a failure entry and does not fall back to its first sheet.
        sheet.name = read.sheet.value_or(names.front());
        // Just a starting value, since the result type needs one; read_load_sheet assigns data
        // before it returns.
        ReadResult<SheetData> data = std::unexpected(ReadFailure{ReadError::no_sheets});
        source.text_choice = read_load_sheet(*workbook, sheet.name, read, i, progress, data);
        // Copied before the workbook is released below, because names may refer into it.
        source.sheet_names = names;
        // Its shared strings and styles are no longer needed once the sheet's texts are read.
        workbook = std::unexpected(ReadFailure{});
        if (!data) {
            read.files.push_back(std::unexpected(std::move(data.error())));
            continue;
        }
        source.path = path;
        SourceLayoutMapping& layout = source.layout();
        // The headers are named before the samples and the match are made, so both work with the
        // same names the source will show.
        layout.headers = name_blank_headers(std::move(data->headers));
        take_sheet(sheet, *data);
        // Here on the worker, so that the window never scans a large sheet.
        sheet.samples = make_column_samples(layout.headers, sheet.rows);
        // As if the template had been loaded after the file.
        MatchedMapping matched = match(read.matching, layout.headers);
        // Summed over all files, so the apply step can report it once for the whole load.
        read.names_ignored += matched.names_ignored;
        set_mapping(layout, std::move(matched));
        read.files.push_back(std::move(source));
    }
    // Asked once more after the loop, so a cancel during the last file counts too, even though no
    // further pass would have noticed it.
    read.cancelled = cancelled(progress);
}

std::vector<std::string> apply_sources_read(AppState& state, SourcesRead&& read) {
    std::vector<std::string> failures;
    if (read.paths.empty()) return failures;  // a dialog confirmed without a file changes nothing
    const Texts& texts = texts_for(state.language);
    // A cancelled load is dropped as a whole: files already read stay in the record and are not
    // added.
    if (read.cancelled) {
        state.status_message = texts.load_cancelled;
        return failures;
    }
    const bool any_read =
        std::any_of(read.files.begin(), read.files.end(), [](const auto& f) { return f.has_value(); });
    // A load in which every file fails keeps the sources, the selection and the log as they were.
    if (any_read && !read.append) {
        // The old sources move into the record instead of being destroyed here, which leaves
        // freeing their rows to whoever holds the record.
        read.replaced = std::exchange(state.sources, {});
        state.selected_source.reset();
        state.log_lines.clear();
    }
    // Taken after the list may have been emptied: 0 when the list is replaced, the old length when
    // appending. Adding to 3 sources gives 3, the index of the first new one.
    const std::size_t first_added = state.sources.size();
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        ReadResult<SourceWorkbook>& file = read.files[i];
        if (!file) {
            // A file without sheets gets a fixed reason; other errors are put into words by
            // describe.
            const std::string why =
                file.error().code == ReadError::no_sheets ? std::string("No sheets") : describe(file.error());
            failures.push_back(error_line(state, display_file_name(read.paths[i]) + " (" + why + ")"));
            continue;
        }
        state.sources.push_back(std::move(*file));
    }
    if (any_read) {
        // A replaced list has just lost its selection and so starts at its first source. When
        // appending, an existing selection stays where it was.
        if (!state.selected_source) state.selected_source = first_added;
        // Counts what was really added: 5 paths of which 2 failed give 3.
        const std::size_t added = state.sources.size() - first_added;
        state.status_message = "✅ " + std::to_string(added) + " " + std::string(texts.files_loaded);
    }
    note_names_ignored(state, read.names_ignored);
    // Set last, so failures replace the success message. If 2 of 3 files load, the sources are in
    // the list but the status line names the one that failed.
    if (!failures.empty()) {
        std::string joined;
        for (const std::string& f : failures) joined += (joined.empty() ? "" : ", ") + f;
        state.status_message = error_line(state, joined);
    }
    return failures;
}

std::vector<std::string> load_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                      const std::optional<std::string>& sheet, Progress* progress,
                                      HeaderChoice header, const TextChoice& text) {
    SourcesRead read = plan_load_sources(state, paths, sheet);
    // The plan leaves the header and text choices at their defaults, so they must be filled in
    // before the read.
    read.header = header;
    read.text = text;
    read_sources(read, progress);
    return apply_sources_read(state, std::move(read));
}

std::vector<std::string> add_sources(AppState& state, std::span<const std::filesystem::path> paths,
                                     Progress* progress) {
    SourcesRead read = plan_load_sources(state, paths);
    // Must be set before the apply step, which would otherwise replace the list. Header and text
    // choices stay at their defaults, so each file uses its remembered text choice or detection.
    read.append = true;
    read_sources(read, progress);
    return apply_sources_read(state, std::move(read));
}

bool remove_source(AppState& state, std::size_t index) {
    if (index >= state.sources.size()) return false;
    // Later sources move down by one, which is why the selection is corrected below. It also
    // invalidates references into the list, so nothing may be reading the sources at this moment.
    state.sources.erase(state.sources.begin() + static_cast<std::ptrdiff_t>(index));
    if (state.sources.empty()) {
        state.selected_source.reset();
    } else if (state.selected_source && *state.selected_source > index) {
        // The selected file itself moved: with row 4 selected and row 1 removed, it is now at row
        // 3.
        --*state.selected_source;
    } else if (state.selected_source == index) {
        // The selected file was the one removed. The next file has taken its index, unless it was
        // the last: removing row 2 of three selects min(2, 1) = 1.
        state.selected_source = std::min(index, state.sources.size() - 1);
    }
    return true;
}

std::optional<SourceSheetRead> plan_switch_source_sheet(const AppState& state, std::size_t index,
                                                        const std::string& sheet) {
    if (index >= state.sources.size()) return std::nullopt;
    SourceSheetRead read;
    read.index = index;
    read.sheet = sheet;
    read.path = state.sources[index].path;
    // The source's text choice goes along, so another sheet or header row is read with the same
    // encoding and delimiter as before.
    read.text = state.sources[index].text_choice;
    read.language = state.language;
    read.matching = matching_for(state);
    return read;
}

std::optional<SourceSheetRead> plan_set_source_header_row(const AppState& state, std::size_t index,
                                                          std::uint32_t sheet_row) {
    // Checked here as well as in the plan below, because the sheet name is taken from
    // sources[index] before that plan runs.
    if (index >= state.sources.size()) return std::nullopt;
    auto read = plan_switch_source_sheet(state, index, state.sources[index].sheet().name);
    read->header = HeaderChoice::at(sheet_row);
    return read;
}

std::optional<SourceSheetRead> plan_set_source_text(const AppState& state, std::size_t index,
                                                    const TextChoice& choice) {
    // A sheet whose last read reported no text settings has nothing to choose, so no read is
    // planned for it.
    if (index >= state.sources.size() || !state.sources[index].sheet().text) return std::nullopt;
    auto read = plan_switch_source_sheet(state, index, state.sources[index].sheet().name);
    read->text = choice;
    // Tells the apply step to store the choice with the source and in the cache; the other two
    // plans do not set it.
    read->remember_text = true;
    return read;
}

void read_sheet_switch(SourceSheetRead& read, Progress* progress) {
    // A single file is step 0 of 1 and so fills the whole bar.
    begin_file(progress, texts_for(read.language).reading_file, read.path, 0, 1);
    read.data = read_source_sheet(read.path, read.sheet, text_limits(progress, read.header, read.text));
    if (*read.data) {
        (*read.data)->headers = name_blank_headers(std::move((*read.data)->headers));
        // Matched here in any case, although the apply step may prefer a mapping kept from
        // earlier. The worker has no access to those, and matching later would hold up the window.
        read.matched = match(read.matching, (*read.data)->headers);
        read.samples = make_column_samples((*read.data)->headers, (*read.data)->rows);
    }
    read.cancelled = cancelled(progress);
}

bool apply_source_sheet_read(AppState& state, SourceSheetRead&& read) {
    if (read.cancelled) {
        state.status_message = texts_for(state.language).load_cancelled;
        return false;
    }
    // The index was checked when the read was planned, but the list may have become shorter since
    // then.
    if (read.index >= state.sources.size()) return false;
    SourceWorkbook& source = state.sources[read.index];
    SourceSheet& sheet = source.sheet();
    SourceLayoutMapping& layout = source.layout();
    // Remembers which sheet is being left, as its mapping is filed under that name below. For a
    // new header row or text choice it is the same name as read.sheet.
    const std::string left = std::exchange(sheet.name, read.sheet);
    // The new name shows even when the sheet cannot be read; the old content stays then.
    if (!*read.data) {
        state.status_message = error_line(state, describe(read.data->error()));
        return false;
    }
    // Reached only after a successful read, so a choice that could not be read is neither kept
    // with the source nor remembered for the file name.
    if (read.remember_text) {
        source.text_choice = read.text;
        remember_text_choice(state.mapping_cache, display_file_name(source.path), read.text,
                             local_timestamp_now());
    }
    std::vector<std::string> headers = std::move((*read.data)->headers);  // named by the work
    // The sheet left keeps its mapping for a switch back in this run.
    SheetMapping& kept = source.sheet_mappings[left];
    // Moving empties the layout's own headers, so the comparison below has to use the kept ones.
    kept = {std::move(layout.headers), std::move(layout.mapping), std::move(layout.match_reasons)};
    const bool same_layout = headers == kept.headers;
    layout.headers = std::move(headers);
    take_sheet(sheet, **read.data);
    sheet.samples = std::move(read.samples);
    // The order of preference is the mapping this sheet had earlier, then the mapping of the sheet
    // just left, then the worker's match. The first two need identical headers: a sheet whose
    // header row was moved does not get back a mapping made for other columns. Two monthly sheets
    // with the same headers share the mapping on the first switch.
    if (auto seen = source.sheet_mappings.find(read.sheet);
        seen != source.sheet_mappings.end() && seen->second.headers == layout.headers) {
        // Copied, not moved, so the entry in sheet_mappings is still there for the next switch.
        set_mapping(layout, {seen->second.mapping, seen->second.match_reasons});
    } else if (same_layout) {
        set_mapping(layout, {kept.mapping, kept.match_reasons});
    } else {
        // Reported only in this branch, since the worker's match goes unused in the other two.
        note_names_ignored(state, read.matched.names_ignored);
        set_mapping(layout, std::move(read.matched));
    }
    return true;
}

bool switch_source_sheet(AppState& state, std::size_t index, const std::string& sheet, Progress* progress) {
    auto read = plan_switch_source_sheet(state, index, sheet);
    // A refused plan ends the action before any file is opened and leaves the status line as it
    // was.
    if (!read) return false;
    read_sheet_switch(*read, progress);
    return apply_source_sheet_read(state, std::move(*read));
}

bool set_source_header_row(AppState& state, std::size_t index, std::uint32_t sheet_row, Progress* progress) {
    auto read = plan_set_source_header_row(state, index, sheet_row);
    if (!read) return false;
    read_sheet_switch(*read, progress);
    return apply_source_sheet_read(state, std::move(*read));
}

bool set_source_text(AppState& state, std::size_t index, const TextChoice& choice, Progress* progress) {
    // The plan gives nothing for a position past the end or a sheet without text settings, and
    // both come back as false.
    auto read = plan_set_source_text(state, index, choice);
    if (!read) return false;
    read_sheet_switch(*read, progress);
    return apply_source_sheet_read(state, std::move(*read));
}

}  // namespace korvalen
