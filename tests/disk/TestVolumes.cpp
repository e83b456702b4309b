#include "tests/disk/TestVolumes.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/disk/amigafs/VolumeEditor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {

using core::AdfHandler;
using namespace core::amigafs;

AdfHandler Fresh(uint8_t dosType)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Integrity", (dosType & 1) == 0));
    if ((dosType & ~1) != 0) {
        std::string error;
        EXPECT_TRUE(Formatter::FormatFloppy(*handler.GetDevice(), "Integrity", dosType, 0, error)) << error;
        std::vector<uint8_t> image = handler.GetImageContent();
        EXPECT_TRUE(handler.Mount(std::move(image)));
        handler.SetWriteProtected(false);
    }
    return handler;
}

void PutBlock(AdfHandler& handler, uint32_t block, std::vector<uint8_t> data, bool checksum)
{
    if (checksum) PutBE32(data.data() + kOffChecksum, NormalChecksum(data.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(block, data));
}

uint32_t MakeHardLink(AdfHandler& handler, uint32_t dir, const std::string& name, uint32_t target)
{
    Volume& vol = *handler.GetVolume();
    VolumeEditor editor(vol, 0);
    const auto block = editor.AllocateBlocks(1);
    EXPECT_TRUE(block);
    const uint32_t link = (*block)[0];
    EXPECT_TRUE(vol.FlushBitmap());  // raw block writes below re-read the bitmap
    std::vector<uint8_t> targetData = handler.ReadBlock(target);
    std::vector<uint8_t> data(kBlockSize, 0);
    PutBE32(data.data() + kOffType, kTypeHeader);
    PutBE32(data.data() + kOffHeaderKey, link);
    data[kOffNameLen] = static_cast<uint8_t>(name.size());
    std::memcpy(data.data() + kOffName, name.data(), name.size());
    PutBE32(data.data() + kOffRealEntry, target);
    PutBE32(data.data() + kOffNextLink, GetBE32(targetData.data() + kOffNextLink));
    PutBE32(
        data.data() + kOffSecType,
        static_cast<uint32_t>(GetBE32Signed(targetData.data() + kOffSecType) == kSecFile ? kSecLinkFile : kSecLinkDir));
    PutBlock(handler, link, data);
    PutBE32(targetData.data() + kOffNextLink, link);
    PutBlock(handler, target, targetData);
    std::string error;
    EXPECT_TRUE(editor.LinkEntry(dir, link, error)) << error;
    handler.InvalidateBlockTypesCache();
    return link;
}

void UseAllFreeBlocks(AdfHandler& handler)
{
    Volume& vol = *handler.GetVolume();
    VolumeEditor editor(vol, 0);
    ASSERT_TRUE(editor.AllocateBlocks(vol.CountFreeBlocks()));
    ASSERT_TRUE(vol.FlushBitmap());
    ASSERT_EQ(vol.CountFreeBlocks(), 0u);
}

size_t SizeForBlocks(const AdfHandler& handler, uint32_t blocks)
{
    const uint32_t per = handler.GetVolume()->DataBytesPerBlock();
    size_t size = size_t{blocks} * per;
    while (size > 0 && handler.CalculateRequiredBlocks(size) > blocks) size -= per;
    return size;
}

}  // namespace vsl::test
