#include "app/services/CancelToken.h"
#include "core/disk/import/DmsArchive.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/DmsParser.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace vsl::core {
namespace {

using test::DmsOptions;

bool HaveXdms()
{
    return test::RunQuiet({"sh", "-c", "command -v xdms"}) == 0;
}

// What xdms makes of the archive, or nothing when it fails.
std::optional<std::vector<uint8_t>> XdmsUnpack(const std::vector<uint8_t>& dms)
{
    test::ScratchDir dir;
    test::WriteFile(dir.Path() / "in.dms", dms);
    const auto out = dir.Path() / "out.adf";
    if (test::RunQuiet({"xdms", "-q", "u", (dir.Path() / "in.dms").string(), "+" + out.string()}) != 0) {
        return std::nullopt;
    }
    return test::ReadFile(out);
}

class DmsTest : public ::testing::Test {
protected:
    void SetUp() override { m_adf = test::LoadTestAdf(); }
    void TearDown() override { DmsConverter::SetProcessRunner(nullptr); }
    std::vector<uint8_t> m_adf;
};

TEST_F(DmsTest, StoredAndRunLengthArchivesConvertBackAndAgreeWithXdms)
{
    for (uint8_t mode : {0, 1}) {
        DmsOptions options;
        options.mode = mode;
        options.banner = "Packed for testing\n";
        const auto dms = test::MakeDms(m_adf, options);
        const auto image = DmsConverter::ConvertToBuffer(dms);
        ASSERT_TRUE(image) << int(mode);
        EXPECT_TRUE(*image == m_adf) << int(mode);
        if (mode == 1) {
            EXPECT_LT(dms.size(), m_adf.size() / 2);
        }
        if (HaveXdms()) {
            const auto reference = XdmsUnpack(dms);
            ASSERT_TRUE(reference) << "xdms refused the archive";
            EXPECT_TRUE(*reference == m_adf);
        }
    }
}

TEST_F(DmsTest, MissingEarlyTracksLeaveThoseTracksEmpty)
{
    DmsOptions options;
    options.mode = 1;
    for (unsigned c = 2; c < 80; ++c) {
        if (c != 40) {
            options.cylinders.push_back(c);
        }
    }
    const auto image = DmsConverter::ConvertToBuffer(test::MakeDms(m_adf, options));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 901120u);
    auto expected = m_adf;
    std::fill_n(expected.begin(), 2 * 11264, 0);
    std::fill_n(expected.begin() + 40 * 11264, 11264, 0);
    EXPECT_TRUE(*image == expected);
}

TEST_F(DmsTest, DamagedTrackIsLeftEmptyAndTheRestConverts)
{
    DmsOptions options;
    options.mode = 1;
    options.cylinders = {0, 1, 2};
    auto dms = test::MakeDms(m_adf, options);
    // The second track record's data: flip a byte that is a literal in the run-length stream.
    const size_t firstRecord = 56;
    const size_t firstPacked = (size_t(dms[firstRecord + 6]) << 8) | dms[firstRecord + 7];
    const size_t second = firstRecord + 20 + firstPacked;
    ASSERT_EQ(dms[second], 'T');
    dms[second + 20 + 3] ^= 0x01;
    const auto image = DmsConverter::ConvertToBuffer(dms);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(image->begin(), image->begin() + 11264, m_adf.begin()));
    EXPECT_TRUE(std::all_of(image->begin() + 11264, image->begin() + 2 * 11264, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(image->begin() + 2 * 11264, image->begin() + 3 * 11264, m_adf.begin() + 2 * 11264));
}

TEST_F(DmsTest, PackedTracksGoThroughXdmsInAPrivateFolderAndLandAtTheirOffsets)
{
    // Track 3 claims a packing mode this program leaves to xdms; a stand-in for xdms writes what
    // xdms would: the disk tracks back to back in file order.
    std::vector<uint8_t> dms = test::MakeDms(m_adf, {{1}, 0, "", ""});
    dms.resize(56);
    const std::vector<uint8_t> t1(m_adf.begin() + 11264, m_adf.begin() + 2 * 11264);
    const std::vector<uint8_t> t3(m_adf.begin() + 3 * 11264, m_adf.begin() + 4 * 11264);
    auto record1 = test::DmsTrackRecord(1, t1, 0);
    auto record3 = test::DmsTrackRecord(3, t3, 0);
    record3[13] = 2;  // quick
    dms.insert(dms.end(), record1.begin(), record1.end());
    dms.insert(dms.end(), record3.begin(), record3.end());

    std::vector<std::string> seenArgs;
    std::filesystem::path inputPath;
    DmsConverter::SetProcessRunner([&](const std::vector<std::string>& args) {
        seenArgs = args;
        if (args.size() != 5 || args[0] != "xdms" || args[2] != "u") {
            return 1;
        }
        inputPath = args[3];
        struct stat st {};
        EXPECT_EQ(stat(inputPath.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(test::ReadFile(inputPath) == dms);
        auto out = t1;
        out.insert(out.end(), t3.begin(), t3.end());
        test::WriteFile(args[4].substr(1), out);
        return 0;
    });
    const auto image = DmsConverter::ConvertToBuffer(dms);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 901120u);
    EXPECT_TRUE(std::equal(image->begin() + 11264, image->begin() + 2 * 11264, t1.begin()));
    EXPECT_TRUE(std::equal(image->begin() + 3 * 11264, image->begin() + 4 * 11264, t3.begin()));
    EXPECT_TRUE(std::all_of(image->begin(), image->begin() + 11264, [](uint8_t b) { return b == 0; }));
    ASSERT_FALSE(inputPath.empty());
    EXPECT_FALSE(std::filesystem::exists(inputPath));
    EXPECT_TRUE(std::filesystem::is_empty(inputPath.parent_path()));

    // When xdms cannot be started or fails, the conversion fails.
    DmsConverter::SetProcessRunner([](const std::vector<std::string>&) { return -1; });
    int error = 0;
    std::string reason;
    EXPECT_FALSE(DmsConverter::Convert(dms, error, reason));
    EXPECT_EQ(error, DmsConverter::kXdmsFailed);
    EXPECT_EQ(reason, "the xdms program could not be started");
    if (HaveXdms()) {
        DmsConverter::SetProcessRunner(nullptr);                  // the real xdms through Subprocess
        EXPECT_FALSE(DmsConverter::Convert(dms, error, reason));  // the "quick" data is really stored bytes
        EXPECT_EQ(error, DmsConverter::kXdmsFailed) << reason;
        EXPECT_NE(reason.find("exit code"), std::string::npos) << reason;
    }
}

// A stand-in xdms on PATH that never finishes on its own: it records the archive path it was given
// and the process id of a helper it starts, then waits.
class StuckXdms {
public:
    StuckXdms()
    {
        const auto script = m_dir.Path() / "xdms";
        test::WriteFile(script,
                        ToBytes("#!/bin/sh\necho \"$4\" > '" + (m_dir.Path() / "input").string() +
                                "'\nsleep 60 &\necho $! > '" + (m_dir.Path() / "helper").string() + "'\nwait\n"));
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir.Path().string() + ":" + m_oldPath).c_str(), 1);
        DmsConverter::SetProcessRunner(nullptr);
    }
    ~StuckXdms()
    {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        DmsConverter::SetTimeLimit(std::chrono::milliseconds(0));
    }
    std::string Recorded(const char* name) const
    {
        const auto bytes = test::ReadFile(m_dir.Path() / name);
        std::string text(bytes.begin(), bytes.end());
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

private:
    static std::vector<uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }
    test::ScratchDir m_dir;
    std::string m_oldPath;
};

// Gone, or a zombie waiting for a reaper that is not ours.
bool ProcessEnded(const std::string& pid)
{
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<uint8_t> PackedArchive(const std::vector<uint8_t>& adf)
{
    std::vector<uint8_t> dms = test::MakeDms(adf, {{1}, 0, "", ""});
    dms.resize(56);
    auto record = test::DmsTrackRecord(3, std::vector<uint8_t>(adf.begin(), adf.begin() + 11264), 0);
    record[13] = 2;  // quick: left to xdms
    dms.insert(dms.end(), record.begin(), record.end());
    return dms;
}

TEST_F(DmsTest, StuckXdmsIsEndedAtTheTimeLimitOrOnCancelWithItsFiles)
{
    const std::vector<uint8_t> dms = PackedArchive(m_adf);
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "time limit");
        StuckXdms xdms;
        DmsConverter::SetTimeLimit(std::chrono::milliseconds(cancelled ? 60000 : 700));
        CancelToken cancel;
        std::thread canceller;
        if (cancelled) {
            canceller = std::thread([&cancel] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                cancel.Cancel();
            });
        }
        int error = 0;
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DmsConverter::Convert(dms, error, reason, &cancel));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (canceller.joinable()) canceller.join();
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(error, cancelled ? DmsConverter::kCancelled : DmsConverter::kTimedOut) << reason;
        const std::string input = xdms.Recorded("input");
        ASSERT_FALSE(input.empty());
        EXPECT_FALSE(std::filesystem::exists(input));
        const std::string helper = xdms.Recorded("helper");
        ASSERT_FALSE(helper.empty());
        EXPECT_TRUE(ProcessEnded(helper)) << "the stand-in's own child outlived it";
    }
}

TEST_F(DmsTest, HostileAndTruncatedArchivesAreRefusedOrReadSafely)
{
    DmsOptions options;
    options.mode = 1;
    options.cylinders = {0, 1};
    const auto dms = test::MakeDms(m_adf, options);
    int error = 0;
    std::string reason;
    for (size_t cut = 0; cut < dms.size(); cut += 97) {
        const std::vector<uint8_t> part(dms.begin(), dms.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto image = DmsConverter::Convert(part, error, reason);
        if (cut < 56) {
            EXPECT_FALSE(image);
            EXPECT_EQ(error, DmsConverter::kNotDms);
        } else if (image) {
            EXPECT_EQ(image->size(), 901120u);
        }
    }
    EXPECT_FALSE(DmsConverter::ConvertToBuffer(std::vector<uint8_t>{}));

    // Thousands of tiny records that each unpack to a whole track: only the first 1,024 are read.
    auto flood = dms;
    flood.resize(56);
    const auto record = test::DmsTrackRecord(0, std::vector<uint8_t>(11264, 0x5A), 1);
    ASSERT_LT(record.size(), 40u);
    for (int i = 0; i < 5000; ++i) {
        flood.insert(flood.end(), record.begin(), record.end());
    }
    const auto flooded = DmsConverter::Convert(flood, error, reason);
    ASSERT_TRUE(flooded);
    EXPECT_EQ((*flooded)[11263], 0x5A);
    EXPECT_EQ(DmsParser::ParseBuffer(flood, "flood.dms").tracks.size(), 1024u);

    // A stored track shorter than its unpacked length is damaged, not read past its end.
    auto shortStored = dms;
    shortStored.resize(56);
    auto stored = test::DmsTrackRecord(3, std::vector<uint8_t>(11264, 1), 0);
    stored[10] = 0x2C;  // unpacked length 11,265 > packed 11,264
    stored[11] = 0x01;
    shortStored.insert(shortStored.end(), stored.begin(), stored.end());
    EXPECT_FALSE(DmsConverter::Convert(shortStored, error, reason));
    EXPECT_EQ(error, DmsConverter::kNoTracks);
    auto header = dms;
    header.resize(56);
    EXPECT_FALSE(DmsConverter::Convert(header, error, reason));
    EXPECT_EQ(error, DmsConverter::kNoTracks);
}

// xdms's list of the tracks it went on past ("Detected an error after unpacking track N") when told
// to override errors, and what it then wrote; no value when it wrote nothing.
std::optional<std::vector<uint8_t>> XdmsSalvage(const std::vector<uint8_t>& dms, std::vector<uint16_t>& named)
{
    test::ScratchDir dir;
    test::WriteFile(dir.Path() / "in.dms", dms);
    const auto out = dir.Path() / "out.adf";
    const auto said = dir.Path() / "said.txt";
    test::RunQuiet(
        {"sh", "-c",
         "xdms -q -f u '" + (dir.Path() / "in.dms").string() + "' +'" + out.string() + "' 2>'" + said.string() + "'"});
    named.clear();
    std::ifstream lines(said);
    const std::string marker = "Detected an error after unpacking track ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) named.push_back(static_cast<uint16_t>(std::stoi(line.substr(at + marker.size()))));
    }
    if (!std::filesystem::exists(out)) return std::nullopt;
    return test::ReadFile(out);
}

// Every track is held to the checksum stored with it, xdms's tracks as well as this program's own:
// an archive whose first 70 tracks are stored from a real disk and whose last 10 are heavy-packed
// noise with a checksum the noise does not unpack to opens with those 10 named and left zero, as
// xdms (told to go on) names them; an archive with no track right is refused with the reason.
TEST_F(DmsTest, TracksFailingTheirChecksumAreNamedAsXdmsNamesThemAndNoneRightIsRefused)
{
    ASSERT_TRUE(HaveXdms());
    const std::vector<uint8_t> noise = test::NoiseDms(6);
    EXPECT_FALSE(XdmsUnpack(noise)) << "xdms took the noise as right";
    std::vector<uint16_t> named;
    ASSERT_TRUE(XdmsSalvage(noise, named));
    EXPECT_EQ(named.size(), 80u);
    int error = 0;
    std::string reason;
    std::vector<uint16_t> bad;
    EXPECT_FALSE(DmsConverter::Convert(noise, error, reason, nullptr, &bad));
    EXPECT_EQ(error, DmsConverter::kNoTracks);
    EXPECT_EQ(reason, "no track of the archive unpacked right: all 80 fail their checksum or cannot be unpacked");
    EXPECT_EQ(bad, named);

    // Stored tracks 0-69 of the test disk, then the noise's records of tracks 70-79.
    DmsOptions stored;
    for (unsigned c = 0; c < 70; ++c) stored.cylinders.push_back(c);
    std::vector<uint8_t> mixed = test::MakeDms(m_adf, stored);
    const size_t record = 20 + 6000;
    mixed.insert(mixed.end(), noise.begin() + 56 + 70 * record, noise.end());
    const size_t body = mixed.size() - 56;
    mixed[18] = 0;
    mixed[19] = 79;
    for (int i = 0; i < 4; ++i) mixed[20 + i] = static_cast<uint8_t>(body >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) mixed[24 + i] = static_cast<uint8_t>((80u * 11264u) >> (24 - 8 * i));
    mixed[52] = 0;
    mixed[53] = 6;
    const uint16_t crc = DmsArchive::Crc16(mixed.data() + 4, 50);
    mixed[54] = static_cast<uint8_t>(crc >> 8);
    mixed[55] = static_cast<uint8_t>(crc);
    EXPECT_FALSE(XdmsUnpack(mixed)) << "xdms took the noise as right";
    const auto salvaged = XdmsSalvage(mixed, named);
    ASSERT_TRUE(salvaged);
    ASSERT_EQ(salvaged->size(), 901120u);
    EXPECT_EQ(named, std::vector<uint16_t>({70, 71, 72, 73, 74, 75, 76, 77, 78, 79}));

    const auto image = DmsConverter::Convert(mixed, error, reason, nullptr, &bad);
    ASSERT_TRUE(image) << reason;
    EXPECT_EQ(bad, named);
    EXPECT_EQ(DmsConverter::TrackList(bad), "70-79");
    EXPECT_TRUE(std::equal(image->begin(), image->begin() + 70 * 11264, salvaged->begin()));
    EXPECT_TRUE(std::equal(image->begin(), image->begin() + 70 * 11264, m_adf.begin()));
    EXPECT_TRUE(std::all_of(image->begin() + 70 * 11264, image->end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(DmsConverter::TrackList({40, 3, 7, 8, 9, 8}), "3, 7-9, 40");
}

// All that xdms prints for a command on the archive ("b", or "-f u" to unpack it going on past errors).
std::string XdmsSays(const std::vector<uint8_t>& dms, const std::string& command)
{
    test::ScratchDir dir;
    test::WriteFile(dir.Path() / "in.dms", dms);
    const auto said = dir.Path() / "said.txt";
    const std::string output = command.ends_with("u") ? " +'" + (dir.Path() / "out.adf").string() + "'" : "";
    test::RunQuiet({"sh", "-c",
                    "xdms " + command + " '" + (dir.Path() / "in.dms").string() + "'" + output + " >'" + said.string() +
                        "' 2>&1"});
    std::ifstream in(said);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file cut off inside a track's record (or before the packed size its header declares) no longer
// holds the tracks from there to the header's last one: they are named and read as zeros, the tracks
// before the cut are the disk's own, and xdms calls the same file cut short. A cut between two
// records (short of the packed size the header declares) counts as well; a whole archive with
// trailing bytes names nothing.
TEST_F(DmsTest, AFileCutShortNamesTheTracksItNoLongerHolds)
{
    ASSERT_TRUE(HaveXdms());
    for (uint8_t mode : {0, 1}) {
        DmsOptions options;
        options.mode = mode;
        const auto whole = test::MakeDms(m_adf, options);
        // The offset of track 10's record, and a cut halfway through its data.
        size_t at = 56;
        for (int i = 0; i < 10; ++i) at += 20 + ((size_t(whole[at + 6]) << 8) | whole[at + 7]);
        ASSERT_EQ(whole[at], 'T');
        const size_t packed10 = (size_t(whole[at + 6]) << 8) | whole[at + 7];
        for (const size_t cut : {at + 20 + packed10 / 2, at + 7, at}) {
            const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            // Cut between two records, xdms unpacks the ten tracks left without a word.
            if (cut != at) {
                EXPECT_NE(XdmsSays(part, "-f u").find("nexpected end of file"), std::string::npos) << cut;
            }
            int error = 0;
            std::string reason;
            std::vector<uint16_t> bad;
            std::vector<uint16_t> missing;
            const auto image = DmsConverter::Convert(part, error, reason, nullptr, &bad, &missing);
            ASSERT_TRUE(image) << reason;
            EXPECT_TRUE(bad.empty());
            EXPECT_EQ(DmsConverter::TrackList(missing), "10-79") << int(mode) << " cut at " << cut;
            EXPECT_TRUE(std::equal(image->begin(), image->begin() + 10 * 11264, m_adf.begin()));
            EXPECT_TRUE(std::all_of(image->begin() + 10 * 11264, image->end(), [](uint8_t b) { return b == 0; }));
        }
        auto padded = whole;
        padded.insert(padded.end(), 128, 0x1A);
        int error = 0;
        std::string reason;
        std::vector<uint16_t> bad;
        std::vector<uint16_t> missing{1};
        const auto image = DmsConverter::Convert(padded, error, reason, nullptr, &bad, &missing);
        ASSERT_TRUE(image);
        EXPECT_TRUE(missing.empty());
        EXPECT_TRUE(*image == m_adf);
    }
    // Cut before the first disk track is whole: refused, with the reason.
    const auto whole = test::MakeDms(m_adf, {});
    const std::vector<uint8_t> head(whole.begin(), whole.begin() + 56 + 300);
    int error = 0;
    std::string reason;
    EXPECT_FALSE(DmsConverter::Convert(head, error, reason));
    EXPECT_EQ(error, DmsConverter::kNoTracks);
    EXPECT_EQ(reason, "the file ends before the archive's first disk track");
}

// One record of packed bytes as they stand, with the stored length and checksum given.
std::vector<uint8_t> RawRecord(uint16_t number, const std::vector<uint8_t>& packed, uint8_t mode, uint16_t length,
                               uint16_t checksum)
{
    std::vector<uint8_t> record = {'T', 'R', uint8_t(number >> 8), uint8_t(number), 0, 0};
    const auto push16 = [&record](uint16_t v) {
        record.push_back(uint8_t(v >> 8));
        record.push_back(uint8_t(v));
    };
    push16(uint16_t(packed.size()));
    push16(uint16_t(packed.size()));
    push16(length);
    record.push_back(0);
    record.push_back(mode);
    push16(checksum);
    push16(DmsArchive::Crc16(packed.data(), packed.size()));
    push16(DmsArchive::Crc16(record.data(), record.size()));
    record.insert(record.end(), packed.begin(), packed.end());
    return record;
}

// An archive of the given records behind a header that declares them.
std::vector<uint8_t> ArchiveOf(const std::vector<std::vector<uint8_t>>& records, uint8_t mode)
{
    std::vector<uint8_t> archive(56, 0);
    std::copy_n("DMS!", 4, archive.begin());
    size_t body = 0;
    for (const auto& record : records) {
        archive.insert(archive.end(), record.begin(), record.end());
        body += record.size();
    }
    for (int i = 0; i < 4; ++i) archive[20 + i] = uint8_t(body >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) archive[24 + i] = uint8_t(11264u >> (24 - 8 * i));
    archive[47] = 111;
    archive[51] = 1;
    archive[53] = mode;
    const uint16_t crc = DmsArchive::Crc16(archive.data() + 4, 50);
    archive[54] = uint8_t(crc >> 8);
    archive[55] = uint8_t(crc);
    return archive;
}

// Banner and FILEID.DIZ records packed with the deep mode, which only xdms unpacks here: their texts
// are what xdms unpacks them to, held to their checksums (xdms's own "b" command shows the same text
// and accepts the checksum). A checksum the bytes do not match leaves the text out and says why, as
// xdms refuses it too.
TEST_F(DmsTest, TextsPackedWithTheModesLeftToXdmsAreUnpackedOrSayWhyNot)
{
    ASSERT_TRUE(HaveXdms());
    std::vector<uint8_t> packed(6000);
    uint32_t seed = 0x2468ACE1;
    for (uint8_t& b : packed) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    const uint8_t deep = 4;
    // What xdms unpacks these bytes to as a whole track; the texts are its first 300 bytes.
    std::vector<uint16_t> named;
    const auto whole = XdmsSalvage(ArchiveOf({RawRecord(0, packed, deep, 11264, 1)}, deep), named);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 11264u);
    const std::string text(whole->begin(), whole->begin() + 300);
    ASSERT_GT(std::count_if(text.begin(), text.end(), [](char c) { return c != 0; }), 0);
    const uint16_t sum = DmsArchive::Checksum(whole->data(), 300);
    const auto stored = test::DmsTrackRecord(0, std::vector<uint8_t>(m_adf.begin(), m_adf.begin() + 11264), 0);

    const auto right =
        ArchiveOf({RawRecord(0xFFFF, packed, deep, 300, sum), stored, RawRecord(80, packed, deep, 300, sum)}, deep);
    const DmsInfo info = DmsParser::ParseBuffer(right, "deep.dms");
    EXPECT_EQ(info.banner, text);
    EXPECT_EQ(info.fileIdDiz, text);
    EXPECT_TRUE(info.bannerFailure.empty()) << info.bannerFailure;
    EXPECT_TRUE(info.fileIdFailure.empty()) << info.fileIdFailure;
    const std::string shown = XdmsSays(right, "b");
    EXPECT_EQ(shown.find("rror"), std::string::npos) << shown;
    const std::string head = text.substr(0, text.find('\0'));
    EXPECT_NE(shown.find(head.substr(0, head.rfind('\n') + 1)), std::string::npos) << shown;

    const auto wrong = ArchiveOf({RawRecord(0xFFFF, packed, deep, 300, uint16_t(sum + 1)), stored,
                                  RawRecord(80, packed, deep, 300, uint16_t(sum + 1))},
                                 deep);
    EXPECT_NE(XdmsSays(wrong, "b").find("checksum error"), std::string::npos);
    const DmsInfo refused = DmsParser::ParseBuffer(wrong, "wrong.dms");
    EXPECT_TRUE(refused.banner.empty());
    EXPECT_TRUE(refused.fileIdDiz.empty());
    const std::string why =
        "It is packed with mode 4 and could not be unpacked: xdms did not unpack it to the bytes its checksum names.";
    EXPECT_EQ(refused.bannerFailure, why);
    EXPECT_EQ(refused.fileIdFailure, why);
    EXPECT_EQ(refused.tracks.size(), 1u);
}

TEST_F(DmsTest, FileFormsConvert)
{
    test::ScratchDir dir;
    const auto dmsPath = dir.Path() / "disk.dms";
    test::WriteFile(dmsPath, test::MakeDms(m_adf, {{}, 1, "", ""}));
    const auto image = DmsConverter::ConvertToBuffer(dmsPath.string());
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == m_adf);
    const auto adfPath = dir.Path() / "disk.adf";
    ASSERT_TRUE(DmsConverter::ConvertToAdf(dmsPath.string(), adfPath.string()));
    EXPECT_TRUE(test::ReadFile(adfPath) == m_adf);
    EXPECT_FALSE(DmsConverter::ConvertToAdf((dir.Path() / "none.dms").string(), adfPath.string()));
    EXPECT_FALSE(DmsConverter::ConvertToBuffer((dir.Path() / "none.dms").string()));
}

TEST_F(DmsTest, ArchiveInformation)
{
    DmsOptions options;
    options.mode = 1;
    options.cylinders = {5, 6, 7};
    options.banner = std::string("Banner\0\0 with zeros", 19);
    options.fileId = "FILEID text\n";
    const auto dms = test::MakeDms(m_adf, options);
    test::ScratchDir dir;
    const auto path = dir.Path() / "game.dms";
    test::WriteFile(path, dms);
    const DmsInfo info = DmsParser::Parse(path.string());
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.name, "game.dms");
    EXPECT_EQ(info.creatorVersion, 111);
    EXPECT_EQ(info.creationDate, 1700000000);
    EXPECT_EQ(info.lowestTrack, 5);
    EXPECT_EQ(info.highestTrack, 7);
    EXPECT_EQ(info.unpackedSize, 3u * 11264);
    EXPECT_EQ(info.packedSize, dms.size() - 56);
    EXPECT_EQ(info.compressionMode, 1);
    EXPECT_EQ(info.diskType, 1);
    EXPECT_FALSE(info.registered);
    EXPECT_EQ(info.banner, options.banner);
    EXPECT_EQ(info.fileIdDiz, options.fileId);
    ASSERT_EQ(info.tracks.size(), 3u);
    EXPECT_EQ(info.tracks[0].number, 5);
    EXPECT_EQ(info.tracks[0].unpackedLength, 11264);
    EXPECT_EQ(info.tracks[0].mode, 1);
    EXPECT_EQ(info.tracks[2].number, 7);

    // A mode above 6 is still listed; an oversized record ends the walk.
    auto odd = dms;
    odd[56 + 20 + 0] = 'T';
    const size_t bannerPacked = (size_t(odd[56 + 6]) << 8) | odd[56 + 7];
    const size_t firstDisk = 56 + 20 + bannerPacked;
    odd[firstDisk + 13] = 7;
    const size_t secondDisk = firstDisk + 20 + ((size_t(odd[firstDisk + 6]) << 8) | odd[firstDisk + 7]);
    odd[secondDisk + 6] = 0x7D;  // packed length 32,001
    odd[secondDisk + 7] = 0x01;
    const DmsInfo cut = DmsParser::ParseBuffer(odd, "x.dms");
    EXPECT_TRUE(cut.valid);
    ASSERT_EQ(cut.tracks.size(), 1u);
    EXPECT_EQ(cut.tracks[0].mode, 7);
    EXPECT_TRUE(cut.fileIdDiz.empty());

    const DmsInfo none = DmsParser::Parse((dir.Path() / "missing.dms").string());
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.name, "missing.dms");
    const DmsInfo notDms = DmsParser::ParseBuffer(std::vector<uint8_t>(dms.begin(), dms.begin() + 55), "s.dms");
    EXPECT_FALSE(notDms.valid);
    const DmsInfo headerOnly = DmsParser::ParseBuffer(std::vector<uint8_t>(dms.begin(), dms.begin() + 56), "h.dms");
    EXPECT_TRUE(headerOnly.valid);
    EXPECT_TRUE(headerOnly.tracks.empty());
}

TEST(DmsUnpack, RunLengthStageAndModes)
{
    std::vector<uint8_t> packed(32000, 0);
    std::vector<uint8_t> out(32000, 0);
    const std::vector<uint8_t> stream = {1, 0x90, 0x00, 0x90, 5, 7, 0x90, 0xFF, 9, 0x01, 0x00, 2};
    std::copy(stream.begin(), stream.end(), packed.begin());
    ASSERT_EQ(UnpackTrack(packed.data(), out.data(), 0, 264, 1, 0), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0x90);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(out[6], 7);
    EXPECT_EQ(out[7], 9);
    EXPECT_EQ(out[262], 9);
    EXPECT_EQ(out[263], 2);
    EXPECT_FALSE(UnpackDmsRle(stream.data(), stream.size(), out.data(), 300));  // input ends first
    EXPECT_FALSE(UnpackDmsRle(stream.data(), stream.size(), out.data(), 200));  // run overflows the output
    EXPECT_EQ(UnpackTrack(packed.data(), out.data(), 0, 32001, 0, 0), 2);
    EXPECT_EQ(UnpackTrack(packed.data(), out.data(), 0, 10, 7, 0), 15);
    EXPECT_EQ(UnpackTrack(packed.data(), out.data(), 0, 10, 4, 0), 14);
    EXPECT_FALSE(UnpackDmsRle(stream.data(), 5, out.data(), 100));  // cut inside a run
}

}  // namespace
}  // namespace vsl::core
