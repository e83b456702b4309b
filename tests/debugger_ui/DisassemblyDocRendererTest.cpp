// The documentation pane's Markdown drawn in a frame without a window: every entry of the program's
// data file draws with its blocks and tables opened and closed in pairs (ImGui stops at the end of a
// frame that left one open), and a document's tables get the same ids every time it is drawn.

#include "ui/debugger/DisassemblyDocRenderer.h"
#include "core/debug/InstructionDocs.h"
#include "tests/shell/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using vsl::ui::DisassemblyDocRenderer;

void InWindow(vsl::test::HeadlessImGui& imgui, const std::function<void()>& body)
{
    imgui.Frame([&] {
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("docs");
        body();
        ImGui::End();
    });
}

TEST(DisassemblyDocRenderer, EveryEntryOfTheDataFileDrawsAndTablesKeepTheirIds)
{
    vsl::test::HeadlessImGui imgui;
    DisassemblyDocRenderer renderer;
    const std::string twoTables = "## T\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\ntext\n\n| c |\n|---|\n| 3 | 4 | 5 |\n";
    for (int frame = 0; frame < 2; ++frame) {
        InWindow(imgui, [&] { renderer.Render(twoTables); });
        EXPECT_EQ(renderer.TableIds(), (std::vector<std::string>{"##disasm_mdtbl0", "##disasm_mdtbl1"}));
    }

    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/assets/m68k_instruction_docs.json");
    const nlohmann::json docs = nlohmann::json::parse(in);
    ASSERT_GT(docs.size(), 60u);
    for (const auto& [key, text] : docs.items()) {
        InWindow(imgui, [&] { renderer.Render(text.get<std::string>()); });
        // The condition-code table of each entry.
        EXPECT_EQ(renderer.TableIds(), std::vector<std::string>{"##disasm_mdtbl0"}) << key;
    }
    // Text that is not Markdown at all, and nothing.
    InWindow(imgui, [&] { renderer.Render("| unclosed\n```\ncode without end"); });
    InWindow(imgui, [&] { renderer.Render(""); });
    EXPECT_TRUE(renderer.TableIds().empty());
}

}  // namespace
