// Compiled-in wording of the three languages.
#include "core/texts.hpp"

#include "core/version.hpp"

namespace korvalen {

namespace {

// Holds the wording of the interface as three constant tables, one per language, and hands out the
// one that a Language value picks. Texts with "{}" or "{:?}" in them are patterns: a caller takes
// one from the table and passes it to fill, which puts run-time values in and returns a new
// string. Because fill goes by position alone, a pattern must take the same values in the same
// order in all three languages. text_keys pairs member names with member pointers, so that a check
// can walk through a table in a loop.
constexpr Texts kEnglish{
    .about = "About",
    .settings = "Settings",
    .guide = "Guide",
    .app_title = "Korvalen Matching",
    .template_label = "Template:",
    .source_label = "Source:",
    .load_template_button = "📂 Load Template...",
    .load_source_button = "📂 Load Source...",
    .transform_button = "▶ Transform",
    .preview_button = "🔍 Preview",
    .not_found = "⚠ Not found",
    .preview_title = "Preview (First 10 Rows)",
    .preview_info = "Showing preview for file: {}",
    .settings_title = "Settings",
    .language_label = "Language:",
    .theme_label = "Theme:",
    .theme_light = "Light",
    .theme_dark = "Dark",
    .theme_system = "System",
    .save_button = "💾 Save",
    .about_title = "About Korvalen Matching",
    .about_description = "Tool for restructuring Excel tables based on template patterns.\nVer. " KORVALEN_VERSION,
    .template_loaded = "✅ Template loaded",
    .error_prefix = "❌ Error:",
    .error_no_template = "❌ Error: Please load a template first!",
    .error_no_sources = "❌ Error: Please load source files first!",
    .warning_unmapped = "⚠ Warning: {} columns unmapped!",
    .export_ok = "✅ Export OK: {} rows ({} skipped)",
    .export_ok_warning = "⚠ Export OK: {} rows ({} skipped)",
    .error_saving = "❌ Error saving:",
    .files_loaded = "Files loaded:",
    .saved_mappings_loaded = "📌 Saved mappings loaded",
    .select_file_hint = "Please select a file from the list to edit the mapping.",
    .mapping_for = "Mapping for:",
    .log_title = "Log",
    .processing_file = "🔄 Processing file:",
    .row_skipped = "⚠ Row {}: Skipped. Missing fields: [{}]. Content: {:?}",
    .price_ambiguous =
        "⚠ Column \"{}\": prices read with their point or comma as the decimal mark, since the column's other prices do not tell which one it uses: {}, for example {}. Please check.",
    .export_completed = "✅ Export successfully completed.",
    .error_saving_log = "❌ Error saving:",
    .error_no_dialog = "❌ Error: No file dialog could be opened (is zenity installed?)",
    .cache_backup_kept = "⚠ mapping_cache.json could not be read; it was kept as mapping_cache.json.bak and replaced.",
    .reason_matched = "Found by {}: {}",
    .reason_own_name = "the column's own name",
    .reason_synonym = "the synonym \"{}\" of \"{}\"",
    .reason_equal = "same name",
    .reason_contained = "one name contains the other",
    .reason_similar = "similar name, Jaro–Winkler {}",
    .reason_no_match = "No source column is similar enough",
    .reason_remembered = "Remembered for this template",
    .reason_by_hand = "Chosen by hand",
    .decimal_sign = ".",
    .shortcut_load_template = "Shortcut: Ctrl+O",
    .shortcut_load_sources = "Shortcut: Ctrl+Shift+O",
    .shortcut_preview = "Shortcut: Ctrl+P",
    .shortcut_transform = "Shortcut: Ctrl+S",
    .shortcut_guide = "Shortcut: F1",
    .reading_file = "Reading {} ({} of {})",
    .transforming_file = "Transforming {} ({} of {})",
    .writing_file = "Writing {}",
    .cancel_button = "Cancel",
    .load_cancelled = "⚠ Loading cancelled; nothing was changed.",
    .export_cancelled = "⚠ Export cancelled; nothing was written.",
    .header_row_label = "Header row",
    .header_row_hint = "The sheet row that names the columns, as Excel numbers it.\nType another and press Enter "
                       "to read the file again from there.",
    .role_required = "🔑 Required: a row without a value here is not exported.",
    .role_not_required = "Not required: rows are exported with or without a value here.",
    .role_price = "💶 Price: values are written as amounts with two decimals.",
    .role_not_price = "Not a price: values are written as they are.",
    .role_by_name = "Because the column's name contains \"{}\".",
    .role_by_user = "Switched by you for this template.",
    .role_switch = "Click to switch.",
    .preview_as_exported = "as exported",
    .preview_row_skipped = "Skipped. Missing fields: [{}]",
    .add_source_button = "➕ Add Source...",
    .shortcut_add_sources = "Adds files to the list. Shortcut: Ctrl+Shift+A (or drop files with Shift held)",
    .remove_source_hint = "Remove this file from the list",
    .close_during_export = "An export is running. Cancel it and close?",
    .close_export_yes = "Cancel and close",
    .close_export_no = "Keep exporting",
};

// Designated initializers must follow the member order of Texts, so a new text goes to the same
// place in all three tables. File names such as mapping_cache.json stay untranslated, while the
// keys become Strg and Umschalt and the user is addressed as Sie. The 10 in preview_title is plain
// wording and not a placeholder, so changing it means changing each language. Where a literal is
// split over two lines, the first part needs its closing blank: without it header_row_hint would
// read "undEnter".
constexpr Texts kGerman{
    .about = "Über",
    .settings = "Einstellungen",
    .guide = "Anleitung",
    .app_title = "Korvalen Matching",
    .template_label = "Muster (Template):",
    .source_label = "Quelle (Daten):",
    .load_template_button = "📂 Muster laden...",
    .load_source_button = "📂 Quelle laden...",
    .transform_button = "▶ Transformieren",
    .preview_button = "🔍 Vorschau",
    .not_found = "⚠ Nicht gefunden",
    .preview_title = "Vorschau (Erste 10 Zeilen)",
    .preview_info = "Zeige Vorschau für Datei: {}",
    .settings_title = "Einstellungen",
    .language_label = "Sprache:",
    .theme_label = "Design:",
    .theme_light = "Hell",
    .theme_dark = "Dunkel",
    .theme_system = "System",
    .save_button = "💾 Speichern",
    .about_title = "Über Korvalen Matching",
    .about_description = "Tool zum Umstrukturieren von Excel-Tabellen nach Muster-Vorlage.\nVers. " KORVALEN_VERSION,
    .template_loaded = "✅ Template geladen",
    .error_prefix = "❌ Fehler:",
    .error_no_template = "❌ Fehler: Bitte zuerst ein Template laden!",
    .error_no_sources = "❌ Fehler: Bitte zuerst Quelldateien laden!",
    .warning_unmapped = "⚠ Warnung: {} Spalten nicht gemappt!",
    .export_ok = "✅ Export OK: {} Zeilen ({} übersprungen)",
    .export_ok_warning = "⚠ Export OK: {} Zeilen ({} übersprungen)",
    .error_saving = "❌ Fehler beim Speichern:",
    .files_loaded = "Dateien geladen:",
    .saved_mappings_loaded = "📌 Gespeicherte Mappings geladen",
    .select_file_hint = "Bitte wählen Sie eine Datei aus der Liste, um das Mapping zu bearbeiten.",
    .mapping_for = "Mapping für:",
    .log_title = "Protokoll / Log",
    .processing_file = "🔄 Verarbeite Datei:",
    .row_skipped = "⚠ Zeile {}: Übersprungen. Fehlende Felder: [{}]. Inhalt: {:?}",
    .price_ambiguous =
        "⚠ Spalte \"{}\": Preise mit ihrem Punkt oder Komma als Dezimalzeichen gelesen, da die übrigen Preise der Spalte nicht zeigen, welches sie verwendet: {}, zum Beispiel {}. Bitte prüfen.",
    .export_completed = "✅ Export erfolgreich abgeschlossen.",
    .error_saving_log = "❌ Fehler beim Speichern:",
    .error_no_dialog = "❌ Fehler: Es konnte kein Dateidialog geöffnet werden (ist zenity installiert?)",
    .cache_backup_kept = "⚠ mapping_cache.json war nicht lesbar; die Datei wurde als mapping_cache.json.bak aufbewahrt und ersetzt.",
    .reason_matched = "Gefunden über {}: {}",
    .reason_own_name = "den eigenen Spaltennamen",
    .reason_synonym = "das Synonym „{}“ von „{}“",
    .reason_equal = "gleicher Name",
    .reason_contained = "ein Name enthält den anderen",
    .reason_similar = "ähnlicher Name, Jaro-Winkler {}",
    .reason_no_match = "Keine Quellspalte ist ähnlich genug",
    .reason_remembered = "Für dieses Template gemerkt",
    .reason_by_hand = "Von Hand gewählt",
    .decimal_sign = ",",
    .shortcut_load_template = "Tastenkürzel: Strg+O",
    .shortcut_load_sources = "Tastenkürzel: Strg+Umschalt+O",
    .shortcut_preview = "Tastenkürzel: Strg+P",
    .shortcut_transform = "Tastenkürzel: Strg+S",
    .shortcut_guide = "Tastenkürzel: F1",
    .reading_file = "Lese {} ({} von {})",
    .transforming_file = "Verarbeite {} ({} von {})",
    .writing_file = "Schreibe {}",
    .cancel_button = "Abbrechen",
    .load_cancelled = "⚠ Laden abgebrochen; nichts wurde geändert.",
    .export_cancelled = "⚠ Export abgebrochen; nichts wurde geschrieben.",
    .header_row_label = "Kopfzeile",
    .header_row_hint = "Die Tabellenzeile mit den Spaltennamen, wie Excel sie zählt.\nEine andere eingeben und "
                       "Enter drücken, um die Datei ab dort neu zu lesen.",
    .role_required = "🔑 Pflichtfeld: Eine Zeile ohne Wert hier wird nicht exportiert.",
    .role_not_required = "Kein Pflichtfeld: Zeilen werden mit oder ohne Wert hier exportiert.",
    .role_price = "💶 Preis: Werte werden als Beträge mit zwei Nachkommastellen geschrieben.",
    .role_not_price = "Kein Preis: Werte werden geschrieben, wie sie sind.",
    .role_by_name = "Weil der Spaltenname \"{}\" enthält.",
    .role_by_user = "Von Ihnen für diese Vorlage umgeschaltet.",
    .role_switch = "Klicken zum Umschalten.",
    .preview_as_exported = "wie exportiert",
    .preview_row_skipped = "Übersprungen. Fehlende Felder: [{}]",
    .add_source_button = "➕ Quelle hinzufügen...",
    .shortcut_add_sources = "Fügt Dateien der Liste hinzu. Tastenkürzel: Strg+Umschalt+A (oder Dateien mit gedrückter "
                            "Umschalttaste ablegen)",
    .remove_source_hint = "Diese Datei aus der Liste entfernen",
    .close_during_export = "Ein Export läuft. Abbrechen und schließen?",
    .close_export_yes = "Abbrechen und schließen",
    .close_export_no = "Weiter exportieren",
};

// reason_own_name and reason_synonym stand in the dative, as the words «Найдено по» of
// reason_matched need it, so neither side can be reworded alone. error_saving and error_saving_log
// differ here although they are alike in English and in German, so merging the two members would
// lose a wording. Texts that end in a colon, such as error_prefix, have no placeholder: fill would
// return them unchanged and drop the value, so whatever follows the colon has to be appended.
constexpr Texts kRussian{
    .about = "О программе",
    .settings = "Настройки",
    .guide = "Инструкция",
    .app_title = "Korvalen Matching",
    .template_label = "Шаблон:",
    .source_label = "Источник:",
    .load_template_button = "📂 Загрузить шаблон...",
    .load_source_button = "📂 Загрузить источник...",
    .transform_button = "▶ Преобразовать",
    .preview_button = "🔍 Предпросмотр",
    .not_found = "⚠ Не найдено",
    .preview_title = "Предпросмотр (Первые 10 строк)",
    .preview_info = "Предпросмотр файла: {}",
    .settings_title = "Настройки",
    .language_label = "Язык:",
    .theme_label = "Тема:",
    .theme_light = "Светлая",
    .theme_dark = "Темная",
    .theme_system = "Системная",
    .save_button = "💾 Сохранить",
    .about_title = "О Korvalen Matching",
    .about_description = "Инструмент для преобразования таблиц Excel по шаблону.\nВерсия " KORVALEN_VERSION,
    .template_loaded = "✅ Шаблон загружен",
    .error_prefix = "❌ Ошибка:",
    .error_no_template = "❌ Ошибка: Сначала загрузите шаблон!",
    .error_no_sources = "❌ Ошибка: Сначала загрузите исходные файлы!",
    .warning_unmapped = "⚠ Внимание: {} столбцов не назначено!",
    .export_ok = "✅ Экспорт OK: {} строк ({} пропущено)",
    .export_ok_warning = "⚠ Экспорт OK: {} строк ({} пропущено)",
    .error_saving = "❌ Ошибка сохранения:",
    .files_loaded = "Файлов загружено:",
    .saved_mappings_loaded = "📌 Сохранённые сопоставления загружены",
    .select_file_hint = "Пожалуйста, выберите файл из списка для настройки.",
    .mapping_for = "Настройка для:",
    .log_title = "Журнал / Лог",
    .processing_file = "🔄 Обработка файла:",
    .row_skipped = "⚠ Строка {}: Пропущена. Нет полей: [{}]. Содерж.: {:?}",
    .price_ambiguous =
        "⚠ Столбец \"{}\": цены прочитаны с точкой или запятой как десятичным разделителем, так как остальные цены столбца не показывают, какой из них используется: {}, например {}. Проверьте.",
    .export_completed = "✅ Экспорт успешно завершен.",
    .error_saving_log = "❌ Ошибка при сохранении:",
    .error_no_dialog = "❌ Ошибка: Не удалось открыть диалог выбора файла (установлен ли zenity?)",
    .cache_backup_kept = "⚠ Не удалось прочитать mapping_cache.json; файл сохранён как mapping_cache.json.bak и заменён.",
    .reason_matched = "Найдено по {}: {}",
    .reason_own_name = "собственному имени столбца",
    .reason_synonym = "синониму «{}» группы «{}»",
    .reason_equal = "то же имя",
    .reason_contained = "одно имя содержит другое",
    .reason_similar = "похожее имя, Джаро–Винклер {}",
    .reason_no_match = "Нет достаточно похожего столбца",
    .reason_remembered = "Запомнено для этого шаблона",
    .reason_by_hand = "Выбрано вручную",
    .decimal_sign = ",",
    .shortcut_load_template = "Горячая клавиша: Ctrl+O",
    .shortcut_load_sources = "Горячая клавиша: Ctrl+Shift+O",
    .shortcut_preview = "Горячая клавиша: Ctrl+P",
    .shortcut_transform = "Горячая клавиша: Ctrl+S",
    .shortcut_guide = "Горячая клавиша: F1",
    .reading_file = "Чтение {} ({} из {})",
    .transforming_file = "Обработка {} ({} из {})",
    .writing_file = "Запись {}",
    .cancel_button = "Отмена",
    .load_cancelled = "⚠ Загрузка отменена; ничего не изменено.",
    .export_cancelled = "⚠ Экспорт отменён; ничего не записано.",
    .header_row_label = "Строка заголовков",
    .header_row_hint = "Строка листа с названиями столбцов, как её нумерует Excel.\nВведите другую и нажмите "
                       "Enter, чтобы прочитать файл заново с неё.",
    .role_required = "🔑 Обязательное: строка без значения здесь не экспортируется.",
    .role_not_required = "Необязательное: строки экспортируются со значением здесь и без него.",
    .role_price = "💶 Цена: значения записываются как суммы с двумя знаками после запятой.",
    .role_not_price = "Не цена: значения записываются как есть.",
    .role_by_name = "Потому что название столбца содержит \"{}\".",
    .role_by_user = "Переключено вами для этого шаблона.",
    .role_switch = "Нажмите, чтобы переключить.",
    .preview_as_exported = "как при экспорте",
    .preview_row_skipped = "Пропущена. Нет полей: [{}]",
    .add_source_button = "➕ Добавить источник...",
    .shortcut_add_sources = "Добавляет файлы в список. Горячая клавиша: Ctrl+Shift+A (или перетащите файлы, "
                            "удерживая Shift)",
    .remove_source_hint = "Убрать этот файл из списка",
    .close_during_export = "Идёт экспорт. Отменить его и закрыть?",
    .close_export_yes = "Отменить и закрыть",
    .close_export_no = "Продолжить экспорт",
};

}  // namespace

// Returns a reference to one of the constants above, which last as long as the program, so neither
// the table nor the views in it need copying. A reference that was kept stays with its language:
// after a change of language the caller has to ask again.
const Texts& texts_for(Language language) {
    switch (language) {
        case Language::English: return kEnglish;
        case Language::Russian: return kRussian;
        // German leaves the switch to share the return below with values that match no enumerator,
        // such as a number cast to Language, so the function returns a table on every path. There
        // is no default label, which lets compilers warn here when an enumerator is added without
        // a case; until it gets one, it would show German.
        case Language::German: break;
    }
    return kGerman;
}

std::span<const TextKey> text_keys() {
// Writes the name once and uses it twice: KEY(about) becomes TextKey{"about", &Texts::about}. The
// key therefore cannot drift from its member, and a misspelled or removed member stops the build.
// Renaming a member changes its key string as well, which matters to code that compares keys.
#define KEY(k) TextKey{#k, &Texts::k}
    // Has to be static, because the returned span only points at the array: an ordinary local
    // would be gone when the caller reads it. As a constexpr it is also built at compile time, so
    // calls cost nothing but the span.
    static constexpr TextKey keys[] = {
        KEY(about), KEY(settings), KEY(guide), KEY(app_title), KEY(template_label),
        KEY(source_label), KEY(load_template_button), KEY(load_source_button),
        KEY(transform_button), KEY(preview_button), KEY(not_found), KEY(preview_title),
        KEY(preview_info), KEY(settings_title), KEY(language_label), KEY(theme_label),
        KEY(theme_light), KEY(theme_dark), KEY(theme_system), KEY(save_button), KEY(about_title),
        KEY(about_description), KEY(template_loaded), KEY(error_prefix), KEY(error_no_template),
        KEY(error_no_sources), KEY(warning_unmapped), KEY(export_ok), KEY(export_ok_warning), KEY(error_saving),
        KEY(files_loaded), KEY(saved_mappings_loaded), KEY(select_file_hint), KEY(mapping_for),
        KEY(log_title), KEY(processing_file), KEY(row_skipped), KEY(price_ambiguous), KEY(export_completed),
        KEY(error_saving_log), KEY(error_no_dialog), KEY(cache_backup_kept),
        KEY(reason_matched), KEY(reason_own_name), KEY(reason_synonym),
        KEY(reason_equal), KEY(reason_contained), KEY(reason_similar), KEY(reason_no_match),
        KEY(reason_remembered), KEY(reason_by_hand), KEY(decimal_sign),
        KEY(shortcut_load_template),
        KEY(shortcut_load_sources), KEY(shortcut_preview), KEY(shortcut_transform), KEY(shortcut_guide),
        KEY(reading_file), KEY(transforming_file), KEY(writing_file), KEY(cancel_button),
        KEY(load_cancelled), KEY(export_cancelled), KEY(header_row_label), KEY(header_row_hint),
        KEY(role_required), KEY(role_not_required), KEY(role_price), KEY(role_not_price), KEY(role_by_name),
        KEY(role_by_user), KEY(role_switch), KEY(preview_as_exported), KEY(preview_row_skipped),
        KEY(add_source_button), KEY(shortcut_add_sources), KEY(remove_source_hint), KEY(close_during_export),
        KEY(close_export_yes), KEY(close_export_no),
    };
#undef KEY
    static_assert(sizeof(keys) / sizeof(keys[0]) == sizeof(Texts) / sizeof(std::string_view),
                  "every member of Texts needs its key");
    return keys;
}

// Walks through the pattern once, copying plain bytes and putting the next value wherever a
// placeholder stands. "Reading {} ({} of {})" with "a.csv", "1" and "3" becomes "Reading a.csv (1
// of 3)"; with "a.csv" alone it becomes "Reading a.csv ({} of {})". Values left over at the end
// are ignored without an error. The result owns its bytes, so the views passed in need to last
// only for the call.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    // The 32 bytes are a guess at the length of the values, not a limit; a longer result only
    // makes the string grow again.
    out.reserve(text.size() + 32);
    // One position serves both kinds of placeholder and moves only when a value is put in, so the
    // second placeholder takes the second value whichever kind it is.
    auto value = values.begin();
    std::size_t i = 0;
    while (i < text.size()) {
        // The test for a remaining value comes first: it guards the dereference below, and once
        // the values are used up it sends later placeholders down the plain copying path, which is
        // how they stay in the result.
        if (value != values.end() && text[i] == '{') {
            // The length doubles as the answer to whether a placeholder starts here. At the "{:?}"
            // of row_skipped the first two bytes are "{:", so the first comparison fails and the
            // second gives 4. Anything else, such as "{0}", gives 0 and is copied as text. substr
            // shortens its count at the end of the text, so a last lone "{" is compared as one
            // byte and does not match.
            std::size_t len = text.substr(i, 2) == "{}" ? 2 : text.substr(i, 4) == "{:?}" ? 4 : 0;
            if (len) {
                // The value goes in as it is for both kinds: "{:?}" adds no quotes and no escapes,
                // so a caller who wants the quoted form must pass it already quoted.
                out += *value++;
                // Steps over the placeholder in the pattern only. The scan never looks at out, so
                // a value that itself contains "{}", such as a cell's content, cannot use up the
                // next value.
                i += len;
                continue;
            }
        }
        // Copying byte by byte keeps umlauts, Cyrillic and emoji whole: in UTF-8 each byte of a
        // multi-byte character is 0x80 or above, so none of them can be taken for "{", which is
        // 0x7B.
        out += text[i++];
    }
    return out;
}

}  // namespace korvalen
