// The emulated machine and the module player share the program's sound device: whichever starts
// first, the other still plays. Under SDL's dummy driver, which (like some sound cards) opens one
// output device per program, both find the device and advance; under its "disk" driver, which
// writes what the device plays to a file, sox finds the module's square wave in that file while
// the machine runs beside it.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/audio/AudioEngine.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/audio/ModuleWriter.h"
#include "tests/settings/TempFolder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/viewers/AudioPlayer.h"
#include "ui/viewers/ViewerLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using vsl::core::Application;

namespace {

std::string SoundTestCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::string RunShell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// sox's RMS amplitude of the device's output from byte `from` on (32-bit float stereo at rate).
double RmsOf(const fs::path& raw, uintmax_t from, int rate)
{
    const fs::path tail = raw.string() + ".tail";
    RunShell("tail -c +" + std::to_string(from + 1) + " '" + raw.string() + "' > '" + tail.string() + "'");
    const std::string stat =
        RunShell("sox -t f32 -r " + std::to_string(rate) + " -c 2 '" + tail.string() + "' -n stat 2>&1");
    const size_t at = stat.find("RMS     amplitude:");
    return at == std::string::npos ? -1.0 : std::atof(stat.c_str() + at + 18);
}

class ApplicationSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(SoundTestCore())) GTEST_SKIP() << "no built-in core in the build";
        if (RunShell("command -v sox").empty()) GTEST_SKIP() << "sox missing";
        fs::create_directories(m_folder / "profile");
        vsl::core::SetProfileFolder(m_folder / "profile");
        ::setenv("SDL_DISKAUDIOFILE", Output().c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        vsl::core::SetProfileFolder({});
    }
    std::string Output() const { return (m_folder / "device.raw").string(); }
    static uintmax_t Size(const std::string& file)
    {
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        return ec ? 0 : size;
    }
    // Waits, by what the device has taken, until the module has played `seconds`.
    static bool Played(vsl::core::AudioEngine& audio, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (double(audio.FramesPlayed()) < seconds * audio.GetSampleRate()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void StartMachine(Application& app)
    {
        vsl::ui::EmulatorView& view = *app.GetEmulatorView();
        view.SetCorePath(SoundTestCore());
        if (!view.IsRunning()) {
            ASSERT_TRUE(view.PowerOn());
        }
        ASSERT_TRUE(view.IsRunning());
        EXPECT_FALSE(view.GetEmulator().HasNoSoundDevice()) << "the machine found no sound device";
        if (!view.IsPaused()) view.TogglePause();
        const uint64_t before = view.GetEmulator().GetTotalFrames();
        for (int frame = 0; frame < 10; ++frame) view.StepFrame();
        EXPECT_GE(view.GetEmulator().GetTotalFrames(), before + 10) << "the machine did not advance";
    }
    void PlayModule(Application& app)
    {
        ASSERT_TRUE(app.GetDocumentViewers().PlayModule(0, "test.mod", vsl::test::WriteTestModule()));
        const auto& players = app.GetDocumentViewers().Launcher().AudioPlayers();
        ASSERT_EQ(players.size(), 1u);
        vsl::core::AudioEngine& audio = app.GetDocumentViewers().Audio();
        ASSERT_TRUE(audio.HasDevice()) << "the module player found no sound device";
        if (!audio.IsPlaying()) players.front()->PlayPressed();
        ASSERT_TRUE(audio.IsPlaying());
    }
    // The module plays on (its clock advances by what the device takes) and is heard: the device's
    // output while it played holds its square wave.
    void ExpectModuleHeard(Application& app)
    {
        vsl::core::AudioEngine& audio = app.GetDocumentViewers().Audio();
        const uintmax_t from = Size(Output());
        const uint64_t frames = audio.FramesPlayed();
        ASSERT_TRUE(Played(audio, double(frames) / audio.GetSampleRate() + 1.0)) << "the module's clock stood still";
        if (std::string(std::getenv("SDL_AUDIODRIVER")) != "disk") return;
        const double rms = RmsOf(Output(), from, audio.GetSampleRate());
        std::printf("the device's output while the module played: RMS amplitude %.4f\n", rms);
        EXPECT_GT(rms, 0.02) << "the device did not play the module";
    }

    vsl::test::TempFolder m_folder;
};

// The drivers the tests play through, each opened afresh by a program of its own.
constexpr const char* kDrivers[] = {"dummy", "disk"};

TEST_F(ApplicationSoundTest, TheModulePlayerPlaysAfterTheMachineHasTheSoundDevice)
{
    for (const char* driver : kDrivers) {
        SCOPED_TRACE(driver);
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        auto app = std::make_unique<Application>();
        StartMachine(*app);
        PlayModule(*app);
        ExpectModuleHeard(*app);
        // The machine still runs with its sound.
        StartMachine(*app);
    }
}

TEST_F(ApplicationSoundTest, TheMachinePlaysAfterTheModulePlayerHasTheSoundDevice)
{
    for (const char* driver : kDrivers) {
        SCOPED_TRACE(driver);
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        auto app = std::make_unique<Application>();
        PlayModule(*app);
        StartMachine(*app);
        ExpectModuleHeard(*app);
    }
}

}  // namespace
