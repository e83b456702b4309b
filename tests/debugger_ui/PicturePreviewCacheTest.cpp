// What the picture previews keep between frames, without a window: the frame preview fetches only
// when another frame is asked for or the recorded range changed, and notes the frame it shows; a
// blit's picture lives while it is asked for and goes eight frames after the last request.

#include "ui/debugger/BlitDestPreview.h"
#include "ui/debugger/FramePreview.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vsl::ui::FramePreview;

TEST(FramePreview, FetchesOnlyForANewFrameOrRangeAndNamesTheNearestFrame)
{
    FramePreview preview;
    int calls = 0;
    uint64_t recorded = 118;
    int width = 320;
    const FramePreview::Fetch fetch = [&](uint64_t, std::vector<uint8_t>& pixels, int& w, int& h, uint64_t& nearest) {
        ++calls;
        w = width;
        h = 256;
        nearest = recorded;
        pixels.assign(static_cast<size_t>(std::max(w, 0)) * 256 * 3, 0x40);
        return true;
    };
    EXPECT_FALSE(preview.Refresh(120, FramePreview::Fetch())) << "no fetch";
    ASSERT_TRUE(preview.Refresh(120, fetch));
    EXPECT_EQ(preview.ShownFrame(), 118u);
    EXPECT_EQ(preview.Note(120), "nearest preview: frame 118");
    EXPECT_EQ(preview.Note(118), "");
    EXPECT_TRUE(preview.Refresh(120, fetch));
    EXPECT_EQ(calls, 1) << "the same frame fetched again";

    preview.SetRange(0, 500);
    EXPECT_TRUE(preview.Refresh(120, fetch));
    EXPECT_EQ(calls, 2) << "a new range fetches again";
    preview.SetRange(0, 500);
    EXPECT_TRUE(preview.Refresh(120, fetch));
    EXPECT_EQ(calls, 2) << "the same range kept the picture";

    // A fetch that answers with no width: nothing is drawn, the picture and frame numbers stay, and
    // the next call asks again.
    width = 0;
    recorded = 130;
    EXPECT_FALSE(preview.Refresh(131, fetch));
    EXPECT_EQ(preview.ShownFrame(), 118u);
    EXPECT_EQ(preview.Width(), 320);
    EXPECT_FALSE(preview.Refresh(131, fetch));
    EXPECT_EQ(calls, 4);
}

TEST(BlitDestPreview, APictureLivesWhileAskedForAndGoesEightFramesAfter)
{
    vsl::ui::BlitDestPreview preview(nullptr);
    vsl::core::BlitRecord record;
    record.destWords = std::make_shared<std::vector<vsl::AmigaEmulator::BlitWord>>(
        std::vector<vsl::AmigaEmulator::BlitWord>{{0x1000, 0xFFFF}});
    record.words = 1;
    vsl::core::BlitRecord sharing = record;  // another record of the same capture
    const auto* entry = preview.Acquire(record);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(preview.Acquire(sharing), entry);
    for (int frame = 0; frame < 9; ++frame) {
        preview.BeginFrame();
        ASSERT_NE(preview.Acquire(record), nullptr);
    }
    EXPECT_EQ(preview.Count(), 1u);
    for (int frame = 1; frame <= 9; ++frame) {
        preview.BeginFrame();
        EXPECT_EQ(preview.Count(), frame < 9 ? 1u : 0u) << "after " << frame << " frames without a request";
    }
    vsl::core::BlitRecord nothing;
    EXPECT_EQ(preview.Acquire(nothing), nullptr);
    EXPECT_EQ(preview.Count(), 0u);
}

}  // namespace
