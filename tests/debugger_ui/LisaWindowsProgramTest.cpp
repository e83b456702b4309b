// The chipset windows' models on Lisa's picture (programs/aga.s booted as the Kickstart on a machine
// with the AGA chips): the machine says its Denise is Lisa, the Bitplanes model decodes eight planes
// and takes the 256 colour registers of 24 bits that the program's copper loaded (the program's own
// formula: red 23i, green 71i + 40, blue 7i xor $5A), for its palette, its composite and its planes'
// colours; an original machine keeps the 32 colour words. Waits count emulated frames.

#include "emulator/AmigaEmulator.h"
#include "emulator/MachineConfigDecoding.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/BitplanesModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using vsl::AmigaEmulator;

std::unique_ptr<AmigaEmulator> StartLisaProgram(const char* chipset)
{
    auto emulator = std::make_unique<AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    const auto core = std::filesystem::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath();
    if (!emulator->LoadCore(core.lexically_normal().string())) return nullptr;
    emulator->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/aga.rom");
    emulator->SetUserVariable("vsl_chipset", chipset);
    if (!emulator->StartEmpty()) return nullptr;
    return emulator;
}

// The program's colour register i as 0x00RRGGBB.
uint32_t ProgramColour(int i)
{
    const uint32_t r = (23u * i) & 0xFF, g = (71u * i + 40) & 0xFF, b = ((7u * i) & 0xFF) ^ 0x5A;
    return r << 16 | g << 8 | b;
}

TEST(LisaWindowsProgramTest, BitplanesDecodeEightPlanesInTheTwoHundredAndFiftySixColours)
{
    auto emulator = StartLisaProgram("aga");
    ASSERT_NE(emulator, nullptr);
    vsl::ui::BitplanesModel model;
    model.applyPalette = true;
    // The program draws its planes first and starts the display after them.
    for (int frame = 0; frame < 600 && !(model.SnapshotValid() && model.Result().planes == 8); ++frame) {
        emulator->StepOneFrame(true);
        model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames());
    }
    ASSERT_EQ(model.Result().planes, 8);
    EXPECT_STREQ(vsl::core::DeniseModelName(emulator->GetMachineConfig().deniseModel), "AGA");
    ASSERT_EQ(model.PaletteEntries(), 256);
    // Register 0 is the copper's gradient; the others are the program's.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(model.PreviewRgb(i), ProgramColour(i)) << "register " << i;
    const std::vector<uint32_t> table = model.CompositeTable(8);
    ASSERT_EQ(table.size(), 256u);
    const auto rgba = [](uint32_t rgb) { return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16; };
    EXPECT_EQ(table[200], rgba(ProgramColour(200)));
    // Plane 8's pixels alone are register 128.
    EXPECT_EQ(model.PlaneColour(7), rgba(ProgramColour(128)));
}

TEST(LisaWindowsProgramTest, AnOriginalMachineKeepsItsThirtyTwoColourWords)
{
    auto emulator = StartLisaProgram("ocs");
    ASSERT_NE(emulator, nullptr);
    vsl::ui::BitplanesModel model;
    for (int frame = 0; frame < 600 && !(model.SnapshotValid() && model.Result().planes > 0); ++frame) {
        emulator->StepOneFrame(true);
        model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames());
    }
    ASSERT_GT(model.Result().planes, 0);
    EXPECT_STRNE(vsl::core::DeniseModelName(emulator->GetMachineConfig().deniseModel), "AGA");
    EXPECT_EQ(model.PaletteEntries(), 32);
    // The colour word of register 31, as the original chips keep it (the last of its writes, the low nibbles).
    const uint16_t word = model.PreviewColor(31);
    EXPECT_EQ(model.PreviewRgb(31),
              ((word >> 8) & 15) * 0x110000u | ((word >> 4) & 15) * 0x1100u | (word & 15) * 0x11u);
}

}  // namespace
