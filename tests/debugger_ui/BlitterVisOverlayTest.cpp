// The blit provenance image: each blit's colour as its hue formula gives it, pixels fading over the
// chosen number of frames, spans clipped to the picture, one blit isolated, and the blit under a pixel.

#include "ui/debugger/BlitterVisOverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Span = vsl::AmigaEmulator::BlitVisSpan;
using vsl::ui::BlitterVisOverlay;

uint32_t VisAlpha(const BlitterVisOverlay& overlay, int x, int y)
{
    return overlay.Image()[size_t(y) * size_t(overlay.Width()) + size_t(x)] >> 24;
}

TEST(BlitterVisOverlay, EachBlitHasItsHueAndFreshPixelsFadeOverTheDecayFrames)
{
    const struct {
        uint32_t id;
        uint32_t r, g, b;
    } colours[] = {{1, 190, 255, 38}, {2, 38, 255, 168}, {3, 38, 60, 255}};
    for (const auto& c : colours)
        EXPECT_EQ(BlitterVisOverlay::BlitColour(c.id), c.r | (c.g << 8) | (c.b << 16) | 0xFF000000u) << c.id;

    BlitterVisOverlay overlay;
    const std::vector<Span> spans = {{2, 1, 5, 0, 7}};
    ASSERT_TRUE(overlay.Update(16, 4, spans.data(), int(spans.size())));
    EXPECT_EQ(overlay.Image()[16 + 2], BlitterVisOverlay::BlitColour(7));
    EXPECT_EQ(overlay.BlitIdAt(5, 1), 7u);
    EXPECT_EQ(overlay.BlitIdAt(6, 1), 0u);
    EXPECT_TRUE(overlay.HasSpansThisFrame(7));
    // 255, 204, 153, 102, 51, 0: gone in the fifth frame after, its blit forgotten then.
    for (const uint32_t alpha : {204u, 153u, 102u, 51u}) {
        EXPECT_TRUE(overlay.Update(16, 4, nullptr, 0));
        EXPECT_EQ(VisAlpha(overlay, 3, 1), alpha);
        EXPECT_EQ(overlay.BlitIdAt(3, 1), 7u);
    }
    EXPECT_FALSE(overlay.HasSpansThisFrame(7));
    // The frame in which the last pixels reach 0 is still uploaded, the one after it not.
    EXPECT_TRUE(overlay.Update(16, 4, nullptr, 0));
    EXPECT_EQ(VisAlpha(overlay, 3, 1), 0u);
    EXPECT_EQ(overlay.BlitIdAt(3, 1), 0u);
    EXPECT_FALSE(overlay.Update(16, 4, nullptr, 0));

    const struct {
        int asked, kept, frames;  // frames until a fresh pixel is gone
    } decays[] = {{0, 1, 1}, {30, 30, 32}, {100, 30, 32}};
    for (const auto& d : decays) {
        BlitterVisOverlay fading;
        fading.SetDecayFrames(d.asked);
        EXPECT_EQ(fading.DecayFrames(), d.kept);
        fading.Update(4, 1, spans.data(), 0);
        const std::vector<Span> one = {{0, 0, 0, 0, 1}};
        fading.Update(4, 1, one.data(), 1);
        int frames = 0;
        while (VisAlpha(fading, 0, 0) != 0 && frames < 100) {
            fading.Update(4, 1, nullptr, 0);
            ++frames;
        }
        EXPECT_EQ(frames, d.frames) << d.asked;
    }
}

TEST(BlitterVisOverlay, SpansAreClippedToThePictureAndOneBlitCanBeIsolated)
{
    BlitterVisOverlay overlay;
    // A span past the right edge paints to the last column; one below the picture paints nothing but
    // still names its blit.
    const std::vector<Span> spans = {{700, 0, 1000, 0, 1}, {0, 600, 10, 0, 2}, {5, 1, 3, 0, 3}, {0, 2, 3, 0, 0}};
    ASSERT_TRUE(overlay.Update(724, 576, spans.data(), int(spans.size())));
    EXPECT_EQ(overlay.BlitIdAt(723, 0), 1u);
    EXPECT_EQ(overlay.BlitIdAt(724, 0), 0u);
    EXPECT_EQ(overlay.BlitIdAt(-1, 0), 0u);
    EXPECT_TRUE(overlay.HasSpansThisFrame(2));
    EXPECT_TRUE(overlay.HasSpansThisFrame(3));  // first beyond last: listed, not painted
    EXPECT_EQ(overlay.BlitIdAt(4, 1), 0u);
    EXPECT_FALSE(overlay.HasSpansThisFrame(0));
    ASSERT_EQ(overlay.FrameBounds().size(), 1u);
    EXPECT_EQ(overlay.FrameBounds()[0].left, 700);
    EXPECT_EQ(overlay.FrameBounds()[0].right, 723);

    const std::vector<Span> two = {{0, 0, 9, 0, 4}, {10, 0, 19, 0, 5}};
    overlay.Update(724, 576, two.data(), int(two.size()));
    ASSERT_TRUE(overlay.SetIsolatedBlitId(5));
    EXPECT_FALSE(overlay.SetIsolatedBlitId(5));
    EXPECT_EQ(VisAlpha(overlay, 3, 0), BlitterVisOverlay::kDimmedAlpha);
    EXPECT_EQ(VisAlpha(overlay, 12, 0), 255u);
    EXPECT_EQ(VisAlpha(overlay, 30, 0), 0u);
    ASSERT_TRUE(overlay.SetIsolatedBlitId(0));
    EXPECT_EQ(VisAlpha(overlay, 3, 0), 255u);

    overlay.SetDecayFrames(9);
    overlay.Reset();
    EXPECT_EQ(overlay.Width(), 0);
    EXPECT_EQ(overlay.BlitIdAt(0, 0), 0u);
    EXPECT_EQ(overlay.DecayFrames(), 9);
    // Without a picture nothing is painted or uploaded.
    EXPECT_FALSE(overlay.Update(0, 576, two.data(), int(two.size())));
    EXPECT_FALSE(overlay.HasSpansThisFrame(4));
}

}  // namespace
