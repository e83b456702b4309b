// Ctrl + wheel size steps turned into font settings, and the interface scale's steps.

#include "ui/shell/FontScaleSteps.h"
#include "ui/shell/FontRoles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vsl::core::FontPrefs;
using vsl::ui::FontRole;

TEST(FontScaleStepsTest, StepsRoundToTwentiethsAndStayInRange)
{
    struct Case {
        float start;
        int steps;
        float expected;
    };
    // A step is 0.05 and the range is 0.6 to 2.0. From 1.98 one step gives 2.03, which rounds to
    // 2.05 and is limited to 2.0. Rounding also applies with no step at all: 1.23 becomes 1.25.
    const Case cases[] = {{1.0f, 3, 1.15f},  {1.98f, 1, 2.0f}, {0.6f, -1, 0.6f}, {1.0f, -2, 0.9f},
                          {1.23f, 0, 1.25f}, {2.0f, 40, 2.0f}, {0.7f, -10, 0.6f}};
    for (const Case& c : cases) {
        FontPrefs prefs;
        prefs.roles[1].scale = c.start;
        std::array<int, 4> steps{0, c.steps, 0, 0};
        const FontPrefs result = vsl::ui::ApplyFontSteps(prefs, steps);
        // Multiples of 0.05 have no exact float form, hence the tolerance.
        EXPECT_NEAR(result.roles[1].scale, c.expected, 1e-5) << c.start << " " << c.steps;
    }
}

TEST(FontScaleStepsTest, InterfaceRoleNeverSteps)
{
    FontPrefs prefs;
    prefs.roles[0].scale = 1.4f;  // not a valid value: normalised
    const FontPrefs result = vsl::ui::ApplyFontSteps(prefs, {5, 0, 0, 0});
    // Neither the stored 1.4 nor the five steps count: the interface role always comes back as
    // 1.0.
    EXPECT_EQ(result.roles[0].scale, 1.0f);
    EXPECT_EQ(result.roles[2].scale, 1.0f);
}

TEST(FontScaleStepsTest, SameSettingsComparesScaleFacesAndRoleScales)
{
    FontPrefs a;
    FontPrefs b;
    EXPECT_TRUE(vsl::ui::SameFontSettings(a, b));
    b.roles[3].face = "DejaVuSansMono";
    EXPECT_FALSE(vsl::ui::SameFontSettings(a, b));
    b = a;
    b.uiScale = 1.25f;
    EXPECT_FALSE(vsl::ui::SameFontSettings(a, b));
}

TEST(FontScaleStepsTest, InterfaceScaleWalksTheListOfSteps)
{
    struct Case {
        float start;
        int direction;
        float expected;
    };
    // A start value between two list entries moves to the nearest entry in the given direction:
    // 1.3 goes down to 1.25 and 0.5 goes up to 0.75. The top entry stays put, and direction 0
    // returns to 1.0 from anywhere.
    const Case cases[] = {{1.0f, 1, 1.1f},  {1.1f, 1, 1.25f},  {1.75f, 1, 2.0f}, {2.0f, 1, 2.0f},   {0.5f, 1, 0.75f},
                          {1.0f, -1, 0.9f}, {0.8f, -1, 0.75f}, {2.5f, -1, 2.0f}, {1.3f, -1, 1.25f}, {1.6f, 0, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(vsl::ui::StepUiScale(c.start, c.direction), c.expected) << c.start << " " << c.direction;
    }
}

TEST(WheelStepTest, OnlyCtrlWheelOverTheWindowStepsANonInterfaceRole)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        FontRole role;
        bool ctrl;
        float wheel;
        bool hovered;
        int step;
    };
    // Only the sign of the wheel counts, so 0.25 is a whole step. NaN is neither equal to 0 nor
    // greater than 0, and the expected result is -1.
    const Case cases[] = {
        {FontRole::Code, true, 1.0f, true, 1},      {FontRole::Code, true, -1.0f, true, -1},
        {FontRole::Console, true, 0.25f, true, 1},  {FontRole::Memory, true, nan, true, -1},
        {FontRole::Interface, true, 1.0f, true, 0}, {FontRole::Code, false, 1.0f, true, 0},
        {FontRole::Code, true, 0.0f, true, 0},      {FontRole::Code, true, 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vsl::ui::WheelStepFor(c.role, c.ctrl, c.wheel, c.hovered), c.step)
            << static_cast<int>(c.role) << " " << c.ctrl << " " << c.wheel << " " << c.hovered;
    }
}

TEST(FontRolesRecordTest, OneStepPerRoleAndFrame)
{
    vsl::ui::FontRoles roles;
    EXPECT_TRUE(roles.RequestStepAtFrame(FontRole::Code, 1, 10));
    // The same role in the same frame is refused, while another role or the next frame is
    // accepted. Code therefore collects 2, from frames 10 and 11, and Console -1.
    EXPECT_FALSE(roles.RequestStepAtFrame(FontRole::Code, 1, 10));
    EXPECT_TRUE(roles.RequestStepAtFrame(FontRole::Console, -1, 10));
    EXPECT_TRUE(roles.RequestStepAtFrame(FontRole::Code, 1, 11));
    EXPECT_EQ(roles.TakePendingSteps(), (std::array<int, 4>{0, 2, 0, -1}));
    // Taking the steps resets them, so no step is applied twice.
    EXPECT_EQ(roles.TakePendingSteps(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(FontRoleNamesTest, NamesAndWindowLists)
{
    EXPECT_STREQ(vsl::ui::FontRoleName(FontRole::Interface), "Interface");
    EXPECT_STREQ(vsl::ui::FontRoleName(FontRole::Code), "Code & registers");
    EXPECT_STREQ(vsl::ui::FontRoleName(FontRole::Memory), "Memory & hex");
    EXPECT_STREQ(vsl::ui::FontRoleName(FontRole::Console), "Console & logs");
    // 4 is one past the last role. The result must be an empty string and not a null pointer,
    // which EXPECT_STREQ tells apart.
    EXPECT_STREQ(vsl::ui::FontRoleName(static_cast<FontRole>(4)), "");
    EXPECT_STREQ(vsl::ui::FontRoleWindows(static_cast<FontRole>(4)), "");
    EXPECT_STREQ(vsl::ui::FontRoleWindows(FontRole::Console), "Debugger Console, Log, MCP Activity.");
}

}  // namespace
