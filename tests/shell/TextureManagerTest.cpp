// Textures made and released through the manager, against a real OpenGL 3.3 context on a private
// Xvfb display; the debugger's pictures kept in them, up to the Bitplanes window's over a chip test
// program on the built-in core.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "app/services/Logger.h"
#include "app/services/TextureChanges.h"
#include "tests/shell/HeadlessImGui.h"
#include "tests/shell/PrivateXvfb.h"
#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/identify/IdentifyResultPanel.h"
#include "ui/shell/TextureManager.h"

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::ui::TextureManager;

// One Xvfb and one hidden window for the whole suite.
class GlContext : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A missing Xvfb skips the tests; a server that would not start is a failure of the program.
        if (!m_xvfb.Start("640x480x24").empty()) return;
        if (!glfwInit()) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(64, 64, "textures", nullptr, nullptr);
        if (window) glfwMakeContextCurrent(window);
    }
    void TearDown() override
    {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
        m_xvfb.Stop();
    }
    static inline GLFWwindow* window = nullptr;

private:
    vsl::test::PrivateXvfb m_xvfb;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GlContext);

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlContext::window) GTEST_SKIP() << "no OpenGL 3.3 context under Xvfb";
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) { log.push_back(text); });
    }
    void TearDown() override { vsl::core::Logger::SetCallback(nullptr); }

    std::vector<unsigned char> pixels = std::vector<unsigned char>(4 * 4 * 4, 0x80);
    std::vector<std::string> log;
};

TEST_F(TextureManagerTest, RejectsBadParametersWithAMessage)
{
    TextureManager textures;
    EXPECT_EQ(textures.CreateTexture(pixels.data(), 0, 4), 0u);
    EXPECT_EQ(textures.CreateTexture(nullptr, 4, 4), 0u);
    EXPECT_EQ(textures.CreateTexture(pixels.data(), 4, -1), 0u);
    EXPECT_EQ(textures.LiveCount(), 0u);
    EXPECT_EQ(log, std::vector<std::string>(3, "TextureManager: Invalid texture parameters"));
}

TEST_F(TextureManagerTest, CreatesSharpWhenEnlargedFilteredWhenReduced)
{
    TextureManager textures;
    const auto name = textures.CreateTexture(pixels.data(), 4, 4);
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsTexture(name));
    glBindTexture(GL_TEXTURE_2D, name);
    GLint mag = 0, min = 0, wrapS = 0, width = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    GLint bound = -1;
    glBindTexture(GL_TEXTURE_2D, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(bound, 0);
}

TEST_F(TextureManagerTest, ReleasesOnlyItsOwnTexturesAndEverythingAtTheEnd)
{
    GLuint foreign = 0;
    glGenTextures(1, &foreign);
    glBindTexture(GL_TEXTURE_2D, foreign);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLuint first = 0, second = 0;
    {
        TextureManager textures;
        first = textures.CreateTexture(pixels.data(), 4, 4);
        second = textures.CreateTexture(pixels.data(), 2, 2);
        textures.ReleaseTexture(first);
        textures.ReleaseTexture(first);    // twice: nothing
        textures.ReleaseTexture(foreign);  // not ours: left alone
        textures.ReleaseTexture(0);
        EXPECT_FALSE(glIsTexture(first));
        EXPECT_TRUE(glIsTexture(foreign));
        EXPECT_EQ(textures.LiveCount(), 1u);

        TextureManager moved(std::move(textures));
        EXPECT_EQ(textures.LiveCount(), 0u);
        EXPECT_TRUE(moved.Owns(second));
        TextureManager assigned;
        const auto extra = assigned.CreateTexture(pixels.data(), 1, 1);
        assigned = std::move(moved);  // deletes what it held first
        EXPECT_FALSE(glIsTexture(extra));
        EXPECT_TRUE(glIsTexture(second));
    }
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_TRUE(glIsTexture(foreign));
    glDeleteTextures(1, &foreign);
}

TEST(TextureIdTest, CarriesTheNameUnchanged)
{
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(TextureManager::ToImTextureID(7)), 7u);
}

}  // namespace

// The demoscene section's vote icons: the program's own SVG files rasterised 21 pixels wide into
// textures of the panel's manager, made once per result and released with it; without the files
// the counts stand alone and the parse error is logged.
TEST_F(TextureManagerTest, TheResultPanelsVoteIconsAreMadeOnceAndReleasedWithTheResult)
{
    const std::filesystem::path before = std::filesystem::current_path();
    TextureManager textures;
    vsl::test::HeadlessImGui imgui;
    vsl::ui::IdentifyResultPanel panel(&textures);
    const auto draw = [&] {
        imgui.Frame([&] {
            ImGui::Begin("panel");
            panel.DrawPouet();
            ImGui::End();
        });
    };
    vsl::core::IdentifyResult result;
    result.pouetFound = true;
    result.pouetName = "Mega Demo";
    result.pouetVoteUp = "12";
    std::filesystem::current_path(VSL_SOURCE_DIR);
    panel.SetResult(result);
    draw();
    draw();
    EXPECT_EQ(textures.LiveCount(), 3u) << "three icons, made in the first frame only";
    GLint width = 0, height = 0;
    for (GLuint name = 1; name < 64; ++name) {
        if (!textures.Owns(name)) continue;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 21);
        EXPECT_EQ(height, 21);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    panel.ClearResult();
    EXPECT_EQ(textures.LiveCount(), 0u);
    // A result without a production loads no icon.
    result.pouetFound = false;
    panel.SetResult(result);
    draw();
    EXPECT_EQ(textures.LiveCount(), 0u);

    // Where the files are missing: no texture, one error per icon.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    result.pouetFound = true;
    panel.SetResult(result);
    draw();
    std::filesystem::current_path(before);
    EXPECT_EQ(textures.LiveCount(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "IdentifyResultPanel: failed to parse SVG: assets/pouet/isok.svg"),
              log.end());
}

// A debugger window's picture keeps its texture while its pixels stay, takes a texture of another
// name, holding the new pixels, when they change, and takes the picture before's texture back when its
// pixels come back (as an interlaced screen's fields take turns): the kept frame redraws a picture
// only when its texture's name moves.
TEST_F(TextureManagerTest, APictureKeepsItsTextureForTheSamePixelsAndTakesANewNameForOthers)
{
    TextureManager textures;
    vsl::ui::PictureTexture picture(&textures);
    std::vector<uint8_t> rgba(4 * 4 * 4, 0x20);
    picture.Set(rgba, 4, 4);
    const auto first = picture.Name();
    ASSERT_NE(first, 0u);
    const uint64_t notes = vsl::core::TexturesMadeOrDeleted();
    picture.Set(std::vector<uint8_t>(rgba), 4, 4);
    EXPECT_EQ(picture.Name(), first);
    EXPECT_EQ(vsl::core::TexturesMadeOrDeleted(), notes);  // nothing made, nothing to redraw

    rgba[5] = 0xC0;
    picture.Set(rgba, 4, 4);
    const auto second = picture.Name();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(textures.LiveCount(), 2u);
    const auto held = [](unsigned name) {
        std::vector<uint8_t> pixels(4 * 4 * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    };
    EXPECT_EQ(held(second), rgba);

    // The first picture again: its own texture, nothing made.
    const std::vector<uint8_t> changed = rgba;
    rgba[5] = 0x20;
    const uint64_t beforeReturn = vsl::core::TexturesMadeOrDeleted();
    picture.Set(rgba, 4, 4);
    EXPECT_EQ(picture.Name(), first);
    EXPECT_EQ(vsl::core::TexturesMadeOrDeleted(), beforeReturn);
    EXPECT_EQ(held(first), rgba);
    picture.Set(changed, 4, 4);
    EXPECT_EQ(picture.Name(), second);

    // A third picture takes a new texture; the oldest of the three goes.
    rgba[9] = 0x77;
    picture.Set(rgba, 4, 4);
    EXPECT_NE(picture.Name(), first);
    EXPECT_NE(picture.Name(), second);
    EXPECT_EQ(textures.LiveCount(), 2u);
    EXPECT_TRUE(textures.Owns(second));
    EXPECT_FALSE(textures.Owns(first));
    EXPECT_EQ(held(picture.Name()), rgba);

    // Another size with the same bytes is another picture.
    const auto third = picture.Name();
    picture.Set(rgba, 8, 2);
    EXPECT_NE(picture.Name(), third);
    EXPECT_EQ(picture.Width(), 8);
    picture.Set({}, 0, 0);
    EXPECT_EQ(picture.Name(), 0u);
    EXPECT_EQ(textures.LiveCount(), 0u);
}

// A picture changed in a few rows takes those rows into its texture under the same name, noted as a
// changed texture for the kept frame; what the texture then holds is the whole new picture, read back
// from OpenGL, and setting that picture whole afterwards makes nothing. Rows that find no picture of
// their size are refused and leave the texture as it was.
TEST_F(TextureManagerTest, APictureChangedInSomeRowsUploadsThemUnderItsName)
{
    TextureManager textures;
    vsl::ui::PictureTexture picture(&textures);
    constexpr int kWidth = 4, kHeight = 6;
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
    picture.Set(rgba, kWidth, kHeight);
    const auto name = picture.Name();
    ASSERT_NE(name, 0u);
    const auto held = [&] {
        std::vector<uint8_t> pixels(rgba.size());
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    };

    // Rows 2 and 3 change.
    std::vector<uint8_t> rows(kWidth * 2 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(0xF0 - i);
    std::vector<uint8_t> expected = rgba;
    std::copy(rows.begin(), rows.end(), expected.begin() + kWidth * 4 * 2);
    const uint64_t before = vsl::core::TexturesMadeOrDeleted();
    ASSERT_TRUE(picture.SetRows(rows.data(), kWidth, kHeight, 2, 4));
    EXPECT_EQ(picture.Name(), name);
    EXPECT_EQ(textures.LiveCount(), 1u);
    std::vector<unsigned> noted;
    ASSERT_TRUE(vsl::core::TexturesMadeOrDeletedBetween(before, vsl::core::TexturesMadeOrDeleted(), noted));
    EXPECT_EQ(noted, std::vector<unsigned>{name});
    EXPECT_EQ(held(), expected);
    const uint64_t settled = vsl::core::TexturesMadeOrDeleted();
    picture.Set(expected, kWidth, kHeight);
    EXPECT_EQ(picture.Name(), name);
    EXPECT_EQ(vsl::core::TexturesMadeOrDeleted(), settled);

    // Refused: another size, rows outside the picture, no rows; then no picture at all.
    const struct {
        int width, height, first, end;
    } refused[] = {{8, 3, 0, 1}, {kWidth, kHeight, 5, 7}, {kWidth, kHeight, -1, 1}, {kWidth, kHeight, 3, 3}};
    for (const auto& r : refused) {
        EXPECT_FALSE(picture.SetRows(rows.data(), r.width, r.height, r.first, r.end)) << r.first << "-" << r.end;
        EXPECT_EQ(picture.Name(), name);
        EXPECT_EQ(held(), expected);
    }
    EXPECT_EQ(vsl::core::TexturesMadeOrDeleted(), settled);
    picture.Release();
    EXPECT_FALSE(picture.SetRows(rows.data(), kWidth, kHeight, 2, 4));
    EXPECT_EQ(picture.Name(), 0u);
    EXPECT_EQ(textures.LiveCount(), 0u);
}

// The Bitplanes window over a machine running the chip windows program (tests/amigacore/programs)
// shows plane 1 as chip memory holds it at BPL1PT, one row after the other BPL1MOD apart (the test's
// own reading of the bits: white where set, black where clear), read back from the picture's texture;
// and again once the test has drawn over some of its rows and the machine has run a frame: a picture
// made again only where its rows changed holds no stale row.
TEST_F(TextureManagerTest, TheBitplanesWindowsFirstPlaneIsChipMemoryAlsoAfterItsRowsChange)
{
    vsl::core::Logger::SetCallback(nullptr);
    vsl::ui::EmulatorView view;
    view.SetCorePath(
        (std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal());
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/chipwindows.rom");
    ASSERT_TRUE(view.PowerOn());
    vsl::core::Custom registers{};
    for (int i = 0; i < 10; ++i) emulator.StepOneFrame(true);
    ASSERT_TRUE(emulator.GetCustomRegisters(registers));
    ASSERT_EQ(registers.regs[0x100 / 2] >> 12, 4) << "the program's four planes are not up";
    view.TogglePause();  // the picture stands while it is compared; frames are run by hand
    ASSERT_TRUE(view.IsPaused());

    TextureManager textures;
    vsl::ui::DebuggerBitplanesView window(&view, &textures);
    window.Open();
    vsl::test::HeadlessImGui imgui;
    const auto texture = [&]() -> unsigned {
        std::istringstream lines(window.Describe());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("planetexture\t1\t", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(15)));
        return 0;
    };
    // How many pixels of the plane's picture differ from chip memory now; -1 without a picture.
    const auto differing = [&]() -> int {
        const unsigned name = texture();
        if (name == 0) return -1;
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        vsl::core::Custom now{};
        if (width < 16 || !emulator.GetCustomRegisters(now)) return -1;
        const uint8_t* chip = nullptr;
        for (const auto& region : emulator.GetMemoryRegions())
            if (region.host && region.base == 0) chip = region.host;
        const uint32_t pointer = (uint32_t(now.regs[0x0E0 / 2]) << 16) | now.regs[0x0E2 / 2];
        const int64_t stride = width / 8 + static_cast<int16_t>(now.regs[0x108 / 2]);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int64_t at = int64_t(pointer) + y * stride + x / 8;
                const bool set = chip != nullptr && at >= 0 && at < 0x80000 && (chip[at] >> (7 - x % 8)) & 1;
                const uint8_t* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                wrong += pixel[0] != (set ? 255 : 0) || pixel[3] != 255;
            }
        return wrong;
    };
    // Frames are drawn, the refresh interval passing on ImGui's clock, until the picture is chip
    // memory (one frame of the machine run first when asked).
    const auto settles = [&](bool runFrame) {
        if (runFrame) emulator.StepOneFrame(true);
        int wrong = -1;
        for (int frame = 0; frame < 60 && wrong != 0; ++frame) {
            imgui.Frame([&] { window.Draw(); });
            wrong = differing();
        }
        return wrong;
    };
    ASSERT_EQ(settles(true), 0) << "pixels of the first picture unlike chip memory";

    // Rows 20-23 of plane 1 inverted, as a program drawing into its screen would.
    const uint8_t* chip = nullptr;
    for (const auto& region : emulator.GetMemoryRegions())
        if (region.host && region.base == 0) chip = region.host;
    ASSERT_NE(chip, nullptr);
    const uint32_t pointer = (uint32_t(registers.regs[0x0E0 / 2]) << 16) | registers.regs[0x0E2 / 2];
    ASSERT_GT(differing(), -1);
    std::vector<uint8_t> rows(chip + pointer + 20 * 40, chip + pointer + 24 * 40);
    for (uint8_t& byte : rows) byte ^= 0xFF;
    ASSERT_TRUE(emulator.WriteMemory(pointer + 20 * 40, rows.data(), rows.size()));
    EXPECT_GT(differing(), 0) << "the drawing changed nothing the picture shows";
    EXPECT_EQ(settles(true), 0) << "pixels of the changed picture unlike chip memory";
    EXPECT_NE(texture(), 0u);
    view.TogglePause();
}
