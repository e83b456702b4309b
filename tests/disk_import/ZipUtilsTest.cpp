#include "core/disk/import/ZipUtils.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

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
