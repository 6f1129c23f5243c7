// The Synonyms window headless: groups and names added, renamed and deleted, the file's exact
// bytes after Save, the sources matched again, and a file that could not be used at start-up.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/driver.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/matching.hpp"
#include "core/matching/reason.hpp"
#include "core/state.hpp"

namespace korvalen::app {
namespace {

using korvalen::testing::TempDir;
using testing::Driver;
// Marks a slot that has no source column, as the expected mappings below write it.
constexpr Slot kNone = std::nullopt;
constexpr int kBackspace = 259;

// A file that can't be read comes back as a marker text instead of ending the test, so a failed
// comparison prints it next to the expected bytes.
std::string read(const std::filesystem::path& file) {
    Result<std::string> text = read_file(file);
    return text ? *text : "(missing)";
}

// The returned setup holds its own copy of the text, so it does not depend on the argument's
// lifetime. Driver runs it while being constructed, early enough for the file to be the table in
// use from the start.
Driver::Setup config_file(std::string text) {
    return [text](const TempDir& folder) { folder.write("mapping_config.json", text); };
}

// Both headers are fixed: slot value 0 means "Art.-Code" and 1 means "Preis" in the mappings
// expected later. The mapping comes from the given table, so a source starts out just as automatic
// matching leaves it.
SourceWorkbook plain_source(const char* path, const std::vector<std::string>& tmpl,
                            const SynonymTable& table) {
    SourceWorkbook s;
    s.path = path;
    s.layout().headers = {"Art.-Code", "Preis"};
    set_mapping(s.layout(), auto_match(table, tmpl, s.layout().headers));
    return s;
}

void open_window(Driver& d) {
    d.click("synonyms_button");
    d.frames(2);
}

TEST(SynonymsWindow, AddAGroupAndANameSaveAndMatchAgain) {
    // Written on one line on purpose: a save indents the file, so these bytes can't be mistaken
    // for saved output.
    const std::string before = "{\"mappings\": {\"Nr.\": [\"Nr\"]}}";
    Driver d(config_file(before));
    d.state.language = Language::English;
    const std::vector<std::string> tmpl = {"Nr.", "Betrag"};
    d.state.template_.headers = tmpl;
    d.state.sources.push_back(plain_source("/data/plain.xlsx", tmpl, d.state.mapping_config.mappings));
    d.state.sources.push_back(plain_source("/data/edited.xlsx", tmpl, d.state.mapping_config.mappings));
    // Taken after the last push_back, since growing the vector would leave the reference dangling.
    SourceWorkbook& edited = d.state.sources[1];
    // Points "Betrag" at header 1 and records the choice as made by hand, which is what later
    // keeps this source out of the new matching.
    set_slot_by_hand(edited.layout().mapping, edited.layout().match_reasons, 1, 0, Slot{1});
    // The starting table links neither template column to a header, so the mapping found after the
    // save can come from nothing but the added names.
    ASSERT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Nr.", {kNone}}, {"Betrag", {kNone}}}));

    open_window(d);
    ASSERT_NE(d.find("synonyms_window"), nullptr);
    // Ids count from zero: syn_0_key is the name of group 0, syn_0_0 its first synonym.
    EXPECT_EQ(d.find("syn_0_key")->text, "Nr.");
    EXPECT_EQ(d.find("syn_0_0")->text, "Nr");
    EXPECT_FALSE(d.drew_text(texts_for(Language::English).synonyms_builtin)) << "the file's own table";

    d.click("syn_0_add");
    // The new field is drawn in the frame after the click, and typing needs it to be there.
    d.frame();
    d.type_into("syn_0_1", "Art.-Code");
    d.click("syn_add_group");
    d.frame();
    d.type_into("syn_1_key", "Betrag");
    d.click("syn_1_add");
    d.frame();
    d.type_into("syn_1_0", "Preis");
    d.click("syn_1_add");  // an empty name is left out
    d.frame();
    d.click("syn_save");
    d.frame();

    EXPECT_EQ(read(d.paths.mapping_config),
              "{\n"
              "  \"mappings\": {\n"
              "    \"Nr.\": [\n"
              "      \"Nr\",\n"
              "      \"Art.-Code\"\n"
              "    ],\n"
              "    \"Betrag\": [\n"
              "      \"Preis\"\n"
              "    ]\n"
              "  }\n"
              "}\n");
    std::filesystem::path backup = d.paths.mapping_config;
    // Appends to the whole file name, giving mapping_config.json.bak; replace_extension would drop
    // the ".json".
    backup += ".bak";
    EXPECT_EQ(read(backup), before);
    EXPECT_EQ(d.state.mapping_config.mappings,
              (SynonymTable{{"Nr.", {"Nr", "Art.-Code"}}, {"Betrag", {"Preis"}}}));
    // the plain source is matched again, the one edited by hand keeps its mapping
    EXPECT_EQ(d.state.sources[0].layout().mapping, (ColumnMapping{{"Nr.", {0}}, {"Betrag", {1}}}));
    // "Nr." stays unmapped although "Art.-Code" would now match header 0: one edit by hand keeps
    // the whole source as it is, not just the edited slot.
    EXPECT_EQ(d.state.sources[1].layout().mapping, (ColumnMapping{{"Nr.", {kNone}}, {"Betrag", {1}}}));
    EXPECT_EQ(d.state.status_message, "✅ Synonyms saved; sources matched again: 1");
    EXPECT_TRUE(d.drew_text(d.state.status_message));

    // a second save replaces the file but keeps the first backup
    d.click("syn_1_0_delete");
    d.frame();
    d.click("syn_save");
    d.frame();
    EXPECT_EQ(read(backup), before);
    // A group that lost its last name is still written, with an empty list.
    EXPECT_NE(read(d.paths.mapping_config).find("\"Betrag\": []"), std::string::npos);
}

TEST(SynonymsWindow, RenameDeleteAndRefuseWhatCannotBeSaved) {
    Driver d(config_file("{\"mappings\": {\"A\": [\"x\", \"y\"], \"B\": []}}"));
    d.state.language = Language::English;
    open_window(d);
    // rename B to A: refused, the file stays
    d.click("syn_1_key");
    // Empties the field of its "B", so that the typed text gives exactly "A" and the two groups
    // clash.
    d.press(kBackspace);
    d.type_into("syn_1_key", "A");
    d.click("syn_save");
    d.frame();
    EXPECT_TRUE(d.drew_text("⚠ The group \"A\" is there twice"));
    EXPECT_EQ(read(d.paths.mapping_config), "{\"mappings\": {\"A\": [\"x\", \"y\"], \"B\": []}}");
    d.click("syn_1_delete");
    d.frame();
    // With "x" gone, "y" moves up to index 0, which is why it is looked up as syn_0_0 at the end.
    d.click("syn_0_0_delete");
    d.frame();
    d.click("syn_save");
    d.frame();
    EXPECT_EQ(d.state.mapping_config.mappings, (SynonymTable{{"A", {"y"}}}));
    // a group without a name is refused too
    d.click("syn_add_group");
    d.frame();
    d.click("syn_save");
    d.frame();
    EXPECT_TRUE(d.drew_text(texts_for(Language::English).synonyms_unnamed));

    // closed without saving, it opens again on the table in use
    d.close_window("synonyms_window");
    d.frame();
    EXPECT_FALSE(d.state.show_synonyms);
    open_window(d);
    // The unnamed group was index 1 and was never saved, so reopening must not bring it back.
    EXPECT_EQ(d.find("syn_1_key"), nullptr);
    EXPECT_EQ(d.find("syn_0_0")->text, "y");
}

TEST(SynonymsWindow, TheBuiltInTableWithoutAFileAndSaveCreatesIt) {
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        Driver d;
        d.state.language = lang;
        open_window(d);
        const Texts& t = texts_for(lang);
        EXPECT_EQ(d.find("synonyms_window")->text, t.synonyms_title);
        EXPECT_TRUE(d.drew_text(t.synonyms_builtin));
        EXPECT_EQ(d.find("syn_0_key")->text, "Beschreibung") << "in the table's order";
        EXPECT_FALSE(std::filesystem::exists(d.paths.mapping_config));
        d.click("syn_save");
        d.frame();
        // Reading the file back must give the same table, groups and names in the same order.
        EXPECT_EQ(load_mapping_config(d.paths.mapping_config).mappings, builtin_synonyms());
        const std::string text = read(d.paths.mapping_config);
        EXPECT_TRUE(text.starts_with("{\n  \"mappings\": {\n    \"Beschreibung\": [\n      \"Description\","))
            << text;
        EXPECT_NE(text.find("\"Größe\""), std::string::npos) << "UTF-8 as it is, not escaped";
        std::filesystem::path backup = d.paths.mapping_config;
        backup += ".bak";
        EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing to keep";
        EXPECT_FALSE(d.drew_text(t.synonyms_builtin));

        // a new group at the end of the long list is scrolled to and takes the typing at once
        d.click("syn_add_group");
        d.frames(2);
        // Sent straight to ImGui without clicking a field, so the text arrives only if the new
        // group's name field took the focus by itself.
        ImGui::GetIO().AddInputCharactersUTF8("Menge");
        d.frame();
        // The built-in table fills indexes 0 to 8, so the added group is 9; this id must change
        // whenever a built-in group is added or removed.
        ASSERT_NE(d.find("syn_9_key"), nullptr);
        EXPECT_EQ(d.find("syn_9_key")->text, "Menge");
        EXPECT_LT(d.find("syn_9_key")->max.y, d.find("syn_add_group")->min.y) << "in view above the buttons";
    }
}

TEST(SynonymsWindow, ABrokenFileIsReportedAtStartUpAndKeptOnTheFirstSave) {
    const std::string broken = "{\n  \"mappings\": {\n    \"Nr.\": [\"Nr\",]\n  }\n}\n";
    for (Language lang : {Language::German, Language::English, Language::Russian}) {
        // The language has to be in the config file before construction, because the problem is
        // put into words at start-up; setting it on the state afterwards, as the other tests do,
        // would be too late.
        Driver d([&](const TempDir& folder) {
            folder.write("mapping_config.json", broken);
            // Indexed by the enum's value, so the order must follow Language; the assertion after
            // construction catches a mismatch.
            const char* names[] = {"German", "English", "Russian"};
            folder.write("korvalen_config.json", std::string("{\"language\": \"") +
                                                     names[static_cast<int>(lang)] +
                                                     "\", \"theme\": \"Light\"}");
        });
        ASSERT_EQ(d.state.language, lang);
        const std::string line =
            describe_config_problem({ConfigProblem::Kind::syntax, 3, 18, {}}, texts_for(lang));
        EXPECT_EQ(d.state.log_lines, std::vector<std::string>{line});
        EXPECT_EQ(d.state.status_message, line);
        EXPECT_NE(line.find("3"), std::string::npos);
        EXPECT_EQ(d.state.mapping_config.mappings, builtin_synonyms());
        d.frame();
        EXPECT_TRUE(d.drew_text(line)) << "in the status line";
        EXPECT_EQ(read(d.paths.mapping_config), broken) << "untouched until saved";
        open_window(d);
        d.click("syn_save");
        d.frame();
        std::filesystem::path backup = d.paths.mapping_config;
        backup += ".bak";
        // The backup is a copy of the bytes, so even text that could not be parsed survives the
        // save.
        EXPECT_EQ(read(backup), broken);
        EXPECT_EQ(load_mapping_config(d.paths.mapping_config).problem, ConfigProblem{});
    }
}

}  // namespace
}  // namespace korvalen::app
