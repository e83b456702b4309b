// AROS booting from a live floppy drive: our core headless with no image at all, DF0 attached through
// the bridge exports to the simulated Greaseweazle (gw-sim, serving a bootable disk as flux on a
// pseudo-terminal). The disk's startup-sequence runs a program that lists every entry of DF0 on the
// serial port and then writes a file: the guest's listing is the one Debian's unadf gives for the
// ADF; with the disk's write-protect tab open the file is in the disk gw-sim's flux reads back as
// (unadf again), and with it set, the guest is told the disk is write-protected and the disk reads back
// byte for byte as it was.

#include "tests/GwSimProcess.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace live_drive_boot_test {

using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kGwSim = std::string(VSL_BINARY_DIR) + "/tests/tools/gw-sim";
const std::string kPrograms = std::string(VSL_BINARY_DIR) + "/tests/disk_programs";

// unadf's recursive listing as "path/" for drawers and "path size" for files.
std::set<std::string> UnadfListing(const std::string& adf)
{
    std::set<std::string> entries;
    std::istringstream lines(vsl::testing::CommandOutput("unadf -r -l '" + adf + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> cells;
        for (std::string cell; fields >> cell;) cells.push_back(cell);
        if (cells.size() == 3 && cells[0].find('/') != std::string::npos && cells[2].back() == '/') {
            entries.insert(cells[2]);
        } else if (cells.size() == 4 && std::all_of(cells[0].begin(), cells[0].end(), ::isdigit) &&
                   cells[1].find('/') != std::string::npos) {
            entries.insert(cells[3] + " " + cells[0]);
        }
    }
    return entries;
}

// The guest's listing in the same form.
std::set<std::string> GuestListing(const std::string& serial)
{
    std::set<std::string> entries;
    std::istringstream lines(serial);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        for (const std::string prefix : {"floppy list: dir ", "floppy list: file "}) {
            if (line.rfind(prefix, 0) == 0) entries.insert(line.substr(prefix.size()));
        }
    }
    return entries;
}

class LiveDriveBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"floppylist"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = std::filesystem::temp_directory_path() / ("vsl_live_boot_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
};

TEST_F(LiveDriveBootTest, ArosBootsFromTheLiveDriveListsItsFilesAndWritesOnlyWhenAllowed)
{
    std::string error;
    const std::vector<uint8_t> image =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes("DF0:floppylist\n")},
                                         {"floppylist", vsl::testing::ReadFile(kPrograms + "/floppylist")},
                                         {"Docs/ReadMe", vsl::testing::Bytes("A disk read through a live drive.\n")},
                                         {"Docs/Deep", vsl::testing::Bytes(std::string(3000, 'x'))},
                                         {"Numbers", vsl::testing::Bytes(std::string(12345, '7'))}},
                                        error);
    ASSERT_EQ(image.size(), 901120u) << error;
    const std::string disk = (folder_ / "live.adf").string();
    ASSERT_TRUE(vsl::testing::WriteImage(disk, image));
    const std::set<std::string> expected = UnadfListing(disk);
    ASSERT_GE(expected.size(), 5u) << "unadf lists too little";

    // The stalling mode holds the machine while a track is read; the fast one lets the guest wait. The
    // Greaseweazle driver follows the disk's write-protect tab, with or without the "allow writes"
    // flag (which only the buffered XCopy driver needs). A drive let go while the machine runs, its
    // device still busy with the guest's writes (it answers each a second late), has them written to
    // the disk all the same; one whose disk does not take them (stray flux on each written track) is
    // named in the log.
    enum class Device { Plain, Slow, Corrupting };
    struct Case {
        const char* name;
        bool allowFlag;
        bool tabSet;
        int mode;
        const char* file;
        Device device = Device::Plain;
        bool letGo = false;  // detached while running rather than stopped on quitting
    };
    for (const Case c : {Case{"writes allowed, stalling", true, false, 3, "allowed"},
                         Case{"tab open, fast", false, false, 0, "tab-open"},
                         Case{"tab set, writes allowed, fast", true, true, 0, "refused"},
                         Case{"let go while the device writes", false, false, 0, "let-go", Device::Slow, true},
                         Case{"let go, the disk not taking the writes", false, false, 0, "let-go-refused",
                              Device::Corrupting, true}}) {
        SCOPED_TRACE(c.name);
        const bool writes = !c.tabSet;
        const std::string saved = (folder_ / (std::string(c.file) + ".adf")).string();
        std::vector<std::string> simArgs = {"--save", saved, disk};
        if (c.tabSet) simArgs.insert(simArgs.begin(), "--write-protected");
        if (c.device == Device::Slow) simArgs.insert(simArgs.begin(), {"--slow-writes", "1000"});
        if (c.device == Device::Corrupting) simArgs.insert(simArgs.begin(), "--corrupt-writes");
        vsl::test::GwSimProcess sim(kGwSim, simArgs);
        ASSERT_FALSE(sim.Port().empty()) << "gw-sim did not start";

        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Loaded());
        core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
        ASSERT_TRUE(core.Start());  // no image: only the live drive can boot
        auto configure = core.Get<int (*)(unsigned, const char*)>("vsl_set_drive_bridge_config");
        auto status = core.Get<int (*)(unsigned, void*)>("vsl_get_drive_bridge_status");
        auto shutdown = core.Get<int (*)()>("vsl_shutdown_drive_bridges");
        auto waitRead = core.Get<int (*)(unsigned, int)>("vsl_wait_drive_bridge_read");
        auto closed = core.Get<int (*)(int)>("vsl_wait_drive_bridges_closed");
        auto detach = core.Get<void (*)(unsigned)>("vsl_clear_drive_bridge_config");
        ASSERT_TRUE(configure && status && shutdown && waitRead && closed && detach);
        // Greaseweazle, read-ahead, the case's mode and writes.
        const std::string text = "[1|" + std::to_string(1 | (c.allowFlag ? 64 : 0)) + "|" + sim.Port() + "|" +
                                 std::to_string(c.mode) + "|0]";
        ASSERT_EQ(configure(0, text.c_str()), 1) << text;

        // In the fast mode the guest runs on while the device reads, and its trackdisk gives up a
        // read after a while of emulated time; the stalling mode holds the machine for a few seconds
        // at most. On a busy computer the device may take longer than either. So the frames a read
        // is outstanding after are not counted, and the next frame runs once the device has read
        // the track.
        // The device opens on a worker from the first vertical blank on: the guest looks for a disk
        // in DF0 only once it has, however long the device takes to answer.
        std::string serial;
        core.RunFrames(1);
        serial += core.DrainSerial();
        char opening[340] = {};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (status(0, opening) == 1 && opening[4] == 0 && opening[84] == 0 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        ASSERT_EQ(opening[4], 1) << (opening + 84);
        int frame = 1, readsWaited = 0;
        while (frame < 20000 && serial.find("floppy list: done") == std::string::npos) {
            core.RunFrames(1);
            serial += core.DrainSerial();
            int served = waitRead(0, 1000);
            for (int waits = 1; served == 0 && waits < 120; ++waits) served = waitRead(0, 1000);
            ASSERT_NE(served, 0) << "the device did not read the track the guest asked for in two minutes";
            if (served < 0)
                ++frame;
            else
                ++readsWaited;
        }
        if (serial.find("floppy list: done") == std::string::npos)
            core.Picture().SavePng((folder_ / (std::string(c.file) + ".png")).string());
        char record[340] = {};
        ASSERT_EQ(status(0, record), 1);
        ASSERT_NE(serial.find("floppy list: done"), std::string::npos)
            << "the guest did not finish from the live drive in " << frame << " frames (and " << readsWaited
            << " waited for the device); device open " << int(record[4]) << ", disk " << int(record[8]) << ", cylinder "
            << int(record[16]) << ", core message: " << (record + 84) << "\nserial:\n"
            << serial;
        EXPECT_EQ(GuestListing(serial), expected) << serial;
        if (writes) {
            EXPECT_NE(serial.find("floppy list: wrote 2000"), std::string::npos) << serial;
        } else {
            EXPECT_NE(serial.find("floppy list: write-protected"), std::string::npos) << serial;
            EXPECT_EQ(serial.find("floppy list: wrote"), std::string::npos) << serial;
        }
        // AmigaDOS writes its buffers back and stops the motor within seconds of emulated time.
        core.RunFrames(1000);
        ASSERT_EQ(status(0, record), 1);
        EXPECT_EQ(record[4], 1) << "the device is open";
        if (c.device != Device::Corrupting) {
            EXPECT_EQ(std::string(record + 84), "");
        }
        // Every write the guest made reaches the device before it is let go: shutdown waits for the
        // device's answers to them, and then for its close a moment only; a drive detached while
        // the machine runs is closed on its worker once its writes are out, and collected at a
        // vertical blank.
        if (c.letGo) {
            detach(0);
        } else {
            EXPECT_EQ(shutdown(), 1);
        }
        int closing = closed(1000);
        for (int waits = 1; closing > 0 && waits < 120; ++waits) closing = closed(1000);
        ASSERT_EQ(closing, 0) << "the device let go did not finish closing in two minutes";
        core.RunFrames(1);
        EXPECT_EQ(shutdown(), 0);
        const std::string unconfirmed = "DF0: the Greaseweazle";
        if (c.device == Device::Corrupting) {
            EXPECT_NE(core.Warnings().find(unconfirmed), std::string::npos) << core.Warnings();
            EXPECT_NE(core.Warnings().find("did not confirm the guest's write"), std::string::npos) << core.Warnings();
        } else {
            EXPECT_EQ(core.Warnings().find("did not confirm"), std::string::npos) << core.Warnings();
        }
        ASSERT_EQ(sim.Stop(), 0);
        ASSERT_TRUE(std::filesystem::exists(saved));
        if (c.device == Device::Corrupting) {
            // The disk does not hold the file the guest wrote.
            const std::string bytes = vsl::testing::CommandOutput("unadf -p '" + saved + "' Written 2>/dev/null");
            std::string written(2000, '\0');
            for (size_t i = 0; i < written.size(); ++i) written[i] = char(i * 3 + 7);
            EXPECT_NE(bytes, written);
        } else if (writes) {
            std::set<std::string> after = UnadfListing(saved);
            EXPECT_EQ(after.count("Written 2000"), 1u) << "unadf does not list the written file";
            after.erase("Written 2000");
            EXPECT_EQ(after, expected);
            const std::string bytes = vsl::testing::CommandOutput("unadf -p '" + saved + "' Written 2>/dev/null");
            ASSERT_EQ(bytes.size(), 2000u);
            for (size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(i * 3 + 7)) << "byte " << i;
        } else {
            EXPECT_TRUE(vsl::testing::ReadFile(saved) == image) << "the refused disk changed";
        }
    }
}

}  // namespace live_drive_boot_test
