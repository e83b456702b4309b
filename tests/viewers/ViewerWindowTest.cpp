// A new user's round under a private Xvfb: a disk made by our library holds a text file, an IFF
// ILBM picture, a tracker module and a hunk executable cross-compiled for the 68000; each is opened
// as a double-click opens it (data type, then the launcher's choice) and drawn by ImGui's GLFW and
// OpenGL 3 back ends. Screenshots are kept as PNG files and checked for what each window shows; the
// module player's buttons and seek bar are pressed with the mouse while SDL's dummy audio driver
// plays in real time.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "core/audio/AudioEngine.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/content/DataTypeManager.h"
#include "platform/ChildProcess.h"
#include "platform/Pipe.h"
#include "platform/UniqueFd.h"
#include "ui/shell/TextureManager.h"
#include "ui/viewers/ViewerLauncher.h"

#include "tests/audio/ModuleWriter.h"
#include "tests/content/IlbmWriter.h"
#include "tests/disk/TestImages.h"
#include "tests/shell/ImGuiTestWindow.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace vsl::ui {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 720;
const fs::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A 320 × 200 picture of five planes: 32 vertical bars, one per colour of a bright palette.
test::IlbmSpec BarsPicture()
{
    test::IlbmSpec s;
    s.width = 320;
    s.height = 200;
    s.planes = 5;
    s.compress = true;
    for (int i = 0; i < 32; ++i) {
        s.palette.push_back({uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t(i % 2 ? 240 : 16)});
    }
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) s.values.push_back(uint32_t(x / 10));
    }
    return s;
}

class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFont)) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
        if (!fs::exists(VSL_HELLO_HUNK)) GTEST_SKIP() << "the cross-compiled test program was not built";
        const std::string reason = window.Open("1280x800x24", kWidth, kHeight, "viewers",
                                               [](ImGuiIO& io) { io.Fonts->AddFontFromFileTTF(kFont.c_str(), 16.0f); });
        if (!reason.empty()) GTEST_SKIP() << reason;

        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(engine.Init(error)) << error;

        // The disk, made and filled by our own library.
        image = dir.Path() / "viewers.adf";
        ASSERT_TRUE(core::AdfHandler::CreateBlank(image.string(), "Viewers", false));
        ASSERT_TRUE(handler.Mount(image.string()));
        handler.SetWriteProtected(false);
        ASSERT_TRUE(handler.ImportFile(0, "readme", Bytes("Welcome to the viewer test.\nSecond line.\n")));
        ASSERT_TRUE(handler.ImportFile(0, "bars.iff", test::WriteIlbm(BarsPicture())));
        ASSERT_TRUE(handler.ImportFile(0, "mod.test", test::WriteTestModule("window test")));
        ASSERT_TRUE(handler.ImportFile(0, "hello", test::ReadFileBytes(VSL_HELLO_HUNK)));
        ASSERT_TRUE(handler.Save());

        launcher.Init(nullptr, &textures, &engine, "", {[this](const std::string& m) { errors.push_back(m); }});
    }

    void TearDown() override
    {
        launcher = ViewerLauncher();
        engine.Shutdown();
        textures.ReleaseAll();
    }

    // One frame of the launcher's viewers; injected mouse input replaces the real devices'.
    void Frame(std::optional<ImVec2> mouse = std::nullopt, bool down = false)
    {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        if (mouse) io.MousePos = *mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(900, 650), ImGuiCond_Always);
        launcher.DrawViewers();
        ImGui::Render();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

    void Click(float x, float y)
    {
        Frame(ImVec2(x, y), false);
        Frame(ImVec2(x, y), true);
        Frame(ImVec2(x, y), false);
    }

    // The back buffer, top row first, also kept as a PNG beside the test binary.
    std::vector<unsigned char> Screenshot(const std::string& name)
    {
        return window.Screenshot(fs::path(VSL_BINARY_DIR) / "tests" / ("viewer_" + name + ".png"));
    }

    static size_t CountColour(const std::vector<unsigned char>& pixels, uint8_t r, uint8_t g, uint8_t b, int tolerance)
    {
        size_t count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            if (std::abs(pixels[i] - r) <= tolerance && std::abs(pixels[i + 1] - g) <= tolerance &&
                std::abs(pixels[i + 2] - b) <= tolerance) {
                ++count;
            }
        }
        return count;
    }

    static bool IsOrange(const std::vector<unsigned char>& shot, int x, int y)
    {
        const unsigned char* p = &shot[(size_t(y) * kWidth + size_t(x)) * 4];
        return std::abs(p[0] - 255) <= 2 && std::abs(p[1] - 128) <= 2 && p[2] <= 2;
    }

    // What a double-click does: the data type from the file's first bytes, then the launcher.
    void DoubleClick(const char* name)
    {
        const uint32_t header = handler.FindFile(0, name);
        ASSERT_NE(header, 0u) << name;
        const std::string content = handler.ReadFileContent(header);
        const std::vector<uint8_t> prefix(content.begin(), content.begin() + std::min<size_t>(content.size(), 2048));
        const auto type = dataTypes.Identify(prefix);
        const ViewerFile file = ViewerLauncher::DiskImageFile(handler, header, name, {}, {});
        ASSERT_TRUE(launcher.Open(file, type.group)) << name;
        for (int i = 0; i < 4; ++i) Frame();
    }

    void WaitFor(const std::function<bool()>& condition, double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!condition() && std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    test::ImGuiTestWindow window;
    test::TempDir dir;
    fs::path image;
    core::AdfHandler handler;
    core::AudioEngine engine;
    TextureManager textures;
    core::DataTypeManager dataTypes{{fs::path(VSL_SOURCE_DIR) / "datatypes"}};
    ViewerLauncher launcher;
    std::vector<std::string> errors;
};

TEST_F(ViewerWindowTest, EachFileOpensInTheViewerThatSuitsIt)
{
    DoubleClick("readme");
    ASSERT_EQ(launcher.FileViewers().size(), 1u);
    auto shot = Screenshot("text");
    // The editor's light grey text on its dark background.
    EXPECT_GT(CountColour(shot, 0xE0, 0xE0, 0xE0, 12), 200u);
    launcher.FileViewers().front()->RequestClose();
    Frame();
    EXPECT_TRUE(launcher.FileViewers().empty());

    DoubleClick("bars.iff");
    ASSERT_EQ(launcher.ImageViewers().size(), 1u);
    shot = Screenshot("picture");
    // Bars of the picture's own colours, drawn with sharp pixels.
    for (int bar : {3, 17, 30}) {
        const uint8_t r = uint8_t(bar * 8), g = uint8_t(255 - bar * 8), b = uint8_t(bar % 2 ? 240 : 16);
        EXPECT_GT(CountColour(shot, r, g, b, 2), 1000u) << "bar " << bar;
    }
    launcher.ImageViewers().front()->SetZoom(2.0f);
    Frame();
    Screenshot("picture_2x");
    const auto texture = launcher.ImageViewers().front()->Texture();
    launcher.ImageViewers().front()->Close();
    Frame();
    EXPECT_FALSE(textures.Owns(texture));  // released the frame it closed
    EXPECT_TRUE(launcher.ImageViewers().empty());

    DoubleClick("hello");
    ASSERT_EQ(launcher.HunkViewers().size(), 1u);
    EXPECT_TRUE(launcher.HunkViewers().front()->Result().valid);
    launcher.HunkViewers().front()->Select(0);
    for (int i = 0; i < 3; ++i) Frame();
    shot = Screenshot("hunks");
    // The code entry's green and the data entry's blue in the list.
    EXPECT_GT(CountColour(shot, 102, 255, 102, 30), 20u);
    EXPECT_GT(CountColour(shot, 102, 204, 255, 30), 20u);

    launcher.HunkViewers().front()->Close();
    Frame();

    // Any file as hex: the executable opens in the file viewer on its read-only Hex tab.
    const uint32_t hello = handler.FindFile(0, "hello");
    ASSERT_TRUE(launcher.OpenFileViewer(ViewerLauncher::DiskImageFile(handler, hello, "hello", {}, {})));
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(launcher.FileViewers().front()->IsBinary());
    EXPECT_FALSE(launcher.FileViewers().front()->CanSave());
    shot = Screenshot("hex");
    EXPECT_GT(CountColour(shot, 0xFF, 0xFF, 0xFF, 40), 300u);  // the digits

    EXPECT_TRUE(errors.empty());
}

// A picture whose header states pixels twice as wide as high (made by the picture tests' Python
// script from the ILBM description: black and orange stripes) is shown twice as wide, and at its
// own size once the correction is turned off.
TEST_F(ViewerWindowTest, APictureStatingWidePixelsIsShownStretched)
{
    if (!test::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    const fs::path pictures = dir.Path() / "pictures";
    int status = -1;
    const std::string out = test::RunProgram(
        {"python3", (fs::path(VSL_SOURCE_DIR) / "tests" / "content" / "pictures" / "make_pictures.py").string(),
         pictures.string()},
        &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(handler.ImportFile(0, "wide.iff", test::ReadFileBytes(pictures / "aspect_wide.iff")));
    DoubleClick("wide.iff");
    ASSERT_EQ(launcher.ImageViewers().size(), 1u) << (errors.empty() ? "" : errors.front());
    const auto& viewer = launcher.ImageViewers().front();
    EXPECT_FLOAT_EQ(viewer->DisplayWidth(), 640.0f);
    EXPECT_FLOAT_EQ(viewer->DisplayHeight(), 256.0f);
    // Half of each 320-pixel row is orange: across one screen row the orange spans twice the
    // picture's height (1.25) when its pixels are shown twice as wide, whatever the zoom.
    const auto orangeShape = [](const std::vector<unsigned char>& shot) {
        int widest = 0;
        int tallest = 0;
        for (int y = 0; y < kHeight; ++y) {
            int count = 0;
            for (int x = 0; x < kWidth; ++x) count += IsOrange(shot, x, y);
            widest = std::max(widest, count);
        }
        for (int x = 0; x < kWidth; ++x) {
            int count = 0;
            for (int y = 0; y < kHeight; ++y) count += IsOrange(shot, x, y);
            tallest = std::max(tallest, count);
        }
        return tallest > 0 ? double(widest) / double(tallest) : 0.0;
    };
    EXPECT_NEAR(orangeShape(Screenshot("picture_wide_pixels")), 1.25, 0.06);
    viewer->SetCorrectAspect(false);
    Frame();
    EXPECT_NEAR(orangeShape(Screenshot("picture_wide_pixels_uncorrected")), 0.625, 0.06);
}

TEST_F(ViewerWindowTest, ModulePlayerTransportWorksWithTheMouse)
{
    DoubleClick("mod.test");
    ASSERT_EQ(launcher.AudioPlayers().size(), 1u);
    AudioPlayer& player = *launcher.AudioPlayers().front();
    Screenshot("player_stopped");

    Click(player.Layout().playPause.CentreX(), player.Layout().playPause.CentreY());
    EXPECT_TRUE(engine.IsPlaying());
    WaitFor([&] { return player.Module()->GetPositionSeconds() > 0.5; }, 10.0);
    EXPECT_GT(player.Module()->GetPositionSeconds(), 0.5);
    auto shot = Screenshot("player_playing");
    EXPECT_GT(CountColour(shot, 0, 145, 0, 30), 500u);  // lit meter segments (blended over the background)

    // Restart plays the song from its start: the picture above can take a starved machine past the
    // song's 3.84 s, after which the button says "Play" again and a click would not pause.
    Click(player.Layout().restart.CentreX(), player.Layout().restart.CentreY());
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_LT(player.Module()->GetPositionSeconds(), 1.5);
    Click(player.Layout().playPause.CentreX(), player.Layout().playPause.CentreY());  // now "Pause"
    EXPECT_TRUE(engine.IsPaused());
    const double pausedAt = player.Module()->GetPositionSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Frame();
    EXPECT_DOUBLE_EQ(player.Module()->GetPositionSeconds(), pausedAt);

    // Seek: press the bar three quarters along and let go.
    const ControlRect seek = player.Layout().seek;
    Click(seek.x0 + (seek.x1 - seek.x0) * 0.75f, seek.CentreY());
    EXPECT_NEAR(player.Module()->GetPositionSeconds(), test::kTestModuleSeconds * 0.75, 0.3);
    EXPECT_TRUE(engine.IsPaused());  // grabbed while paused: stays paused

    Click(player.Layout().playPause.CentreX(), player.Layout().playPause.CentreY());  // "Play" resumes
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_TRUE(engine.IsPlaying());
    Click(player.Layout().stop.CentreX(), player.Layout().stop.CentreY());
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_LT(player.Module()->GetPositionSeconds(), 0.05);
    Screenshot("player_stopped_again");
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vsl::ui
