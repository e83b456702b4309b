#include "core/disk/import/ZipUtils.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

namespace vsl {
namespace {

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(ZipUtils, PreferenceOrderAndFallbacks)
{
    struct Case {
        const char* name;
        Entries entries;
        ZipPayload payload;
        const char* expected;  // entry name, or the error sentence when it starts with "!"
    };
    const Case cases[] = {
        {"adf beats dms", {{"b.dms", Bytes("1")}, {"a.adf", Bytes("2")}}, ZipPayload::AnyImage, "a.adf"},
        {"first of equals", {{"x.dms", Bytes("1")}, {"y.DMS", Bytes("2")}}, ZipPayload::AnyImage, "x.dms"},
        {"ipf beats scp and exe", {{"g.exe", {}}, {"g.scp", {}}, {"g.ipf", {}}}, ZipPayload::AnyImage, "g.ipf"},
        {"single file fallback", {{"readme.txt", Bytes("hi")}}, ZipPayload::AnyImage, "readme.txt"},
        {"no fallback for adf only",
         {{"readme.txt", Bytes("hi")}},
         ZipPayload::AdfOnly,
         "!No ADF file found in ZIP archive"},
        {"two texts",
         {{"readme.txt", {}}, {"notes.txt", {}}},
         ZipPayload::AnyImage,
         "!No Amiga disk image or executable found in ZIP archive"},
        {"folder entry", {{"disks/", {}}, {"disks/game.adf", Bytes("x")}}, ZipPayload::AdfOnly, "disks/game.adf"},
        {"upper case", {{"GAME.ADF", Bytes("x")}}, ZipPayload::AdfOnly, "GAME.ADF"},
        {"double extension", {{"disk.dms.adf", {}}, {"z.ipf", {}}}, ZipPayload::AnyImage, "disk.dms.adf"},
        {"bare extension", {{".adf", Bytes("x")}}, ZipPayload::AnyImage, ".adf"},
        {"bare extension adf only", {{".adf", Bytes("x")}}, ZipPayload::AdfOnly, "!No ADF file found in ZIP archive"},
        {"folder dot",
         {{"a.adf.d/readme", {}}, {"b.txt", {}}},
         ZipPayload::AnyImage,
         "!No Amiga disk image or executable found in ZIP archive"},
        {"only folders",
         {{"a/", {}}, {"b/", {}}},
         ZipPayload::AnyImage,
         "!No Amiga disk image or executable found in ZIP archive"},
        {"empty archive", {}, ZipPayload::AdfOnly, "!No ADF file found in ZIP archive"},
        {"hostile names are just names",
         {{"../../etc/evil.adf", Bytes("e")}, {"/abs/x.dms", {}}},
         ZipPayload::AnyImage,
         "../../etc/evil.adf"},
    };
    for (const auto& c : cases) {
        const auto zip = test::MakeZip(c.entries);
        std::vector<uint8_t> bytes;
        std::string name;
        std::string error = "untouched";
        const bool ok = ExtractFromZipBuffer(zip, c.payload, bytes, name, error);
        if (c.expected[0] == '!') {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error, c.expected + 1) << c.name;
        } else {
            ASSERT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(name, c.expected) << c.name;
            EXPECT_EQ(error, "untouched") << c.name;
            for (const auto& [entryName, data] : c.entries) {
                if (entryName == name) {
                    EXPECT_EQ(bytes, data) << c.name;
                }
            }
        }
    }
}

TEST(ZipUtils, FileFormReadsTheImageAndReportsOpenErrors)
{
    const auto adf = test::LoadTestAdf();
    test::ScratchDir dir;
    const auto path = dir.Path() / "disk.zip";
    test::WriteFile(path, test::MakeZip({{"notes.txt", Bytes("n")}, {"Disk1.adf", adf}}));
    std::vector<uint8_t> bytes;
    std::string name;
    std::string error;
    ASSERT_TRUE(ExtractFromZip(path.string(), ZipPayload::AdfOnly, bytes, name, error)) << error;
    EXPECT_EQ(name, "Disk1.adf");
    EXPECT_TRUE(bytes == adf);

    EXPECT_FALSE(ExtractFromZip((dir.Path() / "missing.zip").string(), ZipPayload::AnyImage, bytes, name, error));
    EXPECT_EQ(error.rfind("Failed to open ZIP archive: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing.zip"));
}

TEST(ZipUtils, BrokenArchivesFailWithTheirSentences)
{
    std::vector<uint8_t> bytes;
    std::string name;
    std::string error;
    EXPECT_FALSE(
        ExtractFromZipBuffer(Bytes("this is not a zip archive at all"), ZipPayload::AnyImage, bytes, name, error));
    EXPECT_EQ(error.rfind("Failed to open ZIP from buffer: ", 0), 0u) << error;
    // libzip reads an empty buffer as an empty archive.
    EXPECT_FALSE(ExtractFromZipBuffer({}, ZipPayload::AnyImage, bytes, name, error));
    EXPECT_EQ(error, "No Amiga disk image or executable found in ZIP archive");

    // Damaged compressed data: the entry is found but cannot be read whole.
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t((i * 7919) >> 3);
    }
    auto zip = test::MakeZip({{"d.adf", data}});
    ASSERT_GT(zip.size(), 400u);
    for (size_t i = 60; i < 160; ++i) {
        zip[i] ^= 0x5A;
    }
    error.clear();
    EXPECT_FALSE(ExtractFromZipBuffer(zip, ZipPayload::AnyImage, bytes, name, error));
    EXPECT_EQ(name, "d.adf") << error;
    EXPECT_FALSE(error.empty());

    // Every cut of an archive is refused cleanly.
    const auto whole = test::MakeZip({{"a.adf", Bytes("abcdefgh")}});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ExtractFromZipBuffer(part, ZipPayload::AnyImage, bytes, name, error)) << cut;
    }
}

TEST(ZipUtils, EmptyEntryAndTheSizeCap)
{
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string name;
    std::string error;
    ASSERT_TRUE(ExtractFromZipBuffer(test::MakeZip({{"empty.adf", {}}}), ZipPayload::AdfOnly, bytes, name, error));
    EXPECT_TRUE(bytes.empty());

    std::vector<uint8_t> big(kMaxZipEntryBytes + 1, 0);
    const auto tooBig = test::MakeZip({{"big.adf", big}});
    big.pop_back();
    const auto atCap = test::MakeZip({{"cap.adf", big}});
    big = {};
    EXPECT_FALSE(ExtractFromZipBuffer(tooBig, ZipPayload::AdfOnly, bytes, name, error));
    EXPECT_EQ(error, "ZIP entry 'big.adf' is too large (134217729 bytes) \xE2\x80\x94 refusing to extract");
    ASSERT_TRUE(ExtractFromZipBuffer(atCap, ZipPayload::AdfOnly, bytes, name, error)) << error;
    EXPECT_EQ(bytes.size(), kMaxZipEntryBytes);
}

}  // namespace
}  // namespace vsl

namespace vsl {

namespace {

std::vector<uint8_t> EntryOf(const std::filesystem::path& zip, const std::string& wanted)
{
    std::vector<uint8_t> bytes;
    std::string name;
    std::string error;
    if (!ExtractFromZip(zip.string(), ZipPayload::AnyImage, bytes, name, error) || name != wanted) return {};
    return bytes;
}

}  // namespace

// Saving an entry writes the archive the way every other file is written: through a link into the
// archive it names (the link stays a link), with the archive's mode, never over a write-protected
// archive or something that is no file, and never into a link planted under a temporary name.
TEST(ZipUtils, SavingAnEntryKeepsLinksModesAndProtectionAndWritesNothingElse)
{
    namespace fs = std::filesystem;
    const auto adf = test::LoadTestAdf();
    std::vector<uint8_t> changed = adf;
    changed[4000] ^= 0xFF;
    test::ScratchDir dir;
    const fs::path real = dir.Path() / "real.zip";
    const fs::path victim = dir.Path() / "victim.bin";
    test::WriteFile(victim, Bytes("victim"));

    struct Case {
        const char* what;
        fs::perms mode;
        bool viaLink;
    };
    for (const Case& c : {Case{"a private archive", fs::perms::owner_read | fs::perms::owner_write, false},
                          Case{"a shared archive", fs::perms(0664), false},
                          Case{"an archive named by a link", fs::perms(0640), true}}) {
        SCOPED_TRACE(c.what);
        test::WriteFile(real, test::MakeZip({{"notes.txt", Bytes("n")}, {"Disk1.adf", adf}}));
        fs::permissions(real, c.mode);
        const fs::path named = c.viaLink ? dir.Path() / "link.zip" : real;
        if (c.viaLink) {
            fs::remove(named);
            fs::create_symlink(real.filename(), named);
        }
        // Links planted under names a writer might pick beside the archive.
        for (const std::string& planted : {named.string() + ".tmp", named.string() + ".part"})
            if (!fs::exists(fs::symlink_status(planted))) fs::create_symlink(victim, planted);
        std::string detail;
        ASSERT_EQ(WriteZipEntry(named.string(), "Disk1.adf", changed, detail), ZipEntryWrite::Written) << detail;
        EXPECT_TRUE(EntryOf(real, "Disk1.adf") == changed);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, c.mode);
        if (c.viaLink) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(named))) << "the link became a file";
        }
        EXPECT_TRUE(test::ReadFile(victim) == Bytes("victim"));
    }

    // A write-protected archive and a pipe of that name are left as they are.
    test::WriteFile(real, test::MakeZip({{"Disk1.adf", adf}}));
    fs::permissions(real, fs::perms::owner_read | fs::perms::group_read);
    std::string detail;
    EXPECT_EQ(WriteZipEntry(real.string(), "Disk1.adf", changed, detail), ZipEntryWrite::Refused);
    EXPECT_NE(detail.find("write-protected"), std::string::npos) << detail;
    EXPECT_TRUE(EntryOf(real, "Disk1.adf") == adf);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
    const fs::path pipe = dir.Path() / "pipe.zip";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_NE(WriteZipEntry(pipe.string(), "Disk1.adf", changed, detail), ZipEntryWrite::Written);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));

    // Nothing but the archives, the pipe, the victim and the planted links is left in the folder.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"link.zip", "link.zip.part", "link.zip.tmp", "pipe.zip", "real.zip",
                                           "real.zip.part", "real.zip.tmp", "victim.bin"}));
}

}  // namespace vsl
