/*
 * Checks the store that keeps ImGui's [Table] sections apart from the rest of the ini text, one
 * file per screen profile. Sections come in from ini text, from a file or from the live ImGui
 * context, are held in text, and go out to a file or back into an ini string. Most tests need only
 * strings and a temporary folder; those about capturing and table ids run real headless frames. An
 * empty store is a special case throughout: it writes no file and leaves ini text alone.
 */
#include "ui/layout/TableLayoutStore.h"

#include "HeadlessUi.h"
#include "core/settings/ProfilePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using vsl::ui::TableLayoutStore;

// Binary mode keeps line endings as they are on disk. A file that can't be opened reads as an
// empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

struct SplitCase {
    const char* name;
    const char* ini;
    const char* tables;
    const char* rest;
};

class TableTextSplit : public testing::TestWithParam<SplitCase> {};

// Both functions get the same input, so together the cases show that a line goes either to the
// tables or to the rest.
TEST_P(TableTextSplit, ExtractAndStripShareTheText)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(TableLayoutStore::ExtractTables(c.ini), c.tables);
    EXPECT_EQ(TableLayoutStore::StripTables(c.ini), c.rest);
}

// A table section runs from its header to the next line that opens another section, and the blank
// line before that goes with it. A last line without a newline gains one, as [Window][B] does, but
// empty input stays empty. Carriage returns are kept as part of their line.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableTextSplit,
    testing::Values(
        SplitCase{"NoTables", "[Window][A]\nPos=1,2\n\n[Window][B]", "", "[Window][A]\nPos=1,2\n\n[Window][B]\n"},
        SplitCase{
            "TableThenDocking",
            "[Window][A]\nPos=1,2\n[Table][0x6A9A5C90,6]\nColumn 0  Weight=2.0461 Sort=0v\n\n[Docking][Data]\nX\n",
            "[Table][0x6A9A5C90,6]\nColumn 0  Weight=2.0461 Sort=0v\n\n", "[Window][A]\nPos=1,2\n[Docking][Data]\nX\n"},
        SplitCase{"ShortHeaderIsNotATable", "[Table\nColumn 0\n", "", "[Table\nColumn 0\n"},
        SplitCase{"CarriageReturnStays", "[Table][0x1,1]\r\nColumn 0\r\n", "[Table][0x1,1]\r\nColumn 0\r\n", ""},
        SplitCase{"Empty", "", "", ""}),
    [](const testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

class TableStoreFiles : public testing::Test {
protected:
    vsl::test::UiTempFolder folder;
    TableLayoutStore store;
    const std::string tables = "[Table][0xBE9496E9,8]\nColumn 0  Weight=1.0000\n\n";
};

TEST_F(TableStoreFiles, SaveWritesCommentAndSectionsAndLoadReadsThemBack)
{
    store.text = tables;
    store.Save(folder.path / "t.ini");
    EXPECT_EQ(ReadFile(folder.path / "t.ini"), std::string(TableLayoutStore::kFileComment) + tables);
    TableLayoutStore other;
    // Load takes only the table sections, so the leading file comment does not end up in text.
    other.Load(folder.path / "t.ini");
    EXPECT_EQ(other.text, tables);
}

// With no columns held, Save leaves the disk alone, so a session that captured nothing can't wipe
// out columns saved earlier.
TEST_F(TableStoreFiles, EmptyStoreNeitherCreatesNorTruncates)
{
    store.Save(folder.path / "none.ini");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "none.ini"));
    WriteFile(folder.path / "keep.ini", "precious");
    store.Save(folder.path / "keep.ini");
    EXPECT_EQ(ReadFile(folder.path / "keep.ini"), "precious");
}

TEST_F(TableStoreFiles, SwitchFileCarriesColumnsToAProfileWithoutAFile)
{
    store.file = folder.path / "table_layout.ini";
    store.text = tables;
    // False means that no columns were loaded, not that the switch failed: file already names the
    // new path.
    EXPECT_FALSE(store.SwitchFile(folder.path / "table_layout_lores.ini"));
    EXPECT_EQ(store.text, tables);
    EXPECT_EQ(store.file, folder.path / "table_layout_lores.ini");
    // The old profile's file got the columns on the way out.
    EXPECT_NE(ReadFile(folder.path / "table_layout.ini").find(tables), std::string::npos);
}

// A file that exists but holds no tables differs from a missing one: the columns are dropped
// instead of carried over, although the result is false in both cases.
TEST_F(TableStoreFiles, SwitchFileToACommentOnlyFileEmptiesTheStore)
{
    WriteFile(folder.path / "lores.ini", TableLayoutStore::kFileComment);
    store.file = folder.path / "hires.ini";
    store.text = tables;
    EXPECT_FALSE(store.SwitchFile(folder.path / "lores.ini"));
    EXPECT_TRUE(store.text.empty());
}

TEST_F(TableStoreFiles, SwitchFileLoadsTheOtherProfilesColumns)
{
    const std::string lores = "[Table][0x00000001,2]\nColumn 0  Width=50\n\n";
    // The [Window] section put in here must not reach text, as the store keeps tables only.
    WriteFile(folder.path / "lores.ini",
              std::string(TableLayoutStore::kFileComment) + "[Window][X]\nPos=1,1\n" + lores);
    store.file = folder.path / "hires.ini";
    store.text = tables;
    EXPECT_TRUE(store.SwitchFile(folder.path / "lores.ini"));
    EXPECT_EQ(store.text, lores);
}

// An empty store returns the input with its own tables intact. Otherwise these are all removed,
// even those with other ids, and the stored ones are appended at the end.
TEST_F(TableStoreFiles, ApplyToReplacesTablesOnlyWhenSomeAreStored)
{
    const std::string ini = "[Window][A]\nPos=1,2\n[Table][0x2,1]\nColumn 0\n";
    EXPECT_EQ(store.ApplyTo(ini), ini);
    store.text = tables;
    EXPECT_EQ(store.ApplyTo(ini), "[Window][A]\nPos=1,2\n" + tables);
}

TEST_F(TableStoreFiles, FileForNamesThePerProfileFileInTheProfileFolder)
{
    vsl::core::SetProfileFolder(folder.path);
    EXPECT_EQ(TableLayoutStore::FileFor(vsl::core::ScreenProfile::Hires), folder.path / "table_layout.ini");
    EXPECT_EQ(TableLayoutStore::FileFor(vsl::core::ScreenProfile::Lores), folder.path / "table_layout_lores.ini");
    // The profile folder is process-wide and has to be reset for the tests that follow.
    vsl::core::SetProfileFolder({});
}

// A table drawn in a real frame: its columns are captured, survive a frame without tables, and
// ResetAll forgets them together with the file.
TEST_F(TableStoreFiles, CaptureTakesLiveTablesAndResetAllForgetsThem)
{
    vsl::test::HeadlessUi ui;
    store.file = folder.path / "table_layout.ini";
    store.Capture();
    EXPECT_TRUE(store.text.empty());
    ui.Frames(2, [] {
        ImGui::Begin("Tables");
        // ImGui writes a settings section only for tables with something to save; without the
        // Resizable flag there would be nothing to capture.
        if (ImGui::BeginTable("##t", 3, ImGuiTableFlags_Resizable)) {
            ImGui::TableSetupColumn("A");
            ImGui::TableSetupColumn("B");
            ImGui::TableSetupColumn("C");
            ImGui::TableHeadersRow();
            ImGui::EndTable();
        }
        ImGui::End();
    });
    store.Capture();
    // rfind with position 0 tests for a prefix. The number after the comma in the header is the
    // column count, 3 here.
    ASSERT_EQ(store.text.rfind("[Table][0x", 0), 0u) << store.text;
    EXPECT_NE(store.text.find(",3]"), std::string::npos);
    const std::string captured = store.text;
    store.Save(store.file);
    ASSERT_TRUE(std::filesystem::exists(store.file));

    store.ResetAll();
    EXPECT_TRUE(store.text.empty());
    EXPECT_FALSE(std::filesystem::exists(store.file));
    // ImGui's own settings must lose the tables too, or the next Capture would bring them back.
    EXPECT_EQ(TableLayoutStore::ExtractTables(ImGui::SaveIniSettingsToMemory()), "");
    EXPECT_EQ(store.ApplyTo("[Window][A]\n"), "[Window][A]\n");
}

// The same name gives the same id in window A and in window B below a pushed id. ImGui keys saved
// columns by table id, so an id that varied with the window would give each place its own section.
TEST(StableTableId, IgnoresTheWindowIdStack)
{
    vsl::test::HeadlessUi ui;
    ImGuiID inA = 0;
    ImGuiID inB = 0;
    ui.Frame([&] {
        ImGui::Begin("A");
        inA = vsl::ui::StableTableId("FileTree");
        ImGui::End();
        ImGui::Begin("B");
        ImGui::PushID(7);
        inB = vsl::ui::StableTableId("FileTree");
        ImGui::PopID();
        ImGui::End();
    });
    EXPECT_EQ(inA, inB);
    EXPECT_NE(inA, vsl::ui::StableTableId("Other"));
}

}  // namespace
