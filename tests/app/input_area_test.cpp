// The template and source panels drawn headless, with scripted dialogs and dropped files.
#include <gtest/gtest.h>

#include "app/driver.hpp"
#include "app/shortcuts.hpp"
#include "app/start_files.hpp"
#include "core/actions/sources.hpp"
#include "core/actions/template.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen::app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using Headers = std::vector<std::string>;

// Workbooks in the driver's folder: a template with two sheets, one with one sheet, a source
// with two sheets and one with one.
struct Books {
    // Every test that needs these workbooks builds its own set, because the paths belong to that
    // test's driver folder.
    fs::path tmpl, single, a, b;
    // The same file name goes to file() for the path and to write() for the bytes, so a renamed
    // workbook has to change in both places.
    explicit Books(const Driver& d)
        : tmpl(d.folder.file("template.xlsx")),
          single(d.folder.file("single.xlsx")),
          a(d.folder.file("a.xlsx")),
          b(d.folder.file("b.xlsx")) {
        // The braces nest as sheet, then rows, then cells. "Vorlage" therefore has a single row,
        // which serves as its header, and "Kunden" is the second sheet that makes a combo box
        // appear.
        d.folder.write("template.xlsx", korvalen::testing::text_workbook(
                                            {{"Vorlage", {{"Nr.", "Menge"}}}, {"Kunden", {{"Kunde"}}}}));
        d.folder.write("single.xlsx", korvalen::testing::text_workbook({{"Nur", {{"Nr.", "Menge"}}}}));
        // The headers are chosen to match the template by half: "Artikelnummer" is matched to
        // "Nr.", while "Anzahl" is not matched to "Menge" unless a saved mapping says so. The
        // second sheet has the same header as the template's second sheet, so switching both gives
        // a full match.
        d.folder.write("a.xlsx", korvalen::testing::text_workbook(
                                     {{"Daten", {{"Artikelnummer", "Anzahl"}, {"1", "2"}}}, {"Kunden", {{"Kunde"}}}}));
        // Both headers match the template, "Nr" even without its full stop, so this file shows ✅
        // where a.xlsx shows ⚠.
        d.folder.write("b.xlsx", korvalen::testing::text_workbook({{"Blatt", {{"Nr", "Menge"}, {"1", "2"}}}}));
    }
};

// Finds a drawn item that the test expects to exist. A missing id is recorded as a failure with
// its name, but the test goes on and the result is null, so items that may rightly be absent are
// looked up with find() instead.
const ui::DrawnItem* item(const Driver& d, std::string_view id) {
    const ui::DrawnItem* found = d.find(id);
    EXPECT_NE(found, nullptr) << id;
    return found;
}

TEST(InputArea, ButtonsAskTheDialogWithTheFiltersAndLoad) {
    Driver d;
    Books books(d);
    d.state.language = Language::English;
    // Items are found by what a frame drew, so the language is set first and a frame is drawn
    // before anything is looked up or clicked.
    d.frame();
    EXPECT_EQ(item(d, "load_template_button")->text, "📂 Load Template...");
    EXPECT_EQ(item(d, "load_source_button")->text, "📂 Load Source...");
    EXPECT_TRUE(d.drew_text("Template:") && d.drew_text("Source:"));
    // Without a template there are no sheets to choose from, so the combo box is absent.
    EXPECT_EQ(d.find("tmpl_sheet"), nullptr);

    // The answer has to be queued before the click, since the click itself runs the scripted
    // dialog.
    d.dialogs.open_answers.push_back(books.tmpl);
    d.click("load_template_button");
    // Sizes are asserted rather than expected because the lines below index into the lists.
    ASSERT_EQ(d.dialogs.open_requests.size(), 1u);
    ASSERT_EQ(d.dialogs.open_requests[0].size(), 3u);
    EXPECT_EQ(d.dialogs.open_requests[0][0].name, "Excel, CSV/TSV");
    EXPECT_EQ(d.dialogs.open_requests[0][0].extensions, (Headers{"xlsx", "xls", "csv", "tsv", "txt"}));
    EXPECT_EQ(d.dialogs.open_requests[0][1].name, "Excel");
    EXPECT_EQ(d.dialogs.open_requests[0][2].name, "CSV/TSV");
    EXPECT_EQ(d.state.template_.headers, (Headers{"Nr.", "Menge"}));
    EXPECT_EQ(d.state.status_message, "✅ Template loaded");
    // The click changed the state, but the panel's new texts can be read only after another frame.
    d.frame();
    EXPECT_TRUE(d.drew_text("📄 template.xlsx"));
    EXPECT_EQ(item(d, "tmpl_sheet")->text, "Vorlage");

    // One queued entry answers one dialog, so both files go into the same inner list.
    d.dialogs.open_many_answers.push_back({books.a, books.b});
    d.click("load_source_button");
    ASSERT_EQ(d.dialogs.open_requests.size(), 2u);
    // Both buttons must offer the same filters; comparing the whole requests spares repeating the
    // checks made above.
    EXPECT_EQ(d.dialogs.open_requests[1], d.dialogs.open_requests[0]);
    d.frame();
    EXPECT_TRUE(d.drew_text("2 Files loaded:"));
    EXPECT_EQ(item(d, "source_row_0")->text, "⚠ a.xlsx");  // Menge has no column in a.xlsx
    EXPECT_EQ(item(d, "source_row_1")->text, "✅ b.xlsx");
    // After loading, the first file of the list is the selected one.
    EXPECT_EQ(d.state.selected_source, 0u);
    EXPECT_EQ(d.state.status_message, "✅ 2 Files loaded:");
}

// Cancelling changes nothing; a dialog that cannot be shown at all says so in every language.
TEST(InputArea, CancelledAndUnavailableDialogs) {
    struct Case {
        Language language;
        bool unavailable;
        std::string status;
    };
    // The first case queues no answer and leaves the dialog available, which counts as cancelling.
    // The others make the dialog unavailable, once per language.
    const Case cases[] = {
        {Language::English, false, "before"},
        {Language::English, true, "❌ Error: No file dialog could be opened (is zenity installed?)"},
        {Language::German, true, "❌ Fehler: Es konnte kein Dateidialog geöffnet werden (ist zenity installiert?)"},
        {Language::Russian, true, "❌ Ошибка: Не удалось открыть диалог выбора файла (установлен ли zenity?)"},
    };
    for (const char* button : {"load_template_button", "load_source_button"}) {
        for (const Case& c : cases) {
            // Each pair of button and case gets a fresh driver, so the count of one request below
            // cannot include requests from an earlier pass.
            Driver d;
            Books books(d);
            load_template(d.state, books.tmpl);
            d.state.language = c.language;
            // Set after load_template, which writes a status of its own; otherwise "before" would
            // be overwritten and prove nothing.
            d.state.status_message = "before";
            d.dialogs.unavailable = c.unavailable;
            d.frame();
            d.click(button);
            SCOPED_TRACE(std::string(button) + " " + c.status);
            // The dialog is asked once even when it is unavailable, so the error comes from a real
            // attempt to open it.
            EXPECT_EQ(d.dialogs.open_requests.size(), 1u);
            EXPECT_EQ(d.state.status_message, c.status);
            EXPECT_EQ(d.state.template_.path, books.tmpl);
        }
    }
}

// A combo box only for a workbook with two or more sheets.
TEST(InputArea, SheetComboBoxesOnlyForSeveralSheets) {
    Driver d;
    Books books(d);
    load_template(d.state, books.single);
    // The one-sheet file comes first, so the ids show that the choice is made per row: row 0 has
    // no combo box, row 1 has one.
    const fs::path sources[] = {books.b, books.a};
    load_sources(d.state, sources);
    d.frame();
    EXPECT_TRUE(d.drew_text("📄 single.xlsx"));
    EXPECT_EQ(d.find("tmpl_sheet"), nullptr);
    EXPECT_EQ(d.find("src_sheet_0"), nullptr);
    EXPECT_EQ(item(d, "src_sheet_1")->text, "Daten");
    // Loading another template replaces the first, and the combo box appears with the next frame.
    load_template(d.state, books.tmpl);
    d.frame();
    EXPECT_NE(d.find("tmpl_sheet"), nullptr);
}

TEST(InputArea, CombosSwitchSheets) {
    Driver d;
    Books books(d);
    d.state.language = Language::English;
    load_template(d.state, books.tmpl);
    const fs::path sources[] = {books.a};
    load_sources(d.state, sources);
    // Set after both loads, so that the check after the pick shows that switching a sheet leaves
    // the status alone.
    d.state.status_message = "before";
    d.frame();

    // Entries count from 0, so entry 1 is the second sheet, "Kunden".
    d.pick("tmpl_sheet", "tmpl_sheet_entry_1");
    EXPECT_EQ(d.state.template_.sheet, "Kunden");
    EXPECT_EQ(d.state.template_.headers, Headers{"Kunde"});
    // A new template sheet means new targets, so the source is matched afresh. It still shows
    // "Daten", whose headers are "Artikelnummer" and "Anzahl", so "Kunde" gets no column.
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Kunde", {std::nullopt}}}));
    EXPECT_EQ(d.state.status_message, "before");

    d.pick("src_sheet_0", "src_sheet_0_entry_1");
    EXPECT_EQ(d.state.sources[0].sheet().name, "Kunden");
    EXPECT_EQ(d.state.sources[0].layout().headers, Headers{"Kunde"});
    // With the source on "Kunden" too, its column 0 is matched to the target, and the row marker
    // turns to ✅ below.
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Kunde", {0}}}));
    d.frame();
    EXPECT_EQ(item(d, "src_sheet_0")->text, "Kunden");
    EXPECT_EQ(item(d, "source_row_0")->text, "✅ a.xlsx");

    // Picking the sheet already shown reads nothing again.
    d.state.sources[0].layout().mapping[0].source_columns = {std::nullopt};
    // The mapping was emptied by hand as a trace: reading the sheet again would match "Kunde" to
    // column 0 and wipe it out.
    d.pick("src_sheet_0", "src_sheet_0_entry_1");
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Kunde", {std::nullopt}}}));
}

TEST(InputArea, ARowClickSelectsAndTheMarkerFollowsTheMapping) {
    Driver d;
    Books books(d);
    const fs::path sources[] = {books.a, books.b};
    load_sources(d.state, sources);
    d.frame();
    // No template: nothing to map, every file is complete.
    EXPECT_EQ(item(d, "source_row_0")->text, "✅ a.xlsx");
    EXPECT_EQ(item(d, "source_row_1")->text, "✅ b.xlsx");

    d.click("source_row_1");
    EXPECT_EQ(d.state.selected_source, 1u);
    // Clicking back to row 0 shows that selection follows the click in both directions, not just
    // away from the initial row.
    d.click("source_row_0");
    EXPECT_EQ(d.state.selected_source, 0u);

    load_template(d.state, books.tmpl);
    d.frame();
    EXPECT_EQ(item(d, "source_row_0")->text, "⚠ a.xlsx");
    // Entry 1 is "Menge". One of its two source columns stays empty, yet the file counts as
    // complete: a target needs at least one column, not all of them.
    d.state.sources[0].layout().mapping[1].source_columns = {std::nullopt,
                                                             1};  // the last empty column mapped
    // The mapping was changed directly in the state; the marker is worked out anew when the row is
    // drawn.
    d.frame();
    EXPECT_EQ(item(d, "source_row_0")->text, "✅ a.xlsx");
}

// The "Header row" field beside every file: a title-block template and a Windows-1251 CSV source
// open at their real header rows; a row typed into a field reads the file again from there, and
// the mapping follows.
TEST(InputArea, HeaderRowFieldsRereadTheFile) {
    Driver d;
    d.state.language = Language::English;
    const fs::path tmpl = d.folder.file("order.xlsx"), csv = d.folder.file("tyres.csv");
    // A title, an empty row, then the headers: the header row is the third, shown as 3 in the
    // field and held as index 2.
    d.folder.write("order.xlsx", korvalen::testing::text_workbook(
                                     {{"Заказ", {{"Заказ поставщику"}, {}, {"Артикул", "Наименование", "Цена"}}}}));
    // "Прайс-лист" and "Артикул;Наименование;Цена" in Windows-1251, then one row.
    d.folder.write("tyres.csv", "\xCF\xF0\xE0\xE9\xF1-\xEB\xE8\xF1\xF2\r\n\r\n"
                                "\xC0\xF0\xF2\xE8\xEA\xF3\xEB;\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5;"
                                "\xD6\xE5\xED\xE0\r\n04711;R16;5 400\r\n");
    // The source is read before a template exists, and its mapping is made when the template
    // arrives.
    load_sources(d.state, std::span(&csv, 1));
    load_template(d.state, tmpl);
    d.frame();
    EXPECT_EQ(item(d, "source_row_0")->text, "✅ tyres.csv");
    EXPECT_EQ(item(d, "src_header_row_0")->text, "3");
    EXPECT_EQ(item(d, "tmpl_header_row")->text, "3");
    EXPECT_TRUE(d.drew_text("Header row"));
    // All three targets match by name, column for column. The list is kept because typing the real
    // header row again must bring back exactly this mapping.
    const ColumnMapping matched = {{"Артикул", {0}}, {"Наименование", {1}}, {"Цена", {2}}};
    EXPECT_EQ(d.state.sources[0].layout().mapping, matched);

    d.type_into("src_header_row_0", "1");
    // The field counts rows from 1 and the state from 0, so a typed 1 becomes header row 0.
    EXPECT_EQ(d.state.sources[0].sheet().header_row, 0u);
    // The title row fills just its first cell, so the other two columns are named after their
    // letters, "$B" and "$C".
    EXPECT_EQ(d.state.sources[0].layout().headers, (Headers{"Прайс-лист", "$B", "$C"}));
    // Of the file's four rows the first is now the header, leaving three: the empty row, the
    // former header row and the row of data.
    EXPECT_EQ(d.state.sources[0].sheet().rows.row_count(), 3u);
    // The targets come from the template and stay, but none of them matches the new headers, so
    // each is left with an empty column.
    EXPECT_EQ(d.state.sources[0].layout().mapping,
              (ColumnMapping{
                  {"Артикул", {std::nullopt}}, {"Наименование", {std::nullopt}}, {"Цена", {std::nullopt}}}));
    EXPECT_EQ(item(d, "src_header_row_0")->text, "1");
    EXPECT_EQ(item(d, "source_row_0")->text, "⚠ tyres.csv");

    d.type_into("src_header_row_0", "3");
    EXPECT_EQ(d.state.sources[0].layout().mapping, matched);

    // A row beyond the file: the reader's error, and the field shows the row still in use.
    d.type_into("src_header_row_0", "40");
    EXPECT_EQ(d.state.status_message,
              "❌ Error: Sheet 'tyres' error: the header row lies outside the rows that "
              "hold values (row 40; values are in rows 1 to 4)");
    // A failed read keeps the sheet as it was: index 2 is the row 3 confirmed just before.
    EXPECT_EQ(d.state.sources[0].sheet().header_row, 2u);
    EXPECT_EQ(item(d, "src_header_row_0")->text, "3");

    // The template's field: its title becomes the header, and the mapping follows the new targets.
    d.type_into("tmpl_header_row", "1");
    EXPECT_EQ(d.state.template_.header_row, 0u);
    // Empty header cells stay empty in a template, unlike in a source, where they are given letter
    // names.
    EXPECT_EQ(d.state.template_.headers, (Headers{"Заказ поставщику", "", ""}));
    EXPECT_EQ(d.state.sources[0].layout().mapping[0].target, "Заказ поставщику");
}

// A CSV or TSV source has two drop-downs beside its name, showing the encoding and delimiter it
// was read with; a pick reads the file again with the choice, which the file's name remembers.
// What the file then shows waits for the text reader to honour the choice.
TEST(InputArea, TextSourcesChooseTheirEncodingAndDelimiter) {
    Driver d;
    const fs::path csv = d.folder.file("tyres.csv"), tsv = d.folder.file("list.tsv"),
                   xlsx = d.folder.file("b.xlsx");
    // "Артикул;Цена,Rabatt" in Windows-1251, then one row.
    d.folder.write("tyres.csv", "\xC0\xF0\xF2\xE8\xEA\xF3\xEB;\xD6\xE5\xED\xE0,Rabatt\r\n04711;5,10\r\n");
    // UTF-8 with one stray byte in "Болт": read as UTF-8, and the row says so.
    d.folder.write("list.tsv", "Code\tName\n007\t\xD0\x91\xD0\xBE\xFF\xD1\x82\n008\tГайка шестигранная\n009\tШайба пружинная\n");
    d.folder.write("b.xlsx", korvalen::testing::text_workbook({{"Blatt", {{"Nr", "Menge"}, {"1", "2"}}}}));
    const fs::path files[] = {csv, tsv, xlsx};
    // No template is loaded, so every row counts as complete and the markers stay ✅ whatever the
    // headers are.
    load_sources(d.state, files);
    // Encoding and delimiter labels must read the same in all three languages, "Tab" included; the
    // note about damaged characters is the part that is translated.
    for (Language language : {Language::German, Language::English, Language::Russian}) {
        d.state.language = language;
        d.frame();
        EXPECT_EQ(item(d, "source_row_0")->text, "✅ tyres.csv");
        EXPECT_EQ(item(d, "src_encoding_0")->text, "Windows-1251");
        // Each line of the file holds one semicolon and one comma, as in "04711;5,10", so both
        // would split it evenly; the semicolon is the one taken.
        EXPECT_EQ(item(d, "src_delimiter_0")->text, ";");
        EXPECT_EQ(item(d, "src_encoding_1")->text, "UTF-8");
        EXPECT_EQ(item(d, "src_delimiter_1")->text, "Tab");
        // The workbook in row 2 is no text file, so it has neither drop-down.
        EXPECT_EQ(d.find("src_encoding_2"), nullptr);
        EXPECT_EQ(d.find("src_delimiter_2"), nullptr);
        EXPECT_EQ(d.find("src_damaged_0"), nullptr);
        // The count is 1 for the single stray byte in the second line; the intact file in row 0
        // has no such note at all.
        EXPECT_EQ(item(d, "src_damaged_1")->text, fill(texts_for(language).damaged_characters, {"1"}));
        // The row keeps its header row field in the window.
        EXPECT_LT(item(d, "src_header_row_0")->max.x, ImGui::GetIO().DisplaySize.x);
    }
    // The loop above ended with Russian, so the hint is expected in that language.
    d.hover("src_encoding_0");
    d.look();
    EXPECT_TRUE(d.drew_text(texts_for(Language::Russian).text_encoding_hint));

    d.click("src_encoding_0");
    d.look();
    std::vector<std::string> entries;
    // Entry ids are numbered without gaps, so the first id that is not found ends the list.
    for (std::size_t j = 0; d.find("src_encoding_0_entry_" + std::to_string(j)); ++j)
        entries.push_back(item(d, "src_encoding_0_entry_" + std::to_string(j))->text);
    // The order matters as well as the content, because picks go by index: entry 4 below is
    // "KOI8-R".
    EXPECT_EQ(entries, (Headers{"UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1251", "KOI8-R", "CP866", "Windows-1252",
                                "ISO-8859-1", "ISO-8859-15"}));
    d.click("src_encoding_0_entry_4");
    // The empty second part means that no delimiter was chosen, only an encoding.
    const TextChoice koi8 = {"KOI8-R", std::nullopt};
    EXPECT_EQ(d.state.sources[0].text_choice, koi8);
    // The lookup gives null for a name with no remembered choice, so this is asserted before the
    // pointer is followed.
    ASSERT_NE(remembered_text_choice(d.state.mapping_cache, "tyres.csv"), nullptr);
    EXPECT_EQ(*remembered_text_choice(d.state.mapping_cache, "tyres.csv"), koi8);

    // The delimiter keeps the encoding chosen before.
    d.pick("src_delimiter_0", "src_delimiter_0_entry_1");
    const TextChoice koi8_comma = {"KOI8-R", ','};
    EXPECT_EQ(d.state.sources[0].text_choice, koi8_comma);
    EXPECT_EQ(*remembered_text_choice(d.state.mapping_cache, "tyres.csv"), koi8_comma);
    // A choice belongs to one file; the other text source keeps its empty one.
    EXPECT_EQ(d.state.sources[1].text_choice, TextChoice{});
    d.frame();
    EXPECT_EQ(item(d, "src_encoding_0")->text, "KOI8-R");
    EXPECT_EQ(item(d, "src_delimiter_0")->text, ",");
    // The same bytes read as KOI8-R give other letters, and since the comma now splits the row,
    // the semicolon stays inside the first header.
    EXPECT_EQ(d.state.sources[0].layout().headers, (Headers{"юПРХЙСК;жЕМЮ", "Rabatt"}));
}

// A header row typed that is no row says why beside the field, in every language, until a row is
// confirmed; the file is not read again meanwhile.
TEST(InputArea, AHeaderRowThatIsNoRowSaysWhy) {
    Driver d;
    Books books(d);
    load_template(d.state, books.single);
    load_sources(d.state, std::span(&books.b, 1));
    d.frame();
    struct Case {
        Language language;
        std::string_view field;
        std::string typed;
        std::string why;
    };
    // Both fields are covered, with zero and with a negative number. The note repeats the number
    // as typed, so each case has its own text.
    const Case cases[] = {
        {Language::Russian, "tmpl_header_row", "0", "⚠ 0 — не номер строки: строки считаются с 1"},
        {Language::English, "src_header_row_0", "0", "⚠ 0 is not a row number: rows count from 1"},
        {Language::German, "src_header_row_0", "-3", "⚠ -3 ist keine Zeilennummer: Zeilen zählen ab 1"},
    };
    // All cases share one driver, so each has to end with its note cleared; the second and third
    // even use the same field.
    for (const Case& c : cases) {
        d.state.language = c.language;
        d.state.status_message = "before";
        d.frame();  // laid out in the language
        d.type_into(c.field, c.typed);
        d.look();
        const std::string why_id = std::string(c.field) + "_why";
        ASSERT_NE(d.find(why_id), nullptr) << c.typed;
        EXPECT_EQ(item(d, why_id)->text, c.why);
        // The rejected number does not stay in the field, which returns to the row in use.
        EXPECT_EQ(item(d, c.field)->text, "1");
        EXPECT_EQ(d.state.status_message, "before") << "nothing read";
        EXPECT_EQ(d.state.sources[0].sheet().header_row, 0u);

        d.type_into(c.field, "1");  // the row in use: no reading, but taken
        d.look();
        // Confirming a valid row removes the note even though the row number did not change.
        EXPECT_EQ(d.find(why_id), nullptr);
    }
}

// Dropped onto the template panel: the first file is the template; anywhere else all are sources.
TEST(InputArea, DroppedFiles) {
    Driver d;
    Books books(d);
    d.frame();
    const ui::DrawnItem* button = item(d, "load_template_button");
    ASSERT_NE(button, nullptr);
    // The drop point lies 100 units right of the button at half its height, so it hits the panel
    // and not the button itself.
    d.services.dropped = DroppedFiles{{books.tmpl, books.a}, button->max.x + 100.0f, (button->min.y + button->max.y) / 2};
    d.frame();
    // The frame takes the drop out of the services, so the next frame cannot load it a second
    // time.
    EXPECT_FALSE(d.services.dropped);
    EXPECT_EQ(d.state.template_.path, books.tmpl);
    // The second file dropped on the template panel is ignored rather than passed on as a source.
    EXPECT_TRUE(d.state.sources.empty());

    // This point lies outside the template panel, so both files become sources in the order they
    // were dropped.
    d.services.dropped = DroppedFiles{{books.b, books.a}, 450.0f, 650.0f};
    d.frame();
    ASSERT_EQ(d.state.sources.size(), 2u);
    EXPECT_EQ(d.state.sources[0].path, books.b);
    EXPECT_EQ(d.state.template_.path, books.tmpl);
    // Dropped sources are matched to the loaded template straight away: "Artikelnummer" serves
    // "Nr.", and "Menge" stays without a column.
    EXPECT_EQ(d.state.sources[1].layout().mapping, (ColumnMapping{{"Nr.", {0}}, {"Menge", {std::nullopt}}}));
    EXPECT_TRUE(d.dialogs.open_requests.empty());
}

// "Add Source...", a drop with Shift held and Ctrl+Shift+A append; each row's ➖ removes its file.
TEST(InputArea, AddAndRemoveSources) {
    Driver d;
    Books books(d);
    d.state.language = Language::English;
    d.dialogs.open_many_answers.push_back({books.a});
    d.frame();
    d.click("load_source_button");
    d.frame();
    EXPECT_EQ(item(d, "add_source_button")->text, "➕ Add Source...");
    d.dialogs.open_many_answers.push_back({books.b, books.single});
    d.click("add_source_button");
    d.frame();
    ASSERT_EQ(d.state.sources.size(), 3u);
    // The status counts the files of this one addition, 2, not the 3 now in the list.
    EXPECT_EQ(d.state.status_message, "✅ 2 Files loaded:");
    EXPECT_EQ(d.state.selected_source, 0u);

    // The last value says that Shift is held, which makes the drop append instead of replacing the
    // list. b.xlsx is already listed and is still added again.
    d.services.dropped = DroppedFiles{{books.b}, 450.0f, 650.0f, true};
    d.frame();
    ASSERT_EQ(d.state.sources.size(), 4u);
    EXPECT_EQ(d.state.sources[3].path, books.b);

    d.dialogs.open_many_answers.push_back({books.a});
    d.press(kKeyA, true, true);
    d.frame();
    ASSERT_EQ(d.state.sources.size(), 5u);
    d.press(kKeyA, true);  // Ctrl+A alone asks nothing
    // Three requests in all: the load button, the add button and Ctrl+Shift+A. Neither the drop
    // nor Ctrl+A opened a dialog.
    EXPECT_EQ(d.dialogs.open_requests.size(), 3u);

    // Row 2 is single.xlsx. Removing row 0 moves it up to row 1, and the selection has to move
    // along to stay on the same file.
    d.click("source_row_2");
    d.click("source_remove_0");
    d.frame();
    std::vector<fs::path> left;
    for (const SourceWorkbook& s : d.state.sources) left.push_back(s.path);
    EXPECT_EQ(left, (std::vector<fs::path>{books.b, books.single, books.b, books.a}));
    EXPECT_EQ(d.state.selected_source, 1u) << "still single.xlsx";
    EXPECT_EQ(item(d, "source_row_1")->text, "✅ single.xlsx");
    // Four files remain, with rows 0 to 3, so the button of the former last row is gone.
    EXPECT_EQ(d.find("source_remove_4"), nullptr);
}

// Files a second start handed over are added to the list and the template is loaded, once the
// work under way has ended; arguments without a file change nothing.
TEST(InputArea, HandedOverFilesAreAddedOnceNoWorkRuns) {
    Driver d;
    Books books(d);
    d.state.language = Language::English;
    d.dialogs.open_many_answers.push_back({books.a});
    d.frame();
    d.click("load_source_button");
    d.frame();
    // A marker line: the handed-over files must not clear the log.
    d.state.log_lines = {"kept"};
    const StartFiles handed{books.single, {books.b}};
    const auto args = hand_over_args(handed);
    // Parsing the arguments again must give back the same files, since the receiving side gets
    // them as plain arguments.
    ASSERT_EQ(parse_command_line(args).files.sources, std::vector<fs::path>{books.b});
    ASSERT_EQ(parse_command_line(args).files.template_file, books.single);
    // Three hand-overs wait: one with no file, one with a template and a source, and one naming a
    // source already in the list.
    d.services.handed = {{"--"}, args, hand_over_args({std::nullopt, {books.a}})};
    d.frame();
    d.frame();
    d.frame();
    std::vector<fs::path> paths;
    for (const SourceWorkbook& s : d.state.sources) paths.push_back(s.path);
    // A handed-over file that is already listed is not added twice, unlike one dropped with Shift.
    EXPECT_EQ(paths, (std::vector<fs::path>{books.a, books.b}));  // a.xlsx was loaded already
    EXPECT_EQ(d.state.template_.path, books.single);
    EXPECT_EQ(d.state.log_lines, std::vector<std::string>{"kept"});
    EXPECT_TRUE(d.services.handed.empty());
    EXPECT_TRUE(hand_over_args({}).empty()) << "nothing to hand over without files";
}

// The draw log tells a disabled item from an enabled one, for tests of buttons that cannot be pressed.
TEST(DrawLog, RecordsWhetherAnItemIsEnabled) {
    Driver d;
    int clicks = 0;
    // Draws an extra window with the frame. The same button call is made inside and outside the
    // disabled block, so the flag in the draw log is the difference under test.
    d.extra = [&] {
        ImGui::Begin("enabled_host");
        if (ui::button("on", "enabled_item")) ++clicks;
        ImGui::BeginDisabled();
        if (ui::button("off", "disabled_item")) ++clicks;
        ImGui::EndDisabled();
        ImGui::End();
    };
    d.frames(2);
    // Both pointers are followed below, so the test stops here if either item was not drawn.
    ASSERT_TRUE(d.find("enabled_item") && d.find("disabled_item"));
    EXPECT_TRUE(d.find("enabled_item")->enabled);
    EXPECT_FALSE(d.find("disabled_item")->enabled);
    EXPECT_TRUE(d.find("load_template_button")->enabled);
    // A click on the disabled button must leave the count at 0, so the 1 at the end can come from
    // the enabled button alone.
    d.click("disabled_item");
    EXPECT_EQ(clicks, 0);
    d.click("enabled_item");
    EXPECT_EQ(clicks, 1);
}

TEST(CommandLine, TemplateSourcesHelpVersionAndMistakes) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<fs::path> args;
        Action action;
        std::optional<fs::path> tmpl;
        std::vector<fs::path> sources;
    };
    // The template may follow as its own argument or after an equals sign, before or after the
    // sources. After "--" everything is a file, even "--template". A name that is not valid UTF-8
    // must pass through unchanged, and a second --template is a mistake.
    const Case cases[] = {
        {{}, Action::run, std::nullopt, {}},
        {{"a.xlsx", "b c.xlsx"}, Action::run, std::nullopt, {"a.xlsx", "b c.xlsx"}},
        {{"--template", "t.xlsx", "a.xlsx"}, Action::run, "t.xlsx", {"a.xlsx"}},
        {{"a.xlsx", "--template=t.xlsx"}, Action::run, "t.xlsx", {"a.xlsx"}},
        {{path_from_utf8("--template=Прайс März.xlsx")}, Action::run, path_from_utf8("Прайс März.xlsx"), {}},
        {{"--template", "t.xlsx"}, Action::run, "t.xlsx", {}},
        {{"--", "--template", "-x.xlsx"}, Action::run, std::nullopt, {"--template", "-x.xlsx"}},
        {{fs::path(std::string("caf\xE9.xlsx"))}, Action::run, std::nullopt, {fs::path(std::string("caf\xE9.xlsx"))}},
        {{"--help"}, Action::help, std::nullopt, {}},
        {{"a.xlsx", "-h"}, Action::help, std::nullopt, {"a.xlsx"}},
        {{"--version"}, Action::version, std::nullopt, {}},
        {{"--nope"}, Action::usage_error, std::nullopt, {}},
        {{"-x"}, Action::usage_error, std::nullopt, {}},
        {{"--template"}, Action::usage_error, std::nullopt, {}},
        {{"--template", "a", "--template", "b"}, Action::usage_error, "a", {}},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        // The first case has no arguments, so front() may not be called on it.
        SCOPED_TRACE(c.args.empty() ? "(none)" : path_to_utf8(c.args.front()));
        EXPECT_EQ(cl.action, c.action);
        // An error text goes with a usage error and with nothing else; this checks both directions
        // at once.
        EXPECT_EQ(cl.error.empty(), c.action != Action::usage_error);
        if (c.action == Action::run) {
            EXPECT_EQ(cl.files.template_file, c.tmpl);
            EXPECT_EQ(cl.files.sources, c.sources);
        }
    }
}

// The data-folder options stand anywhere among the files, as the shortcut and "Open with" put them.
TEST(CommandLine, DataFolderOptionsAmongTheFiles) {
    using Kind = DataFolderChoice::Kind;
    struct Case {
        std::vector<fs::path> args;
        Kind kind;
        fs::path named;
        std::vector<fs::path> sources;
        bool usage_error;
    };
    // Without an option the kind is working_folder. After "--" the option name is just a source.
    // Giving both options, or --data-folder without a value, is a mistake.
    const Case cases[] = {
        {{"--user-data", "a.xlsx"}, Kind::user_data, {}, {"a.xlsx"}, false},
        {{"a.xlsx", "--user-data"}, Kind::user_data, {}, {"a.xlsx"}, false},
        {{"--data-folder", "d", "a.xlsx"}, Kind::named, "d", {"a.xlsx"}, false},
        {{path_from_utf8("--data-folder=Daten März")}, Kind::named, path_from_utf8("Daten März"), {}, false},
        {{"--", "--user-data"}, Kind::working_folder, {}, {"--user-data"}, false},
        {{"a.xlsx"}, Kind::working_folder, {}, {"a.xlsx"}, false},
        {{"--user-data", "--data-folder", "d"}, Kind::working_folder, {}, {}, true},
        {{"a.xlsx", "--data-folder"}, Kind::working_folder, {}, {}, true},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        // Every case here has at least one argument, which front() and back() rely on.
        SCOPED_TRACE(path_to_utf8(c.args.front()) + " " + path_to_utf8(c.args.back()));
        // For a mistake only the action and the error text are checked; the kind and the files in
        // those rows are fillers.
        if (c.usage_error) {
            EXPECT_EQ(cl.action, CommandLine::Action::usage_error);
            EXPECT_FALSE(cl.error.empty());
            continue;
        }
        EXPECT_EQ(cl.action, CommandLine::Action::run);
        EXPECT_EQ(cl.data_folder.kind, c.kind);
        EXPECT_EQ(cl.data_folder.named, c.named);
        EXPECT_EQ(cl.files.sources, c.sources);
    }
}

// Files from the command line load as the buttons would: the sources, then the template, so a
// remembered mapping of the template reaches them.
TEST(CommandLine, StartFilesLoadSourcesThenTheTemplate) {
    Driver d;
    Books books(d);
    d.state.language = Language::English;
    // The saved mapping is stored under a key made from the template's headers, so they must be
    // the ones in template.xlsx. It ties "Menge" to "Anzahl", a match that is not found by name.
    d.state.mapping_cache.templates[template_key({"Nr.", "Menge"})] = {"t", {}, "x", {{"Menge", {"Anzahl"}}}, {}, {}};
    load_start_files(d.state, StartFiles{books.tmpl, {books.a, books.b}});
    ASSERT_EQ(d.state.sources.size(), 2u);
    EXPECT_EQ(d.state.template_.path, books.tmpl);
    // Column 1 for "Menge" comes from the saved mapping; without it a.xlsx leaves this target
    // empty.
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Nr.", {0}}, {"Menge", {1}}}));
    // The template loads last, so its message is the one that remains, not the count of files.
    EXPECT_EQ(d.state.status_message, "📌 Saved mappings loaded");
    EXPECT_EQ(d.state.selected_source, 0u);

    // A second driver starts with no template, so the empty path below shows that sources alone
    // load none.
    Driver only_sources;
    load_start_files(only_sources.state, StartFiles{std::nullopt, {books.b}});
    EXPECT_EQ(only_sources.state.sources.size(), 1u);
    EXPECT_FALSE(only_sources.state.template_.path);
}

}  // namespace
}  // namespace korvalen::app
