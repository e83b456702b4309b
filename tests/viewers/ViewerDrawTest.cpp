// Every viewer drawn in frames of a headless ImGui context: nothing crashes, and the state the
// windows compute (zoom, display size, selection) follows the user's actions.

#include "ui/viewers/AudioPlayer.h"
#include "ui/viewers/FileViewer.h"
#include "ui/viewers/HunkViewer.h"
#include "ui/viewers/ImageViewer.h"
#include "ui/viewers/TrackView.h"

#include "tests/audio/ModuleWriter.h"
#include "tests/shell/HeadlessImGui.h"

#include <gtest/gtest.h>

namespace vsl::ui {
namespace {

// Makes a flat picture with four bytes per pixel, so 320 by 200 gives 256000 bytes. Widening to
// size_t before multiplying keeps the product out of int range limits.
core::DecodedImage Picture(int width, int height, float aspect)
{
    core::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixelAspect = aspect;
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0x80);
    return image;
}

// Aspect correction stretches one side and shrinks neither. Above 1 the width grows, 320 * 1.2 =
// 384; below 1 the height grows, 256 / 0.5 = 512.
TEST(ImageViewer, DisplaySizeZoomAndWheel)
{
    ImageViewer viewer(nullptr);
    viewer.SetImage(Picture(320, 200, 1.2f));
    EXPECT_FLOAT_EQ(viewer.DisplayWidth(), 384.0f);
    EXPECT_FLOAT_EQ(viewer.DisplayHeight(), 200.0f);
    viewer.SetCorrectAspect(false);
    EXPECT_FLOAT_EQ(viewer.DisplayWidth(), 320.0f);
    viewer.SetCorrectAspect(true);

    ImageViewer tall(nullptr);
    tall.SetImage(Picture(640, 256, 0.5f));
    EXPECT_FLOAT_EQ(tall.DisplayWidth(), 640.0f);
    EXPECT_FLOAT_EQ(tall.DisplayHeight(), 512.0f);

    // Fit: never above 100 %, shrinks a picture larger than the area.
    EXPECT_FLOAT_EQ(viewer.ZoomForArea(1000, 1000), 1.0f);
    // The tighter side decides: 320 / 640 is 0.5, while 1000 / 512 would allow almost 2.
    EXPECT_FLOAT_EQ(tall.ZoomForArea(320, 1000), 0.5f);
    viewer.WheelZoom(1.0f);  // the wheel does nothing while fitting
    EXPECT_TRUE(viewer.FitToWindow());
    // Setting a zoom ends fitting, so the tiny area in the next line no longer matters and the
    // wheel starts to work.
    viewer.SetZoom(2.0f);
    EXPECT_FLOAT_EQ(viewer.ZoomForArea(10, 10), 2.0f);
    // A hundred steps are far more than needed to reach the limits, so the results are the clamps
    // themselves: 16 at the top and 0.1 at the bottom.
    for (int i = 0; i < 100; ++i) viewer.WheelZoom(1.0f);
    EXPECT_FLOAT_EQ(viewer.Zoom(), 16.0f);
    for (int i = 0; i < 100; ++i) viewer.WheelZoom(-1.0f);
    EXPECT_FLOAT_EQ(viewer.Zoom(), 0.1f);

    ImageViewer empty(nullptr);
    empty.SetImage(core::DecodedImage{});
    // An image without pixels gets no texture and a width of zero.
    EXPECT_EQ(empty.Texture(), 0u);
    EXPECT_FLOAT_EQ(empty.DisplayWidth(), 0.0f);
}

TEST(ViewerDraw, EveryViewerDrawsInFrames)
{
    // Comes first so that the ImGui context is destroyed after all the viewers.
    test::HeadlessImGui imgui;

    HunkViewer broken("Hunk Viewer - broken");
    // An invalid result that still lists two hunks with default fields, so the window has to cope
    // with an error and half-filled entries together.
    core::HunkParseResult bad;
    bad.error = "Truncated or corrupted executable";
    bad.hunks.resize(2);
    broken.SetData(bad, "broken");
    broken.Open();

    HunkViewer good("Hunk Viewer - good");
    core::HunkParseResult result;
    result.valid = true;
    result.fileType = 1;
    result.fileTypeName = "Executable";
    core::HunkInfo code;
    code.type = core::HunkType::Code;
    code.typeName = "HUNK_CODE";
    code.fileSize = 1024;
    code.allocSize = 2048;
    code.memoryFlags = core::kHunkMemChip;
    code.symbols = {"_main"};
    for (uint32_t i = 0; i < 25; ++i) code.relocations.push_back(i * 4);
    result.hunks = {code};
    good.SetData(result, "good");
    // Selecting comes after SetData, when hunk 0 exists. Drawing must leave the selection alone,
    // which is checked after the frames.
    good.Select(0);
    good.Open();

    std::vector<core::IpfTrackInfo> tracks(10);
    for (uint32_t i = 0; i < tracks.size(); ++i) tracks[i].cylinder = i;
    TrackView trackView;
    trackView.SetData(tracks);
    // Gets no data at all, to draw the empty state.
    TrackView emptyTracks;

    core::AudioEngine engine;
    engine.InitNull();
    AudioPlayer player(&engine, "Audio Player - t.mod");
    auto module = std::make_unique<core::AudioModule>();
    ASSERT_TRUE(module->Load(test::WriteTestModule(), "t.mod"));
    // The player takes ownership, so the module is loaded before it is handed over.
    player.SetModule(std::move(module));
    player.Open();
    // Neither an engine nor a module: the window must still draw.
    AudioPlayer nothing(nullptr);
    nothing.Open();

    FileViewer text("File Viewer - text");
    // A tab and an escape sequence, two things the text drawing cannot treat as plain characters.
    text.SetContent(std::string("line\twith tab\n\x1B[1mansi\n"));
    text.SetFileMetadata(1, 2, "text");
    text.Open();

    // More than one frame, because ImGui keeps window state from frame to frame and later frames
    // take other paths than the first.
    for (int frame = 0; frame < 3; ++frame) {
        imgui.Frame([&] {
            broken.Draw();
            good.Draw();
            player.DrawViewer();
            nothing.DrawViewer();
            text.DrawViewer();
            // DrawContent is called inside a window opened here, whereas the other viewers are
            // drawn without one.
            ImGui::Begin("Tracks");
            trackView.DrawContent();
            emptyTracks.DrawContent();
            ImGui::End();
        });
    }
    EXPECT_EQ(good.SelectedIndex(), 0);
    EXPECT_TRUE(text.IsOpen());
    EXPECT_TRUE(player.IsOpen());
}

}  // namespace
}  // namespace vsl::ui
