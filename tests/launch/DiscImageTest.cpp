// Disc images read sector by sector: an ISO 9660 disc made by genisoimage from a small tree, and the
// same disc laid out as .cue/.bin in each data mode (built here from the ISO's sectors), with audio
// tracks beside it. A file's bytes read through the image at the extent isoinfo lists for it must be
// the file's own bytes; a refused image answers with a sentence and no image.

#include "core/launch/DiscImage.h"
#include "core/launch/CdImageResolver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::CdImageResolver;
using vsl::core::DiscImage;
using vsl::core::DiscTrack;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

uint8_t Bcd(unsigned value)
{
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// A raw 2352-byte sector holding 2048 user bytes as a CD-ROM drive would: sync, header with the
// sector's address, then Mode 1 data or a Mode 2 Form 1 sub-header and data (error codes left zero).
std::string RawSector(int mode, uint32_t lba, const std::string& user)
{
    std::string raw(2352, '\0');
    for (int i = 1; i <= 10; ++i) raw[static_cast<size_t>(i)] = '\xFF';
    const uint32_t address = lba + 150;
    raw[12] = static_cast<char>(Bcd(address / 75 / 60));
    raw[13] = static_cast<char>(Bcd(address / 75 % 60));
    raw[14] = static_cast<char>(Bcd(address % 75));
    raw[15] = static_cast<char>(mode);
    const size_t at = mode == 1 ? 16 : 24;
    if (mode == 2) raw[18] = raw[22] = '\x08';
    raw.replace(at, 2048, user);
    return raw;
}

// An audio sector whose samples name the sector, little-endian.
std::string AudioSector(uint32_t sector)
{
    std::string raw(2352, '\0');
    for (size_t i = 0; i < raw.size(); i += 2) {
        const auto sample = static_cast<uint16_t>(sector * 7 + i);
        raw[i] = static_cast<char>(sample & 0xFF);
        raw[i + 1] = static_cast<char>(sample >> 8);
    }
    return raw;
}

void PutLe(std::string& bytes, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Be(uint64_t value, int width)
{
    std::string bytes(static_cast<size_t>(width), '\0');
    for (int i = 0; i < width; ++i)
        bytes[static_cast<size_t>(width - 1 - i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vsl_disc_image_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tree" / "docs");
        std::string big;
        for (int i = 0; i < 70000; ++i) big += static_cast<char>((i * 31 + i / 256) & 0xFF);
        WriteAll(root / "tree" / "docs" / "readme.txt", "Hello from the test disc.\n");
        WriteAll(root / "tree" / "big.bin", big);
        iso = root / "test.iso";
        ASSERT_EQ(std::system(("genisoimage -quiet -V TESTCD -o '" + iso.string() + "' '" + (root / "tree").string() +
                               "' 2>/dev/null")
                                  .c_str()),
                  0);
        isoBytes = ReadAll(iso);
        ASSERT_EQ(isoBytes.size() % 2048, 0u);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string IsoSector(uint32_t lba) const { return isoBytes.substr(size_t{lba} * 2048, 2048); }
    uint32_t IsoSectors() const { return static_cast<uint32_t>(isoBytes.size() / 2048); }

    // The ISO's sectors as raw ones of the mode, in one .bin.
    std::string RawData(int mode) const
    {
        std::string bin;
        for (uint32_t lba = 0; lba < IsoSectors(); ++lba) bin += RawSector(mode, lba, IsoSector(lba));
        return bin;
    }

    // The file's extent (first sector) as isoinfo lists it.
    uint32_t ExtentOf(const std::string& name) const
    {
        const std::string listing = Output("isoinfo -l -i '" + iso.string() + "'");
        const std::regex line("\\[\\s*(\\d+)\\s+\\d+\\]\\s+" + name + ";1");
        std::smatch match;
        EXPECT_TRUE(std::regex_search(listing, match, line)) << listing;
        return match.empty() ? 0 : static_cast<uint32_t>(std::stoul(match[1]));
    }

    // Reads size bytes from the extent through the image.
    std::string ReadExtent(DiscImage& disc, uint32_t first, size_t size) const
    {
        std::string bytes;
        uint8_t sector[2048];
        for (uint32_t lba = first; bytes.size() < size; ++lba) {
            std::string error;
            if (!disc.ReadSector(lba, sector, error)) {
                ADD_FAILURE() << error;
                break;
            }
            bytes.append(reinterpret_cast<const char*>(sector), 2048);
        }
        return bytes.substr(0, size);
    }

    void ExpectHoldsTheTree(DiscImage& disc, uint32_t dataStart) const
    {
        // Compared whole, but never printed: a mismatch of 70,000 bytes says nothing more than that.
        EXPECT_TRUE(ReadExtent(disc, dataStart + ExtentOf("BIG.BIN"), 70000) == ReadAll(root / "tree" / "big.bin"));
        EXPECT_EQ(ReadExtent(disc, dataStart + ExtentOf("README.TXT"), 26),
                  ReadAll(root / "tree" / "docs" / "readme.txt"));
        std::string error;
        uint8_t sector[2048];
        ASSERT_TRUE(disc.ReadSector(dataStart + 16, sector, error)) << error;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector) + 40, 6), "TESTCD");
    }

    // The data track and an audio track of 200 sectors, as a CloneCD image: the .img of raw sectors
    // from address 0, the control file's table of contents as CloneCD writes it.
    void WriteCcd(const fs::path& control) const
    {
        std::string img = RawData(1);
        for (uint32_t s = 0; s < 200; ++s) img += AudioSector(s);
        fs::path data = control;
        WriteAll(data.replace_extension(".img"), img);
        const uint32_t audio = IsoSectors(), leadOut = audio + 200;
        std::string text = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=5\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
                           "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
        const auto entry = [&](int n, const char* point, int isData, int64_t plba) {
            const int64_t msf = plba + 150;
            text += "[Entry " + std::to_string(n) + "]\r\nSession=1\r\nPoint=" + point +
                    "\r\nADR=0x01\r\nControl=" + (isData ? "0x04" : "0x00") +
                    "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=" +
                    std::to_string(msf / 75 / 60) + "\r\nPSec=" + std::to_string(msf / 75 % 60) +
                    "\r\nPFrame=" + std::to_string(msf % 75) + "\r\nPLBA=" + std::to_string(plba) + "\r\n";
        };
        entry(0, "0xa0", 1, 4350);  // first track 1 (as PMin=1), a data disc
        entry(1, "0xa1", 0, 8850);  // last track 2
        entry(2, "0xa2", 0, leadOut);
        entry(3, "0x01", 1, 0);
        entry(4, "0x02", 0, audio);
        text += "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 1=" + std::to_string(audio) + "\r\n";
        WriteAll(control, text);
    }

    // The same as an Alcohol image: the .mdf holds the data track in 2048-byte sectors, then the
    // audio track's raw ones; the descriptor lists three lead-in entries and the two tracks.
    void WriteMds(const fs::path& descriptor) const
    {
        std::string mdf = isoBytes;
        for (uint32_t s = 0; s < 200; ++s) mdf += AudioSector(s);
        fs::path data = descriptor;
        WriteAll(data.replace_extension(".mdf"), mdf);
        constexpr size_t kSession = 0x58, kBlocks = 0x70, kExtras = kBlocks + 5 * 80, kFooter = kExtras + 2 * 8;
        std::string mds(kFooter + 16 + 6, '\0');
        mds.replace(0, 16, "MEDIA DESCRIPTOR");
        mds[0x10] = 1;
        mds[0x11] = 5;
        PutLe(mds, 0x14, 1, 2);
        PutLe(mds, 0x50, kSession, 4);
        PutLe(mds, kSession + 0x00, static_cast<uint32_t>(-150), 4);
        PutLe(mds, kSession + 0x04, IsoSectors() + 200, 4);
        PutLe(mds, kSession + 0x08, 1, 2);
        mds[kSession + 0x0A] = 5;
        mds[kSession + 0x0B] = 3;
        PutLe(mds, kSession + 0x0C, 1, 2);
        PutLe(mds, kSession + 0x0E, 2, 2);
        PutLe(mds, kSession + 0x14, kBlocks, 4);
        for (int i = 0; i < 3; ++i) mds[kBlocks + static_cast<size_t>(i) * 80 + 4] = static_cast<char>(0xA0 + i);
        const auto track = [&](int index, uint8_t mode, uint8_t point, uint32_t sectorSize, uint32_t start,
                               uint64_t offset, uint32_t length) {
            const size_t at = kBlocks + static_cast<size_t>(index) * 80;
            mds[at] = static_cast<char>(mode);
            mds[at + 2] = static_cast<char>(mode == 0xA9 ? 0x10 : 0x14);
            mds[at + 4] = static_cast<char>(point);
            const size_t extra = kExtras + static_cast<size_t>(point - 1) * 8;
            PutLe(mds, at + 0x0C, extra, 4);
            PutLe(mds, at + 0x10, sectorSize, 2);
            PutLe(mds, at + 0x24, start, 4);
            PutLe(mds, at + 0x28, offset, 8);
            PutLe(mds, at + 0x30, 1, 4);
            PutLe(mds, at + 0x34, kFooter, 4);
            PutLe(mds, extra, point == 1 ? 150 : 0, 4);
            PutLe(mds, extra + 4, length, 4);
        };
        track(3, 0xAA, 1, 2048, 0, 0, IsoSectors());
        track(4, 0xA9, 2, 2352, IsoSectors(), isoBytes.size(), 200);
        PutLe(mds, kFooter, kFooter + 16, 4);
        mds.replace(kFooter + 16, 6, std::string("*.mdf\0", 6));
        WriteAll(descriptor, mds);
    }

    // The same as a Nero image (version 2): the data track's 150-sector gap and its sectors, the
    // audio track's gap and sectors, then the chunks (cue points, disc-at-once, end) and the footer.
    void WriteNrg(const fs::path& image, int modeByte) const
    {
        std::string nrg(150 * 2048, '\0');
        nrg += isoBytes;
        const uint64_t audioGap = nrg.size();
        for (uint32_t s = 0; s < 150 + 200; ++s) nrg += AudioSector(s);
        const uint64_t end = nrg.size();
        const uint32_t audioStart = IsoSectors() + 150;
        const auto cue = [](uint8_t control, uint8_t track, uint8_t index, int32_t lba) {
            return std::string{static_cast<char>(control), static_cast<char>(track), static_cast<char>(index), '\0'} +
                   Be(static_cast<uint32_t>(lba), 4);
        };
        const std::string cues = cue(0x41, 0, 0, -150) + cue(0x41, 1, 0, -150) + cue(0x41, 1, 1, 0) +
                                 cue(0x01, 2, 0, static_cast<int32_t>(IsoSectors())) +
                                 cue(0x01, 2, 1, static_cast<int32_t>(audioStart)) +
                                 cue(0x01, 0xAA, 1, static_cast<int32_t>(audioStart + 200));
        const auto mode = [modeByte](uint8_t value) {
            return modeByte == 0 ? Be(uint32_t{value} << 8, 2) : Be(value, 2);
        };
        std::string dao = std::string(14, '\0') + Be(0, 2) + std::string{'\x01', '\x02'};
        dao += std::string(12, '\0') + Be(2048, 2) + mode(0x00) + Be(1, 2) + Be(0, 8) + Be(150 * 2048, 8) +
               Be(audioGap, 8);
        dao += std::string(12, '\0') + Be(2352, 2) + mode(0x07) + Be(1, 2) + Be(audioGap, 8) +
               Be(audioGap + 150 * 2352, 8) + Be(end, 8);
        dao = Be(dao.size() + 4, 4) + dao;
        const uint64_t chain = nrg.size();
        nrg += "CUEX" + Be(cues.size(), 4) + cues + "DAOX" + Be(dao.size(), 4) + dao + "END!" + Be(0, 4);
        nrg += "NER5" + Be(chain, 8);
        WriteAll(image, nrg);
    }

    // The data track and the audio track as each of these images lays them out.
    void ExpectDataAndAudio(DiscImage& disc, uint32_t audioStart) const
    {
        ASSERT_EQ(disc.Tracks().size(), 2u);
        EXPECT_EQ(disc.Tracks()[0].number, 1);
        EXPECT_FALSE(disc.Tracks()[0].audio);
        EXPECT_EQ(disc.Tracks()[0].firstSector, 0u);
        EXPECT_EQ(disc.Tracks()[1].number, 2);
        EXPECT_TRUE(disc.Tracks()[1].audio);
        EXPECT_EQ(disc.Tracks()[1].firstSector, audioStart);
        EXPECT_EQ(disc.Tracks()[1].sectorCount, 200u);
        EXPECT_EQ(disc.SectorCount(), audioStart + 200);
        ExpectHoldsTheTree(disc, 0);
        uint8_t raw[2352];
        std::string error;
        ASSERT_TRUE(disc.ReadAudioSector(audioStart + 199, raw, error)) << error;
        // Its samples count on from the start of the audio track's stored gap.
        const std::string expected = AudioSector(199 + (audioStart - IsoSectors()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 2352), expected);
    }

    fs::path root;
    fs::path iso;
    std::string isoBytes;
};

TEST_F(DiscImageTest, AnIsoIsOneDataTrackWhoseSectorsHoldTheFilesIsoinfoLists)
{
    std::string error;
    const std::unique_ptr<DiscImage> disc = DiscImage::Open(iso, error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 1u);
    const DiscTrack& track = disc->Tracks()[0];
    EXPECT_EQ(track.number, 1);
    EXPECT_FALSE(track.audio);
    EXPECT_EQ(track.firstSector, 0u);
    EXPECT_EQ(track.sectorCount, IsoSectors());
    EXPECT_EQ(disc->SectorCount(), IsoSectors());
    ExpectHoldsTheTree(*disc, 0);
    uint8_t sector[2352];
    EXPECT_FALSE(disc->ReadSector(IsoSectors(), sector, error));
    EXPECT_EQ(error, "sector " + std::to_string(IsoSectors()) + " lies past the end of the disc (" +
                         std::to_string(IsoSectors()) + " sectors)");
    EXPECT_FALSE(disc->ReadAudioSector(0, sector, error));
    EXPECT_EQ(error, "sector 0 lies in a data track");
}

TEST_F(DiscImageTest, ACueReadsItsDataTrackInEveryModeAndListsItsAudioTracks)
{
    struct Mode {
        const char* name;
        int rawMode;  // 0: 2048-byte sectors as they are
    };
    for (const Mode mode : {Mode{"MODE1/2048", 0}, Mode{"MODE1/2352", 1}, Mode{"MODE2/2352", 2}}) {
        SCOPED_TRACE(mode.name);
        // One file: the data track, then two audio tracks, the second with a stored INDEX 00 gap of
        // 150 sectors; audio sectors are raw whatever the data track's mode.
        std::string bin = mode.rawMode == 0 ? isoBytes : RawData(mode.rawMode);
        const size_t dataBytes = bin.size();
        for (uint32_t s = 0; s < 300 + 150 + 200; ++s) bin += AudioSector(s);
        WriteAll(root / "disc.bin", bin);
        const uint32_t stride = mode.rawMode == 0 ? 2048 : 2352;
        const uint32_t dataFrames = static_cast<uint32_t>(dataBytes / stride);
        // In a file that mixes sector sizes each track's frames are its own size.
        const auto msf = [](uint32_t frames) {
            char text[16];
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 75 / 60, frames / 75 % 60, frames % 75);
            return std::string(text);
        };
        const uint32_t audio1 = dataFrames, gap2 = dataFrames + 300, audio2 = gap2 + 150;
        WriteAll(root / "disc.cue", std::string("FILE \"disc.bin\" BINARY\r\n  TRACK 01 ") + mode.name +
                                        "\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 " + msf(audio1) +
                                        "\r\n  TRACK 03 AUDIO\r\n    INDEX 00 " + msf(gap2) + "\r\n    INDEX 01 " +
                                        msf(audio2) + "\r\n");
        std::string error;
        const std::unique_ptr<DiscImage> disc = DiscImage::Open(root / "disc.cue", error);
        ASSERT_TRUE(disc) << error;
        const std::vector<DiscTrack> expected = {
            {1, false, 0, dataFrames}, {2, true, audio1, audio2 - audio1}, {3, true, audio2, 200}};
        ASSERT_EQ(disc->Tracks().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(disc->Tracks()[i].number, expected[i].number);
            EXPECT_EQ(disc->Tracks()[i].audio, expected[i].audio);
            EXPECT_EQ(disc->Tracks()[i].firstSector, expected[i].firstSector);
            EXPECT_EQ(disc->Tracks()[i].sectorCount, expected[i].sectorCount);
        }
        EXPECT_EQ(disc->SectorCount(), audio2 + 200);
        ExpectHoldsTheTree(*disc, 0);
        uint8_t raw[2352];
        ASSERT_TRUE(disc->ReadAudioSector(audio2 + 5, raw, error)) << error;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 2352), AudioSector(300 + 150 + 5));
        ASSERT_TRUE(disc->ReadAudioSector(gap2, raw, error)) << error;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 2352), AudioSector(300));
        EXPECT_FALSE(disc->ReadSector(audio1, raw, error));
        EXPECT_EQ(error, "sector " + std::to_string(audio1) + " lies in an audio track");
    }
}

TEST_F(DiscImageTest, ACueWithAFileForEachTrackCountsGapsStoredAndNot)
{
    // As a ripper writes one file a track: the data track's file alone; the audio track's file
    // starts with its 2-second INDEX 00 gap; a PREGAP before the third track is in no file; its
    // samples are stored high byte first.
    WriteAll(root / "Track 01.bin", RawData(1));
    std::string audio2, audio3;
    for (uint32_t s = 0; s < 150 + 100; ++s) audio2 += AudioSector(s);
    for (uint32_t s = 0; s < 80; ++s) {
        std::string sector = AudioSector(1000 + s);
        for (size_t i = 0; i < sector.size(); i += 2) std::swap(sector[i], sector[i + 1]);
        audio3 += sector;
    }
    WriteAll(root / "Track 02.bin", audio2);
    WriteAll(root / "Track 03.bin", audio3);
    WriteAll(root / "disc.cue",
             "REM a comment\nFILE \"Track 01.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
             "FILE \"Track 02.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n"
             "FILE \"Track 03.bin\" MOTOROLA\n TRACK 03 AUDIO\n  PREGAP 00:01:00\n  INDEX 01 00:00:00\n");
    std::string error;
    const std::unique_ptr<DiscImage> disc = DiscImage::Open(root / "disc.cue", error);
    ASSERT_TRUE(disc) << error;
    const uint32_t data = IsoSectors();
    ASSERT_EQ(disc->Tracks().size(), 3u);
    EXPECT_EQ(disc->Tracks()[1].firstSector, data + 150);
    EXPECT_EQ(disc->Tracks()[2].firstSector, data + 250 + 75);
    EXPECT_EQ(disc->Tracks()[2].sectorCount, 80u);
    EXPECT_EQ(disc->SectorCount(), data + 250 + 75 + 80);
    ExpectHoldsTheTree(*disc, 0);
    uint8_t raw[2352];
    ASSERT_TRUE(disc->ReadAudioSector(data + 150, raw, error)) << error;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 2352), AudioSector(150));
    ASSERT_TRUE(disc->ReadAudioSector(data + 250 + 75 + 3, raw, error)) << error;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 2352), AudioSector(1003));
    EXPECT_FALSE(disc->ReadAudioSector(data + 250 + 10, raw, error));
    EXPECT_EQ(error,
              "sector " + std::to_string(data + 260) + " lies in a gap between tracks that the image does not store");
}

TEST_F(DiscImageTest, AFileThatIsNoDiscOfItsKindIsRefusedWithTheReason)
{
    fs::create_directories(root / "discs" / "inner");
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto file = [&](const std::string& name, const std::string& bytes) {
        WriteAll(root / "discs" / name, bytes);
        return root / "discs" / name;
    };
    const std::string cueHead = "FILE \"inner/data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    fs::copy_file(iso, root / "outside.bin");
    WriteAll(root / "discs" / "inner" / "data.bin", RawData(1));
    std::string truncatedVolume = isoBytes.substr(0, 40 * 2048);
    // A sparse ISO larger than a CD: its volume descriptor is there, its sectors are too many.
    const fs::path huge = root / "discs" / "huge.iso";
    WriteAll(huge, isoBytes);
    fs::resize_file(huge, uint64_t{DiscImage::kMaxSectors + 1} * 2048);
    struct Case {
        fs::path image;
        std::string error;
    };
    const std::vector<Case> cases = {
        {file("short.iso", isoBytes.substr(0, 16 * 2048)),
         "the disc image short.iso is too short for an ISO 9660 volume: it holds 32768 bytes"},
        {file("random.iso", random + std::string(16 * 2048, '\x55')),
         "the disc image random.iso is not a CD: its data track holds no ISO 9660 volume descriptor"},
        {file("odd.iso", isoBytes + "x"), "the disc image odd.iso is truncated: its " +
                                              std::to_string(isoBytes.size() + 1) +
                                              " bytes are not a whole number of 2048-byte sectors"},
        {file("cut.iso", truncatedVolume), "the disc image cut.iso is truncated: its volume holds " +
                                               std::to_string(IsoSectors()) + " sectors, its data track 40"},
        {huge, "the disc image huge.iso holds 449850 sectors, more than a CD can hold (449849)"},
        {file("missing.cue", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"),
         "the cue sheet missing.cue names a track file that cannot be used: the track file " +
             (root / "discs" / "gone.bin").string() + " is not there"},
        {file("wrongmode.cue", "FILE \"inner/data.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"),
         "the disc image wrongmode.cue is not a CD: its data track holds no ISO 9660 volume descriptor"},
        {file("outside.cue", "FILE \"../outside.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"),
         "the disc image outside.cue names a track file outside its folder: ../outside.bin"},
        {file("random.cue", random), "random.cue is not a cue sheet: it is not text"},
        {file("notracks.cue", "just some text\nthat names no track\n"),
         "notracks.cue is not a cue sheet: it names no track"},
        {file("cdg.cue", "FILE \"inner/data.bin\" BINARY\n TRACK 01 CDG\n  INDEX 01 00:00:00\n"),
         "the cue sheet cdg.cue cannot be read: line 2: the track mode CDG is not read"},
        {file("wave.cue", "FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"),
         "the cue sheet wave.cue cannot be read: line 1: track files of type WAVE are not read (only BINARY and "
         "MOTOROLA)"},
        {file("noindex.cue", "FILE \"inner/data.bin\" BINARY\n TRACK 01 MODE1/2352\n"),
         "the cue sheet noindex.cue gives track 1 no INDEX 01"},
        {file("badtime.cue", cueHead + "  TRACK 02 AUDIO\n    INDEX 01 00:61:00\n"),
         "the cue sheet badtime.cue cannot be read: line 5: INDEX needs a time mm:ss:ff"},
        {file("order.cue", cueHead + "  TRACK 05 AUDIO\n    INDEX 01 00:10:00\n"),
         "the cue sheet order.cue cannot be read: line 4: track number 05 out of order"},
        {file("random.nrg", random), "random.nrg is not a Nero image: it has no Nero footer at its end"},
        {file("random.mds", random),
         "random.mds is not an Alcohol descriptor: it does not start with \"MEDIA DESCRIPTOR\""},
        {file("random.ccd", random), "random.ccd is not a CloneCD control file: it does not start with [CloneCD]"},
        {file("unknown.xyz", "anything"),
         "unknown.xyz is not a disc image the built-in core reads (.iso, .cue, .ccd, .mds, .nrg, .chd)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DiscImage::Open(c.image, error)) << c.image;
        EXPECT_EQ(error, c.error) << c.image;
    }
    // A .bin cut part-way through a sector, and one cut short of a track the sheet puts in it.
    WriteAll(root / "discs" / "inner" / "cut.bin", RawData(1).substr(0, 2352 * 30 + 100));
    WriteAll(root / "discs" / "cut.cue", "FILE \"inner/cut.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    WriteAll(root / "discs" / "short.cue", "FILE \"inner/cut.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                           " TRACK 02 AUDIO\n  INDEX 01 20:00:00\n");
    std::string error;
    EXPECT_FALSE(DiscImage::Open(root / "discs" / "cut.cue", error));
    EXPECT_EQ(error, "the track file inner/cut.bin is truncated: track 1 ends part-way through a 2352-byte sector");
    EXPECT_FALSE(DiscImage::Open(root / "discs" / "short.cue", error));
    EXPECT_EQ(error,
              "the track file inner/cut.bin is truncated: track 2 starts past its end, or ends part-way through a "
              "2352-byte sector");
}

// CloneCD, Alcohol and Nero images of the disc with an audio track after it, written here from the
// formats' descriptions; the Nero image is also given to chdman, which reads that format itself,
// and the disc it makes of it must hold the same files.
TEST_F(DiscImageTest, CloneCdAlcoholAndNeroImagesHoldTheirTracks)
{
    std::string error;
    WriteCcd(root / "clone.ccd");
    std::unique_ptr<DiscImage> disc = DiscImage::Open(root / "clone.ccd", error);
    ASSERT_TRUE(disc) << error;
    ExpectDataAndAudio(*disc, IsoSectors());
    WriteMds(root / "alcohol.mds");
    disc = DiscImage::Open(root / "alcohol.mds", error);
    ASSERT_TRUE(disc) << error;
    ExpectDataAndAudio(*disc, IsoSectors());
    WriteNrg(root / "nero.nrg", 0);
    disc = DiscImage::Open(root / "nero.nrg", error);
    ASSERT_TRUE(disc) << error;
    ExpectDataAndAudio(*disc, IsoSectors() + 150);

    // chdman's own reading of the Nero image, turned back into a cue sheet that our reader opens.
    ASSERT_EQ(
        std::system(("chdman createcd -i '" + (root / "nero.nrg").string() + "' -o '" + (root / "nero.chd").string() +
                     "' >/dev/null 2>&1 && chdman extractcd -i '" + (root / "nero.chd").string() + "' -o '" +
                     (root / "judge.cue").string() + "' -ob '" + (root / "judge.bin").string() + "' >/dev/null 2>&1")
                        .c_str()),
        0);
    const std::string sheet = ReadAll(root / "judge.cue");
    EXPECT_NE(sheet.find("TRACK 02 AUDIO"), std::string::npos) << sheet;
    disc = DiscImage::Open(root / "judge.cue", error);
    ASSERT_TRUE(disc) << error << "\n" << sheet;
    // The same images with their data files cut short, or gone.
    const auto cut = [&](const char* name, uint64_t bytes) { fs::resize_file(root / name, bytes); };
    cut("clone.img", uint64_t{IsoSectors()} * 2352 + 100 * 2352);
    cut("alcohol.mdf", isoBytes.size() + 100 * 2352);
    const struct {
        const char* image;
        std::string error;
    } refused[] = {
        {"clone.ccd", "the track file clone.img is truncated: its tracks need " +
                          std::to_string((uint64_t{IsoSectors()} + 200) * 2352) + " bytes, it holds " +
                          std::to_string((uint64_t{IsoSectors()} + 100) * 2352)},
        {"alcohol.mds", "the track file alcohol.mdf is truncated: its tracks need " +
                            std::to_string(isoBytes.size() + 200 * 2352) + " bytes, it holds " +
                            std::to_string(isoBytes.size() + 100 * 2352)},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(DiscImage::Open(root / c.image, error)) << c.image;
        EXPECT_EQ(error, c.error);
    }
    fs::remove(root / "clone.img");
    EXPECT_FALSE(DiscImage::Open(root / "clone.ccd", error));
    EXPECT_EQ(error, "the CloneCD image clone.ccd has no data file: the track file " + (root / "clone.img").string() +
                         " is not there");

    // Its table of contents and data track; where its audio samples start in the gap is chdman's own.
    ASSERT_EQ(disc->Tracks().size(), 2u);
    EXPECT_EQ(disc->Tracks()[1].firstSector, IsoSectors() + 150);
    EXPECT_EQ(disc->SectorCount(), IsoSectors() + 150 + 200);
    ExpectHoldsTheTree(*disc, 0);
}

// Discs that are read from the disc cache: a CHD (converted by chdman), and an ISO, a cue/bin and a
// CHD inside a 7-Zip or ZIP archive (made by 7z and zip). Each is found in the cache after its
// conversion and reads the files isoinfo lists; a second choice of it needs no conversion.
TEST_F(DiscImageTest, DiscsInArchivesAndChdImagesAreReadFromTheirCopyInTheCache)
{
    const fs::path cache = root / "cdcache";
    const fs::path made = root / "made";
    fs::create_directories(cache);
    fs::create_directories(made);
    WriteAll(made / "disc.bin", RawData(1));
    WriteAll(made / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    fs::copy_file(iso, made / "disc.iso");
    const auto run = [](const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    };
    run("chdman createcd -i '" + (made / "disc.cue").string() + "' -o '" + (root / "Disc.chd").string() + "'");
    fs::copy_file(root / "Disc.chd", made / "inner.chd");
    run("cd '" + made.string() + "' && 7z a -bd -y '" + (root / "Iso Disc.7z").string() + "' disc.iso");
    run("cd '" + made.string() + "' && 7z a -bd -y '" + (root / "Chd Disc.7z").string() + "' inner.chd");
    run("cd '" + made.string() + "' && zip -q '" + (root / "Cue Disc.zip").string() + "' disc.cue disc.bin");
    for (const char* name : {"Disc.chd", "Iso Disc.7z", "Chd Disc.7z", "Cue Disc.zip"}) {
        SCOPED_TRACE(name);
        std::string error;
        const auto source = CdImageResolver::Resolve(root / name, cache, error);
        ASSERT_TRUE(source) << error;
        ASSERT_TRUE(source->needsExtraction);
        const std::optional<fs::path> image = CdImageResolver::Extract(*source, error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->parent_path(), source->extractDirectory);
        const std::unique_ptr<DiscImage> disc = DiscImage::Open(*image, error);
        ASSERT_TRUE(disc) << error;
        ExpectHoldsTheTree(*disc, 0);
        const auto again = CdImageResolver::Resolve(root / name, cache, error);
        ASSERT_TRUE(again) << error;
        EXPECT_FALSE(again->needsExtraction);
        EXPECT_EQ(again->imagePath, *image);
    }
}

// A file that is no disc is refused as it is chosen, before anything is unpacked or converted: the
// cache stays empty. A CHD that starts as one but is damaged is refused once chdman has tried it.
TEST_F(DiscImageTest, NoDiscInAnArchiveOrAChdIsRefusedAndTheCacheKeepsNothing)
{
    const fs::path cache = root / "cdcache";
    fs::create_directories(cache);
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 11);
    WriteAll(root / "fake.chd", random);
    WriteAll(root / "readme.txt", "no disc here");
    ASSERT_EQ(std::system(("cd '" + root.string() + "' && 7z a -bd -y notes.7z readme.txt >/dev/null").c_str()), 0);
    const struct {
        const char* name;
        std::string error;
    } refused[] = {
        {"fake.chd", "the disc image fake.chd is not a CHD image: it does not start as one"},
        {"notes.7z", "the archive holds no disc image (.cue, .ccd, .mds, .nrg, .chd, .iso)"},
    };
    for (const auto& c : refused) {
        std::string error;
        EXPECT_FALSE(CdImageResolver::Resolve(root / c.name, cache, error)) << c.name;
        EXPECT_EQ(error, c.error);
    }
    // The CHD's header kept, the rest of it overwritten.
    WriteAll(root / "good.bin", RawData(1));
    WriteAll(root / "good.cue", "FILE \"good.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(std::system(("chdman createcd -i '" + (root / "good.cue").string() + "' -o '" +
                           (root / "damaged.chd").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string damaged = ReadAll(root / "damaged.chd");
    damaged.replace(124, damaged.size() - 124, random.substr(0, damaged.size() - 124));
    WriteAll(root / "damaged.chd", damaged);
    std::string error;
    const auto source = CdImageResolver::Resolve(root / "damaged.chd", cache, error);
    ASSERT_TRUE(source) << error;
    EXPECT_FALSE(CdImageResolver::Extract(*source, error));
    EXPECT_EQ(error.rfind("the disc image damaged.chd could not be converted by chdman", 0), 0u) << error;
    EXPECT_TRUE(fs::is_empty(cache));
}

}  // namespace
