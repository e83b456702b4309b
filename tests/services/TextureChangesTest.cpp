// The log of textures made and deleted that the kept frame reads: the names noted since a count, and
// no answer where a change came without its name or more went than the log keeps.

#include "app/services/TextureChanges.h"

#include <gtest/gtest.h>

#include <vector>

using vsl::core::NoteTextureMadeOrDeleted;
using vsl::core::TexturesMadeOrDeleted;
using vsl::core::TexturesMadeOrDeletedBetween;

TEST(TextureChangesTest, TellsTheNamesNotedBetweenTwoCountsAndNothingWhenItCannot)
{
    std::vector<unsigned> names{99};
    const uint64_t start = TexturesMadeOrDeleted();
    EXPECT_TRUE(TexturesMadeOrDeletedBetween(start, start, names));
    EXPECT_TRUE(names.empty());

    NoteTextureMadeOrDeleted(7u);
    NoteTextureMadeOrDeleted(12u);
    NoteTextureMadeOrDeleted(7u);
    const uint64_t named = TexturesMadeOrDeleted();
    EXPECT_EQ(named, start + 3);
    ASSERT_TRUE(TexturesMadeOrDeletedBetween(start, named, names));
    EXPECT_EQ(names, (std::vector<unsigned>{7, 12, 7}));
    ASSERT_TRUE(TexturesMadeOrDeletedBetween(start + 1, named, names));
    EXPECT_EQ(names, (std::vector<unsigned>{12, 7}));

    // A change without a name: whoever asks across it must draw everything.
    NoteTextureMadeOrDeleted();
    NoteTextureMadeOrDeleted(5u);
    const uint64_t after = TexturesMadeOrDeleted();
    EXPECT_FALSE(TexturesMadeOrDeletedBetween(start, after, names));
    ASSERT_TRUE(TexturesMadeOrDeletedBetween(after - 1, after, names));
    EXPECT_EQ(names, (std::vector<unsigned>{5}));

    // More changes than the log keeps, and counts it never gave.
    for (unsigned i = 1; i <= 300; ++i) NoteTextureMadeOrDeleted(i);
    const uint64_t end = TexturesMadeOrDeleted();
    EXPECT_FALSE(TexturesMadeOrDeletedBetween(after, end, names));
    ASSERT_TRUE(TexturesMadeOrDeletedBetween(end - 2, end, names));
    EXPECT_EQ(names, (std::vector<unsigned>{299, 300}));
    EXPECT_FALSE(TexturesMadeOrDeletedBetween(end, end + 1, names));
    EXPECT_FALSE(TexturesMadeOrDeletedBetween(end, end - 1, names));
}
