/*
 * Checks two small lookups: how a file name is resolved against the profile folder, and how the
 * two screen profiles map to their texts and layout file names. The folder is shared state that
 * SetProfileFolder writes and ProfilePath reads, so the path tests run in a fixture that clears it
 * after each test; the profile lookups keep no state and need no fixture.
 */
#include "core/settings/ProfilePath.h"
#include "core/settings/ScreenProfile.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

class ProfilePathTest : public ::testing::Test {
protected:
    void TearDown() override { SetProfileFolder({}); }
};

TEST_F(ProfilePathTest, WithoutFolderTheNameStaysBareAndRelative)
{
    SetProfileFolder({});
    EXPECT_EQ(ProfilePath("workspaces.json"), std::filesystem::path("workspaces.json"));
    EXPECT_TRUE(ProfilePath("workspaces.json").is_relative());
}

TEST_F(ProfilePathTest, WithFolderTheNameIsJoinedAndAnAbsoluteNameWins)
{
    SetProfileFolder("/home/u/profile");
    EXPECT_EQ(ProfilePath("workspaces.json"), std::filesystem::path("/home/u/profile/workspaces.json"));
    EXPECT_EQ(ProfilePath("states"), std::filesystem::path("/home/u/profile/states"));
    // Joining with std::filesystem drops the left side when the right side is absolute.
    EXPECT_EQ(ProfilePath("/abs/file"), std::filesystem::path("/abs/file"));
}

TEST(ScreenProfile, ParseAcceptsOnlyTheExactTexts)
{
    EXPECT_EQ(ParseScreenProfile("hires"), ScreenProfile::Hires);
    EXPECT_EQ(ParseScreenProfile("lores"), ScreenProfile::Lores);
    for (const char* text : {"Hires", " hires", "hires ", "", "LORES", "medres"}) {
        EXPECT_EQ(ParseScreenProfile(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_STREQ(ScreenProfileName(ScreenProfile::Lores), "lores");
    EXPECT_STREQ(ScreenProfileName(ScreenProfile::Hires), "hires");
    EXPECT_STREQ(TableLayoutFileName(ScreenProfile::Hires), "table_layout.ini");
    EXPECT_STREQ(TableLayoutFileName(ScreenProfile::Lores), "table_layout_lores.ini");
    // A value cast from 5 gets the Hires name, not null.
    EXPECT_STREQ(TableLayoutFileName(static_cast<ScreenProfile>(5)), "table_layout.ini");
}

}  // namespace
}  // namespace vsl::core
