// The chipset windows' models on Lisa's picture (programs/aga.s booted as the Kickstart on a machine
// with the AGA chips): the machine says its Denise is Lisa, the Bitplanes model decodes eight planes
// and takes the 256 colour registers of 24 bits that the program's copper loaded (the program's own
// formula: red 23i, green 71i + 40, blue 7i xor $5A), for its palette, its composite and its planes'
// colours; an original machine keeps the 32 colour words. The custom-register tool gives the same
// colours. Waits count emulated frames.

#include "emulator/AmigaEmulator.h"
#include "emulator/MachineConfigDecoding.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/BitplanesModel.h"

#include <gtest/gtest.h>

#include <array>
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

// The custom-register tool on Lisa: the 256 colours of 24 bits by bank of 32 as the program loaded
// them and as the Bitplanes window's palette shows them, and BPLCON3, BPLCON4 and FMODE as the
// program's copper list left them. The Bitplanes window's trace has all eight plane pointers of the
// program's screen (the copper points them at GRID, GRID + PLANE, ...: $10000 on, $2800 apart).
TEST(LisaWindowsProgramTest, TheCustomRegisterToolAndTheTraceGiveLisasColoursRegistersAndEightPointers)
{
    auto emulator = StartLisaProgram("aga");
    ASSERT_NE(emulator, nullptr);
    vsl::ui::BitplanesModel model;
    for (int frame = 0; frame < 600 && !(model.SnapshotValid() && model.Result().planes == 8); ++frame) {
        emulator->StepOneFrame(true);
        model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames());
    }
    ASSERT_EQ(model.Result().planes, 8);
    ASSERT_EQ(model.PaletteEntries(), 256);

    vsl::core::McpHost host;
    host.getEmulator = [&emulator] { return emulator.get(); };
    host.isRunning = [&emulator] { return emulator->IsRunning(); };
    vsl::core::McpToolHandler handler{std::move(host)};
    const nlohmann::json answer = handler.Handle("get_custom_registers", nlohmann::json::object());
    ASSERT_TRUE(answer.contains("colorBanks")) << answer.dump();
    ASSERT_EQ(answer["colorBanks"].size(), 8u);
    for (int bank = 0; bank < 8; ++bank) {
        ASSERT_EQ(answer["colorBanks"][bank].size(), 32u);
        for (int i = 0; i < 32; ++i) {
            const int index = 32 * bank + i;
            char shown[8];
            std::snprintf(shown, sizeof shown, "%06X", model.PreviewRgb(index));
            EXPECT_EQ(answer["colorBanks"][bank][i], shown) << "register " << index;
            if (index > 0) {
                std::snprintf(shown, sizeof shown, "%06X", ProgramColour(index));
                EXPECT_EQ(answer["colorBanks"][bank][i], shown) << "register " << index;
            }
        }
    }
    EXPECT_EQ(answer["colors"], answer["colorBanks"][0]);
    EXPECT_EQ(answer.value("bplcon3", ""), "0C20") << answer.dump();
    EXPECT_EQ(answer.value("bplcon4", ""), "0011") << answer.dump();
    EXPECT_EQ(answer.value("fmode", ""), "0000") << answer.dump();
    const auto& r = model.Registers().regs;
    char words[3][8];
    std::snprintf(words[0], sizeof words[0], "%04X", r[0x106 / 2]);
    std::snprintf(words[1], sizeof words[1], "%04X", r[0x10C / 2]);
    std::snprintf(words[2], sizeof words[2], "%04X", r[0x1FC / 2]);
    EXPECT_EQ(answer["bplcon3"], words[0]);
    EXPECT_EQ(answer["bplcon4"], words[1]);
    EXPECT_EQ(answer["fmode"], words[2]);

    vsl::ui::BitplaneTraceRegions trace;
    trace.BuildFromEmulator(*emulator);
    // The HAM8 lines: GRID + n x PLANE. From line $100 planes 7 and 8 go on from the copy's
    // twentieth line (COPY + 6 x PLANE + 20 x 40, then PLANE on), the others as they were.
    int top = 0, bottom = 0;
    for (const auto& region : trace.Regions()) {
        if (region.planes != 8) continue;
        std::array<uint32_t, 8> expected{};
        for (size_t p = 0; p < 8; ++p) expected[p] = 0x10000u + 0x2800u * uint32_t(p);
        if (region.firstLine >= 0x100) {
            expected[6] = 0x11E00u + 6 * 0x2800u + 20 * 40;
            expected[7] = expected[6] + 0x2800u;
            ++bottom;
        } else {
            ++top;
        }
        for (size_t p = 0; p < 8; ++p)
            EXPECT_EQ(region.pointers[p], expected[p]) << "BPL" << p + 1 << "PT from line " << region.firstLine;
    }
    EXPECT_EQ(top, 1) << "the eight planes of the HAM8 lines were not traced";
    EXPECT_EQ(bottom, 1) << "the eight planes from line $100 were not traced";

    // The Display window offers a block row for each of the eight pointers, and a block of BPL8PT
    // over the frame's first $F0 lines drops the copper's write at its top (BPL7PT's still lands),
    // while the one at line $100 comes through.
    EXPECT_EQ(vsl::core::BitplanePointerCount(emulator->GetMachineConfig()), 8);
    emulator->SetBplPtrBlock({0x80, 0, 0xF0});
    emulator->StepOneFrame(true);
    trace.BuildFromEmulator(*emulator);
    top = bottom = 0;
    for (const auto& region : trace.Regions()) {
        if (region.planes != 8) continue;
        if (region.firstLine >= 0x100) {
            ++bottom;
            EXPECT_EQ(region.pointers[7], 0x11E00u + 7 * 0x2800u + 20 * 40);
        } else {
            ++top;
            EXPECT_EQ(region.pointers[6], 0x1F000u);
            EXPECT_NE(region.pointers[7], 0x21800u) << "the copper's BPL8PT write landed on a blocked line";
        }
    }
    EXPECT_TRUE(top > 0 && bottom > 0) << top << " and " << bottom << " regions";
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
    EXPECT_EQ(vsl::core::BitplanePointerCount(emulator->GetMachineConfig()), 6);
    EXPECT_EQ(model.PaletteEntries(), 32);
    // The colour word of register 31, as the original chips keep it (the last of its writes, the low nibbles).
    const uint16_t word = model.PreviewColor(31);
    vsl::core::McpHost host;
    host.getEmulator = [&emulator] { return emulator.get(); };
    host.isRunning = [&emulator] { return emulator->IsRunning(); };
    vsl::core::McpToolHandler handler{std::move(host)};
    const nlohmann::json answer = handler.Handle("get_custom_registers", nlohmann::json::object());
    char shown[8];
    std::snprintf(shown, sizeof shown, "%04X", word);
    EXPECT_EQ(answer["colors"][31], shown) << answer.dump();
    EXPECT_FALSE(answer.contains("colorBanks") || answer.contains("bplcon4") || answer.contains("fmode"));
    EXPECT_EQ(model.PreviewRgb(31),
              ((word >> 8) & 15) * 0x110000u | ((word >> 4) & 15) * 0x1100u | (word & 15) * 0x11u);
}

}  // namespace
