// Disks in DF0 of our core headless with the AROS ROM pair: a real bootable disk and one of our own
// (formatted by our file-system library, given the standard boot block) boot past AROS's insert-disk
// screen; a disk whose boot block checksum is wrong leaves AROS waiting, as a real Amiga would. The
// disk-control interface ejects and inserts; the drive status records follow.

#include "core/disk/AdfHandler.h"
#include "tests/PipeReleaser.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using vsl::testing::CorePicture;
using vsl::testing::HeadlessCore;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const std::string kAdfDir = std::string(VSL_TESTDATA_DIR) + "/adf";

class DiskBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        folder_ = vsl::testing::RunFolder::Start(vsl::testing::RunFolder::ProcessBase("vsl_disk_boot"));
    }
    void TearDown() override { vsl::testing::RunFolder::EndInProcessBase(folder_, HasFailure()); }

    // A new OFS floppy made by our library, with the standard boot block and optional files in S.
    std::string MakeBootableDisk(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& sFiles = {})
    {
        std::vector<vsl::testing::DiskFile> files;
        for (const auto& [file, text] : sFiles) files.push_back({"S/" + file, vsl::testing::Bytes(text)});
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(files, error);
        EXPECT_EQ(image.size(), 901120u) << error;
        const std::string path = (folder_ / name).string();
        EXPECT_TRUE(vsl::testing::WriteImage(path, image));
        return path;
    }

    std::filesystem::path folder_;
};

// The insert-disk screen is black but for the eyes, the logo and a line of text; a booted system
// fills the screen with its desktop (blue on a disk with its own preferences, grey without) and the
// shell's window.
int LitPixels(const CorePicture& picture)
{
    int count = 0;
    for (uint32_t p : picture.pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (std::max({r, g, b}) > 60) ++count;
    }
    return count;
}

// A disk-write event as the core reports it.
struct WriteEvent {
    uint8_t drive;
    uint8_t reserved[3];
    int32_t track;
};

// The tracks written since the last call, taken as the frontend takes them after a frame.
std::vector<WriteEvent> TakeWriteEvents(const HeadlessCore& core)
{
    auto events = core.Get<int (*)(void*, int)>("vsl_get_disk_write_events");
    auto clear = core.Get<void (*)()>("vsl_clear_disk_write_events");
    WriteEvent list[64];
    const int count = events && clear ? events(list, 64) : 0;
    if (clear) clear();
    return std::vector<WriteEvent>(list, list + std::clamp(count, 0, 64));
}

struct BootCase {
    const char* name;
    bool ours;
    bool boots;
};

TEST_F(DiskBootTest, BootableDisksReachTheDesktopAndABadBootBlockKeepsAwaiting)
{
    const BootCase cases[] = {
        {"g1a30c.adf", false, true},
        {"our-bootable.adf", true, true},
        {"blank.adf", false, false},
    };
    for (const BootCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disk = c.ours ? MakeBootableDisk(c.name) : kAdfDir + "/" + c.name;
        ASSERT_TRUE(std::filesystem::exists(disk));
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Loaded());
        core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
        ASSERT_TRUE(core.Start(disk));
        core.RunFrames(2500);  // 50 emulated seconds
        const std::string serial = core.DrainSerial();
        EXPECT_EQ(serial.find("Guru"), std::string::npos);
        const int lit = LitPixels(core.Picture());
        if (c.boots) {
            EXPECT_GT(lit, 720 * 576 * 6 / 10) << "did not boot; picture in " << folder_;
        } else {
            EXPECT_LT(lit, 720 * 576 / 10) << "left the insert-disk screen; picture in " << folder_;
        }
        if (::testing::Test::HasFailure()) core.Picture().SavePng((folder_ / (std::string(c.name) + ".png")).string());
    }
}

// A startup-sequence that writes a file through dos.library: the tracks come back to the frontend as
// disk-write events, and our library finds the file, with its bytes, in the image the core holds.
TEST_F(DiskBootTest, AFileWrittenByAmigaDosComesBackToTheFrontend)
{
    const std::string disk =
        MakeBootableDisk("writer.adf", {{"startup-sequence", "Echo >DF0:Written \"Vislanto wrote this\"\n"}});
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
    ASSERT_TRUE(core.Start(disk));
    // The frontend's side: collect written tracks into its copy of the image.
    std::ifstream in(disk, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 901120u);
    const std::vector<uint8_t> before = image;
    int written = 0;
    for (int frame = 0; frame < 2500; ++frame) {
        core.RunFrames(1);
        const int count = core.TakeDiskWrites(image);
        ASSERT_GE(count, 0) << "a disk-write event the frontend cannot take";
        written += count;
    }
    EXPECT_GT(written, 0) << "no disk-write events";
    EXPECT_NE(image, before);
    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const uint32_t header = handler.FindFile(0, "Written");
    ASSERT_NE(header, 0u) << "the file is not in the image the frontend received";
    const std::string copy = (folder_ / "Written").string();
    ASSERT_TRUE(handler.ExportFile(header, copy));
    std::ifstream file(copy, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Vislanto wrote this\n");
    // The startup-sequence is still there and whole.
    EXPECT_NE(handler.FindFile(handler.FindFile(0, "S"), "startup-sequence"), 0u);

    // Debian's unadf lists the volume the frontend received, recursively, with both files.
    const std::string received = (folder_ / "received.adf").string();
    ASSERT_TRUE(vsl::testing::WriteImage(received, image));
    const std::string listing = vsl::testing::CommandOutput("unadf -r -l '" + received + "'");
    EXPECT_NE(listing.find("Written"), std::string::npos) << listing;
    EXPECT_NE(listing.find("S/startup-sequence"), std::string::npos) << listing;
}

// Disk change through the frontend's disk-control calls: AROS waits at its insert-disk screen with a
// disk it cannot boot, and boots once that disk is ejected and a bootable one inserted in its place.
TEST_F(DiskBootTest, EjectAndInsertThroughDiskControlBootsTheNewDisk)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
    ASSERT_TRUE(core.Start(kAdfDir + "/blank.adf"));
    const retro_disk_control_callback& control = core.DiskControl();
    ASSERT_NE(control.set_eject_state, nullptr);
    core.RunFrames(1500);
    EXPECT_LT(LitPixels(core.Picture()), 720 * 576 / 10);
    auto status = core.Get<const uint8_t*>("gui_data");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status[36 + 265], 1) << "DF0 reports no disk";

    ASSERT_TRUE(control.set_eject_state(true));
    core.RunFrames(50);
    EXPECT_EQ(status[36 + 265], 0) << "DF0 still reports a disk after the eject";
    // Entry 0 of the image list is DF0's disk: the frontend replaces it and closes the tray.
    const std::string bootable = MakeBootableDisk("second.adf");
    retro_game_info info{};
    info.path = bootable.c_str();
    ASSERT_TRUE(control.replace_image_index(0, &info));
    ASSERT_TRUE(control.set_eject_state(false));
    EXPECT_EQ(control.get_image_index(), 0u);
    core.RunFrames(1500);
    EXPECT_EQ(status[36 + 265], 1);
    EXPECT_GT(LitPixels(core.Picture()), 720 * 576 * 6 / 10) << "the inserted disk did not boot";
}

// A pipe given as a disk, at load or at a disk change, is refused at once: the machine never waits
// for a writer, and the drive reports no disk.
TEST_F(DiskBootTest, APipeGivenAsADiskBlocksNeitherTheLoadNorADiskChange)
{
    const std::string fifo = (folder_ / "pipe.adf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    vsl::test::PipeReleaser releaser(fifo, std::chrono::seconds(90));
    {
        HeadlessCore atLoad(kCorePath);
        ASSERT_TRUE(atLoad.Loaded());
        atLoad.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
        atLoad.Start(fifo);
    }
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
    ASSERT_TRUE(core.Start(kAdfDir + "/blank.adf"));
    const retro_disk_control_callback& control = core.DiskControl();
    auto status = core.Get<const uint8_t*>("gui_data");
    ASSERT_NE(status, nullptr);
    core.RunFrames(50);
    ASSERT_TRUE(control.set_eject_state(true));
    retro_game_info info{};
    info.path = fifo.c_str();
    control.replace_image_index(0, &info);
    control.set_eject_state(false);
    core.RunFrames(50);
    EXPECT_FALSE(releaser.Finish()) << "the core waited for a writer to the pipe";
    EXPECT_EQ(status[36 + 265], 0) << "DF0 reports a disk read from a pipe";
}

// DF1 switched on as the frontend does it (its environment variable, then a disk through the
// disk-control calls for image entry 1): AROS mounts it, and a startup-sequence on DF0 writes a file
// to it. The write comes back as events for drive 1, the drive records show DF1's disk and its
// writing, DF2 stays unconnected, and the floppy LED is lit while the motors run.
TEST_F(DiskBootTest, SecondDriveSwitchedOnTakesADiskAndAWrite)
{
    ::setenv("VSL_DRIVE1_ENABLED", "1", 1);
    ::setenv("VSL_DRIVE2_ENABLED", "0", 1);
    const std::string boot = MakeBootableDisk("boot.adf", {{"startup-sequence", "Echo >DF1:Seen \"second drive\"\n"}});
    vsl::core::AdfHandler formatter;
    ASSERT_TRUE(formatter.Mount(std::vector<uint8_t>(901120, 0)));
    formatter.SetWriteProtected(false);
    ASSERT_TRUE(formatter.Format("Second", false));
    std::vector<uint8_t> image = formatter.GetImageContent();
    const std::string second = (folder_ / "second.adf").string();
    std::ofstream(second, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 901120);

    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Loaded());
    core.SetSystemDirectory((std::filesystem::path(VSL_BINARY_DIR) / "tests").string());
    // With a second drive mounted, AROS has too little memory left on 512 + 512 KiB for Echo to run:
    // the file gets "Echo: not enough memory available" (fs-uae writes the same). 1.5 MiB of slow RAM
    // gives it room.
    core.Variables()["puae_slow_memory"] = "1536";
    const bool started = core.Start(boot);
    ::unsetenv("VSL_DRIVE1_ENABLED");
    ::unsetenv("VSL_DRIVE2_ENABLED");
    ASSERT_TRUE(started);
    const retro_disk_control_callback& control = core.DiskControl();
    while (control.get_num_images() < 2) ASSERT_TRUE(control.add_image_index());
    retro_game_info info{};
    info.path = second.c_str();
    ASSERT_TRUE(control.set_image_index(1));
    ASSERT_TRUE(control.set_eject_state(true));
    ASSERT_TRUE(control.replace_image_index(1, &info));
    ASSERT_TRUE(control.set_eject_state(false));

    auto readTrack = core.Get<int (*)(int, int, uint8_t*, int)>("vsl_read_disk_track");
    auto status = core.Get<const uint8_t*>("gui_data");
    ASSERT_TRUE(core.Get<void*>("vsl_get_disk_write_events") && readTrack && status);
    const uint8_t* df1 = status + 36 + 268;
    const uint8_t* df2 = status + 36 + 2 * 268;
    int df1Events = 0, df0Events = 0, df1Writing = 0;
    for (int frame = 0; frame < 2500; ++frame) {
        core.RunFrames(1);
        if (df1[2]) ++df1Writing;
        for (const WriteEvent& event : TakeWriteEvents(core)) {
            ASSERT_LT(event.track, 160);
            if (event.drive == 0) ++df0Events;
            if (event.drive != 1) continue;
            ++df1Events;
            ASSERT_EQ(readTrack(1, event.track, image.data() + event.track * 5632, 5632), 5632);
        }
    }
    EXPECT_GT(df1Events, 0) << "no disk-write events for DF1";
    EXPECT_EQ(df0Events, 0) << "the boot disk was written";
    EXPECT_GT(df1Writing, 0) << "DF1's record never showed it writing";
    EXPECT_EQ(df1[265], 1) << "DF1 reports no disk";
    EXPECT_EQ(df2[265], 0) << "DF2 is not connected but reports a disk";
    EXPECT_GT(core.LedsLit().count(1) ? core.LedsLit().at(1) : 0, 0) << "the floppy LED never lit";

    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const uint32_t header = handler.FindFile(0, "Seen");
    ASSERT_NE(header, 0u) << "the file is not on the image of DF1 the frontend received";
    const std::string copy = (folder_ / "Seen").string();
    ASSERT_TRUE(handler.ExportFile(header, copy));
    std::ifstream file(copy, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second drive\n");
}

// AROS standing in for a missing Kickstart gets 1 MiB more RAM at $A80000 (as fs-uae gives its own
// AROS), which it finds by probing and names on the serial port; AROS chosen by name gets the machine
// exactly as set.
TEST_F(DiskBootTest, ArosInPlaceOfAMissingKickstartGetsItsExtraMemory)
{
    for (const char* kickstart : {"auto", "aros"}) {
        SCOPED_TRACE(kickstart);
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Loaded());
        core.SetSystemDirectory(folder_.string());  // no Kickstart file there
        core.Variables()["puae_kickstart"] = kickstart;
        ASSERT_TRUE(core.Start());
        core.RunFrames(100);
        const bool extra = core.DrainSerial().find("RAM lower: 00a80000") != std::string::npos;
        EXPECT_EQ(extra, std::string(kickstart) == "auto");
    }
}

}  // namespace
