// The TOSEC Browser window in headless ImGui frames: where its table stands after a request to show
// an entry.

#include "ui/identify/TosecBrowserView.h"
#include "core/identify/TosecManager.h"
#include "tests/disk_import/TestImages.h"
#include "tests/shell/HeadlessImGui.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <string>

namespace {

// The inner window of the window's scrolling table of entries.
ImGuiWindow* ResultsTable()
{
    for (int i = 0; i < ImGui::GetCurrentContext()->Tables.GetMapSize(); ++i) {
        ImGuiTable* table = ImGui::GetCurrentContext()->Tables.TryGetMapData(i);
        if (table != nullptr && (table->Flags & ImGuiTableFlags_ScrollY) != 0 && table->InnerWindow != nullptr &&
            table->ColumnsCount >= 8)
            return table->InnerWindow;
    }
    return nullptr;
}

// "Find in TOSEC Browser" for a disk the catalogue lacks selects no row; the row the user clicks next
// is selected where it stands, the table not scrolled to it as though it had been asked for.
TEST(TosecBrowserView, ADiskTheCatalogueLacksLeavesTheNextClickedRowWhereItStands)
{
    vsl::test::ScratchDir dir;
    std::filesystem::create_directories(dir.Path() / "tosec");
    {
        std::ofstream out(dir.Path() / "tosec" / "tosec.json");
        out << "[";
        for (int i = 0; i < 300; ++i) {
            out << (i ? "," : "")
                << fmt::format(
                       R"j({{"name": "Game {0:03} (1990)(Maker)", "Title": "Game {0:03}", "roms": [{{"name": "Game {0:03}.adf", "md5": "{0:032x}"}}]}})j",
                       i + 1);
        }
        out << "]";
    }
    vsl::core::TosecManager catalogue;
    catalogue.InitializeFrom(dir.Path());
    catalogue.Shutdown();
    ASSERT_EQ(catalogue.GetEntryCount(), 300u) << catalogue.LoadStatus();
    vsl::ui::TosecBrowserView view(catalogue, nullptr);
    vsl::test::HeadlessImGui imgui;
    const auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 700));
        view.Draw();
    };
    view.SelectEntry("ffffffffffffffffffffffffffffffff");
    for (int i = 0; i < 4; ++i) imgui.Frame(body);
    ASSERT_LT(view.Model().SelectedIndex(), 0);
    ImGuiWindow* table = ResultsTable();
    ASSERT_NE(table, nullptr);
    const float scroll = table->Scroll.y;
    // A row near the table's lower edge.
    const float y = table->InnerRect.Max.y - 2.5f * ImGui::GetTextLineHeightWithSpacing();
    imgui.Click(table->InnerRect.Min.x + 30.0f, y, body);
    for (int i = 0; i < 3; ++i) imgui.Frame(body);
    EXPECT_GE(view.Model().SelectedIndex(), 5) << "the click selected no row near the table's lower edge";
    EXPECT_EQ(table->Scroll.y, scroll) << "the table jumped to the clicked row";
}

}  // namespace
