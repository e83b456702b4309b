/*
 * Checks how the list of workspaces, each with a name and one layout per screen profile, travels
 * between memory and workspaces.json. Tests fill the public list and call Save(), or write JSON
 * and call Load(), then compare the list, the JSON or the raw text. Elements that break the rules
 * are dropped one by one, whereas a file that does not parse is copied aside whole and gives an
 * empty list. The static ToJson, ReadLayout and WriteLayout are also tried without a file.
 */
#include "core/settings/WorkspaceManager.h"
#include "core/settings/ProfilePath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

using nlohmann::json;
using test::ReadText;
using test::TempFolder;
using test::WriteText;
using Workspace = WorkspaceManager::Workspace;

class Workspaces : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir / "workspaces.json"; }
    WorkspaceManager LoadText(const std::string& text)
    {
        WriteText(File(), text);
        WorkspaceManager manager(File());
        manager.Load();
        return manager;
    }
    TempFolder dir;
};

// Builds a workspace whose two layouts differ in their ImGui text and panels, so a mix-up between
// Hires and Lores cannot go unnoticed. The text holds line breaks and the name a non-ASCII letter,
// both of which must survive JSON.
Workspace SampleWorkspace()
{
    Workspace workspace{"Debug \xc3\xa9", {}};
    WorkspaceManager::Layout hires;
    hires.windowStates = {{"Block", true}, {"Log", false}};
    hires.sectionStates = {{"Registers", true}};
    hires.imguiLayout = "[Window][Block]\nPos=0,0\nSize=800,600\n\nDockSpace ID=0x00000000 Pos=0,40 Size=1920,1040\n";
    hires.blockBytesPerLine = 32;
    // The last member is the open state: 1 is open, 0 closed and -1 not known. The first id lies
    // above the signed 32-bit maximum, so it must be kept as an unsigned value.
    hires.panels = {{"Tools", 0xAD001234u, 1}, {"Side", 7, 0}, {"Unknown", 9, -1}};
    WorkspaceManager::Layout lores = hires;
    lores.imguiLayout = "[Window][Block]\nPos=0,0\nSize=400,300\n";
    lores.panels.clear();
    workspace.layouts = {{ScreenProfile::Hires, hires}, {ScreenProfile::Lores, lores}};
    return workspace;
}

bool SameLayout(const WorkspaceManager::Layout& a, const WorkspaceManager::Layout& b)
{
    // Sizes are compared first so that the index below stays valid in both lists. Panel order
    // counts: the same panels in another order are not equal.
    if (a.panels.size() != b.panels.size()) {
        return false;
    }
    for (size_t i = 0; i < a.panels.size(); ++i) {
        if (a.panels[i].name != b.panels[i].name || a.panels[i].id != b.panels[i].id ||
            a.panels[i].open != b.panels[i].open) {
            return false;
        }
    }
    return a.windowStates == b.windowStates && a.sectionStates == b.sectionStates && a.imguiLayout == b.imguiLayout &&
           a.blockBytesPerLine == b.blockBytesPerLine;
}

TEST_F(Workspaces, SaveAndLoadKeepEveryLayoutAndPanel)
{
    WorkspaceManager manager(File());
    manager.workspaces = {SampleWorkspace(), Workspace{"Empty", {}}};
    ASSERT_TRUE(manager.Save());

    const std::string text = ReadText(File());
    const json saved = json::parse(text);
    EXPECT_TRUE(saved[0].contains("imguiLayout")) << "Hires sits flat";
    // The Lores layout is nested under its own key, while the Hires keys stand directly beside the
    // name.
    EXPECT_TRUE(saved[0].at("lores").contains("imguiLayout"));
    EXPECT_EQ(saved[0].at("panels")[0].at("open"), true);
    EXPECT_EQ(saved[0].at("panels")[1].at("open"), false);
    // An open state of -1 is written by leaving the key out, which reads back as -1.
    EXPECT_FALSE(saved[0].at("panels")[2].contains("open"));
    EXPECT_EQ(saved[1], (json{{"name", "Empty"}}));
    // These positions pin the alphabetical key order. The first "imguiLayout" in the text is the
    // Hires one, so it comes before the nested "lores" object.
    EXPECT_LT(text.find("\"blockBytesPerLine\""), text.find("\"imguiLayout\""));
    EXPECT_LT(text.find("\"imguiLayout\""), text.find("\"lores\""));
    EXPECT_NE(text.find("Debug \xc3\xa9"), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    WorkspaceManager loaded(File());
    loaded.Load();
    ASSERT_EQ(loaded.workspaces.size(), 2u);
    const auto& original = manager.workspaces[0];
    const auto& back = loaded.workspaces[0];
    EXPECT_EQ(back.name, original.name);
    ASSERT_EQ(back.layouts.size(), 2u);
    EXPECT_TRUE(SameLayout(back.layouts.at(ScreenProfile::Hires), original.layouts.at(ScreenProfile::Hires)));
    EXPECT_TRUE(SameLayout(back.layouts.at(ScreenProfile::Lores), original.layouts.at(ScreenProfile::Lores)));
    EXPECT_TRUE(loaded.workspaces[1].layouts.empty());

    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(ReadText(File()), text) << "byte-stable when nothing changed";
}

TEST_F(Workspaces, ElementAndKeyRules)
{
    // Of these seven elements four stay: "OnlyName", "NumberLayout", "Keys" and the second
    // "OnlyName". The empty name, the missing name and the bare 7 are dropped without affecting
    // their neighbours.
    const json file = json::array({
        {{"name", "OnlyName"}},
        {{"name", "NumberLayout"}, {"imguiLayout", 5}, {"lores", "x"}},
        {{"name", ""}, {"imguiLayout", ""}},
        {{"imguiLayout", ""}},
        7,
        {{"name", "Keys"},
         {"imguiLayout", "L"},
         {"windowStates", {{"A", true}, {"B", "yes"}, {"C", 1}, {"D", false}}},
         {"blockBytesPerLine", 16.5},
         {"panels",
          {{{"name", "neg"}, {"id", -3}},
           {{"name", "frac"}, {"id", 2.5}},
           {{"name", ""}, {"id", 4}},
           {{"name", "noopen"}, {"id", 5}},
           {{"name", "open"}, {"id", 6}, {"open", false}},
           "junk"}}},
        {{"name", "OnlyName"}, {"imguiLayout", "second"}},
    });
    WorkspaceManager manager = LoadText(file.dump());
    ASSERT_EQ(manager.workspaces.size(), 4u);
    EXPECT_TRUE(manager.workspaces[0].layouts.empty());

    const auto& numberLayout = manager.workspaces[1].layouts;
    // An imguiLayout key of the wrong type still creates the Hires layout, with empty text. A
    // "lores" value that is not an object creates none.
    ASSERT_EQ(numberLayout.size(), 1u);
    EXPECT_EQ(numberLayout.at(ScreenProfile::Hires).imguiLayout, "");

    const auto& keys = manager.workspaces[2].layouts.at(ScreenProfile::Hires);
    // Only real booleans are taken, so "yes" and 1 vanish instead of being converted.
    EXPECT_EQ(keys.windowStates, (std::map<std::string, bool>{{"A", true}, {"D", false}}));
    // 16.5 is not an integer, so the field falls back to 0 and is not cut to 16.
    EXPECT_EQ(keys.blockBytesPerLine, 0);
    // The negative id, the fractional id, the empty name and the plain string are dropped. The two
    // left differ in their open key: absent gives -1, false gives 0.
    ASSERT_EQ(keys.panels.size(), 2u);
    EXPECT_EQ(keys.panels[0].name, "noopen");
    EXPECT_EQ(keys.panels[0].open, -1);
    EXPECT_EQ(keys.panels[1].open, 0);

    const Workspace* found = manager.FindWorkspace("OnlyName");
    ASSERT_NE(found, nullptr);
    // Equal names both stay in the list, so the lookup must settle on one. It is also
    // case-sensitive, as the next check shows.
    EXPECT_EQ(found, &manager.workspaces[0]) << "the first of two equal names";
    EXPECT_EQ(manager.FindWorkspace("onlyname"), nullptr);

    const json rewritten = WorkspaceManager::ToJson(manager.workspaces);
    EXPECT_EQ(rewritten[0], (json{{"name", "OnlyName"}}));
    EXPECT_EQ(rewritten[1].at("imguiLayout"), "");
    EXPECT_FALSE(rewritten[1].contains("lores"));
    EXPECT_EQ(rewritten.size(), 4u);
}

TEST_F(Workspaces, MissingFileAndTopLevelObject)
{
    WorkspaceManager manager(File());
    // Filled before Load() so that an untouched list can be told from a cleared one.
    manager.workspaces = {Workspace{"Kept", {}}};
    manager.Load();
    ASSERT_EQ(manager.workspaces.size(), 1u) << "no file: list unchanged";

    // An object parses but is not a list of workspaces: the result is empty, and no copy is made
    // since the text is valid JSON.
    EXPECT_TRUE(LoadText(R"({"name": "x"})").workspaces.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "workspaces.json.bad"));
}

TEST_F(Workspaces, UnparsableFileIsKeptAsideBeforeTheNextSave)
{
    // The first element is complete, but the text ends after the comma. "Mine" is therefore not
    // loaded and lives on only in the copy, which the next save must not touch.
    const std::string broken = R"([{"name": "Mine", "imguiLayout": "Pos=1,1"}, )";
    WorkspaceManager manager = LoadText(broken);
    EXPECT_TRUE(manager.workspaces.empty());
    EXPECT_EQ(ReadText(dir / "workspaces.json.bad"), broken);
    EXPECT_EQ(ReadText(File()), broken);

    manager.workspaces.push_back(Workspace{"New", {}});
    ASSERT_TRUE(manager.Save());
    EXPECT_EQ(json::parse(ReadText(File())), json::parse(R"([{"name": "New"}])"));
    EXPECT_EQ(ReadText(dir / "workspaces.json.bad"), broken);
}

TEST_F(Workspaces, FailedSaveKeepsTheOldFile)
{
    // A folder in the file's place cannot be replaced; the save reports it.
    std::filesystem::create_directories(File() / "x");
    WorkspaceManager manager(File());
    manager.workspaces.push_back(Workspace{"New", {}});
    EXPECT_FALSE(manager.Save());
    // The inner folder still being there shows that the failed save removed nothing on its way.
    EXPECT_TRUE(std::filesystem::is_directory(File() / "x"));
}

TEST_F(Workspaces, DefaultLocationIsTheProfileFolder)
{
    SetProfileFolder(dir.Path());
    const WorkspaceManager manager;
    // Reset before the path is asked for: the manager must have fixed its path when it was built.
    // With an empty profile folder the default is the bare relative file name.
    SetProfileFolder({});
    EXPECT_EQ(manager.FilePath(), File());
    EXPECT_EQ(WorkspaceManager().FilePath(), std::filesystem::path("workspaces.json"));
}

TEST_F(Workspaces, WriteLayoutLeavesOtherMembersAlone)
{
    // "extra" is not a layout key and must stay, while the old "panels" string is a layout key and
    // is replaced by an empty array.
    json object = {{"name", "W"}, {"extra", 1}, {"panels", "old"}};
    WorkspaceManager::WriteLayout(object, WorkspaceManager::Layout{});
    EXPECT_EQ(object.at("extra"), 1);
    EXPECT_EQ(object.at("panels"), json::array());
    EXPECT_EQ(object.at("windowStates"), json::object());
    EXPECT_EQ(object.at("blockBytesPerLine"), 0);
    // A JSON value that is not an object reads as an empty layout instead of throwing.
    EXPECT_EQ(WorkspaceManager::ReadLayout("x").imguiLayout, "");
}

}  // namespace
}  // namespace vsl::core
