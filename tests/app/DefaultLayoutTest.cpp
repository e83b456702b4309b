#include "app/DefaultLayout.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

// The built-in layout must be read by the ImGui we link against, window by window and column by
// column; a typo in the text would silently leave the first run unarranged.
class DefaultLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::LoadIniSettingsFromMemory(vsl::core::DefaultLayout::Text());
    }
    void TearDown() override { ImGui::DestroyContext(); }

    static ImGuiWindowSettings* Window(const char* name) { return ImGui::FindWindowSettings(ImHashStr(name)); }
};

TEST_F(DefaultLayoutTest, EveryWindowRectangleIsLoaded)
{
    struct Case {
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"WindowOverViewport_11111111", 0, 32, 1280, 688},
        {"Documents##panel_AD001234", 0, 32, 400, 400},
        {"Block", 402, 32, 500, 400},
        {"Block Details", 0, 434, 902, 286},
        {"Block Type Map", 904, 32, 376, 688},
        {"Disk Bitmap", 904, 32, 376, 688},
        {"NDOS Map", 904, 32, 376, 688},
        {"Change Map", 1524, 22, 376, 1066},
        {"DMS Information", 0, 516, 400, 284},
        {"Identify Disk", 0, 516, 400, 284},
        {"###AudioPlayer", 0, 0, 980, 1035},
    };
    for (const Case& c : cases) {
        ImGuiWindowSettings* s = Window(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->Pos.x, c.x) << c.name;
        EXPECT_EQ(s->Pos.y, c.y) << c.name;
        EXPECT_EQ(s->Size.x, c.w) << c.name;
        EXPECT_EQ(s->Size.y, c.h) << c.name;
        EXPECT_FALSE(s->Collapsed) << c.name;
    }
}

TEST_F(DefaultLayoutTest, TableColumnDefaultsAreLoaded)
{
    ImGuiTableSettings* files = ImGui::TableSettingsFindByID(0x6A9A5C90);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->ColumnsCount, 6);
    const float weights[] = {2.0461f, 0.5208f, 0.3667f, 0.5155f, 1.2967f, 1.2542f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(files->GetColumnSettings()[i].WidthOrWeight, weights[i]) << i;
        EXPECT_TRUE(files->GetColumnSettings()[i].IsStretch) << i;
    }
    EXPECT_EQ(files->GetColumnSettings()[0].SortOrder, 0);
    EXPECT_EQ(files->GetColumnSettings()[0].SortDirection, ImGuiSortDirection_Ascending);
    EXPECT_EQ(files->GetColumnSettings()[1].SortOrder, -1);

    ImGuiTableSettings* second = ImGui::TableSettingsFindByID(0xBE9496E9);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->ColumnsCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(second->GetColumnSettings()[i].WidthOrWeight, 1.0f) << i;
}

}  // namespace
