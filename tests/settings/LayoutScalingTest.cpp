/*
 * Pins down how saved ImGui layout text is rescaled to another window size and how the main dock
 * space is found again in that text. Both work on plain strings, so no ImGui context is set up
 * here. The scaling tests compare the whole returned text, which also catches a change to bytes
 * that should have been left alone. The search tests pass four floats by reference and check the
 * returned flag along with them. MainAreaIniLine supplies the dock space line for both sides,
 * tying the written format to what is read back.
 */
#include "core/settings/LayoutScaling.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

// scaleX multiplies the first number of a pair and scaleY the second. Rows with unequal factors
// expose a swap: 10,20 by 2 and 0.5 gives 20,10, while swapped factors would give 5,40.
struct ScaleCase {
    const char* input;
    float scaleX;
    float scaleY;
    const char* expected;
};

TEST(ScaleImGuiIni, Table)
{
    // A pair is scaled only if both halves parse as integers to their end; otherwise the whole
    // value stays, so 12,7px keeps its 12 as well. An empty half beside a comma counts as 0. The
    // minimum of 1 holds for Size and not for Pos, which may reach 0 or go negative.
    const ScaleCase cases[] = {
        {"Pos=10,20", 2.0f, 0.5f, "Pos=20,10"},
        {"Size=3,1", 2.0f, 0.5f, "Size=6,1"},  // 0.5 rounds away from zero to 1
        {"SizeRef=1,1", 2.0f, 0.5f, "SizeRef=2,1"},
        {"Size=4,4", 0.1f, 0.1f, "Size=1,1"},  // rounded 0 is raised to 1
        {"Pos=4,4", 0.1f, 0.1f, "Pos=0,0"},
        {"Pos=-5,3", 2.0f, 2.0f, "Pos=-10,6"},
        {"Pos=-3,-1", 0.5f, 0.5f, "Pos=-2,-1"},  // halves away from zero, also below zero
        {"Size=-4,0", 1.0f, 1.0f, "Size=1,1"},
        {"Pos=12", 2.0f, 2.0f, "Pos=12"},
        {"Pos=1.5,2", 2.0f, 2.0f, "Pos=1.5,2"},
        {"Pos=0x10,7", 2.0f, 2.0f, "Pos=0x10,7"},
        {"Pos=12,7px", 2.0f, 2.0f, "Pos=12,7px"},
        {"Pos=,", 2.0f, 2.0f, "Pos=0,0"},
        {"Pos=\t3,+4", 2.0f, 2.0f, "Pos=6,8"},  // strtol skips the tab and takes the sign
        {"Pos= 3,4", 2.0f, 2.0f, "Pos= 3,4"},   // the space ends an empty value
        {"XPos=1,1 Pos=1,1", 3.0f, 3.0f, "XPos=1,1 Pos=3,3"},
        {"DockId=0x1,2 Width=5,5", 3.0f, 3.0f, "DockId=0x1,2 Width=5,5"},
        {"[Window][A]\r\nPos=1,2\r\nSize=3,4\r\n", 2.0f, 2.0f, "[Window][A]\r\nPos=2,4\r\nSize=6,8\r\n"},
        {"x\rPos=1,1", 2.0f, 2.0f, "x\rPos=1,1"},  // a carriage return does not start a key
        {"DockSpace ID=0x00000000 Pos=0,40 Size=1280,680 SizeRef=640,680", 0.5f, 0.5f,
         "DockSpace ID=0x00000000 Pos=0,20 Size=640,340 SizeRef=320,340"},
        {"Pos=1,1 Size=2,2", 2.0f, 2.0f, "Pos=2,2 Size=4,4"},  // a key right after a value's space
        {"", 2.0f, 2.0f, ""},
        {"Pos=", 2.0f, 2.0f, "Pos="},
        {"Size=", 2.0f, 2.0f, "Size="},
        {"Pos", 2.0f, 2.0f, "Pos"},
        {"a Size=5,5", 1.5f, 1.5f, "a Size=8,8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleImGuiIni(c.input, c.scaleX, c.scaleY), c.expected) << '"' << c.input << '"';
    }
}

TEST(ScaleImGuiIni, WholeLayoutChangesOnlyTheScaledValues)
{
    const std::string ini = "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
                            "[Window][Block###block]\nPos=1280,0\nSize=640,1040\n\n" +
                            MainAreaIniLine(0, 40, 1920, 1040) + "\n";
    const std::string expected = "[Window][Debug##Default]\nPos=40,40\nSize=267,267\nCollapsed=0\n\n"
                                 "[Window][Block###block]\nPos=853,0\nSize=427,693\n\n"
                                 "DockSpace ID=0x00000000 Pos=0,27 Size=1280,693\n";
    // The factors are about 0.6667 and 0.6663, and each number is rounded by itself: 400 becomes
    // 267 on both axes, 1280 becomes 853 and the height 1040 becomes 693.
    EXPECT_EQ(ScaleImGuiIni(ini, 1280.0f / 1920.0f, 693.0f / 1040.0f), expected);
}

TEST(FindMainDockSpace, PicksTheLargestWellFormedLine)
{
    float x = -1, y = -1, w = -1, h = -1;
    const std::string two = "DockSpace ID=0x1 Pos=0,0 Size=800,600\nDockSpace ID=0x2 Pos=5,20 Size=1280,688\n";
    // The areas are 480000 and 880640, so the second line must win although it comes later.
    ASSERT_TRUE(FindMainDockSpace(two, x, y, w, h));
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(w, 1280.0f);
    EXPECT_EQ(h, 688.0f);

    // The larger line lacks " Pos=": ignored. The last line has no line feed and still counts.
    ASSERT_TRUE(FindMainDockSpace("DockSpace ID=0x1 Size=4000,4000\nDockSpace   Pos=1.5,2 Size=10,10", x, y, w, h));
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(w, 10.0f);

    // A tie keeps the earlier line; SizeRef is not Size; a missing second value is 0.
    ASSERT_TRUE(FindMainDockSpace("DockSpace Pos=1,1 Size=10,10\nDockSpace Pos=2,2 Size=10,10", x, y, w, h));
    EXPECT_EQ(x, 1.0f);
    EXPECT_FALSE(FindMainDockSpace("DockSpace Pos=1,1 SizeRef=10,10", x, y, w, h));
    // The missing height reads as 0, which makes the area 0 and the line unusable.
    EXPECT_FALSE(FindMainDockSpace("DockSpace Pos=1 Size=10", x, y, w, h));
    EXPECT_EQ(x, 1.0f);
}

TEST(FindMainDockSpace, NoPositiveAreaLeavesOutputsUntouched)
{
    for (const char* ini : {"", "[Window][A]\nPos=1,1\nSize=5,5\n", " DockSpace Pos=0,0 Size=5,5",
                            "DockSpace Pos=0,0 Size=0,600", "DockSpace Pos=0,0 Size=-5,600", "DockSpace"}) {
        // Fresh values for each input; a write to a single output would move the sum away from 28.
        float x = 7, y = 7, w = 7, h = 7;
        EXPECT_FALSE(FindMainDockSpace(ini, x, y, w, h)) << ini;
        EXPECT_EQ(x + y + w + h, 28.0f) << ini;
    }
}

TEST(FindMainDockSpace, ReadsTheLineTheProgramWrites)
{
    float x = 0, y = 0, w = 0, h = 0;
    const std::string line = MainAreaIniLine(0, 46, 1920, 1034);
    EXPECT_EQ(line, "DockSpace ID=0x00000000 Pos=0,46 Size=1920,1034");
    // The window's own Pos=1,1 must not be taken for the dock space, and the carriage return after
    // the height must not spoil it.
    ASSERT_TRUE(FindMainDockSpace("[Window][A]\nPos=1,1\n\n" + line + "\r\n", x, y, w, h));
    EXPECT_EQ(y, 46.0f);
    EXPECT_EQ(h, 1034.0f);
}

}  // namespace
}  // namespace vsl::core
