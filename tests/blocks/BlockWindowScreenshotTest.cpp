// The Block and Block Details windows in a real window under a private Xvfb, drawn by ImGui's GLFW
// and OpenGL 3 back ends with the program's fonts, over a copy of testofs.adf wired as the program
// wires the active document. A user's walk with the pointer and the keyboard: "Root", a hash-table
// link to a file header, its first data block, back through the history, a typed byte, the
// checksum turning to [ERROR], "Fix", and a "Fix" refused on a write-protected image. Screenshots
// of each step are kept in tests/screenshots.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/DefinitionManager.h"
#include "tests/disk/TestImages.h"
#include "tests/shell/ImGuiTestWindow.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::ui::BlockEditorView;

namespace {

constexpr int kWidth = 1560;
constexpr int kHeight = 1180;
const fs::path kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const fs::path kIconFont = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "fonts" / "fa-solid-900.ttf";
const fs::path kScreenshots = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";

uint32_t BE32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

class BlockWindowScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kMonoFont) || !fs::exists(kIconFont)) GTEST_SKIP() << "fonts are not installed";
        const std::string reason = m_window.Open("1600x1200x24", kWidth, kHeight, "block", [](ImGuiIO& io) {
            io.Fonts->AddFontFromFileTTF(kMonoFont.c_str(), 15.0f);
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.GlyphMinAdvanceX = 15.0f;
            static const ImWchar kIconRange[] = {0xe000, 0xf8ff, 0};
            io.Fonts->AddFontFromFileTTF(kIconFont.c_str(), 15.0f, &merge, kIconRange);
        });
        if (!reason.empty()) GTEST_SKIP() << reason;

        m_image = m_dir.Path() / "testofs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testofs.adf", m_image);
        // The shared image is read-only; the copy is writable, as a user's image is (Save refuses read-only files).
        fs::permissions(m_image, fs::perms::owner_write, fs::perm_options::add);
        ASSERT_TRUE(m_handler.Mount(m_image.string()));
        m_handler.SetWriteProtected(false);
        m_host.activeHandler = [this] { return &m_handler; };
        m_view.SetDefinitionManager(&m_definitions);
        vsl::ui::BlockEditorWiring::Wire(m_view, m_host);
        vsl::ui::BlockEditorWiring::ShowDocument(m_view, &m_handler, 0);
        m_view.SetOnHoverRange([this](int32_t first, int32_t last) { m_hover = {first, last}; });
    }

    // One frame; drawn on the window only when a screenshot follows.
    void Frame(bool draw = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 mouse = io.MousePos;
        const bool down = io.MouseDown[0];
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.MouseWheel = m_wheel;
        m_wheel = 0;
        m_hover.reset();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(780, kHeight), ImGuiCond_Always);
        if (ImGui::FindWindowByName(BlockEditorView::kDetailsTitle) != nullptr) {
            ImGui::SetWindowPos(BlockEditorView::kDetailsTitle, ImVec2(790, 0), ImGuiCond_Always);
            ImGui::SetWindowSize(BlockEditorView::kDetailsTitle, ImVec2(kWidth - 790, kHeight), ImGuiCond_Always);
        }
        m_view.Draw();
        ImGui::Render();
        if (draw) {
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
    }
    void MoveTo(float x, float y)
    {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        Frame();
        Frame();
    }
    void Click(float x, float y)
    {
        MoveTo(x, y);
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
        Frame();
    }
    void Screenshot(const std::string& name)
    {
        Frame(true);
        m_window.Screenshot(kScreenshots / name);
    }

    // Moves the pointer over a region until what() holds; the point found, if any.
    std::optional<ImVec2> Scan(ImVec2 from, ImVec2 to, float step, const std::function<bool()>& what)
    {
        for (float y = from.y; y < to.y; y += step) {
            for (float x = from.x; x < to.x; x += step) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (what()) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // A button of the Block window, found under the pointer by its label.
    std::optional<ImVec2> FindBlockButton(const char* label, float top, float bottom)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(BlockEditorView::kWindowTitle);
        if (window == nullptr) return std::nullopt;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        return Scan(ImVec2(8, top), ImVec2(780, bottom), 5, [&] { return GImGui->HoveredId == id; });
    }
    // A point on the text of the details row whose field covers exactly these bytes, scrolling the
    // table down when needed.
    std::optional<float> FindDetailsRow(int first, int last)
    {
        for (int page = 0; page < 12; ++page) {
            for (float y = 60; y < kHeight - 10; y += 4) {
                ImGui::GetIO().MousePos = ImVec2(830, y);
                Frame();
                // The first line that reports the row lies in its top padding; its text is lower.
                if (m_hover && m_hover->first == first && m_hover->second == last) return y + 6;
            }
            ImGui::GetIO().MousePos = ImVec2(1000, 600);
            m_wheel = -10.0f;
            Frame();
            Frame();
        }
        return std::nullopt;
    }
    // Clicks the block link on a details row.
    bool ClickLinkOnRow(float y)
    {
        auto at = Scan(ImVec2(800, y), ImVec2(kWidth - 10, y + 1), 6,
                       [] { return ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand; });
        if (!at) return false;
        Click(at->x, at->y);
        return true;
    }
    // The centre of a byte's hex digits in the hex view.
    std::optional<ImVec2> ByteCentre(int index)
    {
        for (ImGuiWindow* window : GImGui->Windows) {
            if (std::string(window->Name).find("##hex_editor") == std::string::npos) continue;
            const float w = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, "0").x;
            const float s = GImGui->Style.ItemSpacing.x;
            const float row = ImGui::GetFontSize() + GImGui->Style.ItemSpacing.y;
            const int col = index % 16;
            const float x = window->Pos.x + 9 * w + s * 0.5f + col * (2 * w + s) + (col / 8) * s + w;
            return ImVec2(x, window->Pos.y + (index / 16) * row + row * 0.4f);
        }
        return std::nullopt;
    }

    vsl::test::ImGuiTestWindow m_window;
    vsl::test::TempDir m_dir;
    fs::path m_image;
    vsl::core::AdfHandler m_handler;
    vsl::core::DefinitionManager m_definitions{VSL_SOURCE_DIR};  // the repository's, wherever the build is
    vsl::ui::BlockEditorHost m_host;
    BlockEditorView m_view;
    std::optional<std::pair<int, int>> m_hover;
    float m_wheel = 0;
};

TEST_F(BlockWindowScreenshotTest, WalkEditFixAndARefusedFixUnderThePointerAndKeyboard)
{
    for (int i = 0; i < 3; ++i) Frame();
    Screenshot("block_boot.png");
    ASSERT_EQ(m_view.GetCurrentBlock(), 0u);

    auto root = FindBlockButton("Root", 20, 60);
    ASSERT_TRUE(root) << "no Root button under the pointer";
    Click(root->x, root->y);
    ASSERT_EQ(m_view.GetCurrentBlock(), 880u);
    EXPECT_EQ(m_view.GetDefinitionName(), "definitions/rootblock.json");
    Screenshot("block_root.png");

    // The hash-table entry that leads to MOON.GIF.
    const uint32_t header = m_handler.FindFile(0, "MOON.GIF");
    int slot = -1;
    for (int i = 0; i < 72; ++i) {
        if (BE32(m_view.GetData(), 24 + 4 * i) == header) slot = i;
    }
    ASSERT_GE(slot, 0);
    auto hashRow = FindDetailsRow(24, 24 + 72 * 4 - 1);
    ASSERT_TRUE(hashRow) << "no hash_table row";
    Click(830, *hashRow);  // opens the array
    auto entryRow = FindDetailsRow(24 + 4 * slot, 27 + 4 * slot);
    ASSERT_TRUE(entryRow) << "no row for hash slot " << slot;
    ASSERT_TRUE(ClickLinkOnRow(*entryRow));
    ASSERT_EQ(m_view.GetCurrentBlock(), header);
    EXPECT_EQ(m_view.GetDefinitionName(), "definitions/fileheader.json");
    Screenshot("block_file_header.png");

    auto firstDataRow = FindDetailsRow(16, 19);
    ASSERT_TRUE(firstDataRow);
    ASSERT_TRUE(ClickLinkOnRow(*firstDataRow));
    EXPECT_EQ(m_view.GetDefinitionName(), "definitions/datablock_ofs.json");
    const uint32_t data = m_view.GetCurrentBlock();
    EXPECT_NE(data, header);
    Screenshot("block_data.png");

    auto back = FindBlockButton("\xef\x84\x84", 20, 60);  // previous in history
    ASSERT_TRUE(back);
    Click(back->x, back->y);
    ASSERT_EQ(m_view.GetCurrentBlock(), header);
    EXPECT_EQ(m_view.GetHistory(), (std::vector<uint32_t>{0, 880, header, data}));

    // A byte of the comment typed over, as two hex digits.
    auto byte = ByteCentre(330);
    ASSERT_TRUE(byte);
    Click(byte->x, byte->y);
    ImGui::GetIO().AddInputCharactersUTF8("5");
    Frame();
    ImGui::GetIO().AddInputCharactersUTF8("8");
    Frame();
    EXPECT_EQ(m_handler.ReadBlock(header)[330], 0x58);
    EXPECT_TRUE(m_view.CanFixChecksum());
    Screenshot("block_edited_checksum_error.png");

    const float statusTop = kHeight - 60;
    auto fix = FindBlockButton("Fix", statusTop, kHeight);
    ASSERT_TRUE(fix) << "no Fix button";
    Click(fix->x, fix->y);
    EXPECT_FALSE(m_view.CanFixChecksum());
    EXPECT_TRUE(vsl::core::BlockAnalyzer::ValidateChecksum(m_handler.ReadBlock(header), 20));
    Screenshot("block_fixed.png");
    ASSERT_TRUE(m_handler.Save());
    EXPECT_EQ(vsl::test::ReadFileBytes(m_image)[header * 512 + 330], 0x58);
    if (vsl::test::HaveProgram("unadf")) {
        int status = -1;
        const std::string listing = vsl::test::RunProgram({"unadf", "-r", "-l", m_image.string()}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(listing.find("MOON.GIF, cXmment of MOON.GIF"), std::string::npos) << listing;
    }

    // Broken again while writable, then the image is write-protected: "Fix" is refused and the
    // window shows the stored bytes, still with the wrong checksum.
    byte = ByteCentre(331);
    ASSERT_TRUE(byte);
    Click(byte->x, byte->y);
    ImGui::GetIO().AddInputCharactersUTF8("59");
    Frame();
    ASSERT_TRUE(m_view.CanFixChecksum());
    m_handler.SetWriteProtected(true);
    vsl::ui::BlockEditorWiring::ShowDocument(m_view, &m_handler, header);
    const std::vector<uint8_t> stored = m_handler.ReadBlock(header);
    fix = FindBlockButton("Fix", statusTop, kHeight);
    ASSERT_TRUE(fix);
    Click(fix->x, fix->y);
    EXPECT_EQ(m_view.GetData(), stored);
    EXPECT_TRUE(m_view.CanFixChecksum());
    EXPECT_EQ(m_handler.ReadBlock(header), stored);
    Screenshot("block_fix_refused.png");

    // Typing over a byte of the locked disk says the same, and the block keeps its bytes.
    m_view.SetWriteRefusal("");
    Frame();
    byte = ByteCentre(332);
    ASSERT_TRUE(byte);
    Click(byte->x, byte->y);
    ImGui::GetIO().AddInputCharactersUTF8("7");
    Frame();
    Frame();
    EXPECT_EQ(m_view.WriteRefusal(),
              "The block was not changed: the disk is write-protected. Unlock it first (the lock beside its files), "
              "then try again.");
    EXPECT_EQ(m_handler.ReadBlock(header), stored);
    EXPECT_EQ(m_view.GetData(), stored);
    Screenshot("block_typing_refused.png");
}

}  // namespace
