// The Preview action: the merged cells, and beside them the same rows after the export's rules
// for the "as exported" view.
#include "core/actions/preview.hpp"

#include <algorithm>
#include <string>

#include "core/actions/template.hpp"
#include "core/export/export.hpp"
#include "core/files/file_util.hpp"
#include "core/texts.hpp"

namespace korvalen {

void build_preview(AppState& state) {
    const Texts& texts = texts_for(state.language);
    // A missing template is reported before a missing selection, so with neither loaded the user
    // is told about the template.
    if (state.template_.headers.empty()) {
        state.status_message = texts.error_no_template;
        return;
    }
    if (!state.selected_source) {
        state.status_message = texts.error_no_sources;
        return;
    }
    if (*state.selected_source >= state.sources.size()) return;

    const SourceWorkbook& source = state.sources[*state.selected_source];
    PreviewData preview;
    preview.file_name = file_name_or(source.path, "Unknown");
    preview.total_rows = source.sheet().rows.row_count();
    // A source with 3 rows shows 3 and one with 500 shows 10, while total_rows keeps the full
    // count.
    const std::size_t shown = std::min(preview.total_rows, kPreviewRows);
    preview.rows.reserve(shown);
    for (std::size_t r = 0; r < shown; ++r) {
        std::vector<std::string> row;
        row.reserve(source.layout().mapping.size());
        // One cell per mapping entry, in mapping order, with the entry's source columns merged
        // into it.
        for (const MappingEntry& entry : source.layout().mapping)
            row.push_back(merge_value(source.sheet().rows.row(r), entry));
        preview.rows.push_back(std::move(row));
    }
    preview.headers = state.template_.headers;
    // Takes the same row limit as the loop above, so both views start from the same first rows of
    // the source.
    ExportedRows exported =
        exported_rows(source.sheet().rows, source.layout().mapping, template_roles(state), kPreviewRows);
    preview.exported = std::move(exported.cells);
    preview.missing = std::move(exported.missing);

    // The state is touched only from here on. Everything was built in a local record first, which
    // is why the early returns above leave the old snapshot in place.
    state.preview = std::move(preview);
    state.show_preview = true;
    state.preview_news = true;
    state.status_message = "✅ " + std::string(texts.preview_title);
}

}  // namespace korvalen
