// The chipset register windows' services on the real machine: AROS booted without a disk shows its
// insert-disk screen; its registers are read as the Custom Registers window reads them, COLOR00 is
// written and held as the window's Set and Lock do it, and its copper list is read and broken on as the
// Copper window does. Waits are counted in emulated frames.

#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/ChipsetRegisters.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryLocks.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/BitplaneFetch.h"
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/CiaRegistersModel.h"
#include "ui/debugger/CopperListModel.h"
#include "ui/debugger/CustomRegistersModel.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/MemoryMapGuesses.h"
#include "ui/debugger/RegisterPanelActions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

nlohmann::json Asset(const char* name)
{
    return vsl::core::RegisterDescriptionDocument::ReadFile(std::string(VSL_SOURCE_DIR) + "/assets/" + name);
}

class ChipsetRegistersArosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = std::make_unique<AmigaEmulator>();
        emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
        emulator->SetFrameCopyEnabled(true);
        ASSERT_TRUE(emulator->StartEmpty());
        // The insert-disk screen: bitplane and copper DMA on and the picture the same two frames running.
        std::vector<uint8_t> last;
        int same = 0;
        for (int frame = 0; frame < 3000 && same < 3; ++frame) {
            emulator->StepOneFrame(true);
            vsl::core::Custom custom{};
            if (frame % 25 != 0 || !chipset.ReadCustom(custom) || (custom.regs[1] & 0x0380) != 0x0380) continue;
            const auto picture = Picture();
            same = picture == last ? same + 1 : 0;
            last = picture;
        }
        ASSERT_EQ(same, 3) << "no steady insert-disk screen after 3000 frames";
    }

    std::vector<uint8_t> Picture()
    {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        std::string error;
        EXPECT_TRUE(emulator->CaptureScreenshotRGB(rgb, width, height, error)) << error;
        pictureWidth = width;
        return rgb;
    }
    // How many pixels of the picture have this colour.
    int Count(const std::vector<uint8_t>& rgb, uint32_t colour) const
    {
        int count = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            const uint32_t pixel = (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
            count += pixel == colour;
        }
        return count;
    }
    uint16_t Register(uint32_t offset)
    {
        vsl::core::Custom custom{};
        EXPECT_TRUE(chipset.ReadCustom(custom));
        return custom.regs[offset / 2];
    }

    std::unique_ptr<AmigaEmulator> emulator;
    vsl::core::ChipsetRegisters chipset{[this] { return emulator.get(); }};
    int pictureWidth = 0;
};

TEST_F(ChipsetRegistersArosTest, TheRegisterTableShowsTheInsertDiskScreensRegisters)
{
    vsl::core::Custom custom{};
    ASSERT_TRUE(chipset.ReadCustom(custom));
    vsl::ui::CustomRegistersModel model;
    ASSERT_TRUE(
        model.Refresh(custom, true, static_cast<int64_t>(chipset.FrameCount()), Asset("custom_registers.json")));
    std::map<std::string, uint32_t> values;
    for (const auto& row : model.Rows()) values[row.name] = row.value;
    // What the core reports, row for row.
    for (const auto& [name, offset] : std::map<std::string, uint32_t>{{"DMACONR", 0x002},
                                                                      {"BPLCON0", 0x100},
                                                                      {"DIWSTRT", 0x08E},
                                                                      {"DIWSTOP", 0x090},
                                                                      {"COLOR00", 0x180},
                                                                      {"COLOR01", 0x182},
                                                                      {"INTENAR", 0x01C}}) {
        EXPECT_EQ(values.at(name), custom.regs[offset / 2]) << name;
    }
    EXPECT_EQ(values.at("COP1LC"), (uint32_t(custom.regs[0x40]) << 16) | custom.regs[0x41]);
    // A running display: DMA master, bitplanes and copper on, a display window set.
    EXPECT_EQ(values.at("DMACONR") & 0x0380, 0x0380u);
    EXPECT_NE(values.at("DIWSTRT"), 0u);
    EXPECT_NE(values.at("DIWSTOP"), 0u);
}

TEST_F(ChipsetRegistersArosTest, ColourWritesChangeThePictureAndALockHoldsAgainstTheSystem)
{
    const auto before = Picture();
    const uint16_t background = Register(0x180);
    const uint32_t backgroundRgb =
        ((background >> 8 & 15) * 0x11u << 16) | ((background >> 4 & 15) * 0x11u << 8) | ((background & 15) * 0x11u);
    const int backgroundPixels = Count(before, backgroundRgb);
    ASSERT_GT(backgroundPixels, 10000) << "COLOR00 $" << std::hex << background << " is not the background";
    constexpr uint32_t kMagenta = 0xFF00FF;
    ASSERT_EQ(Count(before, kMagenta), 0);

    // The program's lock store, its list handed to the core once a frame as the program does.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vsl_aros_locks_" + std::to_string(::getpid()) + ".json");
    vsl::core::MemoryLocks store(file.string());
    vsl::core::LockProtectionLink link;
    const vsl::ui::LockUi locks{&store, {}};
    const auto step = [&] {
        link.FrameStep(emulator.get(), store);
        emulator->StepOneFrame(true);
    };
    const auto write = [this] { return chipset.WriteCustom(0xDFF180, 0x0F0F, 16); };

    // Set: the register takes the value at once; the background turns magenta where it is drawn before
    // the system's copper list writes COLOR00 again.
    auto status = vsl::ui::RegisterPanelActions::Set(write, locks, 0xDFF180, 0x0F0F, 2);
    EXPECT_EQ(status.text, "Written.");
    EXPECT_EQ(Register(0x180), 0x0F0F);
    // Without a lock the system puts its colour back within a few frames.
    int frames = 0;
    while (Register(0x180) == 0x0F0F && frames < 50) {
        step();
        ++frames;
    }
    const bool systemWritesIt = Register(0x180) != 0x0F0F;

    // Locked: every write of the system's copper list and CPU is replaced, frame after frame.
    status = vsl::ui::RegisterPanelActions::Lock(locks, 0xDFF180, 2, 0x0F0F, "COLOR00", 8);
    EXPECT_EQ(status.text, "Locked $00DFF180.");
    ASSERT_TRUE(chipset.WriteCustom(0xDFF180, 0x0F0F, 16));
    for (int i = 0; i < 10; ++i) step();
    EXPECT_EQ(Register(0x180), 0x0F0F);
    const auto locked = Picture();
    EXPECT_GE(Count(locked, kMagenta), backgroundPixels) << "the background is not the locked colour";
    EXPECT_EQ(Count(locked, backgroundRgb), 0);

    // Set under the lock changes the held value; the picture follows.
    status = vsl::ui::RegisterPanelActions::Set([this] { return chipset.WriteCustom(0xDFF180, 0x00F0, 16); }, locks,
                                                0xDFF180, 0x00F0, 2);
    EXPECT_EQ(status.text, "Now holding $00F0.");
    for (int i = 0; i < 5; ++i) step();
    EXPECT_GE(Count(Picture(), 0x00FF00), backgroundPixels);

    // Unlocked: the system's own colour comes back (when it writes the register at all).
    status = vsl::ui::RegisterPanelActions::Unlock(locks, 0xDFF180, 8);
    EXPECT_EQ(status.text, "Unlocked $00DFF180.");
    for (int i = 0; i < 10; ++i) step();
    if (systemWritesIt) {
        EXPECT_EQ(Register(0x180), background);
        EXPECT_EQ(Count(Picture(), backgroundRgb), backgroundPixels);
    } else {
        ADD_FAILURE() << "the system did not write COLOR00 within 50 frames: the lock's hold was not tested";
    }
    std::filesystem::remove(file);
}

TEST_F(ChipsetRegistersArosTest, TheSystemsCopperListIsReadLiveAndACopperBreakpointStopsTheMachine)
{
    vsl::core::Custom custom{};
    ASSERT_TRUE(chipset.ReadCustom(custom));
    // The system's first list points the sprites and jumps to the second, which shows the screen: it
    // points the bitplanes and switches planes on.
    const auto read = [&](int source, vsl::ui::CopperListModel& list) {
        const uint32_t start = vsl::ui::CopperListModel::StartValue(source, custom, "");
        EXPECT_TRUE(list.Refresh(start, static_cast<int64_t>(chipset.FrameCount()), emulator->GetMemoryRegions(),
                                 Asset("custom_registers.json")))
            << "list at $" << std::hex << start;
        std::string listed;
        for (const auto& row : list.Rows())
            listed += row.instruction.rawText + " " + row.instruction.description + "\n";
        return listed;
    };
    const auto moves = [](const vsl::ui::CopperListModel& list, const std::string& prefix) {
        return std::count_if(list.Rows().begin(), list.Rows().end(), [&](const auto& row) {
            return row.instruction.type == vsl::core::CopperInstruction::Move &&
                   row.instruction.registerName.rfind(prefix, 0) == 0;
        });
    };
    vsl::ui::CopperListModel list;
    const std::string first = read(vsl::ui::CopperListModel::kCop1, list);
    const auto& rows = list.Rows();
    ASSERT_GE(rows.size(), 2u) << first;
    EXPECT_EQ(moves(list, "SPR0PT"), 2) << first;
    EXPECT_EQ(rows.back().instruction.description, "COPJMP2 = $0000") << first;
    vsl::ui::CopperListModel second;
    const std::string shown = read(vsl::ui::CopperListModel::kCop2, second);
    ASSERT_LT(second.Rows().size(), 4096u) << "the second list has no end";
    EXPECT_GE(moves(second, "BPL1PT"), 2) << shown;
    const bool planesOn = std::any_of(second.Rows().begin(), second.Rows().end(), [](const auto& row) {
        return row.instruction.registerName == "BPLCON0" && (row.Second() & 0x7000) != 0;
    });
    EXPECT_TRUE(planesOn) << shown;

    // A copper breakpoint on the list's first MOVE, through the breakpoint registry as the window's
    // gutter sets it: the machine stops inside a frame, the copper not yet past it.
    const auto move = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.instruction.type == vsl::core::CopperInstruction::Move;
    });
    ASSERT_NE(move, rows.end());
    vsl::core::BreakpointMachine machine = vsl::MakeBreakpointMachine([this] { return emulator.get(); });
    machine.stopWasBreak = [] { return true; };
    vsl::core::BreakpointRegistry registry(machine);
    registry.ToggleCopperBreakpointAt(move->address);
    ASSERT_TRUE(registry.GetCopperBreakpointStatus(move->address).exists);
    bool stopped = false;
    for (int i = 0; i < 5 && !stopped; ++i) {
        emulator->RunForStep();
        stopped = emulator->IsDebugBreakPending();
    }
    ASSERT_TRUE(stopped) << "no stop at the copper breakpoint at $" << std::hex << move->address;
    EXPECT_TRUE(emulator->IsPartialFrame());
    AmigaEmulator::MemwatchHit hit;
    ASSERT_TRUE(emulator->GetLastMemwatchHit(hit));
    EXPECT_EQ(hit.address, move->address);
    EXPECT_EQ(vsl::core::BreakpointRegistry::SourceFromAccessMask(hit.sourceMask), "Copper");

    // Removed, the machine runs whole frames again.
    registry.ToggleCopperBreakpointAt(move->address);
    EXPECT_FALSE(registry.GetCopperBreakpointStatus(move->address).exists);
    emulator->ArmDebugTrace();
    const uint64_t frames = emulator->GetTotalFrames();
    for (int i = 0; i < 5; ++i) {
        emulator->RunForStep();
        EXPECT_FALSE(emulator->IsDebugBreakPending());
    }
    EXPECT_GT(emulator->GetTotalFrames(), frames);
}

TEST_F(ChipsetRegistersArosTest, CiaRegistersAreReadAndWrittenAsTheCiaWindowDoes)
{
    const auto rows = [this] {
        vsl::core::CIAState cia{};
        EXPECT_TRUE(chipset.ReadCia(cia));
        vsl::ui::CiaRegistersModel model;
        model.Refresh(cia, true, static_cast<int64_t>(chipset.FrameCount()), Asset("cia_registers.json"));
        std::map<std::string, uint8_t> values;
        for (const auto& row : model.Rows()) values[row.key] = row.value;
        return values;
    };
    auto before = rows();
    ASSERT_EQ(before.size(), 30u);
    // The system drives the power light / filter and the overlay bit of CIA-A port A.
    EXPECT_EQ(before.at("BFE201") & 0x03, 0x03) << "CIA-A DDRA";
    // The parallel port's direction register, unused at this screen: Set writes it, the row shows it.
    const vsl::ui::LockUi noLocks{};
    const auto status = vsl::ui::RegisterPanelActions::Set([this] { return chipset.WriteCia(0xBFE301, 0x5A); }, noLocks,
                                                           0xBFE301, 0x5A, 1);
    EXPECT_EQ(status.text, "Written.");
    emulator->StepOneFrame(true);
    EXPECT_EQ(rows().at("BFE301"), 0x5A);
    // Outside the CIAs, or without a machine, nothing is written.
    EXPECT_FALSE(chipset.WriteCia(0xBFC001, 0x12));
    emulator.reset();
    const auto refused = vsl::ui::RegisterPanelActions::Set([this] { return chipset.WriteCia(0xBFE301, 0x00); },
                                                            noLocks, 0xBFE301, 0x00, 1);
    EXPECT_EQ(refused.text, "Write failed - no core loaded?");
    EXPECT_TRUE(refused.isError);
    vsl::core::CIAState cia{};
    EXPECT_FALSE(chipset.ReadCia(cia));
}

}  // namespace
// AROS opens its screens in hires with DDFSTRT $3C and DDFSTOP $D0 (the copper switches the planes on
// at the screen's top): the chip fetches 40 words a line there, and the windows say 640 pixels, where
// the textbook formula says 39 words.
TEST_F(ChipsetRegistersArosTest, TheWindowsGiveTheHiresScreenTheWidthTheChipFetches)
{
    std::vector<AmigaEmulator::CopperExecEvent> copper(4096);
    copper.resize(size_t(std::max(0, emulator->GetCopperExecEvents(copper.data(), 4096))));
    uint16_t bplcon0 = 0;
    for (const auto& move : copper)
        if ((move.first & 1) == 0 && (move.first & 0x1FE) == 0x100 && (move.second & 0x7000) != 0)
            bplcon0 = move.second;
    ASSERT_TRUE(bplcon0 & 0x8000) << "not a hires screen: BPLCON0 $" << std::hex << bplcon0;
    vsl::core::Custom screen{};
    ASSERT_TRUE(chipset.ReadCustom(screen));
    ASSERT_EQ(screen.regs[0x092 / 2], 0x3C);
    ASSERT_EQ(screen.regs[0x094 / 2], 0xD0);
    screen.regs[0x100 / 2] = bplcon0;
    EXPECT_EQ(vsl::ui::MemoryMapGuesses::Width(bplcon0, 0x3C, 0xD0), 640);
    EXPECT_EQ(vsl::ui::DisplayGeometry::FromRegisters(screen).DdfLabel(), "DDF: 640px");
    std::vector<AmigaEmulator::BplptEvent> events(512);
    events.resize(size_t(std::max(0, emulator->GetBplptEvents(events.data(), 512))));
    ASSERT_FALSE(events.empty());
    for (const auto& guess : vsl::ui::MemoryMapGuesses::Compute(events, nullptr)) EXPECT_EQ(guess.width, 640);
}

// The frame boundary of AROS's screen has the planes off (the copper switches them on at line 40 and off
// in the vertical blank): the Bitplanes view's Auto source decodes the display region the trace
// captured, with the plane count and pointers the copper set, where Frame boundary finds no planes.
TEST_F(ChipsetRegistersArosTest, AutoDecodesTheCoppersRegionWhereTheFrameBoundaryHasNoPlanes)
{
    std::vector<AmigaEmulator::CopperExecEvent> copper(4096);
    copper.resize(size_t(std::max(0, emulator->GetCopperExecEvents(copper.data(), 4096))));
    uint16_t bplcon0 = 0, line = 0;
    std::array<uint32_t, 8> pointers{};
    for (const auto& move : copper) {
        const uint16_t reg = move.first & 0x1FE;
        if ((move.first & 1) != 0) continue;
        if (reg == 0x100 && (move.second & 0x7000) != 0) {
            bplcon0 = move.second;
            line = move.line;
        }
        if (reg >= 0x0E0 && reg < 0x100) {
            auto& pointer = pointers[size_t(reg - 0x0E0) / 4];
            pointer =
                (reg & 2) ? (pointer & 0xFFFF0000u) | move.second : (pointer & 0xFFFFu) | uint32_t(move.second) << 16;
        }
    }
    const int planes = (bplcon0 >> 12) & 7;
    ASSERT_GT(planes, 0) << "the copper set no planes";
    ASSERT_EQ((Register(0x100) >> 12) & 7, 0) << "the frame boundary already has planes";

    vsl::ui::BitplanesModel model;
    model.source = vsl::ui::BitplanesModel::Source::FrameBoundary;
    model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames());
    EXPECT_EQ(model.Result().planes, 0);
    EXPECT_EQ(model.FallbackRegion(), -1);

    model.source = vsl::ui::BitplanesModel::Source::Auto;
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames()));
    ASSERT_GE(model.FallbackRegion(), 0) << "Auto did not fall back to the trace";
    const auto& region = model.Trace().Regions()[size_t(model.FallbackRegion())];
    EXPECT_EQ(region.firstLine, line);
    EXPECT_EQ(model.Result().planes, planes);
    EXPECT_EQ(model.Result().width, 640);
    for (int p = 0; p < planes; ++p) EXPECT_EQ(model.Result().planePointers[size_t(p)], pointers[size_t(p)]) << p;
}
