// The built-in core's live floppy drives: the configuration text it takes, the drivers and ports it
// lists, what a drive whose driver the core does not carry, or whose port does not answer, reports
// after the next vertical blank, and how drives are let go whatever their devices do.

#include "amigacore/floppy/BridgeHost.h"
#include "amigacore/floppy/FloppyDrive.h"
#include "tests/GwSimProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using vsl::builtin::BridgeDevice;
using vsl::builtin::BridgeHost;
using vsl::builtin::StopSignal;

namespace {

// Far longer than anything here takes on a busy machine: past it, the wait is hanging.
constexpr auto kHang = std::chrono::minutes(3);

bool WaitFor(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + kHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs `call` on a thread of its own; false when it has not returned within kHang.
bool Returns(const std::function<void()>& call)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(kHang) == std::future_status::ready) return true;
    done.wait();  // never comes: the test times out here rather than leave the thread running
    return false;
}

}  // namespace

TEST(BridgeHostTest, ParsesTheConfigurationText)
{
    struct Case {
        const char* text;
        bool ok;
        int type, flags;
        const char* port;
        int mode, density;
    };
    const Case cases[] = {
        {"[1|67|COM3|0|0]", true, 1, 67, "COM3", 0, 0}, {"[4|9|/dev/ttyACM0|3|2]", true, 4, 9, "/dev/ttyACM0", 3, 2},
        {"[1|67||0|0]", false, 0, 0, "", 0, 0},         {"[1|67|COM3|0]", false, 0, 0, "", 0, 0},
        {"1|67|COM3|0|0", false, 0, 0, "", 0, 0},       {"[x|67|COM3|0|0]", false, 0, 0, "", 0, 0},
        {"[1|67|COM3|0|0|5]", false, 0, 0, "", 0, 0},   {"[-1|0|COM3|0|0]", false, 0, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        BridgeHost::Settings s;
        EXPECT_EQ(BridgeHost::ParseConfig(c.text, s), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.density, c.density);
    }
}

TEST(BridgeHostTest, ListsFitTheBufferOrFail)
{
    char buffer[1024] = {};
    const int n = BridgeHost::FillList(BridgeHost::Drivers(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "DrawBridge aka Arduino Reader/Writer\nGreaseweazle\nSuperCard Pro\n"
                                   "XCopy Standalone (streaming)\nXCopy Standalone (buffered)\n");
    EXPECT_EQ(n, int(std::string(buffer).size()));
    char small[8] = {};
    EXPECT_EQ(BridgeHost::FillList(BridgeHost::Drivers(), small, sizeof small), -1);
}

TEST(BridgeHostTest, AnAnsweringPortWithoutTheDriverAndAPortThatDoesNotAnswerFail)
{
    // A pseudo-terminal stands in for a controller that is plugged in.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string port = ptsname(master);

    BridgeHost host;
    BridgeHost::Status status;
    EXPECT_FALSE(host.GetStatus(0, status)) << "not assigned";
    EXPECT_FALSE(host.Configure(4, "[2|9|" + port + "|0|0]"));
    EXPECT_FALSE(host.Configure(0, "[5|9|" + port + "|0|0]")) << "no such driver";
    ASSERT_TRUE(host.Configure(0, "[2|9|" + port + "|0|0]"));
    EXPECT_FALSE(host.Configure(1, "[3|9|" + port + "|0|0]")) << "one device per port";
    ASSERT_TRUE(host.Configure(2, "[0|9|/nonexistent/ttyACM9|0|0]"));
    // The driver this core carries, on a port that is not there: its own sentence, from its worker.
    ASSERT_TRUE(host.Configure(3, "[1|9|/nonexistent/ttyACM8|0|0]"));

    ASSERT_TRUE(host.GetStatus(0, status));
    EXPECT_EQ(status.states[0], 1);
    EXPECT_EQ(status.states[1], 0);
    EXPECT_STREQ(status.name, "SuperCard Pro");
    EXPECT_STREQ(status.message, "") << "nothing happens before the vertical blank";

    host.VerticalBlank();
    ASSERT_TRUE(host.GetStatus(0, status));
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(std::string(status.message),
              "SuperCard Pro: this core has no driver for it, so the drive cannot be opened.");
    ASSERT_TRUE(host.GetStatus(2, status));
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(
        std::string(status.message),
        "DrawBridge aka Arduino Reader/Writer: /nonexistent/ttyACM9 does not answer (No such file or directory).");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (host.GetStatus(3, status) && status.message[0] == '\0' && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(status.states[0], 1);
    EXPECT_EQ(status.states[1], 0);
    EXPECT_EQ(std::string(status.message),
              "Greaseweazle: /nonexistent/ttyACM8 cannot be opened: No such file or directory.");
    EXPECT_EQ(host.Source(3), nullptr);

    host.Clear(2);
    EXPECT_FALSE(host.GetStatus(2, status));
    EXPECT_EQ(status.states[0], 0) << "zeroed";
    EXPECT_EQ(host.Shutdown(), 2);
    EXPECT_FALSE(host.GetStatus(0, status));
    close(master);
}

// The simulated Greaseweazle answers every command at once but, on the first track read, sends one
// byte of flux every 200 ms and never the byte that ends the read. Detaching the drive or shutting
// the drives down (what stopping the machine, a restart and the program's end do) returns while the
// simulator is still trickling, and the worker that read has ended: it closed the port instead of
// waiting for the read to end.
TEST(BridgeHostTest, ADeviceThatTricklesItsFluxIsLetGoAtOnce)
{
    const std::string adf = std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf";
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shut down" : "detached");
        vsl::test::GwSimProcess sim(VSL_GW_SIM, {"--trickle-in-read", "1", "--trickle-ms", "200", adf});
        ASSERT_FALSE(sim.Port().empty()) << "gw-sim did not start";
        BridgeHost host;
        ASSERT_TRUE(host.Configure(0, "[1|0|" + sim.Port() + "|0|0]"));
        host.VerticalBlank();
        ASSERT_TRUE(WaitFor([&] { return host.Source(0) != nullptr; })) << "the device never opened";
        // The guest asks for track 0: the worker starts its read, which trickles.
        std::vector<uint16_t> words;
        EXPECT_FALSE(host.Source(0)->Fetch(0, words));
        ASSERT_EQ(sim.WaitForLine("gw-sim: trickling"), "gw-sim: trickling");
        ASSERT_FALSE(sim.WaitForLine("gw-sim: trickled 3").empty()) << "the read is not under way";

        if (shutdown) {
            int stopped = -1;
            ASSERT_TRUE(Returns([&] { stopped = host.Shutdown(); })) << "the shutdown waited for the read";
            EXPECT_EQ(stopped, 1);
        } else {
            ASSERT_TRUE(Returns([&] { host.Clear(0); })) << "the detach waited for the read";
            BridgeHost::Status status;
            EXPECT_FALSE(host.GetStatus(0, status)) << "the drive is no longer assigned";
        }
        // The worker has ended and let the port go, not been left behind.
        ASSERT_TRUE(WaitFor([&] {
            host.VerticalBlank();
            return host.Closing() == 0;
        })) << "the worker still reads";
        // All the while the simulator trickles on: nothing waited for the read to end.
        EXPECT_TRUE(sim.Running());
        const std::string later = sim.WaitForLine("gw-sim: trickled");
        EXPECT_FALSE(later.empty()) << "the simulator stopped trickling";
        EXPECT_EQ(sim.Stop(), 0);
    }
}

// A device whose open never returns until the test lets it (it takes no notice of its stop signal):
// shutting down returns anyway and leaves its worker to end by itself; while a detached drive's open
// still holds the port, the drive attached again to the same port waits and says so, and opens it
// once the first has let go: the port is never opened twice at once.
TEST(BridgeHostTest, AWorkerThatDoesNotEndIsLeftBehindAndItsPortIsOpenedOnce)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int calls = 0;
        int inside = 0;
        int mostInside = 0;
        bool stopSeen = false;
    };
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shut down while opening" : "attached again while opening");
        auto gate = std::make_shared<Gate>();
        BridgeHost host;
        host.SetOpener(1, [gate](const std::string&, int, const std::shared_ptr<StopSignal>& stop, std::string& error) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            ++gate->calls;
            gate->mostInside = std::max(gate->mostInside, ++gate->inside);
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
            gate->stopSeen = gate->stopSeen || stop->Raised();
            --gate->inside;
            error = "the stand-in device does not answer.";
            return std::unique_ptr<BridgeDevice>();
        });
        const auto calls = [&] {
            std::lock_guard<std::mutex> lock(gate->mutex);
            return gate->calls;
        };
        const auto release = [&] {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
            gate->changed.notify_all();
        };
        ASSERT_TRUE(host.Configure(0, "[1|0|/dev/stand-in|0|0]"));
        host.VerticalBlank();
        ASSERT_TRUE(WaitFor([&] { return calls() == 1; }));

        if (shutdown) {
            int stopped = -1;
            ASSERT_TRUE(Returns([&] { stopped = host.Shutdown(); })) << "the shutdown waited for the open";
            EXPECT_EQ(stopped, 1);
            EXPECT_EQ(host.Closing(), 1) << "the worker was left to end by itself";
            release();
            ASSERT_TRUE(WaitFor([&] { return host.Closing() == 0; })) << "the left worker did not end";
        } else {
            host.Clear(0);
            ASSERT_TRUE(host.Configure(0, "[1|0|/dev/stand-in|0|0]"));
            for (int frame = 0; frame < 5; ++frame) host.VerticalBlank();
            EXPECT_EQ(calls(), 1) << "the port was opened a second time beside the first";
            BridgeHost::Status status;
            ASSERT_TRUE(host.GetStatus(0, status));
            EXPECT_EQ(std::string(status.message),
                      "Greaseweazle: waiting for /dev/stand-in to be let go by the drive detached from it.");
            release();
            ASSERT_TRUE(WaitFor([&] {
                host.VerticalBlank();
                return calls() == 2;
            })) << "the drive attached again never opened";
            ASSERT_TRUE(WaitFor([&] {
                host.VerticalBlank();
                return host.GetStatus(0, status) &&
                       std::string(status.message) == "Greaseweazle: the stand-in device does not answer.";
            }));
        }
        std::lock_guard<std::mutex> lock(gate->mutex);
        EXPECT_TRUE(gate->stopSeen) << "the open was not told to stop";
        EXPECT_EQ(gate->mostInside, 1);
    }
}

// The ports offered: the controllers' devices of a /dev folder, sorted, then the names of its
// serial/by-id folder (those stay with one controller whatever number the system gave it); other
// devices are not offered.
TEST(BridgeHostTest, ThePortListHoldsTheControllersAndTheirLastingNames)
{
    const std::filesystem::path dev =
        std::filesystem::temp_directory_path() / ("vsl_bridge_ports_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dev);
    std::filesystem::create_directories(dev / "serial" / "by-id");
    for (const char* name : {"ttyUSB0", "ttyACM1", "ttyACM0", "tty0", "ttyS0", "null"})
        std::ofstream(dev / name).put('\0');
    for (const char* name : {"usb-Greaseweazle_Greaseweazle_GW12-if00", "usb-FTDI_FT232R-if00-port0"})
        std::filesystem::create_symlink(dev / "ttyACM0", dev / "serial" / "by-id" / name);
    const std::vector<std::string> expected = {
        (dev / "ttyACM0").string(), (dev / "ttyACM1").string(), (dev / "ttyUSB0").string(),
        (dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0").string(),
        (dev / "serial" / "by-id" / "usb-Greaseweazle_Greaseweazle_GW12-if00").string()};
    EXPECT_EQ(BridgeHost::HostPorts(dev.string()), expected);
    // Without a by-id folder (no such device plugged in), the devices alone.
    std::filesystem::remove_all(dev / "serial");
    EXPECT_EQ(BridgeHost::HostPorts(dev.string()), std::vector<std::string>(expected.begin(), expected.begin() + 3));
    std::filesystem::remove_all(dev);
}

namespace {

// The MFM words of one track of `image`, as the drive's own track builder makes them.
std::vector<uint16_t> TrackWordsOf(const std::vector<uint8_t>& image, int track)
{
    vsl::builtin::FloppyDrive builder(true);
    std::string error;
    if (!builder.Insert(image, false, error)) return {};
    for (int i = 0; i < vsl::builtin::FloppyDrive::kMaxCylinder; ++i) builder.Step(true);
    for (int i = 0; i < track / 2; ++i) builder.Step(false);
    builder.SetSide(track & 1);
    return builder.TrackStream();
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tracks the guest writes in the write tests: 120 and 121 (cylinder 60) hold no file of the
// test disk.
constexpr int kWrittenTracks[] = {120, 121};

// The test disk, and a copy of it whose written tracks hold new sectors of a pattern (`step` tells
// the tests' patterns apart).
struct WrittenDisk {
    std::vector<uint8_t> original;
    std::vector<uint8_t> changed;
};
WrittenDisk MakeWrittenDisk(int step)
{
    WrittenDisk disk;
    disk.original = FileBytes(std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf");
    disk.changed = disk.original;
    if (disk.original.size() != vsl::builtin::FloppyDrive::kDdBytes) return disk;
    for (int track : kWrittenTracks) {
        for (size_t i = 0; i < 11 * 512; ++i)
            disk.changed[size_t(track) * 11 * 512 + i] = uint8_t(i * size_t(step) + size_t(track));
    }
    return disk;
}

// Whether `disk` holds track `track` of `expected`.
bool HoldsTrack(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& expected, int track)
{
    const size_t at = size_t(track) * 11 * 512;
    return disk.size() == expected.size() &&
           std::equal(expected.begin() + long(at), expected.begin() + long(at + 11 * 512), disk.begin() + long(at));
}

// Sets DF0 of `host` up on a gw-sim started with `simArgs`, saving its disk to `saved` (`sim`, `port`
// its port), or with no arguments on what the opener set for it makes at "/dev/stand-in"; once the
// device has opened, the guest writes the written tracks of `changed`.
void OpenDriveAndWriteTracks(BridgeHost& host, std::vector<std::string> simArgs, const std::string& saved,
                             const std::vector<uint8_t>& changed, std::unique_ptr<vsl::test::GwSimProcess>& sim,
                             std::string& port)
{
    port = "/dev/stand-in";
    if (!simArgs.empty()) {
        simArgs.insert(simArgs.end(), {"--save", saved, std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf"});
        sim = std::make_unique<vsl::test::GwSimProcess>(VSL_GW_SIM, simArgs);
        ASSERT_FALSE(sim->Port().empty()) << "gw-sim did not start";
        port = sim->Port();
    }
    ASSERT_TRUE(host.Configure(0, "[1|0|" + port + "|0|0]"));
    host.VerticalBlank();
    ASSERT_TRUE(WaitFor([&] { return host.Source(0) != nullptr && host.Source(0)->DiskPresent(); }))
        << "the device never opened";
    ASSERT_FALSE(host.Source(0)->GuestWriteProtected());
    for (int track : kWrittenTracks) host.Source(0)->Write(track, TrackWordsOf(changed, track));
}

// A stand-in device that holds the disk's tracks, with its tab open; how it writes is its own.
class StandInDisk : public BridgeDevice {
public:
    explicit StandInDisk(std::vector<uint8_t> image) : image_(std::move(image)) {}
    bool DiskPresent(bool& present, std::string&) override { return present = true; }
    bool WriteProtected(bool& protectedDisk, std::string&) override
    {
        protectedDisk = false;
        return true;
    }
    bool ReadTrack(int cylinder, int side, bool, std::vector<uint16_t>& words, std::string&) override
    {
        words = TrackWordsOf(image_, cylinder * 2 + side);
        return true;
    }
    void Close() override {}

private:
    std::vector<uint8_t> image_;
};

// A stand-in that takes no notice of a write until the test lets it answer (it never answers by
// itself).
class SilentWriter : public StandInDisk {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool answer = false;
        int writing = 0;
    };
    SilentWriter(std::vector<uint8_t> image, std::shared_ptr<Gate> gate) : StandInDisk(std::move(image)), gate_(gate) {}
    std::string Name() const override { return "silent stand-in"; }
    bool WriteTrack(int, int, bool, const std::vector<uint16_t>&, std::string& error) override
    {
        std::unique_lock<std::mutex> lock(gate_->mutex);
        ++gate_->writing;
        gate_->changed.notify_all();
        gate_->changed.wait(lock, [&] { return gate_->answer; });
        error = "the stand-in device never wrote the track.";
        return false;
    }

private:
    std::shared_ptr<Gate> gate_;
};

}  // namespace

// Quitting with the guest's writes still on their way: shutting down waits for the device's answer
// to each, however slow, and names the drive and the tracks whose writes the device refused or never
// answered. The slow device (gw-sim answers each write a second after its flux came) holds both
// tracks once the shutdown has returned and the simulator is ended at once; the one whose writes do
// not verify, and the stand-in that never answers, are named, with the shutdown returning all the
// same.
TEST(BridgeHostTest, QuittingKeepsTheGuestsWritesOrNamesTheDriveWhoseDeviceDidNotConfirmThem)
{
    const auto [original, changed] = MakeWrittenDisk(5);
    ASSERT_EQ(original.size(), vsl::builtin::FloppyDrive::kDdBytes);
    const auto& tracks = kWrittenTracks;
    char folderTemplate[] = "/tmp/vsl-bridge-quit-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder(folderTemplate);

    enum class Device { Slow, Refusing, Silent };
    struct Case {
        const char* name;
        Device device;
    };
    for (const Case c :
         {Case{"slow", Device::Slow}, Case{"refusing", Device::Refusing}, Case{"never answering", Device::Silent}}) {
        SCOPED_TRACE(c.name);
        const std::string saved = (folder / (std::string(c.name) + ".adf")).string();
        std::unique_ptr<vsl::test::GwSimProcess> sim;
        auto gate = std::make_shared<SilentWriter::Gate>();
        BridgeHost host;
        std::string port;
        std::vector<std::string> simArgs;
        if (c.device == Device::Silent) {
            host.SetOpener(1,
                           [original, gate](const std::string&, int, const std::shared_ptr<StopSignal>&,
                                            std::string&) -> std::unique_ptr<BridgeDevice> {
                               return std::make_unique<SilentWriter>(original, gate);
                           });
            host.SetWriteAnswerWait(200);
        } else if (c.device == Device::Slow) {
            simArgs = {"--slow-writes", "1000"};
        } else {
            simArgs = {"--corrupt-writes"};
        }
        // The guest writes both tracks and the program quits at once.
        ASSERT_NO_FATAL_FAILURE(OpenDriveAndWriteTracks(host, simArgs, saved, changed, sim, port));
        int stopped = -1;
        ASSERT_TRUE(Returns([&] { stopped = host.Shutdown(); })) << "the shutdown hung";
        EXPECT_EQ(stopped, 1);
        if (c.device == Device::Slow) {
            EXPECT_TRUE(host.Unconfirmed().empty()) << host.Unconfirmed().front();
            // Ended now, the device has every write the guest made.
            ASSERT_EQ(sim->Stop(), 0);
            const std::vector<uint8_t> disk = FileBytes(saved);
            ASSERT_EQ(disk.size(), original.size());
            for (int track : tracks)
                EXPECT_TRUE(HoldsTrack(disk, changed, track))
                    << "track " << track << " does not hold what the guest wrote";
            const std::vector<uint8_t> rest(disk.begin(), disk.begin() + 120 * 11 * 512);
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), original.begin())) << "another track changed";
            continue;
        }
        ASSERT_EQ(host.Unconfirmed().size(), 1u);
        const std::string sentence = host.Unconfirmed().front();
        const std::string device = c.device == Device::Silent ? "the silent stand-in on /dev/stand-in" : "on " + port;
        EXPECT_EQ(sentence.rfind("DF0: ", 0), 0u) << sentence;
        EXPECT_NE(sentence.find(device), std::string::npos) << sentence;
        // The refusing device answered both writes (each refused); the silent one is still on the
        // first when it is given up, and the second never went out.
        EXPECT_NE(sentence.find("did not confirm the guest's writes to tracks 120 (cylinder 60 side 0) and 121 "
                                "(cylinder 60 side 1)"),
                  std::string::npos)
            << sentence;
        if (c.device == Device::Silent) {
            EXPECT_EQ(host.Closing(), 1) << "the worker still writing was left to end by itself";
            {
                std::lock_guard<std::mutex> lock(gate->mutex);
                EXPECT_EQ(gate->writing, 1);
                gate->answer = true;
                gate->changed.notify_all();
            }
            ASSERT_TRUE(WaitFor([&] { return host.Closing() == 0; })) << "the left worker did not end";
        } else {
            EXPECT_NE(sentence.find("did not read back as written"), std::string::npos) << sentence;
            ASSERT_EQ(sim->Stop(), 0);
        }
    }
    std::filesystem::remove_all(folder);
}

namespace {

// A stand-in whose disk is taken out while it writes the guest's first track (the drive is slow
// about it: a second), and which records the tracks it was asked to write.
class DiskTakenOutWhileWriting : public StandInDisk {
public:
    struct Record {
        std::mutex mutex;
        std::vector<int> written;
        bool out = false;
    };
    DiskTakenOutWhileWriting(std::vector<uint8_t> image, std::shared_ptr<Record> record)
        : StandInDisk(std::move(image)), record_(record)
    {}
    std::string Name() const override { return "stand-in"; }
    bool DiskPresent(bool& present, std::string&) override
    {
        std::lock_guard<std::mutex> lock(record_->mutex);
        present = !record_->out;
        return true;
    }
    bool WriteTrack(int cylinder, int side, bool, const std::vector<uint16_t>&, std::string&) override
    {
        {
            std::lock_guard<std::mutex> lock(record_->mutex);
            record_->written.push_back(cylinder * 2 + side);
            record_->out = true;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return true;
    }

private:
    std::shared_ptr<Record> record_;
};

}  // namespace

// The drive let go or set up anew while the machine runs, right after the guest wrote two tracks:
// the device it had writes them to that disk first (gw-sim, answering each write a second late,
// holds both once it is ended), and a device set up anew on the same port opens once they are out.
// A device that does not confirm them has the drive and the tracks named once it is let go; a disk
// taken out of the drive with a write still waiting keeps it from the next disk and has it named.
TEST(BridgeHostTest, ADriveLetGoOrSetUpAnewKeepsTheGuestsWritesOrNamesThem)
{
    const auto [original, changed] = MakeWrittenDisk(3);
    ASSERT_EQ(original.size(), vsl::builtin::FloppyDrive::kDdBytes);
    const auto& tracks = kWrittenTracks;
    auto holds = [&](const std::vector<uint8_t>& disk, int track) { return HoldsTrack(disk, changed, track); };
    char folderTemplate[] = "/tmp/vsl-bridge-swap-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder(folderTemplate);

    enum class Road { Released, SetUpAnew, Refused, DiskTakenOut };
    struct Case {
        const char* name;
        Road road;
    };
    for (const Case c : {Case{"released", Road::Released}, Case{"set up anew", Road::SetUpAnew},
                         Case{"refused", Road::Refused}, Case{"disk taken out", Road::DiskTakenOut}}) {
        SCOPED_TRACE(c.name);
        const std::string saved = (folder / (std::string(c.name) + ".adf")).string();
        std::unique_ptr<vsl::test::GwSimProcess> sim;
        auto record = std::make_shared<DiskTakenOutWhileWriting::Record>();
        BridgeHost host;
        std::string port;
        std::vector<std::string> simArgs;
        if (c.road == Road::DiskTakenOut) {
            host.SetOpener(1,
                           [original, record](const std::string&, int, const std::shared_ptr<StopSignal>&,
                                              std::string&) -> std::unique_ptr<BridgeDevice> {
                               return std::make_unique<DiskTakenOutWhileWriting>(original, record);
                           });
        } else {
            simArgs = {"--slow-writes", "1000"};
            if (c.road == Road::Refused) simArgs.insert(simArgs.begin(), "--corrupt-writes");
        }
        ASSERT_NO_FATAL_FAILURE(OpenDriveAndWriteTracks(host, simArgs, saved, changed, sim, port));

        std::vector<std::string> sentences;
        if (c.road == Road::DiskTakenOut) {
            // The drive stays assigned: its disk left it.
            ASSERT_TRUE(WaitFor([&] {
                host.VerticalBlank();
                for (std::string& s : host.TakeUnconfirmed()) sentences.push_back(std::move(s));
                return !sentences.empty();
            })) << "the dropped write was never named";
            ASSERT_EQ(sentences.size(), 1u);
            EXPECT_EQ(sentences.front().rfind("DF0: the stand-in on /dev/stand-in did not confirm the guest's write "
                                              "to track 121 (cylinder 60 side 1);",
                                              0),
                      0u)
                << sentences.front();
            EXPECT_NE(sentences.front().find("the disk left the drive"), std::string::npos) << sentences.front();
            host.Shutdown();
            EXPECT_TRUE(host.TakeUnconfirmed().empty()) << "named twice";
            std::lock_guard<std::mutex> lock(record->mutex);
            EXPECT_EQ(record->written, std::vector<int>{120}) << "a write of the disk taken out reached the next";
            continue;
        }
        if (c.road == Road::SetUpAnew) {
            // Set up anew on the same port (another mode): the new device waits for the old one's writes.
            ASSERT_TRUE(host.Configure(0, "[1|0|" + port + "|1|0]"));
            ASSERT_TRUE(WaitFor([&] {
                host.VerticalBlank();
                return host.Source(0) != nullptr && host.Source(0)->DiskPresent();
            })) << "the drive set up anew never opened";
            host.Shutdown();
        } else {
            host.Clear(0);
            ASSERT_TRUE(WaitFor([&] {
                host.VerticalBlank();
                return host.Closing() == 0;
            })) << "the device let go never closed";
        }
        sentences = host.TakeUnconfirmed();
        ASSERT_EQ(sim->Stop(), 0);
        const std::vector<uint8_t> disk = FileBytes(saved);
        if (c.road == Road::Refused) {
            ASSERT_EQ(sentences.size(), 1u);
            EXPECT_NE(sentences.front().find("DF0: the Greaseweazle"), std::string::npos) << sentences.front();
            EXPECT_NE(sentences.front().find(" on " + port +
                                             " did not confirm the guest's writes to tracks 120 (cylinder 60 side 0) "
                                             "and 121 (cylinder 60 side 1)"),
                      std::string::npos)
                << sentences.front();
            for (int track : tracks) EXPECT_FALSE(holds(disk, track)) << "track " << track;
            continue;
        }
        EXPECT_TRUE(sentences.empty()) << sentences.front();
        for (int track : tracks) EXPECT_TRUE(holds(disk, track)) << "track " << track << " lost its write";
        EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + 120 * 11 * 512, original.begin()))
            << "another track changed";
    }
    std::filesystem::remove_all(folder);
}
