// The disk image commands over made-up memory (512 KB chip RAM, 256 KB more at $C00000, a ROM) and a
// made-up 880 KB disk whose every byte tells where it lies: reads land where the line says, writes
// patch exactly the bytes asked for, every refusal leaves memory and the image as they were, and the
// checksum commands leave blocks that the block types' own sums accept.

#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;

// A track is 11 sectors of 512 bytes, and 160 tracks make up kDisk, so the last valid numbers are
// track 159, sector 1759 and offset 901119 ($DBFFF).
constexpr uint32_t kTrack = 5632;
constexpr uint32_t kDisk = 901120;

// The host hooks capture this and look at the fields on every call, so a test can flip running,
// inserted, writesRefused or badTracks between two commands. For the same reason a console must
// stay where it was built: a copy's hooks would still act on the original.
struct DiskConsole : vsl::test::RecordingConsole {
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x80000, 0);
    std::vector<uint8_t> slow = std::vector<uint8_t>(0x40000, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0x4E);
    std::vector<uint8_t> image = std::vector<uint8_t>(kDisk);
    std::set<int> badTracks;
    std::vector<int> trackReads;
    bool running = true, writesRefused = false, inserted = true;
    int changes = 0;
    ArMemoryAccess memory;

    explicit DiskConsole(bool hooks = true)
    {
        // 5632 is a multiple of 256, so i * 7 alone would fill each track with the same bytes.
        // Adding the track number tells them apart: track 0 starts with 0, track 1 with 1.
        for (uint32_t i = 0; i < kDisk; ++i) image[i] = uint8_t(i * 7 + i / kTrack);
        // The regions point into the vectors' storage, so tests may change bytes in place but must
        // not resize the vectors. The last value marks a region writable; rom has false and draws
        // the WRITE PROTECTED refusals.
        memory.SetBufferRegions({{chip.data(), 0, uint32_t(chip.size()), "chip", true},
                                 {slow.data(), 0xC00000, uint32_t(slow.size()), "slow", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "rom", false}});
        ArHost host;
        host.isRunning = [this] { return running; };
        host.NotifyDebuggerChanged = [this] { ++changes; };
        // Without the hooks the disk functions stay unset in the host, which is how the "not
        // available" answers are reached.
        if (hooks) {
            host.readDiskTrack = [this](int drive, int track, uint8_t* buffer, int size) {
                // Recorded before the checks, so a refused track counts as asked for too, and an
                // empty list proves that the hook was not called at all.
                trackReads.push_back(track);
                if (drive != 0 || badTracks.count(track) != 0 || size < int(kTrack)) return -1;
                std::copy_n(image.begin() + long(track) * kTrack, kTrack, buffer);
                return int(kTrack);
            };
            host.isDiskInserted = [this](int drive) { return drive == 0 && inserted; };
            host.writeDiskBytes = [this](int drive, uint32_t offset, const uint8_t* data, uint32_t length) {
                // The sum is taken in 64 bits, so a large offset plus length cannot wrap round and
                // pass. All checks come before the copy, so a refused write changes nothing.
                if (drive != 0 || writesRefused || uint64_t(offset) + length > kDisk) return false;
                std::copy_n(data, length, image.begin() + offset);
                return true;
            };
        }
        Start(&memory, std::move(host));
    }
    std::vector<uint8_t> Chip(uint32_t at, uint32_t count) const
    {
        return {chip.begin() + at, chip.begin() + at + count};
    }
    std::vector<uint8_t> Image(uint32_t at, uint32_t count) const
    {
        return {image.begin() + at, image.begin() + at + count};
    }
};

TEST(ArDiskCommands, ReadsLandInABufferAtTheTopOfTheLargestRegionOrWhereTheLineSays)
{
    DiskConsole c;
    // With no address given, the buffer ends at the top of chip RAM, the largest region: $80000 -
    // $1600 = $7EA00. One sector lands at $7FE00 by the same sum.
    EXPECT_EQ(c.One("RT 0"), "Track 0-0 \u2192 $0007EA00 (5632 bytes)");
    EXPECT_EQ(c.out.at(0).spans.at(0).color, ArColor::Info);
    EXPECT_EQ(c.Chip(0x7EA00, kTrack), c.Image(0, kTrack));
    EXPECT_EQ(c.trackReads, (std::vector<int>{0}));
    EXPECT_EQ(c.changes, 1);

    // Plain numbers on the line are hex and the answer counts in decimal: 9F is track 159, the
    // last one. A leading ! marks decimal input, as in !2 further down.
    EXPECT_EQ(c.One("RT 9F 1"), "Track 159-159 \u2192 $0007EA00 (5632 bytes)");
    EXPECT_EQ(c.Chip(0x7EA00, kTrack), c.Image(159 * kTrack, kTrack));
    EXPECT_EQ(c.One("RS 6DF"), "Sector 1759-1759 \u2192 $0007FE00 (512 bytes)");
    EXPECT_EQ(c.Chip(0x7FE00, 512), c.Image(kDisk - 512, 512));
    // RB without a count reads 512 bytes, so $DBE00 is the highest offset that still fits: $DBE00
    // + $200 = $DC000, the disk's size.
    EXPECT_EQ(c.One("RB DBE00"), "Offset $0DBE00 \u2192 $0007FE00 (512 bytes)");
    EXPECT_EQ(c.One("RB 1601 10 1000"), "Offset $001601 \u2192 $00001000 (16 bytes)");
    EXPECT_EQ(c.Chip(0x1000, 16), c.Image(0x1601, 16));
    EXPECT_EQ(c.Chip(0x1010, 1), std::vector<uint8_t>{0});
    // A range over a track boundary reads each track once for its piece.
    c.trackReads.clear();
    // Sector 10 is the last of track 0, and sectors 11 and 12 are the first two of track 1, hence
    // two track reads for three sectors.
    EXPECT_EQ(c.One("RS A 3 C00000"), "Sector 10-12 \u2192 $00C00000 (1536 bytes)");
    EXPECT_EQ(c.trackReads, (std::vector<int>{0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(c.slow.begin(), c.slow.begin() + 1536), c.Image(10 * 512, 1536));

    // Two tracks into a buffer; WT's T1 is the buffer's second track, written back as track 0.
    EXPECT_EQ(c.One("RT 0 !2"), "Track 0-1 \u2192 $0007D400 (11264 bytes)");
    // Both copies have to be taken before WT runs, since they are what the changed image is
    // compared with. T1 then resolves against the buffer of the latest read: $7D400 + $1600 =
    // $7EA00.
    const std::vector<uint8_t> track1 = c.Image(kTrack, kTrack);
    const std::vector<uint8_t> rest = c.Image(kTrack, kDisk - kTrack);
    EXPECT_EQ(c.One("WT 0 1 T1"), "Wrote 1 track(s) from $0007EA00");
    EXPECT_EQ(c.Image(0, kTrack), track1);
    EXPECT_EQ(c.Image(kTrack, kDisk - kTrack), rest) << "only track 0 was to change";
    EXPECT_EQ(c.One("WDS 1 1 S0"), "Wrote 1 sector(s) from $0007D400");
    EXPECT_EQ(c.Image(512, 512), c.Chip(0x7D400, 512));
    c.chip[0x2000] = 0xAB;
    c.chip[0x2001] = 0xCD;
    // $DBFFE + 2 is exactly the disk's size, so this is the last range a write may touch.
    EXPECT_EQ(c.One("WDB DBFFE 2 2000"), "Wrote 2 byte(s) from $00002000");
    EXPECT_EQ(c.Image(kDisk - 2, 2), (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST(ArDiskCommands, RefusalsPrintTheirLineAndLeaveMemoryAndTheImageAsTheyWere)
{
    struct Case {
        const char* line;
        std::string out;
    };
    // The bad numbers are mostly the first ones past the end: A0 is 160, 6E0 is 1760, and DBF00
    // with 101 bytes ends at $DC001, one byte too far. RT to 7F000 would run to $80600, so the
    // first unmapped address, $80000, is named. S0 is refused because no read has succeeded yet on
    // this console to give it a buffer; a successful read placed earlier in the table would break
    // that case.
    const Case cases[] = {
        {"RT", "Usage: RT <track> (<num-tracks> <dest-addr>)"},
        {"RS", "Usage: RS <sector> (<num-sectors> <dest-addr>)"},
        {"RB", "Usage: RB <offset> (<num-bytes> <dest-addr>)"},
        {"RT A0", "Error: bad track (0-!159)"},
        {"RT x", "Error: bad track (0-!159)"},
        {"RT 9F 2", "Error: track range exceeds disk (0-!159)"},
        {"RS 6E0", "Error: bad sector (0-!1759)"},
        {"RS 6DF 2", "Error: sector range exceeds disk (0-!1759)"},
        {"RB DC000", "Error: bad offset (0-!901119)"},
        {"RB DBF00", "Error: range exceeds disk size (0-!901119)"},
        {"RB DBF00 101", "Error: range exceeds disk size (0-!901119)"},
        {"RT 0 0", "Error: bad count"},
        {"RT 0 many", "Error: bad count"},
        {"RT 0 1 nowhere", "Error: bad address"},
        {"RT 0 1 F80000", "Error: WRITE PROTECTED (rom) AT 00F80000"},
        {"RT 0 1 7F000", "Error: UNMAPPED ADDRESS 00080000"},
        {"WT 0 1", "Usage: WT <track> <num-tracks> <src-addr>"},
        {"WDS 0", "Usage: WDS <sector> <num-sectors> <src-addr>"},
        {"WDB", "Usage: WDB <offset> <num-bytes> <src-addr>"},
        {"WT A0 1 0", "Error: bad track (0-!159)"},
        {"WDS 6E0 1 0", "Error: bad sector (0-!1759)"},
        {"WDB DC000 1 0", "Error: bad offset (0-!901119)"},
        {"WT 9F 2 0", "Error: track range exceeds disk (0-!159)"},
        {"WDS 6DF 2 0", "Error: sector range exceeds disk (0-!1759)"},
        {"WDB DBFFF 2 0", "Error: range exceeds disk size"},
        {"WT 0 0 0", "Error: bad count"},
        {"WDS 0 1 S0", "Error: bad address (use hex addr, T<track>, or S<sector>)"},
        {"WDS 0 1 Sx", "Error: bad address (use hex addr, T<track>, or S<sector>)"},
        {"WT 0 1 7F000", "Error: source range unmapped"},
        {"BOOTCHK", "Usage: BOOTCHK <addr>"},
        {"DATACHK", "Usage: DATACHK <addr>"},
        {"BAMCHK", "Usage: BAMCHK <addr>"},
        {"BAMCHK here", "Error: bad address"},
        {"BOOTCHK 7FE00", "Error: range unmapped"},
        {"DATACHK F80000", "Error: WRITE PROTECTED (rom) AT 00F80000"},
    };
    DiskConsole c;
    // A patterned fill makes a stray write show up even if it writes zeros.
    for (size_t i = 0; i < c.chip.size(); ++i) c.chip[i] = uint8_t(i * 3);
    const std::vector<uint8_t> chip = c.chip, image = c.image;
    for (const Case& test : cases) {
        EXPECT_EQ(c.One(test.line), test.out) << test.line;
        EXPECT_EQ(c.out.at(0).spans.at(0).color, ArColor::Error) << test.line;
        EXPECT_EQ(c.image, image) << test.line;
        EXPECT_EQ(c.chip, chip) << test.line;
    }
    EXPECT_EQ(c.changes, 0);

    // A track that does not read ends the read there; what came before it stays in memory.
    c.badTracks = {5};
    EXPECT_EQ(c.One("RT 4 2 2000"), "Error: track 5 read failed");
    EXPECT_EQ(c.Chip(0x2000, kTrack), c.Image(4 * kTrack, kTrack));
    EXPECT_EQ(c.Chip(0x2000 + kTrack, 16),
              std::vector<uint8_t>(chip.begin() + 0x2000 + kTrack, chip.begin() + 0x2010 + kTrack));
    // An empty drive is named as such, before any track is asked for.
    c.inserted = false;
    c.trackReads.clear();
    for (const char* line : {"RT 0 1 2000", "RS 0 1 2000", "RB 0 10 2000"})
        EXPECT_EQ(c.One(line), "Error: no disk in DF0") << line;
    EXPECT_TRUE(c.trackReads.empty());
    EXPECT_EQ(c.Chip(0x2000 + kTrack, 16),
              std::vector<uint8_t>(chip.begin() + 0x2000 + kTrack, chip.begin() + 0x2010 + kTrack));
    c.inserted = true;
    c.writesRefused = true;
    EXPECT_EQ(c.One("WT 0 1 0"), "Error: disk write failed");
    EXPECT_EQ(c.image, image);
    // This also covers the read that failed at track 5: a partly filled buffer raises no change
    // notification.
    EXPECT_EQ(c.changes, 0);

    DiskConsole bare(false);
    EXPECT_EQ(bare.One("RT 0"), "Error: disk read not available");
    EXPECT_EQ(bare.One("WT 0 1 0"), "Error: disk write not available");
    // The hooks are still missing here, so these answers show that the running check comes before
    // the one for the disk functions.
    bare.running = false;
    for (const char* line : {"RT 0", "RS 0", "RB 0", "WT 0 1 0", "WDS 0 1 0", "WDB 0 1 0", "BOOTCHK 0"})
        EXPECT_EQ(bare.One(line), "Error: emulator not running") << line;
}

// Reads a big-endian longword; at + 3 must lie inside the vector. The bytes are widened to
// unsigned first, because a byte of $80 or more shifted left by 24 would not fit a signed int.
uint32_t Long(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(ArDiskCommands, ChecksumCommandsLeaveBlocksTheirOwnSumsAccept)
{
    DiskConsole c;
    // The checksum fields start out holding pattern bytes, so a command that counted the old
    // checksum in its sum would fail here.
    for (size_t i = 0; i < c.chip.size(); ++i) c.chip[i] = uint8_t(i * 131 + (i >> 7));

    std::string line = c.One("BOOTCHK 1000");
    std::vector<uint8_t> block = c.Chip(0x1000, 1024);
    uint32_t sum = 0;
    for (size_t at = 0; at < 1024; at += 4) {
        const uint32_t before = sum;
        sum += Long(block, at);
        // The bootblock sum adds each carry back in: $FFFFFFFF + 2 wraps to 1, which is less than
        // before, and becomes 2. A valid block comes to all ones.
        if (sum < before) ++sum;
    }
    EXPECT_EQ(sum, 0xFFFFFFFFu);
    EXPECT_EQ(line, fmt::format("Bootblock checksum fixed: ${:08X}", Long(block, 4)));
    EXPECT_EQ(c.changes, 1);

    const struct {
        const char* word;
        uint32_t address;
        size_t checksumAt;
        const char* done;
    } blocks[] = {{"DATACHK", 0x3000, 20, "Data block checksum fixed: ${:08X}"},
                  {"BAMCHK", 0x3401, 0, "Bitmap checksum fixed: ${:08X}"}};
    for (const auto& kind : blocks) {
        // The bitmap block sits at an odd address, so these 16 bytes would also reveal an address
        // rounded down to an even one.
        const std::vector<uint8_t> around = c.Chip(kind.address - 16, 16);
        line = c.One(fmt::format("{} {:X}", kind.word, kind.address));
        block = c.Chip(kind.address, 512);
        sum = 0;
        for (size_t at = 0; at < 512; at += 4) sum += Long(block, at);
        EXPECT_EQ(sum, 0u) << kind.word;
        EXPECT_EQ(line, fmt::format(fmt::runtime(kind.done), Long(block, kind.checksumAt)));
        EXPECT_EQ(c.Chip(kind.address - 16, 16), around) << "bytes before the block changed";
    }
    // Only the checksum longword of the block changes.
    const std::vector<uint8_t> before = c.chip;
    // The block at $3000 was fixed in the loop and ends at $31FF, clear of the bitmap block at
    // $3401, so its checksum is still valid and a second run must write the same value.
    c.One("DATACHK 3000");
    EXPECT_EQ(c.chip, before) << "a fixed block stays as it is";
}

}  // namespace
