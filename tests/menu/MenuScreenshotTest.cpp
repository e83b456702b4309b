// The main menu in a real window under a private Xvfb, drawn by ImGui's GLFW and OpenGL 3 back ends
// with the interface and icon fonts the program uses: the File menu is opened by injected mouse
// input, the picture is kept as a PNG, and the icon column must hold the glyphs.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "MenuDriver.h"

#include "tests/shell/ImGuiTestWindow.h"
#include "ui/menu/IconsFontAwesome6.h"

#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using vsl::test::MenuDriver;
using vsl::ui::MainLayout;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const fs::path kInterfaceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path kIconFont = fs::path(VSL_BINARY_DIR) / "bin" / "assets" / "fonts" / "fa-solid-900.ttf";

class MenuScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kInterfaceFont) || !fs::exists(kIconFont)) GTEST_SKIP() << "fonts are not installed";
        const std::string reason = m_display.Start();
        if (!reason.empty()) GTEST_SKIP() << reason;
        if (glfwInit() != GLFW_TRUE) GTEST_SKIP() << "glfwInit failed";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        m_window = glfwCreateWindow(kWidth, kHeight, "menu", nullptr, nullptr);
        if (m_window == nullptr) GTEST_SKIP() << "no OpenGL 3.3 window";
        glfwMakeContextCurrent(m_window);

        m_driver.emplace();
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        io.Fonts->AddFontFromFileTTF(kInterfaceFont.c_str(), 16.0f);
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.GlyphMinAdvanceX = 16.0f;
        static const ImWchar kIconRange[] = {0xe000, 0xf8ff, 0};
        io.Fonts->AddFontFromFileTTF(kIconFont.c_str(), 16.0f, &merge, kIconRange);
        ImGui_ImplGlfw_InitForOpenGL(m_window, false);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        m_driver->SetFrameRunner([this](const std::function<void()>& body) {
            ImGuiIO& frameIo = ImGui::GetIO();
            // Injected input is written after the back end read the real devices.
            const ImVec2 mouse = frameIo.MousePos;
            const bool down = frameIo.MouseDown[0];
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            frameIo.MousePos = mouse;
            frameIo.MouseDown[0] = down;
            ImGui::NewFrame();
            body();
            ImGui::Render();
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        });
        m_ready = true;
    }
    void TearDown() override
    {
        if (m_ready) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
        }
        m_driver.reset();
        if (m_window != nullptr) glfwDestroyWindow(m_window);
        glfwTerminate();
    }

    vsl::test::PrivateXvfb m_display;
    GLFWwindow* m_window = nullptr;
    std::optional<MenuDriver> m_driver;
    bool m_ready = false;
};

TEST_F(MenuScreenshotTest, FileMenuShowsItsIconsInTheIconColumn)
{
    MainLayout::DrawContext context;
    context.hasUnsavedChanges = true;
    context.file.onSaveDiskImage = [] {};
    MainLayout layout;
    m_driver->SetBody([&] { layout.Draw(context); });
    m_driver->Frame();
    ASSERT_TRUE(m_driver->OpenMenu("File"));
    ImGuiWindow* menu = MenuDriver::Window("##Menu_00");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(m_driver->Hover("##Menu_00", [](ImGuiWindow* w) { return MenuDriver::IdIn(w, "Exit"); }));
    const ImRect row = menu->Rect();
    m_driver->Frame();

    const std::vector<unsigned char> pixels = vsl::test::ReadBackBuffer(kWidth, kHeight);
    const fs::path png = fs::path(VSL_BINARY_DIR) / "tests" / "menu_file_open.png";
    EXPECT_TRUE(vsl::test::SavePng(png, pixels, kWidth, kHeight));

    // The gully: from the menu's left padding over the icon column, all rows of the menu. Icon
    // glyphs are bright on the dark menu background.
    const int left = static_cast<int>(row.Min.x + menu->WindowPadding.x);
    const int right = left + static_cast<int>(16.0f * 1.3f);
    int bright = 0;
    for (int y = static_cast<int>(row.Min.y); y < static_cast<int>(row.Max.y) && y < kHeight; ++y) {
        for (int x = left; x < right && x < kWidth; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++bright;
        }
    }
    EXPECT_GT(bright, 200) << "no icon glyphs in the icon column; see " << png;
}

}  // namespace
