/*
 * Checks how catalogue, game and production data are written into an IdentifyResult without
 * disturbing the fields beside them. ApplyTosecEntry copies from an entry it does not change,
 * while the two Move functions take the texts and pictures out of their source. In each case an
 * empty source value also wins over an older one in the fields checked, so results of two look-ups
 * are not mixed. The last test shows that a copied result shares nothing with the one it came
 * from.
 */
#include "core/identify/IdentifyResultFields.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

// Sets every flag to true and gives the texts distinct values, so that a field left out or swapped
// can be seen. The description and the MD5 read "not copied" because they have to stay behind.
TosecEntry FullEntry()
{
    TosecEntry e;
    e.title = "Title";
    e.romName = "Rom.adf";
    e.description = "not copied";
    e.md5 = "not copied";
    e.category = "Games";
    e.downloadUrl = "http://127.0.0.1/x.zip";
    e.year = "1990";
    e.publisher = "Maker";
    e.media = {"Disk 1", "Disk 2"};
    e.verified = e.alternateDump = e.badDump = e.overdump = e.virusInfected = true;
    e.fixed = e.cracked = e.trained = e.hacked = e.modified = true;
    e.virusName = "V";
    e.crackGroup = "CG";
    e.trainerCount = 5;
    e.trainerGroup = "TG";
    e.hackType = "HT";
    e.modGroup = "MG";
    e.titleGroupId = "tg1";
    return e;
}

TEST(IdentifyResult, ApplyTosecEntryReplacesTheWholeCatalogueGroupOnly)
{
    IdentifyResult result;
    // A null entry stands for "not in the catalogue" and is accepted; it leaves tosecFound false.
    IdentifyResultFields::ApplyTosecEntry(result, nullptr);
    EXPECT_FALSE(result.tosecFound);

    const TosecEntry full = FullEntry();
    IdentifyResultFields::ApplyTosecEntry(result, &full);
    EXPECT_TRUE(result.tosecFound);
    EXPECT_EQ(result.tosecTitle, "Title");
    EXPECT_EQ(result.tosecRomName, "Rom.adf");
    EXPECT_EQ(result.tosecMedia.size(), 2u);
    EXPECT_EQ(result.tosecTrainerCount, 5);
    EXPECT_TRUE(result.tosecVirusInfected && result.tosecModified && result.tosecCracked);
    EXPECT_EQ(result.tosecTitleGroupId, "tg1");
    EXPECT_FALSE(result.identified) << "naming the disk is the caller's business";
    EXPECT_TRUE(result.name.empty());
    EXPECT_TRUE(result.md5.empty()) << "the entry's md5 is not copied";

    // A plain entry over it: empty lists, false flags and a zero count win.
    TosecEntry plain;
    plain.title = "Other";
    // The same result is used again on purpose. If the entry were merged instead of replacing the
    // group, the count 5, the two media and "tg1" of the first entry would still be there.
    IdentifyResultFields::ApplyTosecEntry(result, &plain);
    EXPECT_EQ(result.tosecTitle, "Other");
    EXPECT_TRUE(result.tosecMedia.empty());
    EXPECT_FALSE(result.tosecVerified || result.tosecVirusInfected || result.tosecTrained || result.tosecModified);
    EXPECT_EQ(result.tosecTrainerCount, 0);
    EXPECT_TRUE(result.tosecCrackGroup.empty() && result.tosecTitleGroupId.empty() && result.tosecDownloadUrl.empty());
}

TEST(IdentifyResult, MovesLeaveTheSourceEmptyAndOtherFieldsAlone)
{
    IdentifyResult destination;
    // Of the values set up here only developer belongs to the group that is moved, so it must be
    // overwritten. The error text, the MD5 and the production flag must come through untouched.
    destination.developer = "old";
    destination.errorMessage = "kept";
    destination.md5 = "m";
    destination.pouetSearched = true;
    IdentifyResult source;
    source.identified = true;
    source.gameSearched = true;
    source.name = "Game";
    source.boxArtImage = {1, 2, 3};
    IdentifyResultFields::MoveScreenScraperFields(destination, source);
    EXPECT_TRUE(destination.identified && destination.gameSearched);
    EXPECT_EQ(destination.name, "Game");
    EXPECT_TRUE(destination.developer.empty()) << "an empty source value replaces the old one";
    EXPECT_EQ(destination.boxArtImage, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(source.name.empty() && source.boxArtImage.empty());
    EXPECT_TRUE(source.identified) << "flags are copied, not moved";
    EXPECT_EQ(destination.errorMessage, "kept");
    EXPECT_EQ(destination.md5, "m");

    // pouetFound is left false in this source, because the move itself sets it in the destination.
    // pouetSearched was already true in the destination and must stay so.
    IdentifyResult prod;
    prod.pouetName = "Prod";
    prod.pouetPartyPlace = "1";
    IdentifyResultFields::MovePouetFields(destination, prod);
    EXPECT_TRUE(destination.pouetFound) << "set even though the source's flag is false";
    EXPECT_TRUE(destination.pouetSearched);
    EXPECT_EQ(destination.pouetName, "Prod");
    EXPECT_EQ(destination.pouetPartyPlace, "1");
    EXPECT_TRUE(prod.pouetName.empty());
}

TEST(IdentifyResult, CopiesOwnTheirData)
{
    IdentifyResult live;
    live.name = "First";
    live.screenshotImage = {9, 9};
    const IdentifyResult copy = live;
    // Overwriting the original would also empty or change the copy if the two shared the storage
    // of a text or a picture.
    live = IdentifyResult();
    live.name = "Second";
    EXPECT_EQ(copy.name, "First");
    EXPECT_EQ(copy.screenshotImage, (std::vector<uint8_t>{9, 9}));
    EXPECT_TRUE(IdentifyResult().md5.empty());
}

}  // namespace
}  // namespace vsl::core
