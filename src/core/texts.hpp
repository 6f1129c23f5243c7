// The words of the interface in German, English and Russian.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/settings_types.hpp"

namespace korvalen {

struct Texts {
    std::string_view about;
    std::string_view settings;
    std::string_view guide;
    std::string_view app_title;
    std::string_view template_label;
    std::string_view source_label;
    std::string_view load_template_button;
    std::string_view load_source_button;
    std::string_view transform_button;
    std::string_view preview_button;
    std::string_view not_found;
    std::string_view preview_title;
    std::string_view preview_info;
    std::string_view settings_title;
    std::string_view language_label;
    std::string_view theme_label;
    std::string_view theme_light;
    std::string_view theme_dark;
    std::string_view theme_system;
    std::string_view save_button;
    std::string_view about_title;
    std::string_view about_description;
    std::string_view template_loaded;
    std::string_view error_prefix;
    std::string_view error_no_template;
    std::string_view error_no_sources;
    std::string_view warning_unmapped;
    std::string_view export_ok;
    // export_ok after an export that had unmapped columns or skipped rows.
    std::string_view export_ok_warning;
    std::string_view error_saving;
    std::string_view files_loaded;
    std::string_view saved_mappings_loaded;
    std::string_view select_file_hint;
    std::string_view mapping_for;
    std::string_view log_title;
    std::string_view processing_file;
    std::string_view row_skipped;
    // A price column whose lone "." or "," read as the decimal mark for want of evidence:
    // the column, how many values, one of them in the log's quoted form.
    std::string_view price_ambiguous;
    std::string_view export_completed;
    std::string_view error_saving_log;
    std::string_view error_no_dialog;
    std::string_view cache_backup_kept;
    // Why a slot of the mapping editor holds its column (its hover line).
    std::string_view reason_matched;
    std::string_view reason_own_name;
    std::string_view reason_synonym;
    std::string_view reason_equal;
    std::string_view reason_contained;
    std::string_view reason_similar;
    std::string_view reason_no_match;
    std::string_view reason_remembered;
    std::string_view reason_by_hand;
    std::string_view decimal_sign;
    // Hover texts naming the keyboard shortcuts of the buttons.
    std::string_view shortcut_load_template;
    std::string_view shortcut_load_sources;
    std::string_view shortcut_preview;
    std::string_view shortcut_transform;
    std::string_view shortcut_guide;
    // Long work: the progress bar's texts, its button and what a cancel leaves in the status line.
    std::string_view reading_file;
    std::string_view transforming_file;
    std::string_view writing_file;
    std::string_view cancel_button;
    std::string_view load_cancelled;
    std::string_view export_cancelled;
    // The field beside a file's name that shows and sets the sheet row of its header, and its hover line.
    std::string_view header_row_label;
    std::string_view header_row_hint;
    // The roles of a template column in the mapping editor: the hover line of each switch says
    // what the role does, why the column has it, and that a click switches it.
    std::string_view role_required;
    std::string_view role_not_required;
    std::string_view role_price;
    std::string_view role_not_price;
    std::string_view role_by_name;  // the word of the name that gives the role
    std::string_view role_by_user;
    std::string_view role_switch;
    // The preview's switch to the rows as the export writes them, and a skipped row's reason.
    std::string_view preview_as_exported;
    std::string_view preview_row_skipped;
    // The About window's line with the folder of the settings and remembered mappings.
    std::string_view data_folder_line;
    // The log's copy button, and the hover line of the exported file's name in the status strip.
    std::string_view copy_button;
    std::string_view open_folder_hint;
    // Reliability: the log line after a written export whose mapping could not be kept in
    // mapping_cache.json, and the reason an xlsx export of too many rows is refused.
    std::string_view cache_not_written;
    std::string_view remembered_names_ignored;
    std::string_view damaged_characters;
    std::string_view xlsx_too_many_rows;
    // Mapping help: the editor's hover lines and doubtful mark, the synonym window, and a
    // mapping_config.json that could not be used.
    std::string_view doubtful_match;
    std::string_view add_slot_hint;
    std::string_view remove_slot_hint;
    std::string_view find_hint;
    std::string_view shortcut_undo;
    std::string_view synonyms_title;
    std::string_view synonyms_intro;
    std::string_view synonyms_builtin;
    std::string_view synonym_group;
    std::string_view add_group_button;
    std::string_view add_member_button;
    std::string_view delete_hint;
    std::string_view synonyms_saved;
    std::string_view synonyms_not_saved;
    std::string_view synonyms_unnamed;
    std::string_view synonyms_twice;
    std::string_view config_not_used;
    std::string_view config_at;
    std::string_view config_twice;
    std::string_view config_shape;
    std::string_view config_encoding;
    std::string_view config_unreadable;
    // Adding files to the source list and removing one; closing the window while an export runs.
    std::string_view add_source_button;
    std::string_view shortcut_add_sources;
    std::string_view remove_source_hint;
    std::string_view close_during_export;
    std::string_view close_export_yes;
    std::string_view close_export_no;
    // A text file's encoding and delimiter, chosen beside its name: the hover lines of the two
    // drop-downs.
    std::string_view text_encoding_hint;
    std::string_view text_delimiter_hint;
    // Beside the header row field, why a typed value was not taken.
    std::string_view header_row_not_a_row;
    // After "Failed to write data row N: ", the cell an xlsx export could not hold: the source's
    // sheet row, its file, the template column and the cell's length.
    std::string_view xlsx_cell_too_long;
};

const Texts& texts_for(Language language);

// Every member with its key, for checks that must see all of them.
struct TextKey {
    std::string_view key;
    std::string_view Texts::*member;
};
std::span<const TextKey> text_keys();

// Fills "{}" and "{:?}" left to right, one value each; inserted values are
// never scanned again. Placeholders beyond the values stay as they are.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace korvalen
