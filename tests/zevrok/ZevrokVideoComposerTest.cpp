// The composed 4K recording end to end on a real GL 3.3 context under a private Xvfb: the built-in
// core runs a chip test program of ours (copper bars), each recorded frame is composed off screen
// and encoded by FFmpeg, and ffprobe and ffmpeg say what the file holds. Around it an interface of
// its own (an ImGui context with the OpenGL 3 back end, as the program's) draws a line of text before,
// during and after the recording: its picture must not change, however the composer's own context
// starts and shuts down over the shared font atlas.

#include "zevrok/views/ZevrokVideoComposer.h"
#include "tests/capture/MediaFiles.h"
#include "tests/gfx/GlTestContext.h"
#include "tests/settings/TempFolder.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "ui/emulator/EmulatorView.h"
#include "zevrok/ZevrokPack.h"
#include "zevrok/ZevrokSession.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;
using vsl::ui::ZevrokVideoComposer;

constexpr int kInterfaceWidth = 640;
constexpr int kInterfaceHeight = 96;

class ZevrokVideoComposerTest : public vsl::test::GlTest {
protected:
    void SetUp() override
    {
        vsl::test::GlTest::SetUp();
        if (IsSkipped()) return;
        interface_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(interface_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        ImGui::StyleColorsDark();
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
        target_ = std::make_unique<vsl::test::OffscreenTarget>(kInterfaceWidth, kInterfaceHeight);
        ASSERT_TRUE(target_->Complete());
    }
    void TearDown() override
    {
        composer_.reset();
        view_.reset();
        AmigaEmulator::SetGraphicsAvailable(false);
        target_.reset();
        if (interface_) {
            ImGui::SetCurrentContext(interface_);
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(interface_);
        }
    }

    // One frame of the interface: a window with a line of text, rendered into the target.
    vsl::test::Picture DrawInterface()
    {
        EXPECT_EQ(ImGui::GetCurrentContext(), interface_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kInterfaceWidth, kInterfaceHeight);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kInterfaceWidth, kInterfaceHeight));
        ImGui::Begin("Interface", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("The interface still draws its text");
        ImGui::End();
        ImGui::Render();
        target_->Bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        return vsl::test::ReadFramebuffer(target_->Framebuffer(), kInterfaceWidth, kInterfaceHeight);
    }

    void StartMachine()
    {
        AmigaEmulator::SetGraphicsAvailable(true);
        view_ = std::make_unique<vsl::ui::EmulatorView>();
        AmigaEmulator& emulator = view_->GetEmulator();
        emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        const std::string core =
            (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
        ASSERT_TRUE(emulator.LoadCore(core));
        emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/copperbars.rom");
        ASSERT_TRUE(emulator.StartEmpty());
        for (int i = 0; i < 5; ++i) emulator.StepOneFrame(true);
    }

    ImGuiContext* interface_ = nullptr;
    std::unique_ptr<vsl::test::OffscreenTarget> target_;
    vsl::core::ZevrokSession session_;
    std::unique_ptr<vsl::ui::EmulatorView> view_;
    std::unique_ptr<ZevrokVideoComposer> composer_;
};

// Text pixels: bright ones on the dark window, in the line's rows.
int BrightPixels(const vsl::test::Picture& picture)
{
    int bright = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > 180 && picture.rgba[i + 1] > 180 && picture.rgba[i + 2] > 180) ++bright;
    return bright;
}

TEST_F(ZevrokVideoComposerTest, TenComposedFramesReachFfmpegAt3840x2160AndTheInterfaceKeepsItsText)
{
    DrawInterface();  // ImGui places a new window on its first frame
    const vsl::test::Picture before = DrawInterface();
    ASSERT_GT(BrightPixels(before), 200) << "the interface drew no text to compare with";
    vsl::test::SavePng(before, "zevrok_video_interface_before.png");
    StartMachine();
    AmigaEmulator& emulator = view_->GetEmulator();
    // The test demo's production, its song checked, and the demo on row 20 of it with every group on.
    vsl::test::TempFolder production;
    const auto pack = vsl::testing::MakeDemoProduction(production.Path());
    ASSERT_TRUE(pack);
    session_.SetPack(pack, "", (production.Path() / "zevdemo.adf").string());
    session_.AdoptCheckForTest(vsl::testing::DemoSongCheck(48));
    vsl::core::ZevrokBlockState block;
    block.found = true;
    block.manifest = pack->ManifestHash();
    block.row = 20;
    block.frame = 160;
    block.enabledGroups = 0x7;
    session_.hooks.getBlock = [&block] { return &block; };
    composer_ = std::make_unique<ZevrokVideoComposer>(&session_, view_.get(), vsl::ui::ZevrokVideoLayers{});

    const fs::path folder = vsl::testing::FreshFolder("zevrok_video", "record");
    const fs::path output = folder / "composed.mkv";
    AmigaEmulator::VideoCaptureOptions options;
    options.codec = vsl::core::VideoCaptureCodec::Ffv1;
    options.ffmpegPath = "ffmpeg";
    options.composeWidth = ZevrokVideoComposer::kWidth;
    options.composeHeight = ZevrokVideoComposer::kHeight;
    std::vector<uint8_t> lastSource;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int composed = 0;
    options.compose = [&](const AmigaEmulator::VideoCaptureOptions::ComposeSource& source, std::vector<uint8_t>& out) {
        lastSource.assign(source.pixels, source.pixels + static_cast<size_t>(source.width) * source.height * 4);
        sourceWidth = source.width;
        sourceHeight = source.height;
        const bool ok =
            composer_->Compose(source.pixels, source.width, source.height, source.scaleX, source.scaleY, out);
        EXPECT_TRUE(ok) << composer_->Error();
        EXPECT_EQ(ImGui::GetCurrentContext(), interface_) << "the composer left its own ImGui context current";
        composed += ok ? 1 : 0;
        return ok;
    };
    std::string error;
    ASSERT_TRUE(emulator.StartVideoRecording(output.string(), options, error)) << error;
    for (int i = 0; i < 10; ++i) emulator.StepOneFrame(true);
    // The interface draws between recorded frames as the program's own frame does.
    const vsl::test::Picture during = DrawInterface();
    ASSERT_TRUE(emulator.StopVideoRecording());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (emulator.IsVideoFinishing() && std::chrono::steady_clock::now() < deadline) {
        emulator.PollVideoCapture();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    emulator.PollVideoCapture();
    ASSERT_FALSE(emulator.IsVideoFinishing()) << "FFmpeg still writing after 120 s";
    EXPECT_EQ(composed, 10);
    EXPECT_EQ(emulator.GetVideoResultMessage(), "Saved 10 frames to " + output.string());

    EXPECT_EQ(vsl::testing::Probe(output, "v:0", "width"), "3840");
    EXPECT_EQ(vsl::testing::Probe(output, "v:0", "height"), "2160");
    const std::string counted = vsl::testing::CommandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=noprint_wrappers=1:nokey=1 " +
        vsl::testing::Quote(output));
    EXPECT_EQ(counted.substr(0, counted.find_first_of("\r\n")), "10");

    // ffmpeg's decoding of the last frame: the Amiga panel holds the machine's picture, scaled up.
    const std::vector<uint8_t> rgb =
        vsl::testing::Decode(output, "0:v", "-vf 'select=eq(n\\,9)' -frames:v 1 -f rawvideo -pix_fmt rgb24");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3840) * 2160 * 3);
    vsl::test::Picture shot;
    shot.width = 3840 / 4;
    shot.height = 2160 / 4;
    for (int y = shot.height - 1; y >= 0; --y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 4 * 3840 + static_cast<size_t>(x) * 4) * 3];
            shot.rgba.insert(shot.rgba.end(), {p[0], p[1], p[2], 255});
        }
    vsl::test::SavePng(shot, "zevrok_video_frame.png");
    const auto& panels = composer_->LastPanels();
    ASSERT_GE(panels.size(), 2u);
    EXPECT_EQ(panels.front().name, "Amiga");
    EXPECT_EQ(panels[1].name, "Zevrok Grid   row 20   frame 160   00:03.20");
    // Where the layout put the picture (its arithmetic has tests of its own): points down the
    // middle of the source must show there, each source pixel a block of whole screen pixels.
    const vsl::ui::ZevrokVideoLayout::Picture& picture = composer_->LastPicture();
    ASSERT_GT(sourceWidth, 0);
    ASSERT_GT(picture.scale, 0.0f);
    int matched = 0;
    int probed = 0;
    for (int i = 1; i < 8; ++i) {
        const int sx = sourceWidth / 2;
        const int sy = sourceHeight * i / 8;
        const uint8_t* want = &lastSource[(static_cast<size_t>(sy) * sourceWidth + sx) * 4];
        const float blockWidth = picture.width / static_cast<float>(sourceWidth);
        const float blockHeight = picture.height / static_cast<float>(sourceHeight);
        const int ox = static_cast<int>(picture.x + (static_cast<float>(sx) + 0.5f) * blockWidth);
        const int oy = static_cast<int>(picture.y + (static_cast<float>(sy) + 0.5f) * blockHeight);
        const uint8_t* got = &rgb[(static_cast<size_t>(oy) * 3840 + static_cast<size_t>(ox)) * 3];
        ++probed;
        if (std::abs(got[0] - want[0]) <= 3 && std::abs(got[1] - want[1]) <= 3 && std::abs(got[2] - want[2]) <= 3)
            ++matched;
    }
    EXPECT_GE(matched, probed - 1) << "the composed frame's Amiga panel does not show the machine's picture";

    // The interface's text: unchanged during the recording, after it, and after the composer is gone.
    const vsl::test::Picture after = DrawInterface();
    composer_.reset();
    session_.hooks.getBlock = nullptr;
    const vsl::test::Picture gone = DrawInterface();
    vsl::test::SavePng(gone, "zevrok_video_interface_after.png");
    EXPECT_EQ(vsl::test::MaxDifference(before, during), 0);
    EXPECT_EQ(vsl::test::MaxDifference(before, after), 0);
    EXPECT_EQ(vsl::test::MaxDifference(before, gone), 0) << "the interface lost its font texture with the composer";
}

TEST_F(ZevrokVideoComposerTest, RefusedCompositionsSayWhyAndTouchNoGlState)
{
    composer_ = std::make_unique<ZevrokVideoComposer>(&session_, nullptr, vsl::ui::ZevrokVideoLayers{});
    std::vector<uint8_t> out(16, 0x5A);
    const std::vector<uint8_t> untouched = out;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    GLint framebuffer = -1;
    glBindFramebuffer(GL_FRAMEBUFFER, target_->Framebuffer());
    EXPECT_FALSE(composer_->Compose(nullptr, 320, 256, 1, 1, out));
    EXPECT_EQ(composer_->Error(), "no frame");
    EXPECT_FALSE(composer_->Compose(pixel, 0, 1, 1, 1, out));
    EXPECT_EQ(composer_->Error(), "no frame");
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), target_->Framebuffer());
    EXPECT_EQ(out, untouched);

    ImGui::SetCurrentContext(nullptr);
    EXPECT_FALSE(composer_->Compose(pixel, 1, 1, 1, 1, out));
    EXPECT_EQ(composer_->Error(), "there is no ImGui context to take the fonts from");
    EXPECT_EQ(out, untouched);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), target_->Framebuffer());
    ImGui::SetCurrentContext(interface_);

    // A recording asks for the tracker's picture without a document: refused, options untouched.
    AmigaEmulator::VideoCaptureOptions options;
    options.composeWidth = 7;
    EXPECT_EQ(ZevrokVideoComposer::Install(options, &session_, nullptr, vsl::ui::ZevrokVideoLayers{}),
              "there is no .zevrok open");
    EXPECT_EQ(options.composeWidth, 7);
    EXPECT_EQ(options.composeHeight, 0);
    EXPECT_FALSE(options.compose);

    // With a document the recording gets the 4K size and a compose function that keeps its composer.
    session_.SetPack(std::make_shared<vsl::core::ZevrokPack>(), "", "");
    ASSERT_TRUE(session_.Pack());
    EXPECT_EQ(ZevrokVideoComposer::Install(options, &session_, nullptr, vsl::ui::ZevrokVideoLayers{}), "");
    EXPECT_EQ(options.composeWidth, 3840);
    EXPECT_EQ(options.composeHeight, 2160);
    ASSERT_TRUE(options.compose);
    AmigaEmulator::VideoCaptureOptions::ComposeSource source;
    source.pixels = pixel;
    source.width = source.height = 1;
    std::vector<uint8_t> installed;
    EXPECT_TRUE(options.compose(source, installed));
    EXPECT_EQ(installed.size(), ZevrokVideoComposer::kFrameBytes);
    source.pixels = nullptr;
    EXPECT_FALSE(options.compose(source, installed)) << "a missing picture was composed";
    options.compose = nullptr;

    // Without a machine the frame is still composed, with the picture given.
    ASSERT_TRUE(composer_->Compose(pixel, 1, 1, 1, 1, out)) << composer_->Error();
    EXPECT_EQ(out.size(), ZevrokVideoComposer::kFrameBytes);
    EXPECT_TRUE(composer_->Error().empty());
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), target_->Framebuffer()) << "the composer left its framebuffer bound";
}

}  // namespace
