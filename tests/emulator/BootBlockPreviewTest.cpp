// The boot block preview boots a boot block of ours, assembled by m68k-linux-gnu-as, on a machine of
// its own: what the boot code sends to the serial port is the proof it ran. The main machine, on the
// same core file at the same time, runs a boot block of its own and each sees only its own line.

#include "emulator/BootBlockPreview.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/SerialBootBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;
using vsl::core::BootBlockPreview;

const fs::path kEmulationFolder = fs::path(VSL_PROGRAM_DIR) / "emulation";
const std::string kPreviewCorePath = (kEmulationFolder / "puae_libretro.so").string();

class BootBlockPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kPreviewCorePath)) GTEST_SKIP() << "no core in the build";
        if (!fs::exists("/usr/bin/m68k-linux-gnu-as")) GTEST_SKIP() << "m68k-linux-gnu-as is not installed";
        m_dir = fs::temp_directory_path() / ("vsl_bbpreview_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_dir.empty()) fs::remove_all(m_dir, ignored);
    }
    fs::path m_dir;
};

std::vector<uint8_t> Half(const std::vector<uint8_t>& blocks, int which)
{
    return {blocks.begin() + which * 512, blocks.begin() + (which + 1) * 512};
}

TEST_F(BootBlockPreviewTest, TheBootBlockRunsOnAMachineOfItsOwnBesideTheMainOne)
{
    std::string error;
    const std::vector<uint8_t> previewBlocks =
        vsl::testing::SerialBootBlock(m_dir, "bootpreview: the preview ran", error);
    ASSERT_FALSE(previewBlocks.empty()) << error;
    fs::create_directories(m_dir / "main");
    const std::vector<uint8_t> mainBlocks =
        vsl::testing::SerialBootBlock(m_dir / "main", "bootpreview: the main one ran", error);
    ASSERT_FALSE(mainBlocks.empty()) << error;

    // Empty blocks start nothing and make no machine.
    BootBlockPreview preview;
    preview.SetCorePath(kPreviewCorePath);
    preview.SetSystemDirectory(kEmulationFolder.string());
    preview.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    EXPECT_FALSE(preview.Start({}, Half(previewBlocks, 1)));
    EXPECT_FALSE(preview.HasEmulator());
    // Presets outside the table change nothing.
    preview.SetModelIndex(14);
    preview.SetModelIndex(-1);
    EXPECT_EQ(preview.ModelIndex(), 1);
    preview.SetModelIndex(0);

    // The main machine on the same core file, started first.
    AmigaEmulator main;
    main.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    main.SetSystemDirectory(kEmulationFolder.string());
    std::vector<std::string> mainLines;
    main.SetOnSerialLine([&](const std::string& line) { mainLines.push_back(line); });
    ASSERT_TRUE(main.LoadCore(kPreviewCorePath));
    ASSERT_TRUE(main.RunBootBlock(Half(mainBlocks, 0), Half(mainBlocks, 1)));

    ASSERT_TRUE(preview.Start(Half(previewBlocks, 0), Half(previewBlocks, 1)));
    ASSERT_TRUE(preview.HasEmulator());
    AmigaEmulator* machine = preview.Emulator();
    std::vector<std::string> previewLines;
    machine->SetOnSerialLine([&](const std::string& line) { previewLines.push_back(line); });
    EXPECT_TRUE(preview.IsRunning());
    EXPECT_TRUE(preview.IsWarmingUp());
    EXPECT_DOUBLE_EQ(machine->GetSpeedFactor(), 20.0);

    auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    // Warming up, the preview is silent even with the focus.
    preview.Tick(true, true);
    EXPECT_TRUE(machine->IsHostMuted());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline &&
           (!has(previewLines, "bootpreview: the preview ran") || !has(mainLines, "bootpreview: the main one ran") ||
            preview.IsWarmingUp())) {
        preview.Tick(true, false);
        main.StepOneFrame(false);
    }
    ASSERT_TRUE(has(previewLines, "bootpreview: the preview ran"))
        << "the preview's serial lines: " << previewLines.size() << ", frames " << machine->GetTotalFrames();
    ASSERT_TRUE(has(mainLines, "bootpreview: the main one ran")) << "main lines: " << mainLines.size();
    EXPECT_FALSE(has(previewLines, "bootpreview: the main one ran"));
    EXPECT_FALSE(has(mainLines, "bootpreview: the preview ran"));
    // The drive light (or 600 frames) ended the fast start: real time, heard only with the focus.
    EXPECT_FALSE(preview.IsWarmingUp());
    EXPECT_DOUBLE_EQ(machine->GetSpeedFactor(), 1.0);
    preview.Tick(false, true);
    EXPECT_FALSE(machine->IsHostMuted());
    preview.Tick(false, false);
    EXPECT_TRUE(machine->IsHostMuted());

    // A hidden tab freezes the machine.
    const uint64_t frozen = machine->GetTotalFrames();
    for (int i = 0; i < 5; ++i) preview.Tick(false, true);
    EXPECT_EQ(machine->GetTotalFrames(), frozen);

    // Stopped, it is silent and stays where it was; a new start reuses the machine and its core.
    preview.Stop();
    EXPECT_FALSE(preview.IsRunning());
    EXPECT_TRUE(machine->IsHostMuted());
    ASSERT_TRUE(preview.Start(Half(previewBlocks, 0), Half(previewBlocks, 1)));
    EXPECT_EQ(preview.Emulator(), machine);
    EXPECT_TRUE(preview.IsWarmingUp());

    preview.Destroy();
    EXPECT_FALSE(preview.HasEmulator());
    EXPECT_EQ(preview.TextureId(), 0u);
    EXPECT_FLOAT_EQ(preview.AspectRatio(), 1.0f);
}

// A core that does not load leaves nothing behind, and the next start begins from nothing again.
TEST_F(BootBlockPreviewTest, ACoreThatDoesNotLoadLeavesNoMachine)
{
    std::string error;
    const std::vector<uint8_t> blocks = vsl::testing::SerialBootBlock(m_dir, "bootpreview: never", error);
    ASSERT_FALSE(blocks.empty()) << error;
    BootBlockPreview preview;
    preview.SetCorePath((m_dir / "no_such_core.so").string());
    preview.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    preview.SetSystemDirectory(kEmulationFolder.string());
    EXPECT_FALSE(preview.Start(Half(blocks, 0), Half(blocks, 1)));
    EXPECT_FALSE(preview.HasEmulator());
    EXPECT_FALSE(preview.IsRunning());
    preview.Tick(true, true);  // nothing to run, nothing to crash
    preview.SetCorePath(kPreviewCorePath);
    EXPECT_TRUE(preview.Start(Half(blocks, 0), Half(blocks, 1)));
}

}  // namespace
