// A disk inserted into the empty DF0 of a running machine through the frontend, as the Drives menu
// inserts it: the built-in core boots AROS from a bootable floppy, the disk is ejected, a warm reset
// (Ctrl + both Amiga keys) brings AROS up with DF0 empty, and the same image goes back into DF0
// write-protected at several moments of AROS's wait for a disk. Each insert boots the disk: AROS's
// serial debug output reaches the start of the shell's task. Everything waits on emulated frames.
//
// AROS's trackdisk.device runs a quick command (TD_CHANGENUM, TD_GETGEOMETRY and the like) in the
// caller's task, and when its own task holds the drive at that moment (as it does, waiting, for about
// a second after it notices a new disk, whose first track it reads) the caller sleeps on the device
// task's reply port and never wakes. Whether an insert meets that depends on where AROS's tasks
// stand, so a few histories hang in the ROM whatever drive it runs: a disk noticed in the seconds
// before the boot scan stops the scan, and one noticed at some moments of the wait stops the new DF0
// handler at its start (AROS then logs 'Boot Mount' and 'DF0' and nothing more). The moments below
// are clear of both.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// AROS's debug lines as the serial port delivers them, with the frames that ran.
class SerialWatch {
public:
    explicit SerialWatch(AmigaEmulator& emulator) : emulator_(emulator)
    {
        emulator_.SetOnSerialLine([this](const std::string& line) { lines_.push_back(line); });
    }
    ~SerialWatch() { emulator_.SetOnSerialLine({}); }
    SerialWatch(const SerialWatch&) = delete;
    SerialWatch& operator=(const SerialWatch&) = delete;

    void Forget()
    {
        lines_.clear();
        seen_ = 0;
    }
    // Runs frames until a line holding `text` arrives; the frames it took, or -1 after `limit`.
    int RunUntil(const std::string& text, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame) {
            emulator_.StepOneFrame(false);
            for (; seen_ < lines_.size(); ++seen_) {
                if (lines_[seen_].find(text) != std::string::npos) return frame;
            }
        }
        return -1;
    }
    void Run(int frames)
    {
        for (int frame = 0; frame < frames; ++frame) emulator_.StepOneFrame(false);
        seen_ = lines_.size();
    }
    std::string Since(size_t first) const
    {
        std::string text;
        for (size_t i = first; i < lines_.size(); ++i) text += lines_[i] + "\n";
        return text;
    }
    size_t Count() const { return lines_.size(); }

private:
    AmigaEmulator& emulator_;
    std::vector<std::string> lines_;
    size_t seen_ = 0;
};

// The shell's task is the last one AROS starts on its way to the startup-sequence.
constexpr const char* kShellStarted = "for 'CLI'";
constexpr const char* kBootScan = "calling InitResident (-50 01 \"dosboot.resource\")";

}  // namespace

TEST(EmulatorDiskInsertTest, ADiskInsertedWhileArosWaitsForOneBootsIt)
{
    const std::string missing = vsl::testing::ArosProgramsMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Echo \"Hello from Vislanto\"\n")}}, error);
    ASSERT_FALSE(image.empty()) << error;
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(BuiltInCore()));
    SerialWatch serial(emulator);
    ASSERT_TRUE(emulator.LoadADF(image, "adf"));
    ASSERT_GT(serial.RunUntil(kShellStarted, 3000), 0) << "the first boot did not reach the shell:\n"
                                                       << serial.Since(0);
    serial.Run(100);
    emulator.EjectDisk(0);
    serial.Run(50);
    serial.Forget();
    ASSERT_TRUE(emulator.Reset());
    // AROS scans its drives for a bootable disk, finds DF0 empty and waits for one.
    ASSERT_GT(serial.RunUntil(kBootScan, 2000), 0) << "the warm reset did not restart AROS:\n" << serial.Since(0);
    const std::vector<uint8_t> waiting = emulator.SaveState();
    ASSERT_FALSE(waiting.empty());

    ASSERT_TRUE(emulator.GetFloppyWriteProtect(0));
    for (const int insertAt : {60, 700, 1500}) {
        SCOPED_TRACE("inserted " + std::to_string(insertAt) + " frames after the boot scan");
        ASSERT_TRUE(emulator.LoadState(waiting));
        serial.Run(insertAt);
        const size_t before = serial.Count();
        ASSERT_TRUE(emulator.InsertDisk(0, image, "adf")) << emulator.LastInsertError();
        EXPECT_GT(serial.RunUntil(kShellStarted, 2500), 0) << "the inserted disk did not boot; AROS said:\n"
                                                           << serial.Since(before);
    }
}

// What the frontend says of a drive is true as soon as a disk goes in or out, before the next frame:
// the answer asked at once is the one a frame later, for a start, an eject, an insert and a re-insert,
// and a write-protected disk going in is not taken for one that lost its protection.
TEST(EmulatorDiskInsertTest, TheDrivesAreKnownAsSoonAsADiskGoesInOrOut)
{
    std::string error;
    const std::vector<uint8_t> image =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes("Echo \"hi\"\n")}}, error);
    ASSERT_FALSE(image.empty()) << error;
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(BuiltInCore()));
    std::vector<std::string> warnings;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel level, const std::string& text) {
        if (level == vsl::core::LogLevel::Warning && text.find("DF") != std::string::npos) warnings.push_back(text);
    });
    const struct {
        const char* action;
        std::function<bool()> run;
        bool inserted;
    } steps[] = {
        {"start", [&] { return emulator.LoadADF(image, "adf"); }, true},
        {"eject", [&] { return emulator.EjectDisk(0), true; }, false},
        {"insert", [&] { return emulator.InsertDisk(0, image, "adf"); }, true},
        {"re-insert", [&] { return emulator.ReinsertDisk(0); }, true},
        {"eject again", [&] { return emulator.EjectDisk(0), true; }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        ASSERT_TRUE(step.run());
        EXPECT_EQ(emulator.IsDiskInserted(0), step.inserted) << "asked at once";
        emulator.StepOneFrame(false);
        EXPECT_EQ(emulator.IsDiskInserted(0), step.inserted) << "a frame later";
    }
    vsl::core::Logger::SetCallback({});
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}
