// A floppy mounted while the Greaseweazle reader is still reading it: blocks not read yet read as
// zeros and ask for their cylinder, the file list is whole (as unadf lists the disk) before the read
// ends, and after the read every file's bytes match unadf's.

#include "core/disk/AdfHandler.h"
#include "core/disk/GreaseweazelReader.h"
#include "core/disk/MemoryDevice.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/floppy/FakeGw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::test::FakeGw;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

}  // namespace

TEST(LazyMountTest, NullReaderIsRefused)
{
    MemoryDevice device;
    EXPECT_EQ(device.OpenLazy(nullptr), nullptr);
    EXPECT_FALSE(device.IsOpen());
    AdfHandler handler;
    EXPECT_FALSE(handler.MountLazy(nullptr));
    EXPECT_FALSE(handler.IsMounted());
}

TEST(LazyMountTest, MissingBlocksReadAsZerosAskForTheirCylinderAndFillInLater)
{
    FakeGw gw;
    const fs::path image = kAdfDir / "testofs.adf";
    gw.Set("FAKE_GW_IMAGE", image.string());
    gw.Set("FAKE_GW_DELAY", "0.02");
    const std::vector<uint8_t> disk = vsl::test::ReadFileBytes(image);
    GreaseweazelReader reader;
    reader.Start(ReadConfig{});

    MemoryDevice device;
    amigafs::Device* dev = device.OpenLazy(&reader);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(device.GetDeviceName().rfind("memory:floppy_", 0), 0u);
    EXPECT_EQ(device.GetTotalBlocks(), 1760u);
    EXPECT_EQ(device.ReadBlockFromDisk(3), std::vector<uint8_t>());

    // Block 1500 (cylinder 68) is far from the sweep's first batches: zeros now, the disk's later.
    std::vector<uint8_t> block(512, 0xEE);
    ASSERT_TRUE(dev->ReadBlock(1500, block.data()));
    if (!reader.IsBlockLoaded(1500)) {
        EXPECT_EQ(block, std::vector<uint8_t>(512, 0));
    }
    // A block written meanwhile is never replaced by the reader's bytes.
    std::vector<uint8_t> mine(512, 0x5A);
    ASSERT_TRUE(dev->WriteBlock(1501, mine.data()));
    ASSERT_TRUE(vsl::test::ReadFileBytes(image).size() == 901120);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reader.IsBlockLoaded(1500) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked for, cylinder 68 came ahead of the sweep.
    EXPECT_EQ(reader.state.load(), ReadState::Reading);
    ASSERT_TRUE(dev->ReadBlock(1500, block.data()));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), disk.begin() + 1500 * 512));
    ASSERT_TRUE(dev->ReadBlock(1501, block.data()));
    EXPECT_EQ(block, mine);
    reader.Cancel();
    reader.Wait();
}

TEST(LazyMountTest, FileListIsWholeBeforeTheReadEnds)
{
    for (const char* name : {"testofs.adf", "testffs.adf"}) {
        FakeGw gw;
        const fs::path image = kAdfDir / name;
        gw.Set("FAKE_GW_IMAGE", image.string());
        gw.Set("FAKE_GW_DELAY", "0.03");
        const std::vector<std::string> expected = vsl::test::UnadfEntryLines({"unadf", "-r", "-l", image.string()});
        ASSERT_FALSE(expected.empty());

        GreaseweazelReader reader;
        reader.Start(ReadConfig{});
        AdfHandler handler;
        ASSERT_TRUE(handler.MountLazy(&reader));
        bool wholeWhileReading = false;
        // What the application does once a frame: on new data, mount again and list.
        while (reader.state.load() == ReadState::Reading) {
            if (reader.HasNewData()) {
                ASSERT_TRUE(handler.MountLazy(&reader));
                if (handler.HasFileSystem() && vsl::test::TreeInUnadfForm(handler) == expected &&
                    reader.state.load() == ReadState::Reading) {
                    wholeWhileReading = true;
                    // Asked-for cylinders jump the sweep: the list is whole well before the end.
                    EXPECT_LT(reader.GetProgress().cylindersDone, 60) << name;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(wholeWhileReading) << name;
        reader.Wait();
        ASSERT_EQ(reader.state.load(), ReadState::Done) << reader.GetOutput();
        ASSERT_TRUE(handler.MountLazy(&reader));
        vsl::test::CompareWithUnadf(handler, image);
    }
}
