// The picture overlays' blit and raster settings come from the preferences and go back to the
// settings file when the Display window changes them; an unchanged setting writes nothing.

#include "ui/debugger/PictureOverlays.h"

#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(PictureOverlays, BlitAndRasterSettingsAreKeptInThePreferences)
{
    vsl::test::TempFolder folder;
    const auto file = folder.Path() / "settings.json";
    {
        vsl::core::UserPreferences prefs(file);
        prefs.prefs.raster.opacity = 0.4f;
        prefs.prefs.raster.channelMask = 0x48;
        prefs.prefs.blitOverlay.decayFrames = 9;
        prefs.Save();
    }
    vsl::core::UserPreferences prefs(file);
    vsl::ui::PictureOverlays overlays(nullptr, nullptr);
    overlays.SetUserPreferences(&prefs);
    EXPECT_FLOAT_EQ(overlays.Settings().raster.opacity, 0.4f);
    EXPECT_EQ(overlays.Settings().raster.channelMask, 0x48);
    EXPECT_EQ(overlays.Settings().blit.decayFrames, 9);
    EXPECT_FALSE(overlays.Settings().raster.enabled);

    // Nothing changed: the file is not written.
    std::filesystem::remove(file);
    overlays.SettingsChanged();
    EXPECT_FALSE(std::filesystem::exists(file));

    overlays.Settings().raster.enabled = true;
    overlays.Settings().raster.showWaitSpans = true;
    overlays.Settings().blit.enabled = true;
    overlays.Settings().blit.outlineAll = true;
    overlays.SettingsChanged();
    ASSERT_TRUE(std::filesystem::exists(file));
    const vsl::core::UserPreferences again(file);
    EXPECT_TRUE(again.prefs.raster.enabled);
    EXPECT_TRUE(again.prefs.raster.showWaitSpans);
    EXPECT_FLOAT_EQ(again.prefs.raster.opacity, 0.4f);
    EXPECT_TRUE(again.prefs.blitOverlay.enabled);
    EXPECT_TRUE(again.prefs.blitOverlay.outlineAll);
    EXPECT_EQ(again.prefs.blitOverlay.decayFrames, 9);

    // Without a machine nothing is painted and nothing is described.
    vsl::ui::PictureOverlayFrame frame;
    EXPECT_FALSE(overlays.Paint(frame));
    EXPECT_TRUE(overlays.Describe().empty());
}

}  // namespace
