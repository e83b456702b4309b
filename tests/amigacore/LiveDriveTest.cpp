// A live device behind DF0, opened through the bridge host's driver table and read by the guest the
// way trackdisk reads a disk: the controller's DMA waits for the sync word and copies a revolution
// into chip RAM. The device is a stand-in that serves the MFM of a copy of a shared ADF (each
// revolution starting at a different place, as a real read begins wherever the head lands), and
// records what it is asked to write. Every track the guest reads decodes to the ADF's bytes; a write
// reaches the device only with writes allowed, and a refused or failed one leaves the device's tracks
// and the ADF as they were; a device that fails part-way names the failure in the status.

#include "amigacore/Machine.h"
#include "amigacore/floppy/BridgeHost.h"
#include "amigacore/floppy/FloppyDrive.h"
#include "amigacore/state/MachineState.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace live_drive_test {

using vsl::builtin::BridgeDevice;
using vsl::builtin::BridgeHost;
using vsl::builtin::FloppyDrive;
using vsl::builtin::LiveTrackSource;
using vsl::builtin::Machine;
using vsl::builtin::StopSignal;

constexpr uint32_t kCiaAPra = 0xBFE001;
constexpr uint32_t kCiaBPrb = 0xBFD100;
constexpr uint32_t kCiaBDdrb = 0xBFD300;
constexpr uint32_t kBuffer = 0x40000;
// A revolution and one sector more, so that every sector passes whole once.
constexpr uint32_t kReadWords = FloppyDrive::kDdTrackWords + 600;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void MoveTo(FloppyDrive& drive, int cylinder, int side)
{
    for (int i = 0; i < FloppyDrive::kMaxCylinder; ++i) drive.Step(true);
    for (int i = 0; i < cylinder; ++i) drive.Step(false);
    drive.SetSide(side);
}

// The stand-in device. Its tracks are an image's, turned into MFM by the drive's own track builder.
class FakeDevice : public BridgeDevice {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<uint8_t> image;  // what the platter holds, as sectors
        std::vector<std::vector<uint16_t>> written = std::vector<std::vector<uint16_t>>(160);
        int reads = 0, writes = 0;
        int failReadsFrom = -1;  // reads of this track and later ones fail
        bool failWrites = false;
        bool tabSet = false;  // the disk's write-protect tab
        bool closed = false;
        int holdTrack = -1;  // a read of this track waits until it is set to -1
    };
    explicit FakeDevice(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::string Name() const override { return "Stand-in drive"; }
    bool DiskPresent(bool& present, std::string&) override
    {
        present = true;
        return true;
    }
    bool WriteProtected(bool& protectedDisk, std::string&) override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        protectedDisk = shared_->tabSet;
        return true;
    }
    bool ReadTrack(int cylinder, int side, bool, std::vector<uint16_t>& words, std::string& error) override
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        ++shared_->reads;
        shared_->changed.notify_all();
        const int track = cylinder * 2 + side;
        shared_->changed.wait(lock, [&] { return shared_->holdTrack != track; });
        if (shared_->failReadsFrom >= 0 && track >= shared_->failReadsFrom) {
            error = "no index pulse came on cylinder " + std::to_string(cylinder) + ".";
            return false;
        }
        std::vector<uint16_t> revolution = shared_->written[size_t(track)];
        if (revolution.empty()) {
            FloppyDrive drive(true);
            std::string ignored;
            drive.Insert(shared_->image, true, ignored);
            MoveTo(drive, cylinder, side);
            revolution = drive.TrackStream();
        }
        // The read begins wherever the head came down.
        const size_t start = (size_t(track) * 997) % revolution.size();
        words.assign(revolution.begin() + long(start), revolution.end());
        words.insert(words.end(), revolution.begin(), revolution.begin() + long(start));
        return true;
    }
    bool WriteTrack(int cylinder, int side, bool, const std::vector<uint16_t>& words, std::string& error) override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        ++shared_->writes;
        shared_->changed.notify_all();
        if (shared_->failWrites) {
            error = "the track did not verify after writing.";
            return false;
        }
        shared_->written[size_t(cylinder * 2 + side)] = words;
        return true;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->closed = true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// Waits for a state the worker thread brings about; the bound is only there to end a broken run.
template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

class LiveDriveTest : public ::testing::Test {
protected:
    LiveDriveTest()
        : shadow_(std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount)),
          machine_(std::make_unique<Machine>(vsl::builtin::MachineConfig{}, shadow_.get()))
    {
        // The machine's own boot ROM sets up the chips in its first frames (switching DMA off).
        for (int i = 0; i < 50; ++i) machine_->RunFrame();
        // Its vertical blank handler acknowledges every request, the disk's block end among them: a
        // block that ends early in a frame would be gone before the test looks. Its interrupts off,
        // DSKBLK stays up until the next transfer is armed.
        machine_->WriteCustom(0xDFF09A, 0x7FFF);
        machine_->WriteCia(kCiaBDdrb, 0xFF);
        machine_->WriteCia(kCiaBPrb, 0xFF);
    }
    ~LiveDriveTest() override
    {
        machine_->Drive(0).SetLive(nullptr);
        host_.Shutdown();
        std::error_code ignored;
        std::filesystem::remove(adfCopy_, ignored);
    }

    // A copy of a shared ADF on the stand-in device, attached to DF0 through the driver table's
    // Greaseweazle entry (or another `type`) and opened.
    void Attach(int flags, int mode = 0, int type = 1)
    {
        adfCopy_ = std::filesystem::temp_directory_path() / ("vsl_live_drive_" + std::to_string(::getpid()) + ".adf");
        std::filesystem::copy_file(std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf", adfCopy_,
                                   std::filesystem::copy_options::overwrite_existing);
        adf_ = ReadBytes(adfCopy_);
        ASSERT_EQ(adf_.size(), FloppyDrive::kDdBytes);
        shared_->image = adf_;
        host_.SetOpener(
            type, [this](const std::string& port, int unit, const std::shared_ptr<StopSignal>&, std::string& error) {
                openedPort_ = port;
                openedUnit_ = unit;
                (void)error;
                return std::unique_ptr<BridgeDevice>(std::make_unique<FakeDevice>(shared_));
            });
        ASSERT_TRUE(host_.Configure(0, "[" + std::to_string(type) + "|" + std::to_string(flags) + "|/dev/stand-in|" +
                                           std::to_string(mode) + "|1]"));
        // The device opens at a vertical blank once the one detached before has let the port go.
        ASSERT_TRUE(WaitFor([&] {
            host_.VerticalBlank();
            return host_.Source(0) != nullptr;
        })) << "the device never opened: "
            << [&] {
                   BridgeHost::Status status;
                   return host_.GetStatus(0, status) ? std::string(status.message) : std::string("not assigned");
               }();
        EXPECT_EQ(openedPort_, "/dev/stand-in");
        machine_->Drive(0).SetLive(host_.Source(0));
        ASSERT_TRUE(WaitFor([&] {
            machine_->Drive(0).RefreshLive();
            return machine_->Drive(0).HasDisk();
        }));
    }

    void Frame()
    {
        machine_->RunFrame();
        machine_->Drive(0).RefreshLive();
    }

    // DF0 selected with its motor on, the head moved by step pulses to a cylinder and side.
    void Seek(int cylinder, int side)
    {
        const uint8_t sideBit = side ? 0x00 : 0x04;
        auto write = [&](uint8_t dir, uint8_t step) {
            machine_->WriteCia(kCiaBPrb, static_cast<uint8_t>((0x78 & ~0x08) | sideBit | dir | step));
        };
        for (int i = 0; i < FloppyDrive::kMaxCylinder + 2; ++i) {
            write(0x02, 1);
            write(0x02, 0);
        }
        for (int i = 0; i < cylinder; ++i) {
            write(0x00, 1);
            write(0x00, 0);
        }
        write(0x00, 1);
        ASSERT_EQ(machine_->Drive(0).Cylinder(), cylinder);
        ASSERT_EQ(machine_->Drive(0).Side(), side);
    }

    // Arms a disk DMA transfer of `words` words at kBuffer; reads wait for the sync word.
    void Arm(uint32_t words, bool write)
    {
        machine_->WriteCustom(0xDFF09C, 0x0002);  // DSKBLK cleared
        machine_->WriteCustom(0xDFF096, 0x8210);  // DMA on, disk DMA on
        machine_->WriteCustom(0xDFF09E, 0x7FFF);
        machine_->WriteCustom(0xDFF09E, write ? 0x9100 : 0x9500);  // MFM precompensation, fast; word sync for reads
        machine_->WriteCustom(0xDFF07E, 0x4489);
        machine_->WriteCustom(0xDFF020, static_cast<uint16_t>(kBuffer >> 16));
        machine_->WriteCustom(0xDFF022, static_cast<uint16_t>(kBuffer & 0xFFFF));
        const uint16_t length = static_cast<uint16_t>(0x8000 | (write ? 0x4000 : 0) | words);
        machine_->WriteCustom(0xDFF024, length);
        machine_->WriteCustom(0xDFF024, length);
    }
    bool BlockDone() { return (machine_->ReadCustom(0xDFF01E) & 0x0002) != 0; }

    // Runs frames until the transfer ends (however long the device's worker takes to be scheduled).
    bool RunUntilBlockDone()
    {
        return WaitFor([&] {
            if (BlockDone()) return true;
            Frame();
            return false;
        });
    }

    std::vector<uint16_t> Buffer(uint32_t words)
    {
        const uint8_t* chip = machine_->ChipBank().host;
        std::vector<uint16_t> out(words);
        for (uint32_t i = 0; i < words; ++i)
            out[i] = static_cast<uint16_t>((chip[kBuffer + 2 * i] << 8) | chip[kBuffer + 2 * i + 1]);
        return out;
    }
    void FillBuffer(const std::vector<uint16_t>& words)
    {
        uint8_t* chip = machine_->ChipBank().host;
        for (size_t i = 0; i < words.size(); ++i) {
            chip[kBuffer + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
            chip[kBuffer + 2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
    }

    // The guest reads the track under the head; its sectors, decoded, go into `into` (a drive on the
    // same track). The number of sectors taken.
    int ReadTrackInto(FloppyDrive& into)
    {
        Arm(kReadWords, false);
        if (!RunUntilBlockDone()) return -1;
        return static_cast<int>(into.WriteTrack(Buffer(kReadWords)).size());
    }

    std::shared_ptr<FakeDevice::Shared> shared_ = std::make_shared<FakeDevice::Shared>();
    BridgeHost host_;
    std::unique_ptr<vsl::builtin::CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
    std::filesystem::path adfCopy_;
    std::vector<uint8_t> adf_;
    std::string openedPort_;
    int openedUnit_ = -1;
};

TEST_F(LiveDriveTest, EveryTrackTheGuestReadsIsTheAdfs)
{
    struct Case {
        const char* name;
        int flags;
        int mode;
    };
    // Read-ahead and smart speed in the fast mode; the stalling mode holds the machine instead.
    const Case cases[] = {
        {"fast, read-ahead, smart speed, drive B", 1 | 8 | 2, 0}, {"stalling", 0, 3}, {"turbo", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.Clear(0);
        machine_->Drive(0).SetLive(nullptr);
        shared_ = std::make_shared<FakeDevice::Shared>();
        shared_->tabSet = true;
        Attach(c.flags, c.mode);
        EXPECT_EQ(openedUnit_, BridgeHost::UnitOf(c.flags));
        FloppyDrive decoded(true);
        std::string error;
        ASSERT_TRUE(decoded.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
        for (int cylinder = 0; cylinder < FloppyDrive::kCylinders; ++cylinder) {
            for (int side = 0; side < 2; ++side) {
                Seek(cylinder, side);
                MoveTo(decoded, cylinder, side);
                ASSERT_EQ(ReadTrackInto(decoded), 11) << "cylinder " << cylinder << " side " << side;
            }
        }
        EXPECT_TRUE(decoded.Image() == adf_) << "the sectors the guest read differ from the ADF";
        BridgeHost::Status status;
        ASSERT_TRUE(host_.GetStatus(0, status));
        EXPECT_EQ(status.states[1], 1) << "device open";
        EXPECT_EQ(status.states[2], 1) << "disk in the drive";
        EXPECT_EQ(status.states[3], 1) << "write-protected: the disk's tab is set";
        EXPECT_STREQ(status.name, "Stand-in drive");
        EXPECT_STREQ(status.message, "");
        EXPECT_EQ(status.cylinder, FloppyDrive::kCylinders - 1);
    }
}

TEST_F(LiveDriveTest, AWriteReachesTheDeviceOnlyWhenAllowed)
{
    // A driver that writes follows the disk's tab; the buffered XCopy driver (entry 4) writes only
    // with "Allow writes to physical disk" (flag 64) as well.
    struct Case {
        const char* name;
        int type;
        int flags;
        bool tabSet;
        bool allow;
        bool deviceFails;
    };
    const Case cases[] = {{"Greaseweazle, tab open", 1, 0, false, true, false},
                          {"Greaseweazle, tab set", 1, 0, true, false, false},
                          {"Greaseweazle, writes allowed, tab set", 1, 64, true, false, false},
                          {"buffered XCopy, writes not allowed", 4, 0, false, false, false},
                          {"buffered XCopy, writes allowed", 4, 64, false, true, false},
                          {"device fails", 1, 64, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.Clear(0);
        machine_->Drive(0).SetLive(nullptr);
        shared_ = std::make_shared<FakeDevice::Shared>();
        shared_->failWrites = c.deviceFails;
        shared_->tabSet = c.tabSet;
        Attach(c.flags, 0, c.type);
        const std::vector<uint8_t> original = ReadBytes(std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf");
        const int cylinder = 20, side = 1, track = cylinder * 2 + side;
        Seek(cylinder, side);
        // The guest's write line: write-protected unless writes are allowed.
        const bool protectedLine = !(machine_->ReadCia(kCiaAPra) & 0x08);
        EXPECT_EQ(protectedLine, !c.allow);
        // The guest has read the track once, so the cache holds the device's version.
        FloppyDrive decoded(true);
        std::string error;
        ASSERT_TRUE(decoded.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
        MoveTo(decoded, cylinder, side);
        ASSERT_EQ(ReadTrackInto(decoded), 11);

        // New contents for the track, in MFM from the drive's own builder.
        std::vector<uint8_t> changed = adf_;
        for (size_t i = 0; i < 11 * 512; ++i) changed[size_t(track) * 11 * 512 + i] = static_cast<uint8_t>(i * 7 + 3);
        FloppyDrive builder(true);
        ASSERT_TRUE(builder.Insert(changed, false, error));
        MoveTo(builder, cylinder, side);
        // As trackdisk writes it: a stretch of gap first, so that the whole is longer than a turn.
        std::vector<uint16_t> words(830, 0xAAAA);
        words.insert(words.end(), builder.TrackStream().begin(), builder.TrackStream().end());
        FillBuffer(words);
        Arm(static_cast<uint32_t>(words.size()), true);
        ASSERT_TRUE(RunUntilBlockDone());
        if (c.allow) {
            ASSERT_TRUE(WaitFor([&] {
                std::lock_guard<std::mutex> lock(shared_->mutex);
                return shared_->writes > 0;
            }));
            // The worker has settled the write once the status says what came of it.
            ASSERT_TRUE(WaitFor([&] { return !c.deviceFails || !host_.Source(0)->Message().empty(); }));
        }
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            EXPECT_EQ(shared_->writes, c.allow ? 1 : 0);
            for (int t = 0; t < 160; ++t) {
                if (c.allow && !c.deviceFails && t == track) continue;
                EXPECT_TRUE(shared_->written[size_t(t)].empty()) << "track " << t << " written";
            }
            EXPECT_TRUE(shared_->image == original) << "the platter's sectors changed";
        }
        EXPECT_TRUE(ReadBytes(adfCopy_) == original) << "the ADF changed";

        // What the guest reads back now: the new sectors when the device took them, else the old ones.
        FloppyDrive reread(true);
        ASSERT_TRUE(reread.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
        MoveTo(reread, cylinder, side);
        ASSERT_EQ(ReadTrackInto(reread), 11);
        const std::vector<uint8_t>& expected = c.allow && !c.deviceFails ? changed : adf_;
        const size_t at = size_t(track) * 11 * 512;
        EXPECT_TRUE(std::equal(expected.begin() + long(at), expected.begin() + long(at + 11 * 512),
                               reread.Image().begin() + long(at)));
        if (c.allow && !c.deviceFails) {
            // The device holds the track as written: decoded, the new sectors.
            FloppyDrive platter(true);
            ASSERT_TRUE(platter.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
            MoveTo(platter, cylinder, side);
            std::lock_guard<std::mutex> lock(shared_->mutex);
            EXPECT_EQ(platter.WriteTrack(shared_->written[size_t(track)]).size(), 11u);
            EXPECT_TRUE(std::equal(changed.begin() + long(at), changed.begin() + long(at + 11 * 512),
                                   platter.Image().begin() + long(at)));
        }
        BridgeHost::Status status;
        ASSERT_TRUE(host_.GetStatus(0, status));
        EXPECT_EQ(std::string(status.message),
                  c.deviceFails ? "Greaseweazle: the track did not verify after writing." : "");
    }
}

TEST_F(LiveDriveTest, ADeviceThatFailsPartWayNamesTheFailureAndKeepsWhatItRead)
{
    shared_->failReadsFrom = 2 * 30;
    Attach(0);
    FloppyDrive decoded(true);
    std::string error;
    ASSERT_TRUE(decoded.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
    Seek(29, 1);
    MoveTo(decoded, 29, 1);
    ASSERT_EQ(ReadTrackInto(decoded), 11);

    Seek(30, 0);
    Arm(kReadWords, false);
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return !host_.Source(0)->Message().empty();
    }));
    BridgeHost::Status status;
    ASSERT_TRUE(host_.GetStatus(0, status));
    EXPECT_EQ(std::string(status.message), "Greaseweazle: no index pulse came on cylinder 30.");
    EXPECT_EQ(status.states[1], 1) << "the device stays open";
    for (int i = 0; i < 100; ++i) Frame();
    EXPECT_FALSE(BlockDone()) << "the guest was given a track the device never read";

    // The track read before is still whole.
    Seek(29, 1);
    FloppyDrive again(true);
    ASSERT_TRUE(again.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
    MoveTo(again, 29, 1);
    ASSERT_EQ(ReadTrackInto(again), 11);
    const size_t at = size_t(59) * 11 * 512;
    EXPECT_TRUE(
        std::equal(adf_.begin() + long(at), adf_.begin() + long(at + 11 * 512), again.Image().begin() + long(at)));
}

// The track the guest waits for is outstanding from when the drive asks for it until the device has
// read it; the tracks read ahead beside it never are.
TEST_F(LiveDriveTest, TheTrackTheGuestWaitsForIsOutstandingUntilTheDeviceHasReadIt)
{
    shared_->holdTrack = 2 * 30;
    Attach(1);  // reading ahead
    LiveTrackSource& source = *host_.Source(0);
    EXPECT_EQ(source.OutstandingRead(), -1) << "nothing was asked for yet";
    Seek(30, 0);
    Arm(kReadWords, false);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->reads > 0;
    }));
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(source.OutstandingRead(), 60);
    EXPECT_FALSE(BlockDone()) << "the guest was given a track the device has not read";
    EXPECT_FALSE(source.WaitForTrack(60, 0));

    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->holdTrack = 61;  // the other side, read ahead next, waits in the device
        shared_->changed.notify_all();
    }
    ASSERT_TRUE(source.WaitForTrack(60, 120000));
    EXPECT_EQ(source.OutstandingRead(), -1);
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return BlockDone();
    }));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->reads >= 2;
    }));
    EXPECT_EQ(source.OutstandingRead(), -1) << "a track read ahead is outstanding";
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->holdTrack = -1;
        shared_->changed.notify_all();
    }
}

TEST_F(LiveDriveTest, ADriverThatIsNotCarriedLeavesTheDriveOnItsImage)
{
    std::string error;
    ASSERT_TRUE(machine_->Drive(0).Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0x5A), false, error));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_TRUE(host_.Configure(0, std::string("[2|0|") + ptsname(master) + "|0|0]"));
    host_.VerticalBlank();
    EXPECT_EQ(host_.Source(0), nullptr);
    BridgeHost::Status status;
    ASSERT_TRUE(host_.GetStatus(0, status));
    EXPECT_EQ(std::string(status.message),
              "SuperCard Pro: this core has no driver for it, so the drive cannot be opened.");
    EXPECT_EQ(status.states[1], 0);
    EXPECT_TRUE(machine_->Drive(0).HasDisk());
    close(master);
}

// A save state taken while DF0 is live holds the drive as the machine has it (head, lines, the image
// kept aside), not the device's tracks: it loads, and the drive goes on reading from the device.
TEST_F(LiveDriveTest, AStateTakenWhileLiveLoadsAndTheDriveStaysLive)
{
    Attach(1);
    std::string error;
    FloppyDrive decoded(true);
    ASSERT_TRUE(decoded.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
    Seek(12, 0);
    MoveTo(decoded, 12, 0);
    ASSERT_EQ(ReadTrackInto(decoded), 11);
    std::vector<uint8_t> state;
    vsl::builtin::MachineState::Save(*machine_, "test core", state);
    Seek(40, 1);
    ASSERT_TRUE(vsl::builtin::MachineState::Load(*machine_, "test core", state.data(), state.size(), error)) << error;
    EXPECT_EQ(machine_->Drive(0).Cylinder(), 12);
    EXPECT_EQ(machine_->Drive(0).Live(), host_.Source(0));
    EXPECT_TRUE(machine_->Drive(0).HasDisk());
    FloppyDrive again(true);
    ASSERT_TRUE(again.Insert(std::vector<uint8_t>(FloppyDrive::kDdBytes, 0), false, error));
    Seek(12, 1);
    MoveTo(again, 12, 1);
    ASSERT_EQ(ReadTrackInto(again), 11);
    const size_t at = size_t(25) * 11 * 512;
    EXPECT_TRUE(
        std::equal(adf_.begin() + long(at), adf_.begin() + long(at + 11 * 512), again.Image().begin() + long(at)));
}

}  // namespace live_drive_test
