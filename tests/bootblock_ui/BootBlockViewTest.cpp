// The boot block viewer in real frames: the disk's boot block and a library entry chosen with the
// mouse, the toolbar's Add to Library and Install to Disk through their dialogs.

#include "ui/bootblock/BootBlockView.h"
#include "core/bootblock/BrainFile.h"
#include "tests/bootblock_ui/ItemPress.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

namespace vsl::ui {
namespace {

using test::Press;
using test::WindowNamed;

TEST(BootBlockView, ChooseAnEntryInstallItAndAddTheDisksBootBlock)
{
    test::TempDir dir;
    core::BootBlockLibrary library;
    library.Load(dir.Path());
    std::vector<uint8_t> entry0(512, 0x11), entry1(512, 0x22);
    ASSERT_TRUE(library.Save("Intro", entry0, entry1));
    core::BrainFile brain;

    const auto image = test::ReadFileBytes(test::AdfDir() / "testofs.adf");
    const std::vector<uint8_t> disk0(image.begin(), image.begin() + 512),
        disk1(image.begin() + 512, image.begin() + 1024);

    BootBlockView view;
    view.browser.bootBlockLibrary = &library;
    view.browser.identifyBootBlock = [&](const auto& b0, const auto& b1) { return brain.IdentifyBootBlock(b0, b1); };
    view.browser.findBrainEntry = [&](const std::string& name) { return brain.FindByName(name); };
    std::vector<std::vector<uint8_t>> installed;
    view.browser.installBootBlock = [&](const auto& b0, const auto& b1) {
        installed.push_back(b0);
        installed.back().insert(installed.back().end(), b1.begin(), b1.end());
    };
    std::vector<std::string> registered;
    view.browser.addToBrainfile = [&](const std::string& name, const auto&, const auto&) {
        registered.push_back(name);
    };
    std::vector<uint32_t> navigated;
    view.SetOnNavigate([&](uint32_t block) { navigated.push_back(block); });
    view.browser.hasDisk = true;
    view.SetData(disk0, disk1);
    core::BootBlockInfo known;
    known.identified = true;
    known.name = "Test pattern";
    known.className = "Standard";
    known.classCode = "s";
    view.SetBootBlockInfo(known);
    view.Open();

    test::HeadlessUi ui(ImVec2(1400, 900));
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1200, 800), ImGuiCond_Always);
        view.Draw();
    };
    ui.Frames(3, draw);
    EXPECT_EQ(view.GetData(), image.size() >= 1024 ? std::vector<uint8_t>(image.begin(), image.begin() + 1024)
                                                   : std::vector<uint8_t>{});

    // The list on the left: pick the library entry.
    ImGuiWindow* sources = WindowNamed("##bb_sources");
    ASSERT_NE(sources, nullptr);
    ImVec2 at;
    // The row is pushed under its name's own id scope.
    ASSERT_TRUE(test::FindItem(ui, draw, sources, ImHashStr("Intro", 0, sources->GetID("Intro")), at));
    test::ClickAt(ui, draw, at);
    EXPECT_EQ(view.browser.source, BootBlockBrowser::kLibraryEntry);
    EXPECT_EQ(view.GetData()[0], 0x11);

    ImGuiWindow* window = WindowNamed("###Boot Block Viewer");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Press(ui, draw, window, "Install to Disk"));
    ui.Frames(2, draw);
    ImGuiWindow* confirm = WindowNamed("Install Boot Block");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(Press(ui, draw, confirm, "Install"));
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0], library.Read("Intro"));

    // Back to the disk, then add its boot block to the library under the name it is known by.
    view.SelectCurrentDisk();
    ui.Frames(2, draw);
    ASSERT_TRUE(Press(ui, draw, window, "Add to Library"));
    ui.Frames(2, draw);
    ImGuiWindow* add = WindowNamed("Add Boot Block to Library");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(Press(ui, draw, add, "Save"));
    EXPECT_EQ(registered, (std::vector<std::string>{"Test pattern"}));
    EXPECT_EQ(library.Read("Test pattern"), std::vector<uint8_t>(image.begin(), image.begin() + 1024));
    EXPECT_EQ(view.browser.selectedEntryName, "Test pattern");

    view.Close();
    ui.Frames(2, draw);
}

}  // namespace
}  // namespace vsl::ui
