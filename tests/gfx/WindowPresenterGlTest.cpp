// Showing a frame by copying parts of the back buffer: the copies cover every changed pixel, changes
// near each other are copied as one box, and the window on the X server then shows, pixel for pixel,
// the frame drawn whole. Real GL 3.3 (Mesa) in a shown window of the private Xvfb, the real ImGui
// renderer.

#include "app/FrameCanvas.h"
#include "app/WindowPresenter.h"
#include "tests/gfx/GlTestContext.h"
#include "tests/gfx/WindowPixels.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

using namespace vsl::test;
using vsl::core::FrameCanvas;
using vsl::core::FrameDamage;
using vsl::core::WindowPresenter;

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

long long PixelsIn(const FrameDamage::Rect& r)
{
    return r.Empty() ? 0 : static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0);
}

bool Inside(const FrameDamage::Rect& inner, const FrameDamage::Rect& outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Every changed rectangle lies inside one copied rectangle.
void ExpectCovered(const std::vector<FrameDamage::Rect>& changed, const std::vector<FrameDamage::Rect>& copied)
{
    for (const FrameDamage::Rect& r : changed) {
        if (r.Empty()) continue;
        bool covered = false;
        for (const FrameDamage::Rect& c : copied) covered = covered || Inside(r, c);
        EXPECT_TRUE(covered) << r.x0 << "," << r.y0 << " " << r.x1 - r.x0 << "x" << r.y1 - r.y0;
    }
}

// The same picture with its alpha taken as opaque (a window shows no alpha).
Picture Opaque(Picture picture)
{
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    return picture;
}

}  // namespace

TEST(WindowPresenterRects, ChangesNearEachOtherAreCopiedAsOneBoxAndFarOnesApart)
{
    // A window's bars and texts a few pixels apart, a graph's strip below them, and a corner far off.
    const std::vector<FrameDamage::Rect> changed = {
        {879, 334, 884, 357},   {876, 358, 902, 382},   {905, 359, 910, 382},   {1227, 363, 1257, 376},
        {876, 508, 1034, 532},  {1227, 513, 1257, 526}, {1097, 543, 1264, 573}, {942, 581, 978, 595},
        {1124, 581, 1140, 595}, {1141, 581, 1151, 595}, {874, 726, 1264, 772},  {10, 10, 30, 24}};
    const std::vector<FrameDamage::Rect> copied = WindowPresenter::CopiedRects(changed);
    ExpectCovered(changed, copied);
    EXPECT_LT(copied.size(), changed.size());
    EXPECT_GE(copied.size(), 3u);
    // Each join added at most the spare pixels.
    long long before = 0, after = 0;
    for (const FrameDamage::Rect& r : changed) before += PixelsIn(r);
    for (const FrameDamage::Rect& r : copied) after += PixelsIn(r);
    EXPECT_LE(after, before + static_cast<long long>(changed.size() - copied.size()) * WindowPresenter::kSparePixels);
    // The far corner stays a copy of its own.
    bool cornerAlone = false;
    for (const FrameDamage::Rect& r : copied) cornerAlone = cornerAlone || r == FrameDamage::Rect{10, 10, 30, 24};
    EXPECT_TRUE(cornerAlone);
    // Empty rectangles are not copied; one rectangle is copied as it is.
    EXPECT_TRUE(WindowPresenter::CopiedRects({{5, 5, 5, 9}}).empty());
    EXPECT_EQ(WindowPresenter::CopiedRects({{1, 2, 3, 4}}), (std::vector<FrameDamage::Rect>{{1, 2, 3, 4}}));
}

class WindowPresenterTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        m_shared = glfwGetCurrentContext();
        glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        m_window = glfwCreateWindow(kWindowWidth, kWindowHeight, "presenter test", nullptr, m_shared);
        // The hints as the shared context's window was made with.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
        ASSERT_NE(m_window, nullptr);
        glfwMakeContextCurrent(m_window);
        glfwSwapInterval(0);
        int width = 0, height = 0;
        glfwGetFramebufferSize(m_window, &width, &height);
        ASSERT_EQ(width, kWindowWidth);
        ASSERT_EQ(height, kWindowHeight);
        m_context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
    }
    void TearDown() override
    {
        if (m_context != nullptr) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(m_context);
        }
        if (m_window != nullptr) {
            glfwMakeContextCurrent(m_shared);
            glfwDestroyWindow(m_window);
        }
    }

    // Texts in the corners and the middle, one of them changing its length, and a graph that scrolls.
    static ImDrawData* Build(int frame)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kWindowWidth, kWindowHeight);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight));
        ImGui::Begin("Stats", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Text("frame %d", frame);
        ImGui::SameLine(250.0f);
        ImGui::Text("%d", (frame * 7) % 10);
        ImGui::Text("%s", std::string(static_cast<size_t>(frame % 4) * 3, '#').c_str());
        float values[120];
        for (int i = 0; i < 120; ++i) values[i] = static_cast<float>(((i + frame) * 37) % 101);
        ImGui::SetCursorPosY(150.0f);
        ImGui::PlotLines("##graph", values, 120, 0, nullptr, 0.0f, 100.0f, ImVec2(200, 40));
        ImGui::SetCursorPos(ImVec2(280.0f, 220.0f));
        ImGui::Text("%d", frame % 3);
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData();
    }

    GLFWwindow* m_shared = nullptr;
    GLFWwindow* m_window = nullptr;
    ImGuiContext* m_context = nullptr;
};

// Frame after frame presented in part: once the size has settled, the presenter copies parts, fewer
// copies than changed rectangles, and the window shows what the back buffer holds, the very pixels
// it shows when each changed rectangle is copied on its own.
TEST_F(WindowPresenterTest, TheWindowShowsTheFramesAsCopyingEachChangeShowsThem)
{
    int inPart = 0;
    int joined = 0;
    // The window's pixels after each frame, presented by a new presenter and canvas.
    const auto present = [&](bool eachRect) {
        std::vector<Picture> screens;
        WindowPresenter presenter(m_window);
        presenter.CopyEachRect(eachRect);
        if (!presenter.CopiesParts()) return screens;
        for (int i = 0; i < 3; ++i) Build(0);
        FrameCanvas canvas;
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            ImDrawData* data = Build(frame);
            // The frames swapped whole while the size settles are drawn whole, changed or not.
            const bool settling = presenter.Settling();
            if (settling) canvas.Invalidate();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (!canvas.Present(data, FrameDamage::Picture{}, 0, presenter.BackBufferAge())) {
                screens.push_back(screens.empty() ? Picture{} : screens.back());
                continue;
            }
            if (!eachRect && !canvas.CopiedWhole() && !settling) {
                ++inPart;
                const std::vector<FrameDamage::Rect> copied = WindowPresenter::CopiedRects(canvas.CopiedRects());
                ExpectCovered(canvas.CopiedRects(), copied);
                joined += copied.size() < canvas.CopiedRects().size() ? 1 : 0;
            }
            presenter.Present(canvas.CopiedRects(), canvas.CopiedWhole());
            screens.push_back(WindowPixels::Read(m_window, kWindowWidth, kWindowHeight));
            EXPECT_EQ(screens.back().width, kWindowWidth);
            // The back buffer keeps the frame after the copies.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            EXPECT_EQ(MaxDifference(screens.back(), Opaque(ReadFramebuffer(0, kWindowWidth, kWindowHeight))), 0);
        }
        return screens;
    };
    const std::vector<Picture> joinedCopies = present(false);
    if (joinedCopies.empty()) GTEST_SKIP() << "the renderer swaps whole frames";
    const std::vector<Picture> eachCopied = present(true);
    ASSERT_EQ(joinedCopies.size(), eachCopied.size());
    for (size_t frame = 0; frame < joinedCopies.size(); ++frame) {
        EXPECT_EQ(MaxDifference(joinedCopies[frame], eachCopied[frame]), 0) << "frame " << frame;
        if (MaxDifference(joinedCopies[frame], eachCopied[frame]) != 0) {
            SavePng(joinedCopies[frame], "window_presenter_" + std::to_string(frame) + "_joined.png");
            SavePng(eachCopied[frame], "window_presenter_" + std::to_string(frame) + "_each.png");
        }
    }
    EXPECT_GE(inPart, 6);
    EXPECT_GE(joined, 3);
}
