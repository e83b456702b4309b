/*
 * Checks how a screen profile is suggested from the work area and what a switch between Hires and
 * Lores does to the window, the preferences and the table columns. The suggestion, monitor and
 * window tests pass in plain numbers and rectangles, so they need no real display. The exchange
 * tests work on process-wide state, the profile folder and the global table layout, which their
 * fixture points at a temporary folder before each test. There, one call stores the outgoing
 * profile's values and then either restores the incoming profile's or carries the current ones
 * over.
 */
#include "ui/layout/ScreenProfileRules.h"

#include "HeadlessUi.h"
#include "core/settings/ProfilePath.h"
#include "ui/layout/TableLayoutStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using vsl::core::ScreenProfile;
using vsl::ui::ScreenRect;

// units is the width the log line must print, as text, so the rounding is checked together with
// the choice.
struct SuggestCase {
    int width;
    float contentScale;
    float uiScale;
    ScreenProfile expected;
    const char* units;
};

class Suggestion : public testing::TestWithParam<SuggestCase> {};

TEST_P(Suggestion, FollowsTheInterfaceUnitsOfTheWorkArea)
{
    const SuggestCase& c = GetParam();
    vsl::test::LogCatcher log;
    EXPECT_EQ(vsl::ui::SuggestScreenProfileFor(c.width, 1400, c.contentScale, c.uiScale), c.expected);
    const std::string line = std::string("Screen profile: work area ") + std::to_string(c.width) + "x1400 is " +
                             c.units + " interface units wide - suggesting " +
                             (c.expected == ScreenProfile::Hires ? "Hires" : "Lores");
    EXPECT_TRUE(log.Contains(line)) << line;
}

// The width is divided by both scales and rounded: 3840 / (1.25 * 1.25) = 2457.6 gives 2458, and
// 2560 / 1.5 gives 1707. Hires starts at exactly 2560 units, so 2559 is still Lores. A content
// scale below 1 counts as 1 (2560 at 0.5 stays 2560), while an interface scale of 0.5 does double
// the units. An interface scale of 0 is raised to 0.1 instead of dividing by zero: 300 / 0.1 =
// 3000.
INSTANTIATE_TEST_SUITE_P(Cases, Suggestion,
                         testing::Values(SuggestCase{2560, 1.0f, 1.0f, ScreenProfile::Hires, "2560"},
                                         SuggestCase{1280, 1.0f, 1.0f, ScreenProfile::Lores, "1280"},
                                         SuggestCase{2560, 1.5f, 1.0f, ScreenProfile::Lores, "1707"},
                                         SuggestCase{2559, 1.0f, 1.0f, ScreenProfile::Lores, "2559"},
                                         SuggestCase{2560, 0.5f, 1.0f, ScreenProfile::Hires, "2560"},
                                         SuggestCase{1280, 1.0f, 0.5f, ScreenProfile::Hires, "2560"},
                                         SuggestCase{300, 1.0f, 0.0f, ScreenProfile::Hires, "3000"},
                                         SuggestCase{3840, 1.25f, 1.25f, ScreenProfile::Lores, "2458"}));

TEST(MonitorHolding, UsesTheWindowCentreWithHalfOpenEdges)
{
    const std::vector<ScreenRect> areas{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    EXPECT_EQ(vsl::ui::MonitorHolding({100, 100, 800, 600}, areas), 0);
    EXPECT_EQ(vsl::ui::MonitorHolding({1520, 100, 800, 600}, areas), 1);  // centre x 1920 lies on the second
    // The centre is 1519 + 400 = 1919, the last column of the first area; one pixel further
    // belongs to the second.
    EXPECT_EQ(vsl::ui::MonitorHolding({1519, 100, 800, 600}, areas), 0);
    // The centre (500, 2300) lies below both areas, which gives -1 and not the nearest monitor.
    EXPECT_EQ(vsl::ui::MonitorHolding({100, 2000, 800, 600}, areas), -1);
}

TEST(ProfileWindowPlan, RestoredRectanglesAreKeptOnSomeMonitorOrCentred)
{
    const std::vector<ScreenRect> areas{{200, 0, 1280, 720}};
    const ScreenRect work = areas[0];
    // Up to 199 pixels left of a work area still counts as on it.
    auto plan = vsl::ui::PlanWindowAfterProfileSwitch(true, {150, 10, 800, 600}, false, true, {}, work, areas);
    EXPECT_TRUE(plan.unmaximize);
    EXPECT_EQ(plan.rect, (ScreenRect{150, 10, 800, 600}));
    // The left edge -1 is 201 pixels left of 200, just too far, so the rectangle is centred. The
    // width is cut to the work area's 1280, and the height of 600 fits, which puts y at (720 -
    // 600) / 2 = 60.
    plan = vsl::ui::PlanWindowAfterProfileSwitch(true, {-1, -1, 2000, 600}, true, false, {}, work, areas);
    EXPECT_EQ(plan.rect, (ScreenRect{200, 60, 1280, 600}));
    EXPECT_TRUE(plan.maximize);
    // Nothing restored: a window larger than the work area shrinks to 4/5 of it, centred.
    plan = vsl::ui::PlanWindowAfterProfileSwitch(false, {}, false, false, {0, 0, 1600, 900}, work, areas);
    EXPECT_TRUE(plan.setRect);
    EXPECT_EQ(plan.rect, (ScreenRect{200 + 128, 72, 1024, 576}));
    // This window fits into the work area, so with nothing restored it is left where it is.
    plan = vsl::ui::PlanWindowAfterProfileSwitch(false, {}, false, false, {0, 0, 800, 600}, work, areas);
    EXPECT_FALSE(plan.setRect);
    // Without a monitor only the restored rectangle is applied, unchanged.
    plan = vsl::ui::PlanWindowAfterProfileSwitch(true, {-1, -1, 800, 600}, false, false, {}, {}, {});
    EXPECT_EQ(plan.rect, (ScreenRect{-1, -1, 800, 600}));
}

// Member order matters: folder must exist before settings takes its path from it.
class ProfileExchange : public testing::Test {
protected:
    ProfileExchange()
    {
        // The folder has to be set before FileFor, which builds its path from it. The table layout
        // is global, so its text is cleared to keep one test's columns out of the next.
        vsl::core::SetProfileFolder(folder.path);
        vsl::ui::GlobalTableLayout().text.clear();
        vsl::ui::GlobalTableLayout().file = vsl::ui::TableLayoutStore::FileFor(ScreenProfile::Hires);
    }
    ~ProfileExchange() override { vsl::core::SetProfileFolder({}); }

    vsl::test::UiTempFolder folder;
    vsl::core::UserPreferences settings{folder.path / "user_prefs.json"};
};

TEST_F(ProfileExchange, FirstChoiceCarriesOverAndSaves)
{
    vsl::test::LogCatcher log;
    // Both profiles are the same here, yet the first call counts as a change because no choice has
    // been recorded; the identical call below changes nothing.
    const auto result = vsl::ui::ExchangeProfileSettings(settings, ScreenProfile::Hires, ScreenProfile::Hires);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.firstTime);
    EXPECT_FALSE(result.restored);
    EXPECT_EQ(settings.prefs.screenProfile, "hires");
    EXPECT_TRUE(settings.prefs.screenProfiles.empty());
    EXPECT_TRUE(log.Contains("Screen profile: Hires (settings carried over)"));
    // A second object on the same path sees the value only if the exchange wrote it to disk.
    vsl::core::UserPreferences reread(folder.path / "user_prefs.json");
    EXPECT_EQ(reread.prefs.screenProfile, "hires");

    // The same profile again changes and logs nothing.
    vsl::test::LogCatcher quiet;
    EXPECT_FALSE(vsl::ui::ExchangeProfileSettings(settings, ScreenProfile::Hires, ScreenProfile::Hires).changed);
    EXPECT_TRUE(quiet.Lines().empty());
}

TEST_F(ProfileExchange, SwitchingAwayStoresAndSwitchingBackRestores)
{
    settings.prefs.screenProfile = "hires";
    settings.prefs.windowWidth = 2400;
    settings.prefs.fontName = "Hires Font";
    vsl::ui::GlobalTableLayout().text = "[Table][0x1,1]\nColumn 0  Width=99\n\n";

    auto result = vsl::ui::ExchangeProfileSettings(settings, ScreenProfile::Hires, ScreenProfile::Lores);
    EXPECT_FALSE(result.restored);
    // The Lores profile has no table file yet, so the current columns stay in use and nothing
    // counts as loaded.
    EXPECT_FALSE(result.tablesLoaded);
    EXPECT_EQ(settings.prefs.screenProfile, "lores");
    // Must come before the lookup below, since operator[] would add a missing entry itself.
    ASSERT_EQ(settings.prefs.screenProfiles.count("hires"), 1u);
    EXPECT_EQ(settings.prefs.screenProfiles["hires"].windowWidth, 2400);
    EXPECT_EQ(settings.prefs.windowWidth, 2400);  // carried over
    EXPECT_EQ(vsl::ui::GlobalTableLayout().file, folder.path / "table_layout_lores.ini");
    EXPECT_TRUE(std::filesystem::exists(folder.path / "table_layout.ini"));

    // Different values for Lores show that the way back takes the stored Hires entry and does not
    // just keep what is current.
    settings.prefs.windowWidth = 1200;
    settings.prefs.fontName = "Lores Font";
    vsl::test::LogCatcher log;
    result = vsl::ui::ExchangeProfileSettings(settings, ScreenProfile::Lores, ScreenProfile::Hires);
    EXPECT_TRUE(result.restored);
    EXPECT_TRUE(result.tablesLoaded);
    EXPECT_EQ(settings.prefs.windowWidth, 2400);
    EXPECT_EQ(settings.prefs.fontName, "Hires Font");
    // The restored entry leaves the map: the active profile's values live in prefs itself, and
    // only the inactive one is kept aside.
    EXPECT_EQ(settings.prefs.screenProfiles.count("hires"), 0u);
    EXPECT_EQ(settings.prefs.screenProfiles["lores"].fontName, "Lores Font");
    EXPECT_TRUE(log.Contains("Screen profile: Hires (settings restored)"));
}

}  // namespace
