// The boot-block panel under the block window's hex view and its "Add to Brainfile" dialog: the texts
// for known and unknown boot blocks, the dialog's fresh draft, and Add and Save pressed with the
// mouse in real frames.

#include "ui/bootblock/BootBlockPanel.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "tests/bootblock_ui/ItemPress.h"
#include "tests/disk/TestImages.h"
#include "ui/disk/BlockEditorView.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace vsl::ui {
namespace {

core::BootBlockInfo Known()
{
    core::BootBlockInfo info;
    info.identified = true;
    info.name = "Lamer Exterminator";
    info.classCode = "v";
    info.className = "Virus";
    info.bootable = true;
    info.kickstart = "1.3";
    info.crc32 = "12345678";
    info.isVirus = true;
    return info;
}

TEST(BootBlockPanel, Texts)
{
    auto t = BootBlockPanel::TextsFor(Known());
    EXPECT_EQ(t.first, "Virus");
    EXPECT_EQ(t.second, " | Bootable | 1.3 | CRC32: 12345678");
    core::BootBlockInfo bare;
    bare.identified = true;
    t = BootBlockPanel::TextsFor(bare);
    EXPECT_EQ(t.second, " | Non-Bootable |  | CRC32: ");  // every part, even empty ones
    core::BootBlockInfo unknown;
    EXPECT_EQ(BootBlockPanel::TextsFor(unknown).first, "Unknown Bootblock");
    EXPECT_EQ(BootBlockPanel::TextsFor(unknown).second, "");
    unknown.crc32 = "0000ABCD";
    EXPECT_EQ(BootBlockPanel::TextsFor(unknown).second, " | CRC32: 0000ABCD");
}

TEST(BootBlockPanel, DialogDraft)
{
    BootBlockPanel panel;
    core::BootBlockInfo unknown;
    unknown.crc32 = "0000ABCD";
    unknown.file = "x";
    panel.SetBootBlockInfo(unknown);
    panel.OpenAddDialog();
    EXPECT_TRUE(panel.IsDialogOpen());
    EXPECT_EQ(panel.Draft().crc32, "0000ABCD");
    EXPECT_EQ(panel.Draft().classCode, "s");
    EXPECT_EQ(panel.Draft().className, "Standard");
    EXPECT_EQ(panel.Draft().kickstart, "1.2+");
    EXPECT_TRUE(panel.Draft().bootable);
    panel.ChooseClass(1);
    EXPECT_EQ(panel.Draft().className, "Game");
    panel.ChooseClass(5);
    EXPECT_EQ(panel.Draft().classCode, "dp");
    EXPECT_EQ(panel.Draft().className, "Unknown");
    panel.Draft().name = "Typed";
    panel.SetBootBlockInfo(Known());  // the shown record changes underneath; the draft stays
    EXPECT_EQ(panel.Draft().name, "Typed");
    panel.SaveDialog();  // without a callback: closes, changes nothing
    EXPECT_FALSE(panel.IsDialogOpen());
    panel.OpenAddDialog();  // always a fresh draft
    EXPECT_EQ(panel.Draft().name, "");
    EXPECT_EQ(panel.ClassIndex(), 0);
    panel.CancelDialog();
    EXPECT_FALSE(panel.IsDialogOpen());
}

using test::Press;
using test::WindowNamed;

TEST(BootBlockPanel, AddAndSaveInTheBlockWindow)
{
    core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "testofs.adf")));
    core::DefinitionManager definitions;
    BlockEditorView view;
    view.SetDefinitionManager(&definitions);
    view.SetOnReadBlock([&](uint32_t b) { return handler.ReadBlock(b); });
    view.SetOnAnalyzeBlock([&](uint32_t b, std::span<const uint8_t> d) { return handler.AnalyzeBlock(b, d); });
    std::vector<core::BootBlockInfo> saved;
    view.SetOnAddToBrainfile([&](const core::BootBlockInfo& info) { saved.push_back(info); });
    core::BootBlockInfo unknown;
    unknown.crc32 = "5CADFD9E";
    view.SetBootBlockInfo(unknown);
    view.Open();
    view.GoToBlock(0);

    test::HeadlessUi ui;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1100, 700), ImGuiCond_Always);
        view.Draw();
    };
    ui.Frames(3, draw);
    const float oneLine = view.GetBottomHeight();
    ImGuiWindow* window = WindowNamed("###Block");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Press(ui, draw, window, "Add"));
    EXPECT_TRUE(view.GetBootBlockPanel().IsDialogOpen());
    ui.Frames(2, draw);
    ImGuiWindow* dialog = WindowNamed("Add to Brainfile");
    ASSERT_NE(dialog, nullptr);
    view.GetBootBlockPanel().Draft().name = "Mine";
    ASSERT_TRUE(Press(ui, draw, dialog, "Save"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Mine");
    EXPECT_EQ(saved[0].crc32, "5CADFD9E");
    EXPECT_EQ(saved[0].classCode, "s");
    EXPECT_FALSE(view.GetBootBlockPanel().IsDialogOpen());

    // Identified: two lines reserved, and no "Add" button any more.
    view.SetBootBlockInfo(Known());
    ui.Frames(2, draw);
    EXPECT_GT(view.GetBottomHeight(), oneLine);
    EXPECT_FALSE(Press(ui, draw, window, "Add"));
    // Away from the boot block the panel is gone and one line is enough.
    view.GoToBlock(880);
    ui.Frames(2, draw);
    EXPECT_FLOAT_EQ(view.GetBottomHeight(), oneLine);
}

}  // namespace
}  // namespace vsl::ui
