#include "core/identify/MD5.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

const std::filesystem::path kAdfFolder = std::filesystem::path(VSL_TESTDATA_DIR) / "adf";

// The first word of what a Debian hashing program prints for a file.
std::string Tool(const std::string& program, const std::filesystem::path& file)
{
    const std::string output = testing::CommandOutput(program + " '" + file.string() + "'");
    return output.substr(0, output.find(' '));
}

TEST(Md5, KnownMessagesFromTheStandard)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : cases) EXPECT_EQ(MD5::Compute(message), digest) << message;
    // "a" starts with the byte 0x0c: its leading zero is kept.
}

TEST(Md5, PiecesAndRepeatedFinalGiveTheSameDigest)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string whole = MD5::Compute(bytes);
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 999u}) {
        MD5 md5;
        for (size_t at = 0; at < bytes.size(); at += piece) md5.Update(&bytes[at], std::min(piece, bytes.size() - at));
        md5.Update(bytes.data(), 0);
        md5.Final();
        EXPECT_EQ(md5.HexDigest(), whole) << "pieces of " << piece;
        md5.Final();
        EXPECT_EQ(md5.HexDigest(), whole) << "second Final, pieces of " << piece;
    }
    // Messages around the padding boundary (55, 56 and 64 bytes) against md5sum.
    for (size_t length : {55u, 56u, 64u, 119u, 120u}) {
        const std::string message(length, 'x');
        const std::string expected = testing::CommandOutput("printf '%s' '" + message + "' | md5sum").substr(0, 32);
        EXPECT_EQ(MD5::Compute(message), expected) << length << " bytes";
    }
}

TEST(Md5, FilesAgreeWithMd5sum)
{
    ASSERT_TRUE(std::filesystem::is_directory(kAdfFolder));
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(kAdfFolder)) {
        if (!item.is_regular_file()) continue;
        EXPECT_EQ(MD5::ComputeFile(item.path().string()), Tool("md5sum", item.path())) << item.path();
        ++files;
    }
    EXPECT_GE(files, 5);
    EXPECT_EQ(MD5::ComputeFile((kAdfFolder / "no-such.adf").string()), "");
    EXPECT_EQ(MD5::ComputeFile("/dev/null"), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace vsl::core
