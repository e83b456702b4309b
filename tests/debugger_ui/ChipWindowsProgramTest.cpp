// The chipset picture windows' models on a program booted as the Kickstart (chipwindows.s): a lores
// picture of four planes, sprites 0 and 3, and a square wave on audio channel 2. The Bitplanes
// model's planes are compared with this test's own decode of chip memory, the sprite analysis finds
// both sprites where the program put them, the display geometry matches the registers, the overlays
// place the copper's blit and its colour writes where the program made them, and muting channel 2
// silences the recorded sound (measured by sox). Waits count emulated frames.

#include "core/debug/BlitProfiler.h"
#include "core/debug/CopperRasterMap.h"
#include "core/debug/LogSnapshots.h"
#include "core/debug/RasterFrameMap.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/AudioChannelMask.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/BlitBoxOverlay.h"
#include "ui/debugger/DebugBitmapDecoder.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/MemoryMapGuesses.h"
#include "ui/debugger/MemoryMapPicture.h"
#include "ui/debugger/PaulaChannelCapture.h"
#include "ui/debugger/SpriteAnalysis.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

constexpr uint32_t kPlanes = 0x10000;
constexpr uint32_t kPlaneBytes = 40 * 256;

class ChipWindowsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = vsl::test::StartChipProgram("chipwindows", 10);
        ASSERT_NE(emulator, nullptr);
    }
    const uint8_t* Chip() const
    {
        for (const auto& region : emulator->GetMemoryRegions())
            if (region.host && region.base == 0) return region.host;
        return nullptr;
    }

    // The colour index of picture pixel (x, y): bit p from plane p in chip memory (this test's own decode).
    unsigned IndexAt(const uint8_t* chip, uint32_t x, uint32_t y) const
    {
        unsigned index = 0;
        for (uint32_t plane = 0; plane < 4; ++plane)
            index |= ((chip[kPlanes + kPlaneBytes * plane + 40 * y + x / 8] >> (7 - x % 8)) & 1u) << plane;
        return index;
    }

    // How many pixels of the 320 x 256 picture `wrong`(x, y, colour index) reports.
    template <typename Wrong>
    int Differing(Wrong wrong) const
    {
        const uint8_t* chip = Chip();
        if (!chip) return -1;
        int differing = 0;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 320; ++x) differing += wrong(x, y, IndexAt(chip, x, y)) ? 1 : 0;
        return differing;
    }

    std::unique_ptr<AmigaEmulator> emulator;
};

// The program's sixteen playfield colours.
constexpr uint16_t kProgramPalette[16] = {0x000, 0xFFF, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF,
                                          0x888, 0x444, 0x800, 0x080, 0x008, 0x880, 0x808, 0x088};

TEST_F(ChipWindowsProgramTest, EachPlaneIsThePictureInChipMemory)
{
    vsl::ui::BitplanesModel model;
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames()));
    EXPECT_FALSE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames())) << "decoded twice for one frame";
    ASSERT_TRUE(model.SnapshotValid());
    const auto& result = model.Result();
    ASSERT_EQ(result.planes, 4);
    ASSERT_EQ(result.width, 320);
    ASSERT_EQ(result.height, 256);
    const uint8_t* chip = Chip();
    ASSERT_NE(chip, nullptr);
    // Our own decode: plane p's row y is 40 bytes at its pointer + 40 y, bit 7 of each byte first.
    int differing = 0;
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(result.planePointers[static_cast<size_t>(plane)],
                  kPlanes + kPlaneBytes * static_cast<uint32_t>(plane));
        const auto& bitmap = result.planeData[static_cast<size_t>(plane)];
        ASSERT_EQ(bitmap.size(), 320u * 256u);
        int set = 0;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                const uint8_t byte = chip[kPlanes + kPlaneBytes * static_cast<uint32_t>(plane) + 40 * y + x / 8];
                const uint8_t expected = (byte >> (7 - x % 8)) & 1;
                differing += bitmap[y * 320 + x] != expected;
                set += expected;
            }
        // A scrambled plane: neither empty nor full.
        EXPECT_GT(set, 320 * 256 / 4) << "plane " << plane;
        EXPECT_LT(set, 320 * 256 * 3 / 4) << "plane " << plane;
    }
    EXPECT_EQ(differing, 0);
    // The composite's index of a pixel has plane p's pixel in bit p; with the palette it is the
    // colour register of that index.
    model.applyPalette = true;
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames()));
    const auto rgba = model.CompositeRgba();
    const uint32_t x = 123, y = 77;
    int index = 0;
    for (int plane = 0; plane < 4; ++plane)
        index |= ((chip[kPlanes + kPlaneBytes * static_cast<uint32_t>(plane) + 40 * y + x / 8] >> (7 - x % 8)) & 1)
                 << plane;
    static const uint16_t kPalette[16] = {0x000, 0xFFF, 0xF00, 0x0F0, 0x00F, 0xFF0, 0xF0F, 0x0FF,
                                          0x888, 0x444, 0x800, 0x080, 0x008, 0x880, 0x808, 0x088};
    const uint8_t* pixel = &rgba[(y * 320 + x) * 4];
    EXPECT_EQ(pixel[0], ((kPalette[index] >> 8) & 15) * 17);
    EXPECT_EQ(pixel[1], ((kPalette[index] >> 4) & 15) * 17);
    EXPECT_EQ(pixel[2], (kPalette[index] & 15) * 17);
}

// The program's four planes as its fill loop writes them: longs from $12345678, each next one rotated
// left by 7, XORed with $5A3C96E1 and $0F1E2D3B added, most significant byte first.
std::vector<uint8_t> ProgramPlaneBytes()
{
    std::vector<uint8_t> bytes;
    uint32_t value = 0x12345678;
    for (uint32_t i = 0; i < 4 * kPlaneBytes / 4; ++i) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
        value = ((value << 7) | (value >> 25)) ^ 0x5A3C96E1u;
        value += 0x0F1E2D3Bu;
    }
    return bytes;
}

// Plane p's pixel (x, y) of these plane bytes, 40 bytes a row, bit 7 first.
int ProgramPixel(const std::vector<uint8_t>& bytes, int plane, int x, int y)
{
    return (bytes[static_cast<size_t>(plane) * kPlaneBytes + 40u * static_cast<uint32_t>(y) + uint32_t(x) / 8] >>
            (7 - x % 8)) &
           1;
}

// The pixels of the model's planes that differ from these plane bytes, and the composite's.
int DifferingPixels(const vsl::ui::BitplanesModel& model, const std::vector<uint8_t>& bytes)
{
    const auto& result = model.Result();
    int differing = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            int index = 0;
            for (int plane = 0; plane < 4; ++plane) {
                const int bit = ProgramPixel(bytes, plane, x, y);
                index |= bit << plane;
                differing += result.planeData[static_cast<size_t>(plane)][size_t(y) * 320 + size_t(x)] != bit;
            }
            differing += result.pixels[size_t(y) * 320 + size_t(x)] != index;
        }
    return differing;
}

// A picture that changes is decoded again, and only what changed: the program's planes first, then
// rows the test draws into plane 3 show once the next frame is taken (no sooner than the refresh
// interval of the caller's clock), as only those rows of plane 3 and the composite; a frame that
// changed nothing keeps every picture's generation; a setting (plane 1 read from plane 3's
// pointer) is decoded at once. Judged against the program's own fill loop and the test's bytes.
TEST_F(ChipWindowsProgramTest, AChangedPictureIsDecodedAgainInTheRowsThatChanged)
{
    std::vector<uint8_t> bytes = ProgramPlaneBytes();
    vsl::ui::BitplanesModel model;
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames(), 10.0));
    ASSERT_EQ(model.Result().planes, 4);
    ASSERT_EQ(model.Result().width, 320);
    EXPECT_EQ(DifferingPixels(model, bytes), 0);
    std::array<uint64_t, 9> generations{};
    for (int p = 0; p < 9; ++p) generations[size_t(p)] = model.PixelGeneration(p);

    // Rows 50-52 of plane 3 drawn over, as the program would with the CPU.
    for (uint32_t i = 0; i < 3 * 40; ++i) {
        const size_t at = 2 * kPlaneBytes + 50 * 40 + i;
        bytes[at] = static_cast<uint8_t>(~bytes[at] ^ i);
    }
    const size_t drawn = 2 * kPlaneBytes + 50 * 40;
    ASSERT_TRUE(emulator->WriteMemory(uint32_t(kPlanes + drawn), bytes.data() + drawn, 3 * 40));
    emulator->StepOneFrame(true);
    const uint64_t frame = emulator->GetTotalFrames();
    EXPECT_FALSE(model.EnsureDecoded(emulator.get(), frame, 10.05)) << "a frame taken within the refresh interval";
    EXPECT_GT(DifferingPixels(model, bytes), 0);
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), frame, 10.0 + 1.5 * vsl::ui::BitplanesModel::kRefreshSeconds));
    EXPECT_EQ(DifferingPixels(model, bytes), 0);
    for (int p = 0; p < 9; ++p) {
        const bool changed = p == 2 || p == 8;
        EXPECT_EQ(model.PixelGeneration(p), generations[size_t(p)] + (changed ? 1 : 0)) << "picture " << p;
        const auto rows = model.ChangedRows(p);
        EXPECT_EQ(std::make_pair(rows.first, rows.end), changed ? std::make_pair(50, 53) : std::make_pair(0, 0))
            << "picture " << p;
        generations[size_t(p)] = model.PixelGeneration(p);
    }

    // A frame that changed nothing.
    emulator->StepOneFrame(true);
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames(), 11.0));
    for (int p = 0; p < 9; ++p) EXPECT_EQ(model.PixelGeneration(p), generations[size_t(p)]) << "picture " << p;
    EXPECT_EQ(DifferingPixels(model, bytes), 0);

    // Plane 1 read from plane 3's place: decoded at once, whatever the clock.
    model.options.useLivePointers = false;
    model.options.planePointers = {kPlanes + 2 * kPlaneBytes, kPlanes + kPlaneBytes, kPlanes + 2 * kPlaneBytes,
                                   kPlanes + 3 * kPlaneBytes};
    ASSERT_TRUE(model.EnsureDecoded(emulator.get(), emulator->GetTotalFrames(), 11.01));
    EXPECT_EQ(model.Result().planePointers[0], kPlanes + 2 * kPlaneBytes);
    std::copy_n(bytes.begin() + 2 * kPlaneBytes, kPlaneBytes, bytes.begin());
    EXPECT_EQ(DifferingPixels(model, bytes), 0);
    EXPECT_EQ(model.PixelGeneration(0), generations[0] + 1);
    EXPECT_EQ(model.PixelGeneration(1), generations[1]);
}

TEST_F(ChipWindowsProgramTest, BothSpritesAreFoundWhereTheProgramPutThem)
{
    vsl::ui::SpriteAnalysis sprites;
    ASSERT_TRUE(sprites.EnsureDecoded(emulator.get(), emulator->GetTotalFrames()));
    EXPECT_GT(sprites.MuxEventCount(), 0) << "the copper's pointer writes were not seen";
    std::vector<std::string> found;
    for (const auto& state : sprites.Sprites())
        for (const auto& instance : state.instances)
            found.push_back(std::to_string(instance.sprite) + " lines " + std::to_string(instance.vstart) + "-" +
                            std::to_string(instance.vstop) + " at " + std::to_string(instance.hstart));
    EXPECT_EQ(found, (std::vector<std::string>{"0 lines 80-96 at 144", "3 lines 128-144 at 192"}));
    EXPECT_TRUE(sprites.Sprites()[0].active);
    EXPECT_TRUE(sprites.Sprites()[3].active);
    EXPECT_FALSE(sprites.Sprites()[1].active);
    // Their colours: sprite 0's colour 1 is COLOR17 (red), sprite 3's is COLOR21 (green).
    EXPECT_EQ(sprites.Sprites()[0].palette[1], vsl::ui::SpriteAnalysis::PackColor(0x0F00));
    EXPECT_EQ(sprites.Sprites()[3].palette[1], vsl::ui::SpriteAnalysis::PackColor(0x00F0));
    // Sprite 3's picture: four pixels of colour 1, four clear, twice.
    const auto preview = sprites.InstancePreview(3, 0, emulator->GetMemoryRegions());
    ASSERT_EQ(preview.size(), 16u * 16u);
    EXPECT_EQ(std::vector<uint8_t>(preview.begin(), preview.begin() + 16),
              (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    // As the window draws it: green where set, the dark checkerboard where clear.
    const auto rgba = vsl::ui::SpriteAnalysis::PreviewRgba(preview, sprites.Sprites()[3].palette);
    ASSERT_EQ(rgba.size(), 16u * 16u * 4u);
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4)), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin() + 16, rgba.begin() + 24)),
              (std::vector<uint8_t>{40, 40, 40, 255, 80, 80, 80, 255}));
    // No machine: the instances go.
    ASSERT_TRUE(sprites.EnsureDecoded(nullptr, 0));
    EXPECT_TRUE(sprites.Sprites()[0].instances.empty());
    EXPECT_FALSE(sprites.CustomValid());
}

TEST_F(ChipWindowsProgramTest, TheDisplayGeometryIsTheRegisters)
{
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    EXPECT_EQ(registers.regs[0x08E / 2], 0x2C81);
    EXPECT_EQ(registers.regs[0x090 / 2], 0x2CC1);
    const auto geometry = vsl::ui::DisplayGeometry::FromRegisters(registers);
    EXPECT_EQ(geometry.hstart, 0x81);
    EXPECT_EQ(geometry.vstart, 0x2C);
    EXPECT_EQ(geometry.hstop, 0x1C1);
    EXPECT_EQ(geometry.vstop, 0x12C);
    EXPECT_EQ(geometry.DiwLabel(), "DIW: 320x256 lores");
    EXPECT_EQ(geometry.DdfLabel(), "DDF: 320px");
    // The bitplane decoder's fetch agrees with the display window.
    vsl::ui::BitplanesModel bitplanes;
    bitplanes.EnsureDecoded(emulator.get(), emulator->GetTotalFrames());
    EXPECT_EQ(bitplanes.Result().width, geometry.FetchWidth());
    EXPECT_EQ(bitplanes.Result().height, geometry.Height());
}

// The copper starts one blit a frame over plane 1's rows 100-115, bytes 10-17, and writes colour 31
// four times on line 160: the blit overlay boxes exactly that part of the picture and the raster has
// those writes on line 160 left of the display window.
TEST_F(ChipWindowsProgramTest, TheOverlaysPlaceTheCoppersBlitAndWritesWhereTheProgramMadeThem)
{
    AmigaEmulator::DisplayGeometry geometry;
    ASSERT_TRUE(emulator->GetDisplayGeometry(geometry));
    ASSERT_EQ(emulator->GetFrameWidth(), 720);
    ASSERT_EQ(emulator->GetFrameHeight(), 576);
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));

    vsl::core::BlitProfiler blits;
    blits.Update(emulator.get());
    ASSERT_EQ(blits.Records().size(), 1u);
    EXPECT_EQ(blits.Records()[0].event.dpt, kPlanes + 100 * 40 + 10);
    EXPECT_TRUE(blits.Records()[0].event.byCopper);
    const auto picture =
        vsl::core::PictureMapping::From(720, 576, geometry.fullWidth, geometry.fullHeight, geometry.cropX,
                                        geometry.cropY, geometry.visibleLeftBorder, geometry.yAdjust);
    const auto layout = vsl::ui::BlitBoxOverlay::LayoutOf(registers);
    int unplaced = -1;
    const auto placed = vsl::ui::BlitBoxOverlay::PlaceAll(blits.Records(), layout, picture, unplaced);
    EXPECT_EQ(unplaced, 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].box.kind, 1);
    EXPECT_EQ(placed[0].box.row, 100u);
    EXPECT_EQ(placed[0].box.column, 10u);
    // The display window starts at lores position $81 and line $2C, where the first fetched pixel shows;
    // the picture shows 360 lores pixels from $5C and 288 lines from 26.
    EXPECT_FLOAT_EQ(placed[0].box.left, (0x81 + 80 - 0x5C) / 360.0f);
    EXPECT_FLOAT_EQ(placed[0].box.right, (0x81 + 80 + 64 - 0x5C) / 360.0f);
    EXPECT_FLOAT_EQ(placed[0].box.top, (0x2C + 100 - 26) / 288.0f);
    EXPECT_FLOAT_EQ(placed[0].box.bottom, (0x2C + 116 - 26) / 288.0f);

    std::vector<AmigaEmulator::CopperExecEvent> copper(4096);
    copper.resize(static_cast<size_t>(std::max(0, emulator->GetCopperExecEvents(copper.data(), 4096))));
    vsl::core::copraster::Input input;
    input.copper = copper.data();
    input.copperCount = static_cast<int32_t>(copper.size());
    const auto map =
        vsl::core::RasterFrameMap::Compute(228, 313, 720, 576, geometry.fullWidth, geometry.fullHeight, geometry.cropX,
                                           geometry.cropY, geometry.visibleLeftBorder, geometry.yAdjust);
    vsl::core::copraster::Result raster;
    vsl::core::copraster::Build(input, map, vsl::core::copraster::Palette::Default(), {}, raster);
    ASSERT_GT(raster.width, 0);
    std::vector<int> colourWrites;
    for (int clock = 0; clock < raster.width; ++clock) {
        if (raster.cells[static_cast<size_t>(160 * raster.width + clock)].copperClass ==
            vsl::core::copraster::kColourMove)
            colourWrites.push_back(clock);
    }
    ASSERT_EQ(colourWrites.size(), 4u);
    // Inside the picture (from clock 50) and left of the display window (lores $81 is clock 68).
    EXPECT_GE(colourWrites.front(), static_cast<int>(map.imageLeft));
    EXPECT_LT(colourWrites.back(), 0x81 / 2 + 4);
}

TEST_F(ChipWindowsProgramTest, TheMemoryMapFindsThePlanesAndShowsThemUpright)
{
    std::vector<AmigaEmulator::BplptEvent> events(vsl::ui::MemoryMapGuesses::kMaxEvents);
    events.resize(static_cast<size_t>(
        std::max(0, emulator->GetBplptEvents(events.data(), vsl::ui::MemoryMapGuesses::kMaxEvents))));
    ASSERT_FALSE(events.empty()) << "the copper's pointer writes were not seen";
    const auto guesses = vsl::ui::MemoryMapGuesses::Compute(events, nullptr);
    // The copper writes each pointer's high and low word: the low word's row holds the plane.
    for (uint32_t plane = 0; plane < 4; ++plane) {
        const uint32_t address = kPlanes + kPlaneBytes * plane;
        const auto found = std::find_if(guesses.begin(), guesses.end(), [&](const auto& g) {
            return g.plane == static_cast<int>(plane) + 1 && g.address == address;
        });
        ASSERT_NE(found, guesses.end()) << "BPL" << plane + 1 << "PT $" << std::hex << address;
        EXPECT_EQ(found->width, 320);
        EXPECT_TRUE(found->enabled);
        // The map at the guess's address and width: its first column is the plane, row for row.
        const int height = 256;
        std::vector<uint8_t> pixels(static_cast<size_t>(found->width) * height * 4);
        vsl::ui::MemoryMapPicture::DoRenderPixels(pixels.data(), found->width, height, 0, height, found->address,
                                                  found->width, emulator->GetMemoryRegions());
        const uint8_t* chip = Chip();
        int differing = 0;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                const bool set = (chip[address + 40 * y + x / 8] >> (7 - x % 8)) & 1;
                differing += (pixels[(y * 320 + x) * 4] == 220) != set;
            }
        EXPECT_EQ(differing, 0) << "plane " << plane + 1;
    }
}

TEST_F(ChipWindowsProgramTest, TheScopesSeeChannelTwosSquareWaveAlone)
{
    emulator->SetAudioTraceEnabled(true);
    for (int i = 0; i < 3; ++i) emulator->StepOneFrame(true);
    vsl::ui::PaulaChannelCapture capture;
    capture.Take(*emulator);
    const auto& voices = capture.Voices();
    for (size_t v : {0u, 1u, 3u}) {
        EXPECT_TRUE(voices[v].levels.empty()) << v;
        EXPECT_FALSE(voices[v].dmaOn) << v;
    }
    // A frame of 313 lines x 227 clocks at period 400: about 177 samples of +-100 at full volume.
    const auto& two = voices[2];
    EXPECT_NEAR(static_cast<double>(two.levels.size()), 313 * 227 / 400.0, 2.0);
    EXPECT_TRUE(two.dmaOn);
    EXPECT_NEAR(two.peak, 100.0f / 128.0f, 1e-6);
    EXPECT_NEAR(two.rms, 100.0f / 128.0f, 1e-6);
    // Eight samples high, eight low.
    ASSERT_GE(two.levels.size(), 32u);
    int changes = 0;
    for (size_t i = 1; i < two.levels.size(); ++i) changes += (two.levels[i] > 0) != (two.levels[i - 1] > 0);
    EXPECT_NEAR(changes, static_cast<double>(two.levels.size()) / 8.0, 2.0);

    // With the trace off the frame has no records: the scopes scroll silence, and each voice's DMA,
    // period and volume are what the program wrote to the chips.
    emulator->SetAudioTraceEnabled(false);
    emulator->StepOneFrame(true);
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    capture.Take(*emulator, &registers);
    EXPECT_TRUE(two.levels.empty());
    EXPECT_TRUE(two.dmaOn);
    EXPECT_EQ(two.period, 400);
    EXPECT_EQ(two.volume, 64);
    for (size_t v : {0u, 1u, 3u}) EXPECT_FALSE(voices[v].dmaOn) << v;
}

// INTENA takes set-or-clear words: after voice 0's and 1's enables are set and voice 0's cleared, the
// last word written names voice 0, and the voices' state (what the Audio window and the console show)
// is the one the chips read back.
TEST_F(ChipWindowsProgramTest, TheVoicesInterruptEnablesAreTheChipsNotTheLastWordWritten)
{
    ASSERT_TRUE(emulator->WriteCustomRegister(0xDFF09A, 0x8180));
    ASSERT_TRUE(emulator->WriteCustomRegister(0xDFF09A, 0x0080));
    emulator->StepOneFrame(true);
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    EXPECT_EQ(registers.regs[0x09A / 2], 0x0080);
    const vsl::core::PaulaStateSnapshot state = vsl::core::LogSnapshots::MakePaulaState(registers, 15);
    EXPECT_FALSE(state.channels[0].intEnabled);
    EXPECT_TRUE(state.channels[1].intEnabled);
    EXPECT_FALSE(state.channels[2].intEnabled);
    EXPECT_FALSE(state.channels[3].intEnabled);
    ASSERT_TRUE(emulator->WriteCustomRegister(0xDFF09A, 0x0100));
}

TEST_F(ChipWindowsProgramTest, MutingChannelTwoSilencesItAndUnmutingBringsItBack)
{
    std::string pattern = (fs::temp_directory_path() / "vsl_chip_audio_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const auto record = [&](const std::string& name, int frames) {
        const std::string wav = (folder / name).string();
        std::string error;
        EXPECT_TRUE(emulator->StartAudioRecording(AmigaEmulator::AudioTap::Core, wav, 0.0, error)) << error;
        for (int i = 0; i < frames; ++i) {
            emulator->StepOneFrame(true);
            emulator->DrainAudioRecorders();
        }
        emulator->StopAllAudioRecording();
        return wav;
    };
    // Channel 2 plays on the right: 3546895 / 400 / 16 = 554 Hz.
    vsl::ui::AudioChannelMask mask;
    const std::string heard = record("heard.wav", 60);
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(heard, 2, "trim 0 1"), 3546895.0 / 400 / 16, 11);
    EXPECT_GT(vsl::testing::SoxField(vsl::testing::SoxStat(heard, 2), "Maximum amplitude"), 0.05);

    mask.Toggle(2);
    emulator->SetAudioChannelMask(mask.Mask());
    EXPECT_EQ(emulator->GetAudioChannelMask(), 0b1011);
    const std::string muted = record("muted.wav", 60);
    EXPECT_LT(vsl::testing::SoxField(vsl::testing::SoxStat(muted, 2, "trim 0.1"), "Maximum amplitude"), 0.001);

    // Soloing channel 2 brings it back alone; soloing it again restores the mute.
    mask.Solo(2);
    emulator->SetAudioChannelMask(mask.Mask());
    const std::string solo = record("solo.wav", 60);
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(solo, 2, "trim 0.1 0.9"), 3546895.0 / 400 / 16, 11);
    mask.Solo(2);
    EXPECT_EQ(mask.Mask(), 0b1011);
    fs::remove_all(folder);
}

// The Audio window's filter choice reaches the machine through the core's variable: "on" puts the
// low-pass filter in circuit whatever the power LED says (this program leaves the LED dark), which
// takes most of channel 2's square wave above 6 kHz away; "off" and "emulated" leave it out.
TEST_F(ChipWindowsProgramTest, TheFilterSettingPutsTheLowPassFilterInCircuit)
{
    std::string pattern = (fs::temp_directory_path() / "vsl_chip_filter_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    struct Case {
        const char* mode;
        int inCircuit;
    } cases[] = {{"off", 0}, {"on", 1}, {"emulated", 0}};
    std::map<std::string, double> highs;
    for (const Case& c : cases) {
        emulator->SetUserVariable("puae_sound_filter", c.mode);
        emulator->StepOneFrame(true);
        EXPECT_EQ(emulator->GetAudioFilterState().ledFilterOn, c.inCircuit) << c.mode;
        const std::string wav = (folder / (std::string(c.mode) + ".wav")).string();
        std::string error;
        ASSERT_TRUE(emulator->StartAudioRecording(AmigaEmulator::AudioTap::Core, wav, 0.0, error)) << error;
        for (int i = 0; i < 30; ++i) {
            emulator->StepOneFrame(true);
            emulator->DrainAudioRecorders();
        }
        emulator->StopAllAudioRecording();
        highs[c.mode] =
            vsl::testing::SoxField(vsl::testing::SoxStat(wav, 2, "trim 0.1 sinc 6000"), "Maximum amplitude");
    }
    EXPECT_GT(highs["off"], 0.01);
    EXPECT_LT(highs["on"], highs["off"] * 0.5) << highs["on"] << " " << highs["off"];
    EXPECT_NEAR(highs["emulated"], highs["off"], highs["off"] * 0.1);
    fs::remove_all(folder);
}

// With the debugger's gate the program registers its picture and palette; the registered bitmap,
// decoded with the registered palette, is the picture in chip memory pixel by pixel (this test's own
// decode), in the program's colours. Without the gate nothing is registered.
TEST_F(ChipWindowsProgramTest, TheRegisteredPictureDecodesToThePlanesInTheProgramsColours)
{
    using vsl::ui::DebugBitmapDecoder;
    std::vector<AmigaEmulator::DebugResource> entries(16);
    EXPECT_EQ(emulator->GetDebugResources(entries.data(), 16), 0) << "registered without the gate";
    emulator.reset();  // one machine of the core at a time
    emulator = vsl::test::StartChipProgram("chipwindows", 10, true);
    ASSERT_NE(emulator, nullptr);
    ASSERT_EQ(emulator->GetDebugResources(entries.data(), 16), 2);
    const auto& picture = entries[0];
    const auto& colours = entries[1];
    EXPECT_EQ(DebugBitmapDecoder::Name(picture), "picture");
    EXPECT_EQ(picture.address, kPlanes);
    EXPECT_EQ(colours.type, 1);
    const auto regions = emulator->GetMemoryRegions();
    const std::vector<uint32_t> palette = DebugBitmapDecoder::RegisteredPalette(colours, regions);
    ASSERT_EQ(palette.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(palette[i], DebugBitmapDecoder::Colour12(kProgramPalette[i])) << i;
    // The live colour registers hold the same sixteen.
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    const auto live = DebugBitmapDecoder::LivePalette(&registers);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), live.begin()));

    DebugBitmapDecoder decoder;
    DebugBitmapDecoder::Cache cache;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(decoder.Decode(picture, palette, regions, pixels, &cache, emulator->GetTotalFrames()));
    ASSERT_EQ(pixels.size(), 320u * 256u);
    EXPECT_EQ(Differing([&](uint32_t x, uint32_t y, unsigned index) { return pixels[y * 320 + x] != palette[index]; }),
              0);
    // The same frame and palette: the cache answers without decoding (the pixels are left alone).
    pixels.clear();
    EXPECT_TRUE(decoder.Decode(picture, palette, regions, pixels, &cache, emulator->GetTotalFrames()));
    EXPECT_TRUE(pixels.empty());
}

// The frame's display regions from the copper's and the pointers' logs: the program's copper list
// reloads the four pointers at the top of each frame, so there is one region of four lores planes
// from $10000 down to the last line, and its preview is the picture in the program's colours.
TEST_F(ChipWindowsProgramTest, TheFrameTraceFindsOneRegionOfThePicture)
{
    std::vector<AmigaEmulator::CopperExecEvent> copper(vsl::ui::BitplaneTraceRegions::kMaxCopperEvents);
    copper.resize(static_cast<size_t>(emulator->GetCopperExecEvents(copper.data(), static_cast<int>(copper.size()))));
    std::vector<AmigaEmulator::BplptEvent> writes(vsl::ui::BitplaneTraceRegions::kMaxPointerWrites);
    writes.resize(static_cast<size_t>(emulator->GetBplptEvents(writes.data(), static_cast<int>(writes.size()))));
    ASSERT_FALSE(copper.empty());
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    vsl::ui::BitplaneTraceRegions trace;
    trace.Build(writes, copper, &registers);
    ASSERT_EQ(trace.Regions().size(), 1u);
    const auto& region = trace.Regions()[0];
    EXPECT_EQ(region.planes, 4);
    EXPECT_EQ(region.resolution, 0);
    EXPECT_EQ(region.endLine, 312);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(region.pointers[p], kPlanes + kPlaneBytes * p) << p;
    EXPECT_EQ(trace.Best(), 0);
    int width = 0, height = 0;
    const auto rgba = trace.Preview(0, emulator->GetMemoryRegions(), 0, 0, width, height);
    ASSERT_EQ(width, 320);
    ASSERT_GE(height, 256);
    EXPECT_EQ(Differing([&](uint32_t x, uint32_t y, unsigned index) {
                  const uint8_t* pixel = &rgba[(y * 320 + x) * 4];
                  return pixel[0] != ((kProgramPalette[index] >> 8) & 15) * 17 ||
                         pixel[2] != (kProgramPalette[index] & 15) * 17;
              }),
              0);
}

// The regions built straight from the emulator read its logs at their length: the same records, and
// so the same regions, as reading each log into a buffer of the largest size.
TEST_F(ChipWindowsProgramTest, TheFrameTraceReadFromTheEmulatorHoldsTheFullLogs)
{
    std::vector<AmigaEmulator::CopperExecEvent> copper(vsl::ui::BitplaneTraceRegions::kMaxCopperEvents);
    copper.resize(static_cast<size_t>(emulator->GetCopperExecEvents(copper.data(), static_cast<int>(copper.size()))));
    std::vector<AmigaEmulator::BplptEvent> writes(vsl::ui::BitplaneTraceRegions::kMaxPointerWrites);
    writes.resize(static_cast<size_t>(emulator->GetBplptEvents(writes.data(), static_cast<int>(writes.size()))));
    ASSERT_FALSE(copper.empty());
    ASSERT_FALSE(writes.empty());
    const auto copperLog = vsl::ui::BitplaneTraceRegions::CopperLog(*emulator);
    const auto pointerLog = vsl::ui::BitplaneTraceRegions::PointerLog(*emulator);
    ASSERT_EQ(copperLog.size(), copper.size());
    ASSERT_EQ(pointerLog.size(), writes.size());
    for (size_t i = 0; i < copper.size(); ++i) {
        const auto& a = copperLog[i];
        const auto& b = copper[i];
        EXPECT_TRUE(a.line == b.line && a.clock == b.clock && a.address == b.address && a.first == b.first &&
                    a.second == b.second && a.list == b.list && a.cycle == b.cycle)
            << "copper record " << i;
    }
    for (size_t i = 0; i < writes.size(); ++i) {
        const auto& a = pointerLog[i];
        const auto& b = writes[i];
        EXPECT_TRUE(a.line == b.line && a.plane == b.plane && a.pointer == b.pointer && a.bplcon0 == b.bplcon0 &&
                    a.ddfstrt == b.ddfstrt && a.ddfstop == b.ddfstop && a.cycle == b.cycle)
            << "pointer record " << i;
    }
    vsl::core::Custom registers{};
    ASSERT_TRUE(emulator->GetCustomRegisters(registers));
    vsl::ui::BitplaneTraceRegions full;
    full.Build(writes, copper, &registers);
    vsl::ui::BitplaneTraceRegions read;
    read.BuildFromEmulator(*emulator);
    ASSERT_EQ(read.Regions().size(), full.Regions().size());
    for (size_t i = 0; i < full.Regions().size(); ++i) {
        const auto& a = read.Regions()[i];
        const auto& b = full.Regions()[i];
        EXPECT_EQ(a.firstLine, b.firstLine) << i;
        EXPECT_EQ(a.endLine, b.endLine) << i;
        EXPECT_EQ(a.planes, b.planes) << i;
        EXPECT_EQ(a.resolution, b.resolution) << i;
        EXPECT_EQ(a.ham, b.ham) << i;
        EXPECT_EQ(a.dualPlayfield, b.dualPlayfield) << i;
        EXPECT_EQ(a.pointers, b.pointers) << i;
        EXPECT_EQ(a.bplcon0, b.bplcon0) << i;
        EXPECT_EQ(a.ddfstrt, b.ddfstrt) << i;
        EXPECT_EQ(a.ddfstop, b.ddfstop) << i;
        EXPECT_EQ(a.paletteValid, b.paletteValid) << i;
        EXPECT_EQ(a.palette, b.palette) << i;
    }
}

}  // namespace
