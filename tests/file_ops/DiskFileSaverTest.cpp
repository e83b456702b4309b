// Saving changed content over a file of the volume: the old content is never lost, whatever step
// fails (the final rename included).

#include "core/disk/content/DiskFileSaver.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/file_ops/FileOpsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {
namespace {

using namespace core::amigafs;

TEST(DiskFileSaver, ReplacesWholeOrLeavesTheOldFileWhenTheLastStepFails)
{
    core::AdfHandler handler;
    MountBlank(handler, false, false);
    ASSERT_TRUE(handler.ImportFile(0, "notes", {'o', 'l', 'd'}));
    std::string error;
    const uint32_t saved = core::DiskFileSaver::Replace(handler, 0, "notes", {'n', 'e', 'w', '!'}, error);
    ASSERT_NE(saved, 0u) << error;
    EXPECT_EQ(handler.ReadFileContent(saved), "new!");
    EXPECT_TRUE(CheckFindings(handler).empty());

    // A name the writer itself would refuse (a control character, written raw into the header): the
    // new content cannot take it at the end, after the old file was already removed.
    std::vector<uint8_t> header = handler.ReadBlock(saved);
    const std::string raw = "bad\x01name";
    header[kOffNameLen] = static_cast<uint8_t>(raw.size());
    std::memcpy(header.data() + kOffName, raw.data(), raw.size());
    PutBE32(header.data() + kOffChecksum, NormalChecksum(header.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(saved, header));
    ASSERT_TRUE(handler.GetVolume()->Reload());
    ASSERT_EQ(handler.FindFile(0, raw), saved);
    const std::vector<uint8_t> before = handler.GetImageContent();
    EXPECT_EQ(core::DiskFileSaver::Replace(handler, 0, raw, {'x'}, error), 0u);
    EXPECT_NE(error.find("The old file is unchanged."), std::string::npos) << error;
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_EQ(handler.ReadFileContent(handler.FindFile(0, raw)), "new!");
}

}  // namespace
}  // namespace vsl::test
