// The guide of each language as the Guide window shows it, word for word: leading
// blanks indent a line, and the odd spacing of some lines is part of the text.
#include "app/guide_text.hpp"

namespace korvalen::app {

namespace {

// Holds the guide as three compile-time tables of rows, one for each language, and hands out a
// view over the one asked for. Small constexpr builders make the rows: each sets the kind and the
// one field that kind uses, and leaves the rest empty or zero. The Guide window walks the returned
// span from front to back and picks the drawing call by kind, so the order of a table is the
// layout on screen. The tables have static storage and their texts point at string literals, so
// nothing is copied or freed and a span stays valid for the whole run.
constexpr GuideItem heading(std::string_view text) { return {GuideItem::Kind::Heading, text, 0.0f}; }
// Keeps only a view of the text, so pass a literal or something that outlives the table.
// Pictographs and keycaps stay ordinary Unicode here; display_text swaps the ones listed in
// custom_glyphs() later, and a new one missing from that list is not swapped.
constexpr GuideItem line(std::string_view text) { return {GuideItem::Kind::Line, text, 0.0f}; }
// The text stays an empty view, so a reader has to look at the kind before using it. The whole
// numbers in the tables, such as 10 and 5, become floats in this call.
constexpr GuideItem space(float height) { return {GuideItem::Kind::Space, {}, height}; }
// The kind alone carries the meaning; neither text nor height is read for it.
constexpr GuideItem separator() { return {GuideItem::Kind::Separator, {}, 0.0f}; }

// clang-format off
constexpr GuideItem kEnglish[] = {
    heading("Guide"),
    space(10),
    line("1️⃣ Load Template"),
    line("  Select an Excel file as template (column structure)."),
    line("  • If multiple sheets exist, select the desired sheet from the dropdown."),
    space(5),
    line("2️⃣ Load Source"),
    line("  Select one or more Excel files containing data."),
    line("  • Select the specific worksheet per file if necessary."),
    space(5),
    line("3️⃣ Check Mapping"),
    line("  Select a file from the list to view its mapping."),
    line("  - '⚠' indicates missing mappings."),
    line("  - Fallback: Empty headers appear as '$A', '$B'."),
    line("  - Merge: Use '➕' to map multiple source columns to one target."),
    line("  - 💡 Tip: Known templates auto-load mappings!"),
    line("  - ✎ Synonyms: the '✎' button at the top teaches matching the names your suppliers use."),
    space(5),
    line("4️⃣ Preview (NEW!)"),
    line("  Click '🔍 Preview' to see first 10 transformed rows."),
    line("  → Verify your mapping BEFORE exporting!"),
    space(5),
    line("5️⃣ Transform"),
    line("  Click 'Transform'."),
    line("  → Choose format: Excel (xlsx), CSV (csv) or TSV (tsv)"),
    line("  → Your mappings are saved automatically."),
    space(10),
    separator(),
    line("💡 Export Formats:"),
    line("  • Excel (.xlsx) - Standard"),
    line("  • CSV Comma - International"),
    line("  • TSV Tab - For databases/scripts"),
};

// Runs through the same sequence of 32 row kinds as the English table, but nothing enforces that,
// so a step added to one language has to be added to the others by hand. The content is not a pure
// translation: the CSV row names the semicolon here and the comma in the other two.
constexpr GuideItem kGerman[] = {
    heading("Anleitung"),
    space(10),
    line("1️⃣Template laden"),
    line("  Wählen Sie eine Excel-Datei als Muster (Spaltenstruktur)."),
    line("  • Falls die Datei mehrere Sheets hat, wählen Sie im Dropdown das gewünschte Blatt."),
    space(5),
    line("2️⃣ Quelle laden"),
    line("  Wählen Sie eine oder mehrere Excel-Dateien mit Daten."),
    line("  • Wählen Sie ggf. das spezifische Arbeitsblatt (Sheet) pro Datei aus."),
    space(5),
    line("3️⃣ Mapping prüfen"),
    line("  Wählen Sie eine Datei aus der Liste, um deren Mapping zu sehen."),
    line("  - '⚠' bedeutet fehlende Zuordnungen."),
    line("  - Fallback: Leere Header werden als '$A', '$B' angezeigt."),
    line("  - Mehrfach: Nutzen Sie '➕', um mehrere Spalten zusammenzufügen (z.B. Beschr1 + Beschr2)."),
    line("  - 💡 Tipp: Bei bekannten Templates werden Mappings AUTOMATISCH geladen!"),
    line("  - ✎ Synonyme: Mit '✎' oben lernt die Zuordnung die Namen Ihrer Lieferanten."),
    space(5),
    line("4️⃣ Vorschau (NEU!)"),
    line("  Klicken Sie auf '🔍 Vorschau', um die ersten 10 Zeilen zu sehen."),
    line("  → Prüfen Sie Ihr Mapping BEVOR Sie exportieren!"),
    space(5),
    line("5️⃣ Transformieren"),
    line("  Klicken Sie auf 'Transformieren'."),
    line("  → Format wählen: Excel (xlsx), CSV (csv) oder TSV (tsv)"),
    line("  → Ihre Mappings werden automatisch gespeichert."),
    space(10),
    separator(),
    line("💡 Export-Formate:"),
    line("  • Excel (.xlsx) - Standard"),
    line("  • CSV Semikolon - Für DE Excel (Umlaute OK!)"),
    line("  • TSV Tab - Für Datenbanken/Skripte"),
};

// These are plain narrow literals, so the source has to be saved and compiled as UTF-8 for the
// Cyrillic to arrive intact.
constexpr GuideItem kRussian[] = {
    heading("Инструкция"),
    space(10),
    line("1️⃣ Загрузить шаблон"),
    line("  Выберите файл Excel в качестве образца (структура столбцов)."),
    line("  • Если листов несколько, выберите нужный в выпадающем списке."),
    space(5),
    line("2️⃣ Загрузить источник"),
    line("  Выберите один или несколько файлов Excel с данными."),
    line("  • При необходимости выберите конкретный лист для каждого файла."),
    space(5),
    line("3️⃣ Проверить сопоставление"),
    line("  Выберите файл из списка для настройки."),
    line("  - '⚠' означает пропущенные связи."),
    line("  - Замена: Пустые заголовки показаны как '$A', '$B'."),
    line("  - Объединение: Используйте '➕' для слияния нескольких колонок."),
    line("  - 💡 Совет: Известные шаблоны загружаются автоматически!"),
    line("  - ✎ Синонимы: кнопка '✎' вверху учит сопоставление названиям ваших поставщиков."),
    space(5),
    line("4️⃣ Предпросмотр (НОВОЕ!)"),
    line("  Нажмите '🔍 Предпросмотр' для просмотра первых 10 строк."),
    line("  → Проверьте сопоставление ПЕРЕД экспортом!"),
    space(5),
    line("5️⃣ Преобразовать"),
    line("  Нажмите «Преобразовать»."),
    line("  → Выберите формат: Excel (xlsx), CSV (csv) или TSV (tsv)"),
    line("  → Сопоставления сохраняются автоматически."),
    space(10),
    separator(),
    line("💡 Форматы экспорта:"),
    line("  • Excel (.xlsx) - Стандарт"),
    line("  • CSV Запятая - Международный"),
    line("  • TSV Табуляция - Для баз данных"),
};

// clang-format on

}  // namespace

// Cheap enough to call in every frame: it only wraps a pointer and a length, and the length comes
// from the array type, so adding a row needs no count changed.
std::span<const GuideItem> guide_for(Language language) {
    // Without a default label, a compiler with switch warnings on can point here when Language
    // gains a value.
    switch (language) {
        case Language::German: return kGerman;
        case Language::English: return kEnglish;
        case Language::Russian: return kRussian;
    }
    // Reached only by a value outside the three cases; without it the function would run off its
    // end, which is undefined behaviour.
    return kGerman;
}

}  // namespace korvalen::app
