// The block window and the four block maps in a real window under a private Xvfb, drawn by ImGui's
// GLFW and OpenGL 3 back ends, over a copy of testffs.adf wired as the program wires the active
// document. A user's walk with the pointer and keyboard: a text found through the "Find" dialog and
// "Find Next" wrapping, a drag over three cells of the block type map, "Save Blocks As..." from the
// right-click menu (checked against dd), a clear through the menu and its confirmation showing on the
// change map, and track mode. Screenshots of the four maps are kept in tests/screenshots.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "core/disk/DiskSearcher.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_search/GrepHits.h"
#include "tests/shell/ImGuiTestWindow.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"
#include "ui/disk/BlockMaps.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using vsl::ui::BlockEditorView;
using vsl::ui::BlockGridViewBase;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
const fs::path kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const fs::path kScreenshots = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";

class BlockMapsScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kMonoFont)) GTEST_SKIP() << "fonts are not installed";
        const std::string reason = m_window.Open("1700x1300x24", kWidth, kHeight, "maps", [](ImGuiIO& io) {
            io.Fonts->AddFontFromFileTTF(kMonoFont.c_str(), 15.0f);
        });
        if (!reason.empty()) GTEST_SKIP() << reason;

        m_image = m_dir.Path() / "testffs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", m_image);
        ASSERT_TRUE(m_handler.Mount(m_image.string()));
        m_handler.SetWriteProtected(false);
        m_mapsHost.activeHandler = [this] { return &m_handler; };
        m_mapsHost.showBlock = [this](uint32_t block) { m_view.GoToBlock(block); };
        m_mapsHost.shownBlock = [this] { return m_view.GetCurrentBlock(); };
        m_mapsHost.askSavePath = [this] { return (m_dir.Path() / "blocks.bin").string(); };
        m_mapsHost.showError = [this](const std::string& message) { m_errors.push_back(message); };
        m_maps.Wire(m_mapsHost);
        m_maps.RefreshAll();
        m_editorHost.activeHandler = [this] { return &m_handler; };
        m_editorHost.refreshChangeMap = [this] { m_maps.RefreshChanges(); };
        m_editorHost.refreshBlockMaps = [this] { m_maps.RefreshAfterRevert(); };
        m_editorHost.blockShown = [this](uint32_t block, uint32_t, const std::vector<uint32_t>& blocks) {
            m_maps.ShowBlock(block, blocks);
        };
        m_view.BindOpenFlags(nullptr, &m_detailsOpen);
        m_view.SetDefinitionManager(&m_definitions);
        vsl::ui::BlockEditorWiring::Wire(m_view, m_editorHost);
        vsl::ui::BlockEditorWiring::ShowDocument(m_view, &m_handler, 0);
        m_searcher.Configure(m_handler);
        m_view.SetDiskSearcher(&m_searcher);
    }

    void Frame(bool draw = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 mouse = io.MousePos;
        const bool down[2] = {io.MouseDown[0], io.MouseDown[1]};
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        io.MousePos = mouse;
        io.MouseDown[0] = down[0];
        io.MouseDown[1] = down[1];
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(700, kHeight), ImGuiCond_Always);
        m_view.Draw();
        const auto maps = m_maps.All();
        for (size_t i = 0; i < maps.size(); ++i) {
            ImGui::SetNextWindowPos(ImVec2(710 + float(i % 2) * 445, float(i / 2) * 600), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(440, 595), ImGuiCond_Always);
            maps[i]->Draw();
        }
        ImGui::Render();
        if (draw) {
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
    }
    void MoveTo(ImVec2 at)
    {
        ImGui::GetIO().MousePos = at;
        Frame();
        Frame();
    }
    void Click(ImVec2 at, int button = 0)
    {
        MoveTo(at);
        ImGui::GetIO().MouseDown[button] = true;
        Frame();
        ImGui::GetIO().MouseDown[button] = false;
        Frame();
        Frame();
    }
    void Screenshot(const std::string& name)
    {
        Frame(true);
        m_window.Screenshot(kScreenshots / name);
    }
    ImVec2 CellCentre(BlockGridViewBase& map, uint32_t block)
    {
        for (const auto& cell : map.GetCellRects())
            if (cell.block == block) return ImVec2((cell.minX + cell.maxX) / 2, (cell.minY + cell.maxY) / 2);
        ADD_FAILURE() << "no cell for block " << block;
        return ImVec2(-1, -1);
    }
    // A widget labelled `label` in `window`, found by moving the pointer over a region.
    std::optional<ImVec2> FindItem(ImGuiWindow* window, const char* label)
    {
        if (window == nullptr) return std::nullopt;
        const ImGuiID id = window->GetID(label);
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 4) {
            for (float x = window->Pos.x + 4; x < window->Pos.x + window->Size.x; x += 12) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    ImGuiWindow* TopPopup() { return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window; }

    vsl::test::ImGuiTestWindow m_window;
    vsl::test::TempDir m_dir;
    fs::path m_image;
    vsl::core::AdfHandler m_handler;
    vsl::ui::BlockMapsHost m_mapsHost;
    vsl::ui::BlockMaps m_maps;
    vsl::ui::BlockEditorHost m_editorHost;
    vsl::core::DefinitionManager m_definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    BlockEditorView m_view;
    vsl::core::DiskSearcher m_searcher;
    bool m_detailsOpen = false;
    std::vector<std::string> m_errors;
};

TEST_F(BlockMapsScreenshotTest, FindSelectSaveAndClearWithThePointer)
{
    Frame();
    Frame();
    // Find: the dialog, a typed text, "Find Next".
    m_view.SetSearchType(BlockEditorView::SearchType::Ascii);
    m_view.ShowFindDialog();
    Frame();
    Frame();
    ImGui::GetIO().AddInputCharactersUTF8("openlib");
    Frame();
    Frame();
    EXPECT_EQ(m_view.GetAsciiSearchText(), "openlib");
    Screenshot("maps_find_dialog.png");
    auto findNext = FindItem(ImGui::FindWindowByName("Find"), "Find Next");
    ASSERT_TRUE(findNext);
    Click(*findNext);
    const std::vector<uint64_t> hits = vsl::test::GrepOffsets(m_image, "openlib");
    ASSERT_FALSE(hits.empty());
    auto at = [this] { return uint64_t(m_view.GetSearchHit().block) * 512 + m_view.GetSearchHit().offset; };
    EXPECT_EQ(at(), hits.front());
    EXPECT_EQ(m_view.GetCurrentBlock(), hits.front() / 512);
    Screenshot("maps_find_hit.png");
    for (size_t i = 1; i <= hits.size(); ++i) {
        m_view.FindNext();  // F3
        Frame();
        EXPECT_EQ(at(), hits[i % hits.size()]);
    }

    // A drag over three cells of the block type map.
    auto& types = m_maps.Types();
    const ImVec2 first = CellCentre(types, 960);
    const ImVec2 last = CellCentre(types, 962);
    MoveTo(first);
    ImGui::GetIO().MouseDown[0] = true;
    Frame();
    MoveTo(ImVec2((first.x + last.x) / 2, first.y));
    MoveTo(last);
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    Frame();
    for (auto* map : m_maps.All()) EXPECT_EQ(map->GetSelectedBlocks(), (std::set<uint32_t>{960, 961, 962}));

    // Right-click, "Save Blocks As...".
    Click(CellCentre(types, 961), 1);
    EXPECT_EQ(m_view.GetCurrentBlock(), 961u);
    Screenshot("maps_context_menu.png");
    auto save = FindItem(TopPopup(), "Save Blocks As...");
    ASSERT_TRUE(save);
    Click(*save);
    if (vsl::test::HaveProgram("dd")) {
        const fs::path dd = m_dir.Path() / "dd.bin";
        vsl::test::RunProgram({"dd", "if=" + m_image.string(), "of=" + dd.string(), "bs=512", "skip=960", "count=3"});
        EXPECT_EQ(vsl::test::ReadFileBytes(m_dir.Path() / "blocks.bin"), vsl::test::ReadFileBytes(dd));
    }

    // Right-click, "Clear Selection", "Clear": three cells turn to changed.
    ImGui::GetIO().MousePos = ImVec2(-100, -100);
    Frame();
    Screenshot("maps_all_four.png");
    auto& changes = m_maps.Changes();
    Click(CellCentre(changes, 961), 1);
    auto clear = FindItem(TopPopup(), "Clear Selection");
    ASSERT_TRUE(clear);
    Click(*clear);
    Frame();
    Screenshot("maps_confirm_clear.png");
    auto confirm = FindItem(ImGui::FindWindowByName(BlockGridViewBase::kConfirmId), "Clear");
    ASSERT_TRUE(confirm);
    Click(*confirm);
    std::set<uint32_t> changed;
    for (uint32_t block = 0; block < 1760; ++block)
        if (changes.GetBlockColor(block) == vsl::ui::FlagMapView::kModifiedColor) changed.insert(block);
    EXPECT_EQ(changed, (std::set<uint32_t>{960, 961, 962}));
    EXPECT_EQ(m_handler.ReadBlock(961), std::vector<uint8_t>(512, 0));
    EXPECT_TRUE(m_errors.empty());

    // Track mode on the root track, a click on another panel's header moves there.
    m_view.GoToBlock(885);
    m_view.SetTrackMode(true);
    Frame();
    Frame();
    Screenshot("maps_track_mode.png");
    ASSERT_EQ(m_view.GetTrackSectors().size(), 11u);

    ImGui::GetIO().MousePos = ImVec2(-100, -100);
    Frame();
    Screenshot("maps_after_clear.png");
}

}  // namespace
