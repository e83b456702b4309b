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
#include "ui/debugger/SpriteAnalysis.h"
#include "ui/emulator/EmulatorView.h"
#include "zevrok/ZevrokPack.h"
#include "zevrok/ZevrokSession.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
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

    // The chip test program as the machine's Kickstart; with a disk, a blank one in DF0.
    void StartMachine(const std::string& rom = "copperbars.rom", bool disk = false)
    {
        AmigaEmulator::SetGraphicsAvailable(true);
        view_ = std::make_unique<vsl::ui::EmulatorView>();
        AmigaEmulator& emulator = view_->GetEmulator();
        emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        const std::string core =
            (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
        ASSERT_TRUE(emulator.LoadCore(core));
        emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/" + rom);
        if (disk)
            ASSERT_TRUE(view_->LoadADF(std::vector<uint8_t>(901120, 0), 1, "adf"));
        else
            ASSERT_TRUE(emulator.StartEmpty());
        for (int i = 0; i < 5; ++i) emulator.StepOneFrame(true);
    }

    // Records frames of the machine through the composer and FFmpeg, the interface drawn once between
    // them as the program's own frame does (that picture is the answer); keeps the last source picture.
    vsl::test::Picture Record(const fs::path& output, int frames)
    {
        AmigaEmulator& emulator = view_->GetEmulator();
        AmigaEmulator::VideoCaptureOptions options;
        options.codec = vsl::core::VideoCaptureCodec::Ffv1;
        options.ffmpegPath = "ffmpeg";
        options.composeWidth = ZevrokVideoComposer::kWidth;
        options.composeHeight = ZevrokVideoComposer::kHeight;
        options.compose = [this](const AmigaEmulator::VideoCaptureOptions::ComposeSource& source,
                                 std::vector<uint8_t>& out) {
            lastSource_.assign(source.pixels, source.pixels + static_cast<size_t>(source.width) * source.height * 4);
            sourceWidth_ = source.width;
            sourceHeight_ = source.height;
            const bool ok =
                composer_->Compose(source.pixels, source.width, source.height, source.scaleX, source.scaleY, out);
            EXPECT_TRUE(ok) << composer_->Error();
            EXPECT_EQ(ImGui::GetCurrentContext(), interface_) << "the composer left its own ImGui context current";
            composed_ += ok ? 1 : 0;
            return ok;
        };
        std::string error;
        EXPECT_TRUE(emulator.StartVideoRecording(output.string(), options, error)) << error;
        for (int i = 0; i < frames; ++i) emulator.StepOneFrame(true);
        const vsl::test::Picture during = DrawInterface();
        EXPECT_TRUE(emulator.StopVideoRecording());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (emulator.IsVideoFinishing() && std::chrono::steady_clock::now() < deadline) {
            emulator.PollVideoCapture();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        emulator.PollVideoCapture();
        EXPECT_FALSE(emulator.IsVideoFinishing()) << "FFmpeg still writing after 120 s";
        return during;
    }

    // ffmpeg's decoding of frame n of a recording, RGB, top row first.
    static std::vector<uint8_t> DecodeFrame(const fs::path& output, int n)
    {
        return vsl::testing::Decode(
            output, "0:v", "-vf 'select=eq(n\\," + std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24");
    }

    ImGuiContext* interface_ = nullptr;
    std::unique_ptr<vsl::test::OffscreenTarget> target_;
    vsl::core::ZevrokSession session_;
    std::unique_ptr<vsl::ui::EmulatorView> view_;
    std::unique_ptr<ZevrokVideoComposer> composer_;
    std::vector<uint8_t> lastSource_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int composed_ = 0;
};

// Text pixels: bright ones on the dark window, in the line's rows.
int BrightPixels(const vsl::test::Picture& picture)
{
    int bright = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > 180 && picture.rgba[i + 1] > 180 && picture.rgba[i + 2] > 180) ++bright;
    return bright;
}

// Every factor-th pixel of a decoded 3840 x 2160 RGB frame, as a picture to save (bottom row first).
vsl::test::Picture ShrunkShot(const std::vector<uint8_t>& rgb, int factor)
{
    vsl::test::Picture shot;
    shot.width = 3840 / factor;
    shot.height = 2160 / factor;
    for (int y = shot.height - 1; y >= 0; --y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * factor * 3840 + static_cast<size_t>(x) * factor) * 3];
            shot.rgba.insert(shot.rgba.end(), {p[0], p[1], p[2], 255});
        }
    return shot;
}

TEST_F(ZevrokVideoComposerTest, TenComposedFramesReachFfmpegAt3840x2160AndTheInterfaceKeepsItsText)
{
    DrawInterface();  // ImGui places a new window on its first frame
    const vsl::test::Picture before = DrawInterface();
    ASSERT_GT(BrightPixels(before), 200) << "the interface drew no text to compare with";
    // As the program does once its font texture is made: the shared atlas keeps no pixels of its own.
    ImGui::GetIO().Fonts->ClearTexData();
    vsl::test::SavePng(before, "zevrok_video_interface_before.png");
    StartMachine();
    AmigaEmulator& emulator = view_->GetEmulator();
    // The test demo's production, its song checked, and the demo on row 20 of it with every group on.
    vsl::test::TempFolder production;
    const auto pack = vsl::testing::MakeDemoProduction(production.Path());
    ASSERT_TRUE(pack);
    // A long track name, for the grid panel's two-line headers; the song's four channels, one order
    // list, and a note on the playing row: sample 5 at period 214 (C-3) with effect A0F.
    for (vsl::core::ZevrokTrackInfo& track : pack->tracks)
        if (track.name == "drift") track.name = "fx.drift_speed_scale";
    session_.SetPack(pack, "", (production.Path() / "zevdemo.adf").string());
    vsl::core::ZevrokCheck check = vsl::testing::DemoSongCheck(48);
    check.channels = 4;
    check.orders = {{7}};
    check.order = {7};
    for (vsl::core::ZevrokRow& row : check.rows) row.cells.assign(4, {0, 0, 0, 0});
    check.rows[20].cells[0] = {5, 214, 0xA, 0x0F};
    check.rows[21].cells[3] = {0, 428, 0, 0};
    session_.AdoptCheckForTest(check);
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
    const vsl::test::Picture during = Record(output, 10);
    EXPECT_EQ(composed_, 10);
    EXPECT_EQ(emulator.GetVideoResultMessage(), "Saved 10 frames to " + output.string());

    EXPECT_EQ(vsl::testing::Probe(output, "v:0", "width"), "3840");
    EXPECT_EQ(vsl::testing::Probe(output, "v:0", "height"), "2160");
    const std::string counted = vsl::testing::CommandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=noprint_wrappers=1:nokey=1 " +
        vsl::testing::Quote(output));
    EXPECT_EQ(counted.substr(0, counted.find_first_of("\r\n")), "10");

    // ffmpeg's decoding of the last frame: the Amiga panel holds the machine's picture, scaled up.
    const std::vector<uint8_t> rgb = DecodeFrame(output, 9);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3840) * 2160 * 3);
    vsl::test::SavePng(ShrunkShot(rgb, 4), "zevrok_video_frame.png");
    const std::vector<uint8_t>& lastSource = lastSource_;
    const int sourceWidth = sourceWidth_;
    const int sourceHeight = sourceHeight_;
    const auto& panels = composer_->LastPanels();
    ASSERT_GE(panels.size(), 2u);
    EXPECT_EQ(panels.front().name, "Amiga");
    EXPECT_EQ(panels[1].name, "Zevrok Grid   row 20   frame 160   00:03.20");
    // The grid panel as a person reads it, at full size: the order list, the channels' cells as a
    // tracker writes them, and the long name over two header lines.
    {
        vsl::test::Picture grid;
        grid.width = static_cast<int>(panels[1].width);
        grid.height = static_cast<int>(panels[1].height / 2);
        for (int y = grid.height - 1; y >= 0; --y)
            for (int x = 0; x < grid.width; ++x) {
                const size_t at = ((static_cast<size_t>(panels[1].y) + static_cast<size_t>(y)) * 3840 +
                                   static_cast<size_t>(panels[1].x) + static_cast<size_t>(x)) *
                                  3;
                grid.rgba.insert(grid.rgba.end(), {rgb[at], rgb[at + 1], rgb[at + 2], 255});
            }
        vsl::test::SavePng(grid, "zevrok_video_grid.png");
    }
    const std::string drawn = composer_->LastGrid();
    for (const char* line : {"orderlist\tPos 00\n", "cell\t20\t0\tC-3 05 A0F\n", "cell\t20\t1\t--- .. ...\n",
                             "cell\t21\t3\tC-2 .. ...\n", "\tdrift\tspeed_scale\n"})
        EXPECT_NE(drawn.find(line), std::string::npos) << line << " is not in\n" << drawn;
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

// The rows of one kind of what the composer's panels drew ("spritebox", "voice", ...), split at tabs.
std::vector<std::vector<std::string>> PanelRows(const std::string& described, const std::string& kind)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(described);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        if (cells.front() == kind) rows.push_back(std::move(cells));
    }
    return rows;
}

// A Paula period's note as trackers name it: 856 is C-1, twelve semitones an octave.
std::string FilmNoteOfPeriod(int period)
{
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    const int semitones = static_cast<int>(std::lround(12.0 * std::log2(856.0 / period)));
    return kNames[semitones % 12] + std::to_string(1 + semitones / 12);
}

// The film program (tests/amigacore/programs/chipwindows.s assembled with FILM) filmed twice: with the layers a user gets by
// default (palette strip, sprite lines, bitplanes, scrubber), then with the overlays (sprite boxes,
// blitter fill, geometry, copper raster). What the panels show is held to what the program does: its
// sprite's pixels in the machine's own picture, the background colours its copper sets on the lines
// it names, its bitplane pointers, its voice, its one blit a frame and its floppy reads; the strips'
// colours are read back from ffmpeg's decoding of the film.
TEST_F(ZevrokVideoComposerTest, TheMachinePanelsAndLayersShowWhatTheFilmProgramDoes)
{
    DrawInterface();  // the interface has drawn (and so made its font texture) before any recording
    StartMachine("film.rom", true);
    std::vector<uint8_t> rgb;
    const auto film = [&](const vsl::ui::ZevrokVideoLayers& layers, const std::string& name) {
        composer_ = std::make_unique<ZevrokVideoComposer>(&session_, view_.get(), layers);
        composed_ = 0;
        const fs::path output = vsl::testing::FreshFolder("zevrok_video", name) / (name + ".mkv");
        Record(output, 6);
        EXPECT_EQ(composed_, 6);
        EXPECT_EQ(vsl::testing::Probe(output, "v:0", "width"), "3840");
        EXPECT_EQ(vsl::testing::Probe(output, "v:0", "height"), "2160");
        rgb = DecodeFrame(output, 5);
        EXPECT_EQ(rgb.size(), static_cast<size_t>(3840) * 2160 * 3);
        if (rgb.size() == static_cast<size_t>(3840) * 2160 * 3)
            vsl::test::SavePng(ShrunkShot(rgb, 2), "zevrok_video_" + name + ".png");
        return composer_->Panels().Describe();
    };
    const auto decoded = [&](float x, float y) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 3840 + static_cast<size_t>(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };

    vsl::ui::ZevrokVideoLayers defaults;
    defaults.paletteStrip = defaults.spriteLines = defaults.bitplanes = defaults.scrubber = true;
    const std::string drawn = film(defaults, "panels");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3840) * 2160 * 3);
    SCOPED_TRACE(drawn);

    // Sprite 0: a solid 16-pixel block in colour 17 ($F00). Where the machine's picture shows it
    // (the only long red runs: the playfield's red pixels are scattered), in composed coordinates.
    const vsl::ui::ZevrokVideoLayout::Picture picture = composer_->LastPicture();
    ASSERT_GT(sourceWidth_, 0);
    // Per row the longest red run; the block's edges are the runs' most common ends (a playfield red
    // pixel beside the block lengthens a row's run now and then).
    std::vector<int> starts, ends;
    int y0 = -1, y1 = -1;
    for (int y = 0; y < sourceHeight_; ++y) {
        int run = 0, best = 0, bestEnd = 0;
        for (int x = 0; x < sourceWidth_; ++x) {
            const uint8_t* p = &lastSource_[(static_cast<size_t>(y) * sourceWidth_ + x) * 4];
            run = p[0] == 255 && p[1] == 0 && p[2] == 0 ? run + 1 : 0;
            if (run > best) best = run, bestEnd = x;
        }
        if (best < 12) continue;
        starts.push_back(bestEnd - best + 1);
        ends.push_back(bestEnd);
        if (y0 < 0) y0 = y;
        y1 = y;
    }
    const auto mostCommon = [](std::vector<int> values) {
        std::sort(values.begin(), values.end());
        int best = values.empty() ? -1 : values.front(), bestCount = 0;
        for (size_t i = 0; i < values.size();) {
            size_t j = i;
            while (j < values.size() && values[j] == values[i]) ++j;
            if (static_cast<int>(j - i) > bestCount) best = values[i], bestCount = static_cast<int>(j - i);
            i = j;
        }
        return best;
    };
    const int x0 = mostCommon(starts), x1 = mostCommon(ends);
    ASSERT_GE(x1, 0) << "the machine's picture shows no sprite";
    const float bx = picture.width / static_cast<float>(sourceWidth_);
    const float by = picture.height / static_cast<float>(sourceHeight_);
    const float left = picture.x + static_cast<float>(x0) * bx, right = picture.x + static_cast<float>(x1 + 1) * bx;
    const float top = picture.y + static_cast<float>(y0) * by, bottom = picture.y + static_cast<float>(y1 + 1) * by;

    // Sprite 0's lines down the right edge, drawn in its colour.
    const auto lines = PanelRows(drawn, "spriteline");
    const auto strip = std::find_if(lines.begin(), lines.end(), [](const auto& r) { return r[1] == "0"; });
    ASSERT_NE(strip, lines.end());
    EXPECT_NEAR(std::stof((*strip)[3]), top, by + 0.5f);
    EXPECT_NEAR(std::stof((*strip)[5]), bottom, by + 0.5f);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& r) { return r[1] == "3"; }));
    EXPECT_GT(std::stof((*strip)[2]), picture.x + picture.width * 0.9f) << "sprite 0's lines are not at the right edge";
    const auto lit = decoded((std::stof((*strip)[2]) + std::stof((*strip)[4])) / 2, (top + bottom) / 2);
    // The channel's colour, as translucent as the debugger draws it, over the strip's dark grey.
    const uint32_t colour = vsl::ui::SpriteAnalysis::kSpriteColors[0];
    const int alpha = static_cast<int>(colour >> 24);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(lit[static_cast<size_t>(c)],
                    (static_cast<int>((colour >> (8 * c)) & 0xFF) * alpha + 30 * (255 - alpha)) / 255, 3);

    // The palette strip, 16 low-resolution pixels wide: 32 colours across, a row a line; COLOR00
    // black, then $00A from line $90 and $0A0 from $C0 as the copper sets it; colours 2, 3, 8 and 17
    // as the program loads them.
    const auto palette = PanelRows(drawn, "palettestrip");
    ASSERT_EQ(palette.size(), 1u);
    const float px0 = std::stof(palette[0][1]), py0 = std::stof(palette[0][2]);
    const float px1 = std::stof(palette[0][3]), py1 = std::stof(palette[0][4]);
    const int first = std::stoi(palette[0][5]), last = std::stoi(palette[0][6]);
    EXPECT_NEAR(px0, picture.x, 0.5f);
    EXPECT_NEAR(px1 - px0, picture.width * 16.0f / composer_->ScreenMap().width, 0.5f);
    // Sprite 0's column is the first of eight across the right-hand strip, as wide as the left one.
    EXPECT_NEAR(std::stof((*strip)[2]) - 1, picture.x + picture.width - (px1 - px0), 0.5f);
    const auto swatch = [&](int index, int line) {
        return decoded(px0 + (static_cast<float>(index) + 0.5f) * (px1 - px0) / 32.0f,
                       py0 +
                           (static_cast<float>(line - first) + 0.5f) * (py1 - py0) / static_cast<float>(last - first));
    };
    const struct {
        int index, line;
        std::array<int, 3> rgb;
    } expected[] = {{0, 0x88, {0, 0, 0}},   {0, 0x98, {0, 0, 0xAA}},    {0, 0xC8, {0, 0xAA, 0}},
                    {2, 0x60, {255, 0, 0}}, {8, 0x60, {136, 136, 136}}, {17, 0x60, {255, 0, 0}},
                    {3, 0xD0, {0, 255, 0}}};
    for (const auto& e : expected) {
        const auto got = swatch(e.index, e.line);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[static_cast<size_t>(c)], e.rgb[static_cast<size_t>(c)], 3)
                << "colour " << e.index << " on line " << e.line;
    }

    // The bitplanes the copper list points at; planes 5 and 6 are absent.
    const auto planes = PanelRows(drawn, "bitplane");
    ASSERT_EQ(planes.size(), 6u);
    const char* const addresses[6] = {"$010000", "$012800", "$015000", "$017800", "-", "-"};
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(planes[p][2], addresses[p]) << "BPL" << p + 1;
        EXPECT_EQ(planes[p][3] != "0", p < 4) << "BPL" << p + 1 << "'s thumbnail";
    }

    // Channel 3 plays at period 400 and volume 64; the others are silent.
    const auto voices = PanelRows(drawn, "voice");
    ASSERT_EQ(voices.size(), 4u);
    EXPECT_EQ(voices[2][2], "Ch 3  " + FilmNoteOfPeriod(400));
    EXPECT_EQ(voices[2][3], "per 400  vol 64");
    for (size_t v : {0u, 1u, 3u}) EXPECT_EQ(voices[v][2], "Ch " + std::to_string(v + 1) + "  off");
    // Its scope holds the program's wave: eight bytes of $64, eight of $9C, at full volume.
    int onWave = 0;
    for (float sample : composer_->Machine().VoiceSamples(2))
        onWave += std::abs(std::abs(sample) - 100.0f / 128.0f) < 1e-4f ? 1 : 0;
    EXPECT_GE(onWave, 400) << "of the voice's 512 samples";

    // Four planes fetch 80 slots a line over the display window's 256 lines.
    const auto dma = PanelRows(drawn, "dma");
    ASSERT_EQ(dma.size(), 10u);
    EXPECT_EQ(dma[3][1], "Bitplane");
    EXPECT_EQ(dma[3][2], "20,480");
    EXPECT_EQ(dma[9][1], "Idle");

    // One blit a frame.
    const auto scrubber = PanelRows(drawn, "scrubber");
    ASSERT_EQ(scrubber.size(), 1u);
    EXPECT_EQ(scrubber[0][1].rfind("Frame scrubber   1 blit, ", 0), 0u) << scrubber[0][1];

    // DF0 reads cylinder 0, side 0 without a pause: its block says so, and the transfer list shows
    // the reads of the last frames newest first, in the lamp's colour, each of the program's length,
    // sync word and buffer. DF0 and each enabled drive after it have a block, the others idle and
    // empty.
    const auto drives = PanelRows(drawn, "drive");
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0][1], "0");
    EXPECT_EQ(drives[0][3], "reading cylinder 0, side 0");
    size_t enabled = 1;
    for (int d = 1; d < 4; ++d) enabled += view_->GetDriveState(d).enabled ? 1 : 0;
    EXPECT_EQ(drives.size(), enabled);
    for (size_t d = 1; d < drives.size(); ++d) EXPECT_EQ(drives[d][3], "idle");
    const auto notes = PanelRows(drawn, "drivenote");
    for (size_t d = 1; d < notes.size(); ++d) EXPECT_EQ(notes[d][2], "empty");
    EXPECT_TRUE(PanelRows(drawn, "notransfers").empty());
    const auto transfers = PanelRows(drawn, "transfer");
    ASSERT_FALSE(transfers.empty());
    uint64_t newest = ~uint64_t(0);
    for (const auto& t : transfers) {
        ASSERT_EQ(t.size(), 9u);
        EXPECT_LE(std::stoull(t[1]), newest) << "not newest first";
        newest = std::stoull(t[1]);
        const std::vector<std::string> cells(t.begin() + 2, t.begin() + 8);
        EXPECT_EQ(cells, (std::vector<std::string>{"DF0", "read", "cyl 0 side 0", "400 words", "$4489", "$020000"}));
    }
    EXPECT_EQ(transfers.front()[8], "lamp") << "the last frame's read is not lit";
    // The heat map glows green on the cylinder and side read, and stays dark elsewhere.
    const auto heat = PanelRows(drawn, "driveheat");
    ASSERT_FALSE(heat.empty());
    const float hx = std::stof(heat[0][2]), hy = std::stof(heat[0][3]);
    const float pitch = std::stof(heat[0][4]), row = std::stof(heat[0][5]);
    const auto cell = [&](int cylinder, int side) {
        return decoded(hx + static_cast<float>(cylinder) * pitch + (pitch - 2) / 2,
                       hy + static_cast<float>(side) * (row + 2) + row / 2);
    };
    const std::array<int, 3> read = cell(0, 0);
    EXPECT_NEAR(read[0], 115, 12);
    EXPECT_NEAR(read[1], 242, 12);
    EXPECT_NEAR(read[2], 115, 12);
    for (const auto& [cylinder, side] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{40, 0}, std::pair{79, 1}}) {
        const std::array<int, 3> dark = cell(cylinder, side);
        EXPECT_LT(std::max({dark[0], dark[1], dark[2]}), 60) << "cylinder " << cylinder << " side " << side;
    }
    EXPECT_GT(std::stoi(PanelRows(drawn, "dma")[5][2]), 0) << "no disk slots";
    EXPECT_EQ(PanelRows(drawn, "dma")[5][1], "Disk");
    // The overlays are off.
    for (const char* kind : {"spritebox", "raster", "blitfill", "geometry"})
        EXPECT_TRUE(PanelRows(drawn, kind).empty()) << kind;

    // The overlays: sprite 0's box holds its pixels (its left edge a low-resolution pixel before
    // them, where the debugger's own sprite boxes put it), the copper's instructions are marked, the
    // blit's pixels painted, the display window drawn; the strips and the optional panels are gone.
    vsl::ui::ZevrokVideoLayers overlays;
    overlays.spriteBoxes = overlays.blitterFill = overlays.geometry = overlays.copperRaster = true;
    const std::string over = film(overlays, "overlays");
    SCOPED_TRACE(over);
    const auto boxes = PanelRows(over, "spritebox");
    const auto box = std::find_if(boxes.begin(), boxes.end(), [](const auto& r) { return r[1] == "0"; });
    ASSERT_NE(box, boxes.end());
    const float lores = 2 * bx;
    EXPECT_NEAR(std::stof((*box)[3]), left, lores + 0.5f);
    EXPECT_NEAR(std::stof((*box)[4]), top, by + 0.5f);
    EXPECT_NEAR(std::stof((*box)[5]), right, lores + 0.5f);
    EXPECT_NEAR(std::stof((*box)[6]), bottom, by + 0.5f);
    EXPECT_NEAR(std::stof((*box)[5]) - std::stof((*box)[3]), 16 * lores, 0.5f);
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const auto& r) { return r[1] == "3"; }));
    const auto raster = PanelRows(over, "raster");
    ASSERT_EQ(raster.size(), 1u);
    EXPECT_GT(std::stoi(raster[0][1]), 0) << "the copper raster marks no instruction";
    const auto fill = PanelRows(over, "blitfill");
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_GT(std::stoi(fill[0][1]), 0) << "the blit's pixels are not painted";
    EXPECT_EQ(fill[0][2], "1") << "one blit a frame";
    const auto geometry = PanelRows(over, "geometry");
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_GT(std::stoi(geometry[0][1]), 0);
    for (const char* kind : {"palettestrip", "spriteline", "bitplane", "scrubber"})
        EXPECT_TRUE(PanelRows(over, kind).empty()) << kind;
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
              "Open a disk with its .zevrok beside it first.");
    EXPECT_EQ(ZevrokVideoComposer::UnavailableReason(&session_), "Open a disk with its .zevrok beside it first.");
    EXPECT_EQ(options.composeWidth, 7);
    EXPECT_EQ(options.composeHeight, 0);
    EXPECT_FALSE(options.compose);

    // With a document the recording gets the 4K size and a compose function that keeps its composer.
    session_.SetPack(std::make_shared<vsl::core::ZevrokPack>(), "", "");
    ASSERT_TRUE(session_.Pack());
    EXPECT_EQ(ZevrokVideoComposer::UnavailableReason(&session_), "");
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

    // Without a machine the frame is still composed, with the picture given; the machine's panels
    // say there is none.
    ASSERT_TRUE(composer_->Compose(pixel, 1, 1, 1, 1, out)) << composer_->Error();
    for (const char* panel : {"Drives", "Paula", "DMA"})
        EXPECT_NE(composer_->Panels().Describe().find(std::string("nomachine\t") + panel + "\n"), std::string::npos)
            << panel << ":\n"
            << composer_->Panels().Describe();
    EXPECT_EQ(out.size(), ZevrokVideoComposer::kFrameBytes);
    EXPECT_TRUE(composer_->Error().empty());
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), target_->Framebuffer()) << "the composer left its framebuffer bound";
}

}  // namespace

// The blit layer of a recording: the core's blit map is on for as long as the recording runs, also
// with every window's switch off, and off after it; with the provenance overlay's switch on it stays
// on. The composed picture differs from the same picture composed without the layer exactly where the
// chip test program's second blit wrote: plane 1's row, words 2 and 3 (64 pixels from 70 pixels into
// the display window, which starts at picture column 74), on the lines $2C to $9F.
TEST_F(ZevrokVideoComposerTest, TheBlitLayerHoldsTheBlitMapForTheRecordingAndPaintsWhatTheBlitWrote)
{
    DrawInterface();
    StartMachine("displayopts.rom");
    AmigaEmulator& emulator = view_->GetEmulator();
    ASSERT_TRUE(emulator.HasBlitterVis());
    emulator.SetFrameCopyEnabled(true);
    ASSERT_FALSE(emulator.IsBlitterVisApplied());
    vsl::ui::ZevrokVideoLayers layers;
    layers.blitterFill = true;
    ZevrokVideoComposer withLayer(&session_, view_.get(), layers);
    ZevrokVideoComposer without(&session_, view_.get(), vsl::ui::ZevrokVideoLayers{});

    const fs::path folder = vsl::testing::FreshFolder("zevrok_video", "blits");
    std::vector<uint8_t> source;
    int width = 0, height = 0;
    std::vector<uint8_t> painted, plain;
    int composed = 0;
    bool mapOnWhileRecording = true;
    bool slotsOnWhileRecording = true;
    const auto record = [&](const std::string& name) {
        AmigaEmulator::VideoCaptureOptions options;
        options.composeWidth = ZevrokVideoComposer::kWidth;
        options.composeHeight = ZevrokVideoComposer::kHeight;
        options.compose = [&](const AmigaEmulator::VideoCaptureOptions::ComposeSource& frame,
                              std::vector<uint8_t>& out) {
            const bool ok = withLayer.Compose(frame.pixels, frame.width, frame.height, frame.scaleX, frame.scaleY, out);
            EXPECT_TRUE(ok) << withLayer.Error();
            mapOnWhileRecording = mapOnWhileRecording && emulator.IsBlitterVisApplied();
            slotsOnWhileRecording = slotsOnWhileRecording && emulator.GetDebugDma() != 0;
            source.assign(frame.pixels, frame.pixels + static_cast<size_t>(frame.width) * frame.height * 4);
            width = frame.width;
            height = frame.height;
            painted = out;
            ++composed;
            return ok;
        };
        std::string error;
        ASSERT_TRUE(emulator.StartVideoRecording((folder / name).string(), options, error)) << error;
        for (int i = 0; i < 6; ++i) emulator.StepOneFrame(true);
        ASSERT_TRUE(emulator.StopVideoRecording());
        emulator.PollVideoCapture();
    };

    // Every window's switch off: the recording alone holds the map and the bus-slot record, and
    // gives both back.
    ASSERT_EQ(emulator.GetDebugDma(), 0);
    record("alone.avi");
    if (HasFatalFailure()) return;
    EXPECT_GE(composed, 5);
    EXPECT_TRUE(mapOnWhileRecording) << "the blit map was off during a frame of the recording";
    EXPECT_TRUE(slotsOnWhileRecording) << "the bus-slot record was off during a frame of the recording";
    EXPECT_FALSE(emulator.IsBlitterVisApplied()) << "the recording left the blit map on";
    EXPECT_EQ(emulator.GetDebugDma(), 0) << "the recording left the bus-slot record on";
    ASSERT_GT(width, 0);
    ASSERT_TRUE(without.Compose(source.data(), width, height, 1, 1, plain)) << without.Error();
    ASSERT_EQ(painted.size(), plain.size());

    const vsl::ui::ZevrokVideoLayout::Picture& picture = withLayer.LastPicture();
    const auto changed = [&](int sx, int sy) {
        const int ox = static_cast<int>(picture.x + (static_cast<float>(sx) + 0.5f) * picture.width / width);
        const int oy = static_cast<int>(picture.y + (static_cast<float>(sy) + 0.5f) * picture.height / height);
        const size_t at = (static_cast<size_t>(oy) * ZevrokVideoComposer::kWidth + static_cast<size_t>(ox)) * 4;
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(painted[at + c] - plain[at + c]));
        return difference > 8;
    };
    constexpr int kWindowLeft = 74;
    const int left = kWindowLeft + 70, right = kWindowLeft + 70 + 63;
    const int top = (0x2C - 26) * 2, bottom = (0x9F - 26) * 2;
    struct Probe {
        int x, y;
        bool blit;
    };
    const Probe probes[] = {
        {left + 2, top + 10, true},
        {right - 2, bottom - 10, true},
        {(left + right) / 2, 150, true},
        {left - 8, 150, false},
        {right + 8, 150, false},
        {(left + right) / 2, top - 8, false},
        {(left + right) / 2, bottom + 8, false},
        {kWindowLeft + 10, 150, false},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(changed(probe.x, probe.y), probe.blit) << "picture pixel " << probe.x << "," << probe.y;

    // The shot of the painted frame, a quarter of its size (a picture keeps its bottom row first).
    vsl::test::Picture shot;
    shot.width = ZevrokVideoComposer::kWidth / 4;
    shot.height = ZevrokVideoComposer::kHeight / 4;
    for (int y = shot.height - 1; y >= 0; --y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = &painted[(static_cast<size_t>(y) * 4 * ZevrokVideoComposer::kWidth + x * 4) * 4];
            shot.rgba.insert(shot.rgba.end(), {p[0], p[1], p[2], 255});
        }
    vsl::test::SavePng(shot, "zevrok_video_blit_layer.png");

    // The provenance overlay's switch on, and the bus-slot record on for a window: the recording
    // ends and both stay for the windows.
    emulator.SetBlitterVisEnabled(true);
    emulator.SetDebugDma(1);
    record("beside_window.avi");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(emulator.IsBlitterVisApplied()) << "the recording's end took the map from the window";
    EXPECT_NE(emulator.GetDebugDma(), 0) << "the recording's end took the bus-slot record from the window";
    emulator.SetBlitterVisEnabled(false);
    EXPECT_FALSE(emulator.IsBlitterVisApplied());
}
