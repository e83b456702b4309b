// The Greaseweazle driver against gw-sim, the simulated controller, on a real pseudo-terminal: the
// tracks it reads are the ADF's sectors, a track it writes reads back and is on the disk the
// simulator saves (which unadf lists), and each way a device can fail ends in a sentence, never a hang.

#include "amigacore/floppy/GreaseweazleDevice.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/import/AmigaMfmDecoder.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vsl::builtin::BridgeDevice;
using vsl::builtin::GreaseweazleDevice;
using vsl::core::AmigaMfmDecoder;

// Far longer than any of these calls takes on a busy machine; a call past it is hanging.
constexpr auto kCallDeadline = std::chrono::seconds(180);

// gw-sim as a child: its ready line read from its standard output, its standard input held open
// (closing it ends the simulator, as SIGTERM does).
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& args)
    {
        int out[2];
        int in[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all = {VSL_GW_SIM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, VSL_GW_SIM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        if (rc != 0) {
            ADD_FAILURE() << "gw-sim does not start: " << std::strerror(rc);
            m_pid = -1;
            return;
        }
        // The ready line, however long a loaded machine takes to get there.
        std::string line;
        const auto until = std::chrono::steady_clock::now() + kCallDeadline;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char c[256];
            const ssize_t n = ::read(m_stdout, c, sizeof c);
            if (n <= 0) break;
            line.append(c, size_t(n));
        }
        const std::string prefix = "gw-sim: ready on ";
        if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
            ADD_FAILURE() << "gw-sim did not say it was ready: \"" << line << "\"";
            return;
        }
        m_port = line.substr(prefix.size(), line.find('\n') - prefix.size());
    }

    ~Simulator()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            Wait();
        }
        if (m_stdin >= 0) ::close(m_stdin);
        ::close(m_stdout);
    }

    const std::string& Port() const { return m_port; }

    // Ends it the way a script does, by closing its input; its exit status.
    int Finish()
    {
        ::close(m_stdin);
        m_stdin = -1;
        return Wait();
    }

    void Terminate() { ::kill(m_pid, SIGTERM); }

    int Wait()
    {
        int status = -1;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_port;
};

// Runs `call` on a thread of its own and fails the test when it has not returned by the deadline.
template <typename F>
auto Bounded(F call) -> decltype(call())
{
    auto future = std::async(std::launch::async, call);
    if (future.wait_for(kCallDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "the driver did not return within the deadline";
        std::abort();
    }
    return future.get();
}

std::vector<uint16_t> TrackWords(const std::vector<uint8_t>& adf, unsigned track)
{
    const std::vector<uint8_t> cells = vsl::test::EncodeTrack(adf, track);
    std::vector<uint16_t> words(cells.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t((cells[2 * i] << 8) | cells[2 * i + 1]);
    return words;
}

// The sectors in one revolution of words, read round twice so a sector across the start is whole.
AmigaMfmDecoder::DecodedTrack Decode(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    for (int round = 0; round < 2; ++round) {
        for (uint16_t w : words) {
            bytes.push_back(uint8_t(w >> 8));
            bytes.push_back(uint8_t(w));
        }
    }
    return AmigaMfmDecoder::DecodeTrack(bytes.data(), bytes.size());
}

// Every sector of the track equals the image's bytes; a message naming the first that does not.
std::string CompareWithImage(const std::vector<uint16_t>& words, const std::vector<uint8_t>& adf, unsigned track)
{
    const auto decoded = Decode(words);
    if (!decoded.complete) return "track " + std::to_string(track) + " is not complete";
    for (const auto& s : decoded.sectors) {
        const auto* expected = adf.data() + track * vsl::test::kTrackBytes + s.sector * 512u;
        if (s.track != track || !std::equal(s.data.begin(), s.data.end(), expected)) {
            return "track " + std::to_string(track) + " sector " + std::to_string(s.sector) + " differs";
        }
    }
    return {};
}

class GreaseweazleDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared image is read-only; the simulator gets a copy.
        adf_ = dir_.Path() / "disk.adf";
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", adf_);
        original_ = vsl::test::ReadFile(adf_);
        ASSERT_EQ(original_.size(), vsl::test::kAdfBytes);
    }

    std::unique_ptr<BridgeDevice> Open(const std::string& port, std::string& error, int unit = 0)
    {
        return Bounded([&] { return GreaseweazleDevice::Open(port, unit, error); });
    }

    // The image with one file more, made by our volume layer; unadf judges the result.
    std::vector<uint8_t> ChangedImage(const std::vector<uint8_t>& content)
    {
        vsl::core::AdfHandler handler;
        EXPECT_TRUE(handler.Mount(original_));
        handler.SetWriteProtected(false);
        std::string reason;
        EXPECT_TRUE(handler.ImportFile(0, "written-live.txt", content, &reason)) << reason;
        return handler.GetImageContent();
    }

    vsl::test::ScratchDir dir_;
    fs::path adf_;
    std::vector<uint8_t> original_;
};

TEST_F(GreaseweazleDeviceTest, EveryTrackReadsAsTheImageHoldsIt)
{
    Simulator sim({adf_.string()});
    ASSERT_FALSE(sim.Port().empty());
    std::string error;
    auto device = Open(sim.Port(), error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_EQ(device->Name(), "Greaseweazle F7 v1.4");
    bool present = false;
    bool protectedDisk = true;
    ASSERT_TRUE(Bounded([&] { return device->DiskPresent(present, error); })) << error;
    EXPECT_TRUE(present);
    ASSERT_TRUE(Bounded([&] { return device->WriteProtected(protectedDisk, error); })) << error;
    EXPECT_FALSE(protectedDisk);

    Bounded([&] {
        for (unsigned t = 0; t < 160; ++t) {
            std::vector<uint16_t> words;
            ASSERT_TRUE(device->ReadTrack(int(t / 2), int(t % 2), false, words, error)) << error;
            // One revolution of a double-density track: about 100,000 cells.
            EXPECT_GT(words.size(), 6000u);
            EXPECT_LT(words.size(), 6600u);
            const std::string mismatch = CompareWithImage(words, original_, t);
            ASSERT_TRUE(mismatch.empty()) << mismatch;
        }
    });
    device->Close();
    EXPECT_EQ(sim.Finish(), 0);
}

TEST_F(GreaseweazleDeviceTest, WrittenTracksReadBackAndTheSavedDiskHoldsTheNewFile)
{
    std::vector<uint8_t> content;
    for (int i = 0; i < 3000; ++i) content.push_back(uint8_t("live drive write test\n"[i % 22]));
    const std::vector<uint8_t> changed = ChangedImage(content);
    ASSERT_EQ(changed.size(), original_.size());
    std::vector<unsigned> tracks;
    for (unsigned t = 0; t < 160; ++t) {
        if (!std::equal(changed.begin() + t * vsl::test::kTrackBytes,
                        changed.begin() + (t + 1) * vsl::test::kTrackBytes,
                        original_.begin() + t * vsl::test::kTrackBytes)) {
            tracks.push_back(t);
        }
    }
    ASSERT_FALSE(tracks.empty());

    const fs::path saved = dir_.Path() / "saved.adf";
    Simulator sim({"--save", saved.string(), adf_.string()});
    ASSERT_FALSE(sim.Port().empty());
    std::string error;
    auto device = Open(sim.Port(), error);
    ASSERT_NE(device, nullptr) << error;
    Bounded([&] {
        for (unsigned t : tracks) {
            EXPECT_TRUE(device->WriteTrack(int(t / 2), int(t % 2), false, TrackWords(changed, t), error))
                << "track " << t << ": " << error;
            std::vector<uint16_t> words;
            EXPECT_TRUE(device->ReadTrack(int(t / 2), int(t % 2), false, words, error)) << error;
            const std::string mismatch = CompareWithImage(words, changed, t);
            EXPECT_TRUE(mismatch.empty()) << mismatch;
        }
    });
    device->Close();
    ASSERT_EQ(sim.Finish(), 0);

    EXPECT_TRUE(vsl::test::ReadFile(saved) == changed) << "the saved disk is the changed image, byte for byte";
    const auto lines = vsl::test::UnadfEntryLines({"unadf", "-r", "-l", saved.string()});
    const auto listed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("written-live.txt") != std::string::npos;
    });
    ASSERT_NE(listed, lines.end()) << "unadf lists the new file";
    EXPECT_NE(listed->find(" 3000 "), std::string::npos) << *listed;
}

TEST_F(GreaseweazleDeviceTest, AWriteProtectedDiskRefusesTheWriteAndStaysAsItWas)
{
    const fs::path saved = dir_.Path() / "saved.adf";
    Simulator sim({"--write-protected", "--save", saved.string(), adf_.string()});
    ASSERT_FALSE(sim.Port().empty());
    std::string error;
    auto device = Open(sim.Port(), error);
    ASSERT_NE(device, nullptr) << error;
    bool protectedDisk = false;
    ASSERT_TRUE(Bounded([&] { return device->WriteProtected(protectedDisk, error); })) << error;
    EXPECT_TRUE(protectedDisk);
    const std::vector<uint8_t> changed = ChangedImage(std::vector<uint8_t>(2000, 'x'));
    error.clear();
    EXPECT_FALSE(Bounded([&] { return device->WriteTrack(40, 0, false, TrackWords(changed, 80), error); }));
    EXPECT_NE(error.find("write-protected"), std::string::npos) << error;
    device->Close();
    sim.Terminate();
    ASSERT_EQ(sim.Wait(), 0);
    EXPECT_TRUE(vsl::test::ReadFile(saved) == original_) << "the disk is byte-identical to the image";
}

TEST_F(GreaseweazleDeviceTest, AWriteThatDoesNotReadBackAsWrittenFails)
{
    Simulator sim({"--corrupt-writes", adf_.string()});
    ASSERT_FALSE(sim.Port().empty());
    std::string error;
    auto device = Open(sim.Port(), error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_FALSE(Bounded([&] { return device->WriteTrack(40, 0, false, TrackWords(original_, 80), error); }));
    EXPECT_NE(error.find("did not read back as written"), std::string::npos) << error;
    device->Close();
}

TEST_F(GreaseweazleDeviceTest, PortsWithoutAGreaseweazleAreRefusedWithASentence)
{
    const fs::path plain = dir_.Path() / "plain-file";
    vsl::test::WriteFile(plain, {1, 2, 3});
    struct Case {
        std::string port;
        int unit;
        std::string says;
    };
    const std::vector<Case> cases = {
        {(dir_.Path() / "no-such-port").string(), 0, "cannot be opened"},
        {plain.string(), 0, "is not a serial port"},
        {"/dev/null", 0, "is not a serial port"},
        {"/dev/null", 2, "must be 0 or 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Open(c.port, error, c.unit), nullptr) << c.port;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.port << ": " << error;
    }
}

TEST_F(GreaseweazleDeviceTest, ATerminalThatAnswersGarbageIsRefused)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string port = ptsname(master);
    // Something that talks, but not the controller's protocol: every command gets a line of text.
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            if (::read(master, buffer, sizeof buffer) <= 0) continue;
            const char reply[] = "hello, this is a modem\r\n";
            (void)!::write(master, reply, sizeof reply - 1);
        }
    });
    std::string error;
    EXPECT_EQ(Open(port, error), nullptr);
    EXPECT_NE(error.find("not as a Greaseweazle does"), std::string::npos) << error;
    stop = true;
    talker.join();
    ::close(master);
}

TEST_F(GreaseweazleDeviceTest, ADeviceThatStopsAnsweringGivesASentenceNotAHang)
{
    {
        // Silent from the first command on.
        Simulator sim({"--stop-after", "1", adf_.string()});
        ASSERT_FALSE(sim.Port().empty());
        std::string error;
        EXPECT_EQ(Open(sim.Port(), error), nullptr);
        EXPECT_NE(error.find("Nothing on " + sim.Port() + " answers"), std::string::npos) << error;
    }
    {
        // Silent in the middle of the second track read.
        Simulator sim({"--stop-in-read", "2", adf_.string()});
        ASSERT_FALSE(sim.Port().empty());
        std::string error;
        auto device = Open(sim.Port(), error);
        ASSERT_NE(device, nullptr) << error;
        std::vector<uint16_t> words;
        ASSERT_TRUE(Bounded([&] { return device->ReadTrack(0, 0, false, words, error); })) << error;
        EXPECT_FALSE(Bounded([&] { return device->ReadTrack(0, 1, false, words, error); }));
        EXPECT_NE(error.find("stopped answering"), std::string::npos) << error;
        EXPECT_NE(error.find("middle of a track read"), std::string::npos) << error;
        // The line is out of step now: later calls refuse without talking to the device.
        bool present = false;
        error.clear();
        EXPECT_FALSE(Bounded([&] { return device->DiskPresent(present, error); }));
        EXPECT_NE(error.find("stopped answering earlier"), std::string::npos) << error;
        device->Close();
    }
}

TEST_F(GreaseweazleDeviceTest, AnEmptyDriveIsSeenWithAndWithoutTheDiskChangePin)
{
    struct Case {
        std::vector<std::string> options;
        bool present;
    };
    const std::vector<Case> cases = {
        {{"--no-disk"}, false},
        {{"--no-disk", "--no-disk-change-pin"}, false},
        {{"--no-disk-change-pin"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(adf_.string());
        Simulator sim(args);
        ASSERT_FALSE(sim.Port().empty());
        std::string error;
        auto device = Open(sim.Port(), error);
        ASSERT_NE(device, nullptr) << error;
        bool present = !c.present;
        ASSERT_TRUE(Bounded([&] { return device->DiskPresent(present, error); })) << error;
        EXPECT_EQ(present, c.present) << c.options[0];
        if (!c.present) {
            std::vector<uint16_t> words;
            EXPECT_FALSE(Bounded([&] { return device->ReadTrack(0, 0, false, words, error); }));
            EXPECT_NE(error.find("no index pulse"), std::string::npos) << error;
            EXPECT_FALSE(Bounded([&] { return device->WriteTrack(0, 0, false, TrackWords(original_, 0), error); }));
            EXPECT_NE(error.find("no index pulse"), std::string::npos) << error;
        }
        device->Close();
    }
}

}  // namespace
