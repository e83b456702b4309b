#include "tests/file_ops/FileOpsTestSupport.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/disk/VolumeChecker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vsl::test {

void MountBlank(core::AdfHandler& handler, bool hd, bool ofs, const std::string& label)
{
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(hd ? 1802240 : 901120, 0)));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.Format(label, ofs));
    handler.ClearModifiedState();
}

void MountShared(core::AdfHandler& handler, const std::string& name)
{
    std::vector<uint8_t> bytes = ReadFileBytes(AdfDir() / name);
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_TRUE(handler.Mount(std::move(bytes)));
    handler.SetWriteProtected(false);
}

std::vector<std::string> CheckFindings(const core::AdfHandler& handler)
{
    return CheckVolume(handler.GetImageContent()).findings;
}

std::vector<std::string> UnadfListing(const core::AdfHandler& handler)
{
    TempDir dir;
    const auto image = dir.Path() / "image.adf";
    WriteFileBytes(image, handler.GetImageContent());
    return UnadfEntryLines({"unadf", "-r", "-l", image.string()});
}

bool FillUntilFree(core::AdfHandler& handler, uint32_t free)
{
    const std::vector<uint8_t> one(100, 0x55);
    for (int i = 0; handler.GetFreeBlocks() > free; ++i) {
        const uint32_t left = handler.GetFreeBlocks() - free;
        const bool ok = handler.ImportFile(0, "fill" + std::to_string(i), left >= 2 ? one : std::vector<uint8_t>{});
        if (!ok) return false;
    }
    return handler.GetFreeBlocks() == free;
}

void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

void BreakFileData(core::AdfHandler& handler, uint32_t headerBlock)
{
    using namespace core::amigafs;
    std::vector<uint8_t> data = handler.ReadBlock(headerBlock);
    ASSERT_EQ(data.size(), 512u);
    std::memset(data.data() + 24, 0, 72 * 4);
    PutBE32(data.data() + 16, 0);  // first data block
    PutBE32(data.data() + kOffChecksum, NormalChecksum(data.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(headerBlock, data));
}

}  // namespace vsl::test
