// Small 68000 programs (tests/amigacore/programs) booted by the core as its Kickstart, one per part of
// the chipset; each test checks the picture at places computed here from what the program sets up,
// chip RAM against results recomputed here, and the picture's hash against the one kept here.

#include "tests/amigacore/CopperColumns.h"
#include "tests/amigacore/FormerStates.h"
#include "tests/amigacore/FpuFramesLines.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/SoxMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::testing::CorePicture;
using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_CHIP_PROGRAMS;

// Where a beam position lands in the picture: lines from 26 on, two rows each; lores positions from
// $5C on, two pixels each.
int Row(int line)
{
    return (line - 26) * 2;
}
int Column(int loresPosition)
{
    return (loresPosition - 0x5C) * 2;
}

uint32_t Rgb(uint16_t colour)
{
    return (((colour >> 8) & 15) * 0x11u << 16) | (((colour >> 4) & 15) * 0x11u << 8) | ((colour & 15) * 0x11u);
}

class ChipProgram {
public:
    explicit ChipProgram(const std::string& name, const std::string& model = "A500") : core_(kCorePath)
    {
        core_.Variables()["puae_kickstart"] = kPrograms + "/" + name + ".rom";
        core_.Variables()["puae_model"] = model;
        started_ = core_.Start();
    }
    bool Started() const { return started_; }
    HeadlessCore& Core() { return core_; }
    void Run(int frames) { core_.RunFrames(frames); }
    // Runs frame by frame, at most `frames`, until the program has printed its "END" line; what it
    // printed is added to serial.
    void RunToEnd(std::string& serial, int frames = 100)
    {
        for (int frame = 0; frame < frames && serial.find("END") == std::string::npos; ++frame) {
            core_.RunFrames(1);
            serial += core_.DrainSerial();
        }
    }
    const CorePicture& Picture() const { return core_.Picture(); }
    // Compares the picture's hash with the one kept in the test; a different picture is saved in
    // tests/chip_pictures for a look.
    void ExpectHash(const char* name, uint64_t expected) const
    {
        const uint64_t hash = core_.Picture().Hash();
        EXPECT_EQ(hash, expected) << std::hex << "0x" << hash;
        if (hash != expected) {
            const std::string folder = std::string(VSL_BINARY_DIR) + "/tests/chip_pictures";
            std::filesystem::create_directories(folder);
            core_.Picture().SavePng(folder + "/" + name + ".png");
        }
    }
    uint32_t Pixel(int x, int y) const
    {
        return core_.Picture().At(static_cast<unsigned>(x), static_cast<unsigned>(y));
    }
    const uint8_t* Chip() const { return core_.Get<const vsl::builtin::CoreMemoryBank*>("chipmem_bank")->hostBase; }
    uint16_t Word(uint32_t address) const
    {
        return static_cast<uint16_t>((Chip()[address] << 8) | Chip()[address + 1]);
    }

private:
    HeadlessCore core_;
    bool started_ = false;
};

constexpr uint32_t kResults = 0x400;

TEST(ChipProgramTest, CopperWaitSkipAndDangerPositions)
{
    ChipProgram program("copper");
    ASSERT_TRUE(program.Started());
    program.Run(5);
    EXPECT_EQ(program.Pixel(100, Row(0x30)), 0x000000u);
    // Line $40: red from the line's start, green from the WAIT at position $80 on.
    EXPECT_EQ(program.Pixel(100, Row(0x40)), 0xFF0000u);
    EXPECT_EQ(program.Pixel(600, Row(0x40)), 0x00FF00u);
    int edge = -1;
    for (int x = 0; x < 720; ++x) {
        if (program.Pixel(x, Row(0x40)) == 0x00FF00u) {
            edge = x;
            break;
        }
    }
    // The MOVE after a WAIT for $80 lands a few colour clocks later (four pixels each).
    EXPECT_GE(edge, 0x80 * 4 - 0xB8);
    EXPECT_LE(edge, (0x80 + 12) * 4 - 0xB8);
    EXPECT_EQ(program.Pixel(100, Row(0x48)), 0x00FF00u);
    EXPECT_EQ(program.Pixel(100, Row(0x55)), 0x0000FFu);  // the SKIP jumped over white
    EXPECT_EQ(program.Pixel(100, Row(0x65)), 0x00FFFFu);  // the SKIP not taken: cyan replaced yellow
    EXPECT_EQ(program.Pixel(100, Row(0x75)), 0x000000u);
    EXPECT_EQ(program.Pixel(100, Row(0x7C)), 0x000000u);  // the list stopped at the protected MOVE
    EXPECT_EQ(program.Core().DrainSerial(), "");
    program.ExpectHash("copper", 0x527e9ae7a5ca5dc3ull);
}

uint16_t PaletteColour(int i)
{
    return static_cast<uint16_t>((((i * 7) & 15) << 8) | (((i * 3) & 15) << 4) | ((i * 5) & 15));
}

// The A1200's copper under eight lores planes fetched 64 bits at a time (programs/agacolumns.s),
// the CPU looping in chip RAM: its writes after WAIT $61, WAIT $B1 and (BPLCON4) WAIT $91 show
// from lores pixels 71, 227 and 164 of the first plane pixel, where fs-uae's A1200 shows them (the
// peer test compares the two), in every frame the CPU's loop runs in.
TEST(ChipProgramTest, CopperWritesBesideTheWideFetchLandWhereTheA1200HasThemWhateverTheCpuDoes)
{
    ChipProgram program("agacolumns", "A1200OG");
    ASSERT_TRUE(program.Started());
    std::string serial;
    program.RunToEnd(serial);
    ASSERT_NE(serial.find("END"), std::string::npos) << serial;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        program.Run(1);
        const auto columns = vsl::testing::CopperColumns(program.Picture());
        ASSERT_TRUE(columns);
        EXPECT_EQ(*columns, (std::array<int, 3>{71, 227, 164}));
    }
}

TEST(ChipProgramTest, BitplaneModesPlainDualHalfBriteAndHoldModify)
{
    ChipProgram program("bitplanes");
    ASSERT_TRUE(program.Started());
    program.Run(5);
    uint16_t hold = PaletteColour(0);
    for (int c = 0; c < 40; ++c) {
        const int x = Column(0x81) + c * 16 + 8;
        SCOPED_TRACE("column " + std::to_string(c));
        // Five planes: colour register c & 31.
        const int v5 = c & 31;
        EXPECT_EQ(program.Pixel(x, Row(0x3C)), Rgb(PaletteColour(v5)));
        // Dual playfield: odd planes make playfield 1 (colours 0-7) in front of the even planes'
        // playfield 2 (colours 8-15).
        const int pf1 = (v5 & 1) | ((v5 >> 1) & 2) | ((v5 >> 2) & 4);
        const int pf2 = ((v5 >> 1) & 1) | ((v5 >> 2) & 2);
        const int dual = pf1 ? pf1 : pf2 ? pf2 + 8 : 0;
        EXPECT_EQ(program.Pixel(x, Row(0x5C)), Rgb(PaletteColour(dual)));
        // Extra half-brite: values 32-63 are the first 32 colours at half strength.
        const uint16_t half = c < 32 ? PaletteColour(c) : static_cast<uint16_t>((PaletteColour(c - 32) >> 1) & 0x777);
        EXPECT_EQ(program.Pixel(x, Row(0x7C)), Rgb(half));
        // Hold-and-modify: 0-15 set a colour, 16-31 change blue, 32-47 change red.
        if (c < 16) {
            hold = PaletteColour(c);
        } else if (c < 32) {
            hold = static_cast<uint16_t>((hold & 0xFF0) | (c & 15));
        } else {
            hold = static_cast<uint16_t>((hold & 0x0FF) | ((c & 15) << 8));
        }
        EXPECT_EQ(program.Pixel(x, Row(0x9C)), Rgb(hold));
    }
    EXPECT_EQ(program.Pixel(Column(0x81) - 4, Row(0x3C)), Rgb(PaletteColour(0)));  // border
    program.ExpectHash("bitplanes", 0x594cfc03eac36383ull);
}

TEST(ChipProgramTest, SpritePrioritiesAndCollisions)
{
    ChipProgram program("sprites");
    ASSERT_TRUE(program.Started());
    program.Run(6);
    const uint32_t red = 0xFF0000, grey = 0x888888, black = 0;
    const int sprite0 = Column(0xD1), sprite2 = Column(0xD9);
    EXPECT_EQ(program.Pixel(sprite0 + 4, Row(0x52)), red);      // sprite 0 in front of the playfield
    EXPECT_EQ(program.Pixel(sprite2 + 28, Row(0x62)), grey);    // sprite 2 behind it
    EXPECT_EQ(program.Pixel(sprite2 + 4, Row(0x5A)), red);      // sprite 0 in front of sprite 2
    EXPECT_EQ(program.Pixel(Column(0x150), Row(0x52)), black);  // right of the playfield block
    EXPECT_EQ(program.Pixel(Column(0xC1) + 4, Row(0x52)), grey);
    // Sprites 4 and 5 attached: the even sprite gives the low two bits, the odd one the high two.
    EXPECT_EQ(program.Pixel(Column(0x102) + 8, Row(0x74)), 0x0000FFu);
    EXPECT_EQ(program.Pixel(Column(0x102) + 8, Row(0x79)), black);
    EXPECT_GT(program.Word(kResults + 2), 3u);
    // Playfield 1 against sprites 0 and 2, the even planes (none enabled, so always matching) against
    // them, against sprite 4 and against playfield 1, and sprite 0 against sprite 2; nothing of
    // sprite 6, and sprite 4 meets no other sprite.
    EXPECT_EQ(program.Word(kResults) & 0x7FFF, 0x02E7) << std::hex << program.Word(kResults);
    program.ExpectHash("sprites", 0xd42d902845089183ull);
}

// --- Blitter ------------------------------------------------------------------------------------

bool Minterm(uint8_t lf, bool a, bool b, bool c)
{
    return (lf >> ((a ? 4 : 0) | (b ? 2 : 0) | (c ? 1 : 0))) & 1;
}

// One row of a blit as a bit string, most significant bit of the first word first.
std::vector<bool> RowBits(const ChipProgram& program, uint32_t address, int words)
{
    std::vector<bool> bits;
    for (int w = 0; w < words; ++w) {
        const uint16_t word = program.Word(address + 2 * w);
        for (int i = 15; i >= 0; --i) bits.push_back((word >> i) & 1);
    }
    return bits;
}

TEST(ChipProgramTest, BlitterMintermsShiftsMasksFillAndLines)
{
    ChipProgram program("blitter");
    ASSERT_TRUE(program.Started());
    program.Run(10);
    ASSERT_EQ(program.Word(kResults), 1u) << "the program did not finish";
    const uint8_t minterms[8] = {0xF0, 0xCC, 0xAA, 0xCA, 0x96, 0x80, 0x3C, 0x1E};
    for (int m = 0; m < 8; ++m) {
        std::vector<bool> previousA(48, false), previousB(48, false);
        for (int row = 0; row < 4; ++row) {
            // Sources are four words a row; the blit takes three and skips one (modulo 2).
            std::vector<bool> a = RowBits(program, 0x3000 + row * 8, 3);
            const std::vector<bool> b = RowBits(program, 0x3100 + row * 8, 3);
            const std::vector<bool> c = RowBits(program, 0x3200 + row * 8, 3);
            for (int i = 0; i < 4; ++i) a[i] = false;    // first word mask $0FFF
            for (int i = 44; i < 48; ++i) a[i] = false;  // last word mask $FFF0
            const std::vector<bool> d = RowBits(program, 0x4000 + m * 0x40 + row * 6, 3);
            for (int i = 0; i < 48; ++i) {
                // A enters shifted right by 4, B by 7; the shifters keep the bits of the row before
                // (zeros before the first).
                const bool as = i >= 4 ? a[i - 4] : previousA[48 + i - 4];
                const bool bs = i >= 7 ? b[i - 7] : previousB[48 + i - 7];
                ASSERT_EQ(d[i], Minterm(minterms[m], as, bs, c[i]))
                    << "minterm " << m << " row " << row << " bit " << i;
            }
            previousA = a;
            previousB = b;
        }
    }
    // Descending: from the last word backwards, A shifted left by 3; the bits coming in at a row's
    // end are those of the row after it (processed before), zeros for the last row.
    std::vector<bool> following(64, false);
    for (int row = 3; row >= 0; --row) {
        const std::vector<bool> a = RowBits(program, 0x3000 + row * 8, 4);
        const std::vector<bool> d = RowBits(program, 0x4400 + row * 8, 4);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(d[i], i + 3 < 64 ? a[i + 3] : following[i + 3 - 64]) << "row " << row << " bit " << i;
        }
        following = a;
    }
    // Fill, right to left along each row: inclusive keeps both edges, exclusive (started inside,
    // carry in set) drops the left one.
    for (int row = 0; row < 8; ++row) {
        const std::vector<bool> edges = RowBits(program, 0x4800 + row * 4, 2);
        const std::vector<bool> inclusive = RowBits(program, 0x4900 + row * 4, 2);
        const std::vector<bool> exclusive = RowBits(program, 0x4A00 + row * 4, 2);
        bool inside = false, insideExclusive = true;
        for (int i = 31; i >= 0; --i) {
            const bool wasInside = inside;
            if (edges[i]) inside = !inside;
            ASSERT_EQ(inclusive[i], edges[i] || wasInside) << "row " << row << " bit " << i;
            if (edges[i]) insideExclusive = !insideExclusive;
            ASSERT_EQ(exclusive[i], insideExclusive) << "row " << row << " bit " << i;
        }
    }
    // Lines: the blitter's stepping is Bresenham's with the error term 2 dmin - dmax.
    std::vector<bool> expected(320 * 64, false);
    const int lines[6][4] = {{5, 5, 100, 30},   {100, 60, 10, 2}, {200, 10, 210, 60},
                             {300, 50, 250, 5}, {20, 40, 60, 40}, {150, 20, 150, 50}};
    for (const auto& l : lines) {
        int x = l[0], y = l[1];
        const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
        const int sx = l[2] >= l[0] ? 1 : -1, sy = l[3] >= l[1] ? 1 : -1;
        const bool xMajor = dx >= dy;
        const int dmax = xMajor ? dx : dy, dmin = xMajor ? dy : dx;
        int error = 2 * dmin - dmax;
        for (int i = 0; i <= dmax; ++i) {
            expected[y * 320 + x] = !expected[y * 320 + x] || true;
            if (error >= 0) {
                if (xMajor)
                    y += sy;
                else
                    x += sx;
                error += 2 * (dmin - dmax);
            } else {
                error += 2 * dmin;
            }
            if (xMajor)
                x += sx;
            else
                y += sy;
        }
    }
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        const std::vector<bool> row = RowBits(program, 0x5000 + y * 40, 20);
        for (int x = 0; x < 320; ++x) {
            if (row[x] != expected[y * 320 + x] && ++wrong < 10) ADD_FAILURE() << "line pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// --- CIAs and the keyboard ------------------------------------------------------------------------

// The cases' times the bus timing program (programs/bustiming.s) measured with VHPOSR and printed:
// "T<case> <colour clocks>" in hexadecimal, by case digit.
std::map<int, long> BusTimes(const std::string& serial)
{
    std::map<int, long> times;
    std::istringstream lines(serial);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 4 || line[0] != 'T' || line[2] != ' ') continue;
        times[line[1] - '0'] = std::strtol(line.c_str() + 3, nullptr, 16);
    }
    return times;
}

// The guest's own clock on blits and copper lists of known length, against the hardware manual: a
// word of an A-to-D blit takes two cycles and one of an A, B, C to D blit four; a copper MOVE takes
// four colour clocks (two fetches on alternate slots). Refresh keeps four slots a line ($E2 even, the
// others odd), and the CPU's poll reads INTREQR once a round (its 22 cycles, 11 colour clocks, and
// the three slots a blit keeps it waiting). The copper goes before the blitter: an A-to-D blit under
// a stream of MOVEs has only the odd slots the copper leaves, while the copper's list takes as long
// as without a blit. Under six lores planes the copper gets two of the four even slots of each fetch
// block. The measured times share their fixed part (the instructions around the start), so
// differences are compared.
TEST(ChipProgramTest, BlitAndCopperTimesFollowTheBusPriorities)
{
    ChipProgram program("bustiming");
    ASSERT_TRUE(program.Started());
    std::string serial;
    program.RunToEnd(serial);
    ASSERT_NE(serial.find("END"), std::string::npos) << serial;
    const std::map<int, long> t = BusTimes(serial);
    ASSERT_EQ(t.size(), 8u) << serial;
    constexpr double kPoll = 1.0 / 14;  // the share of the slots the poll takes from a blit
    // 2048 cycles over the slots refresh and the poll leave.
    const double alone = 2048 / (1 - 4.0 / 227 - kPoll);
    EXPECT_NEAR(t.at(1) - t.at(0), alone, 0.02 * alone) << serial;
    EXPECT_NEAR(t.at(2) - t.at(0), alone, 0.02 * alone) << serial;
    EXPECT_GE(t.at(4) - t.at(3), 400) << serial;
    EXPECT_LE(t.at(4) - t.at(3), 412) << serial;
    // The blit beside the copper: the odd slots but three of refresh, less the poll's.
    const double besideCopper = 2048 / (0.5 - 3.0 / 227 - kPoll);
    EXPECT_NEAR(t.at(5) - t.at(0), besideCopper - alone, 0.05 * (besideCopper - alone)) << serial;
    // The list beside a blit: the end is seen one round of the poll later at most.
    EXPECT_NEAR(t.at(6), t.at(4), 14) << serial;
    // 200 MOVEs, about 5.5 lines of which 160 clocks each are the fetch window, at half speed there.
    EXPECT_GE(t.at(7) - t.at(4), 300) << serial;
    EXPECT_LE(t.at(7) - t.at(4), 600) << serial;
    std::printf("%s", serial.c_str());
}

// The held blit's cases (programs/blitpause.s): "P<case> <busy><request> <colour clocks>" by case
// digit, the two samples taken after 20 lines with the case's DMA off, as the guest read them.
struct HeldBlit {
    std::string samples;
    long clocks = 0;
};
std::map<int, HeldBlit> HeldBlits(const std::string& serial)
{
    std::map<int, HeldBlit> cases;
    std::istringstream lines(serial);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 14 || line[0] != 'P' || line[2] != ' ' || line[5] != ' ') continue;
        cases[line[1] - '0'] = {line.substr(3, 2), std::strtol(line.c_str() + 6, nullptr, 16)};
    }
    return cases;
}

// The hardware manual's rule for DMACON: with the blitter's DMA or all DMA off a running blit
// stops where it is, BLTBUSY stays set and no interrupt comes; on again, it goes on and ends a
// blit's time after that. The guest holds an A-to-D blit of 1024 words for 20 lines (longer than
// the blit takes alone, as the first case shows) and measures it with VHPOSR.
TEST(ChipProgramTest, DmaconHoldsARunningBlitUntilItsDmaIsOnAgain)
{
    ChipProgram program("blitpause");
    ASSERT_TRUE(program.Started());
    std::string serial;
    program.RunToEnd(serial);
    ASSERT_NE(serial.find("END"), std::string::npos) << serial;
    const std::map<int, HeldBlit> p = HeldBlits(serial);
    ASSERT_EQ(p.size(), 3u) << serial;
    // The first case's blit ends inside the 20 lines: its time is the wait and the instructions
    // around it, which the others share. The blit alone: 2048 cycles over the slots refresh and the
    // CPU's poll leave.
    const double alone = 2048 / (1 - 4.0 / 227 - 1.0 / 14);
    struct Case {
        int digit;
        const char* samples;  // busy, request after the 20 lines
        double extra;         // clocks more than the first case's
    };
    for (const Case& c : {Case{0, "01", 0.0}, Case{1, "10", alone}, Case{2, "10", alone}}) {
        EXPECT_EQ(p.at(c.digit).samples, c.samples) << "case P" << c.digit << "\n" << serial;
        EXPECT_NEAR(p.at(c.digit).clocks - p.at(0).clocks, c.extra, 0.03 * c.extra) << "case P" << c.digit << "\n"
                                                                                    << serial;
    }
    std::printf("%s", serial.c_str());
}

// A state taken inside each case of the bus timing program (a beam break at line 70, with a blit,
// the copper or both under way and the CPU polling) goes on exactly as the unbroken run did: the
// slots already taken and the blit's progress are part of the state.
TEST(ChipProgramTest, StatesTakenInsideTheBusCasesGoOnAsTheUnbrokenRun)
{
    std::string whole;
    {
        ChipProgram unbroken("bustiming");  // one core at a time in a process
        ASSERT_TRUE(unbroken.Started());
        unbroken.RunToEnd(whole);
    }
    ASSERT_NE(whole.find("END"), std::string::npos) << whole;

    ChipProgram program("bustiming");
    ASSERT_TRUE(program.Started());
    HeadlessCore& core = program.Core();
    auto armBeam = core.Get<void (*)(int, int)>("vsl_arm_beam_break");
    auto beamHit = core.Get<int (*)()>("vsl_get_beam_hit");
    auto beam = core.Get<int (*)(int*, int*, int*)>("vsl_get_beampos");
    ASSERT_TRUE(armBeam && beamHit && beam);
    armBeam(70, 100);
    std::vector<std::pair<std::vector<uint8_t>, std::string>> states;  // each state and the output before it
    std::string serial;
    for (int run = 0; run < 200 && serial.find("END") == std::string::npos; ++run) {
        program.Run(1);
        serial += core.DrainSerial();
        if (!beamHit()) continue;
        int clock = 0, line = 0, position = 0;
        beam(&clock, &line, &position);
        ASSERT_EQ(line, 70);
        states.emplace_back(core.SaveState(), serial);
    }
    armBeam(-1, -1);
    ASSERT_EQ(serial, whole) << "the breaks changed the run";
    ASSERT_GE(states.size(), 8u);
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        ASSERT_TRUE(core.LoadState(states[i].first)) << core.StateError();
        std::string after = states[i].second;
        program.RunToEnd(after);
        EXPECT_EQ(after, whole);
    }
}

// A state taken at any moment of a program that runs traced (a trace exception after each of its
// instructions, the vertical blank's interrupts between them, its count of traced instructions sent
// on the serial port) goes on as the unbroken run: states at the end of frames and between two
// instructions inside frames, each loaded over a machine that ran on past it (and every other one
// over a reset), come to the same serial text and the same whole state.
TEST(ChipProgramTest, StatesTakenWhileTheCpuTracesGoOnAsTheUnbrokenRun)
{
    constexpr int kFrames = 30;
    std::string whole;
    std::vector<uint8_t> end;
    {
        ChipProgram unbroken("tracing");  // one core at a time in a process
        ASSERT_TRUE(unbroken.Started());
        for (int frame = 0; frame < kFrames; ++frame) {
            unbroken.Run(1);
            whole += unbroken.Core().DrainSerial();
        }
        end = unbroken.Core().SaveState();
        EXPECT_GT(unbroken.Word(kResults + 6), kFrames - 2) << "the vertical blank was not taken";
    }
    // Counts of traced instructions, rising: the trace exceptions were taken.
    std::istringstream counts(whole);
    std::vector<uint32_t> numbers;
    for (std::string word; counts >> word;) numbers.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    ASSERT_GE(numbers.size(), 20u) << whole;
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) && numbers.front() > 0) << whole;

    ChipProgram program("tracing");
    ASSERT_TRUE(program.Started());
    HeadlessCore& core = program.Core();
    auto arm = core.Get<int (*)(uint32_t, uint32_t)>("vsl_arm_oneshot_breakpoint");
    auto status = core.Get<int (*)(uint32_t*, uint32_t*)>("vsl_get_oneshot_breakpoint_status");
    auto reset = core.Get<void (*)()>("retro_reset");
    ASSERT_TRUE(arm && status && reset);
    // Runs until `frames` frames of the program have ended, counted from `frame`.
    auto runTo = [&](int& frame, int frames, std::string& serial) {
        while (frame < frames) {
            const int before = core.Frames();
            program.Run(1);
            serial += core.DrainSerial();
            frame += core.Frames() - before;
        }
    };
    std::string serial;
    int frame = 0;
    int inside = 0, checks = 0;
    for (int step = 0; frame < kFrames - 1; ++step) {
        // Every other stop is a few instructions into the frame, at a different place each time.
        if (step % 2) arm(0xFFFFFF, 1 + static_cast<uint32_t>(step * 389 % 1700));
        const int before = core.Frames();
        program.Run(1);
        serial += core.DrainSerial();
        frame += core.Frames() - before;
        if (core.Frames() == before) {
            ASSERT_EQ(status(nullptr, nullptr), vsl::builtin::kOneShotBudgetSpent);
            ++inside;
        }
        const std::vector<uint8_t> state = core.SaveState();
        SCOPED_TRACE("state " + std::to_string(step) + " in frame " + std::to_string(frame));
        std::string ranOn = serial;
        int ranOnFrame = frame;
        runTo(ranOnFrame, kFrames, ranOn);
        ASSERT_EQ(ranOn, whole) << "the stops changed the run";
        if (checks++ % 2) {
            reset();
            program.Run(1);
            core.DrainSerial();
        }
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        std::string resumed = serial;
        int resumedFrame = frame;
        runTo(resumedFrame, kFrames, resumed);
        ASSERT_EQ(resumed, whole);
        ASSERT_TRUE(core.SaveState() == end) << "the machine came to another state";
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
    }
    EXPECT_GE(inside, 10);
}

// States of the former format keep loading where nothing can be missing from them: those taken while
// the CPU did not trace go on as today's state of the same moment does. One taken while it traced is
// refused with the reason and leaves the machine exactly as it was.
TEST(ChipProgramTest, AStateOfTheFormerFormatLoadsOnlyWhenTheCpuWasNotTracing)
{
    ChipProgram program("tracing");
    ASSERT_TRUE(program.Started());
    HeadlessCore& core = program.Core();
    auto cpuState = core.Get<int (*)(uint32_t*, uint32_t*, uint16_t*)>("vsl_get_cpu_state");
    ASSERT_TRUE(cpuState);
    // The frames end inside the traced loop (SR.T set) or inside the handlers (clear).
    std::vector<uint8_t> traced, untraced, untracedToday;
    for (int frame = 0; frame < 200 && (traced.empty() || untraced.empty()); ++frame) {
        program.Run(1);
        uint16_t sr = 0;
        ASSERT_TRUE(cpuState(nullptr, nullptr, &sr));
        if ((sr & 0x8000) && traced.empty()) {
            traced = vsl::testing::StateWithoutChunk(core.SaveState(), "VCPU", 3);
            ASSERT_FALSE(traced.empty());
        } else if (!(sr & 0x8000) && untraced.empty()) {
            untracedToday = core.SaveState();
            untraced = vsl::testing::StateWithoutChunk(untracedToday, "VCPU", 3);
            ASSERT_FALSE(untraced.empty());
        }
    }
    ASSERT_FALSE(traced.empty()) << "no frame ended while the CPU traced";
    ASSERT_FALSE(untraced.empty()) << "no frame ended in a handler";

    program.Run(5);
    const std::vector<uint8_t> before = core.SaveState();
    EXPECT_FALSE(core.LoadState(traced));
    EXPECT_NE(core.StateError().find("earlier version of this core's states"), std::string::npos) << core.StateError();
    EXPECT_NE(core.StateError().find("taken while the CPU traced its instructions"), std::string::npos)
        << core.StateError();
    EXPECT_TRUE(core.SaveState() == before) << "the refused state changed the machine";

    auto runOn = [&](const std::vector<uint8_t>& state, std::string& serial) {
        core.DrainSerial();
        EXPECT_TRUE(core.LoadState(state)) << core.StateError();
        for (int frame = 0; frame < 10; ++frame) {
            program.Run(1);
            serial += core.DrainSerial();
        }
        return core.SaveState();
    };
    std::string today, former;
    const std::vector<uint8_t> afterToday = runOn(untracedToday, today);
    const std::vector<uint8_t> afterFormer = runOn(untraced, former);
    EXPECT_FALSE(today.empty());
    EXPECT_EQ(former, today);
    EXPECT_TRUE(afterFormer == afterToday) << "the former state went on otherwise";
}

// An FPU exception waiting in a save state (programs/fpuframes.s on the A4030's 68882 and the A4040's
// 68040, whose part 4 keeps one waiting through four vertical blanks after FSAVE and FRESTORE): the
// state taken while it waits, loaded into a machine that has just started, goes on with the lines of
// the machine it was taken from, the frame the handler prints holding the command word and the
// operand as the manuals lay them out (FpuFramesLines.h). A state of the former format, without them,
// still loads and goes on as it did: the exception taken, with zeros for them. A state of today's
// format without them is refused and leaves the machine as it was.
TEST(ChipProgramTest, AWaitingFpuExceptionGoesOnFromASaveStateInAFreshMachine)
{
    const auto upToEnd = [](const std::string& serial) { return serial.substr(0, serial.find("END") + 3); };
    for (const char* model : {"A4030", "A4040"}) {
        SCOPED_TRACE(model);
        const bool with68882 = std::string(model) == "A4030";
        std::vector<uint8_t> state;
        {
            ChipProgram program("fpuframes", model);
            ASSERT_TRUE(program.Started());
            HeadlessCore& core = program.Core();
            std::string serial;
            for (int frame = 0; frame < 100 && serial.find("W 0004\n") == std::string::npos; ++frame) {
                program.Run(1);
                serial += core.DrainSerial();
            }
            ASSERT_NE(serial.find("W 0004\n"), std::string::npos) << serial;
            // A frame on: the serial port has let the line go, the FNOP is vertical blanks away.
            program.Run(1);
            serial += core.DrainSerial();
            state = core.SaveState();
            const size_t taken = serial.size();
            program.RunToEnd(serial);
            ASSERT_EQ(upToEnd(serial.substr(taken)), vsl::testing::FpuFramesAfterTheWait(with68882))
                << "the state was not taken while the exception waited:\n"
                << serial;

            const std::vector<uint8_t> before = core.SaveState();
            EXPECT_FALSE(core.LoadState(vsl::testing::StateWithoutChunk(state, "VFPX", 5)));
            EXPECT_NE(core.StateError().find("no \"VFPX\" part"), std::string::npos) << core.StateError();
            EXPECT_TRUE(core.SaveState() == before) << "the refused state changed the machine";
        }
        // One core at a time: the machine of each load has only just started.
        const auto goOn = [&](const std::vector<uint8_t>& from) {
            ChipProgram fresh("fpuframes", model);
            EXPECT_TRUE(fresh.Started());
            EXPECT_TRUE(fresh.Core().LoadState(from)) << fresh.Core().StateError();
            std::string after = fresh.Core().DrainSerial();
            fresh.RunToEnd(after);
            return upToEnd(after);
        };
        EXPECT_EQ(goOn(state), vsl::testing::FpuFramesAfterTheWait(with68882));

        const std::vector<uint8_t> former = vsl::testing::StateWithoutChunk(state, "VFPX", 4);
        ASSERT_FALSE(former.empty()) << "the state has no part for the exceptional command word and operand";
        const std::string zeros = with68882
                                      ? "S 1F380000\nC 00000000\nX 00000000\nY 00000000\nZ 00000000\nB 70000000\n"
                                      : "S 41600000\nC 00000000\nB 04000000\nX 00000000\nY 00000000\nZ 00000000\n";
        EXPECT_EQ(goOn(former), "P 0000\nF 00D0\n" + zeros + "V 0002\nEND");
    }
}

TEST(ChipProgramTest, CiaTimerAndTodAlarmInterrupts)
{
    ChipProgram program("cia");
    ASSERT_TRUE(program.Started());
    program.Run(100);
    const int frames = program.Word(kResults + 2);
    EXPECT_NEAR(frames, 99, 1);
    // 7093 ticks of 5 colour clocks: 2.003 underflows a frame.
    EXPECT_NEAR(program.Word(kResults), frames * 313.0 * 227.0 / (5.0 * 7093.0), 2.0);
    // An alarm every 1000 lines: 31.3 a hundred frames.
    EXPECT_NEAR(program.Word(kResults + 4), frames * 313.0 / 1000.0, 1.0);
}

TEST(ChipProgramTest, KeyboardBytesArriveOneAtATimeWithTheHandshake)
{
    ChipProgram program("cia");
    ASSERT_TRUE(program.Started());
    program.Run(2);
    // A, S, Return, F1 and Left Shift, pressed and released (libretro key codes).
    const unsigned keys[] = {'a', 's', 13, 282, 304};
    const uint8_t raw[] = {0x20, 0x21, 0x44, 0x50, 0x60};
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_TRUE(program.Core().Key(keys[i], true));
        ASSERT_TRUE(program.Core().Key(keys[i], false));
        for (uint8_t code : {raw[i], static_cast<uint8_t>(raw[i] | 0x80)}) {
            // Sent rotated left by one and inverted, as the keyboard shifts it out.
            expected.push_back(static_cast<uint8_t>(~((code << 1) | (code >> 7))));
        }
    }
    // Without the program's handshakes the keyboard would wait 8 frames for each of the ten bytes.
    program.Run(6);
    ASSERT_EQ(program.Word(kResults + 6), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(program.Chip()[kResults + 16 + i], expected[i]) << "byte " << i;
    }
}

}  // namespace

namespace {

TEST(ChipProgramTest, AudioDmaInterruptsAtEachBlock)
{
    ChipProgram program("audio");
    ASSERT_TRUE(program.Started());
    program.Run(50);
    const int frames = program.Word(kResults + 2);
    // One interrupt as the block starts, then one per 100 words x 2 samples x 200 colour clocks.
    EXPECT_NEAR(program.Word(kResults), 1 + frames * 313.0 * 227.0 / (100 * 2 * 200), 1.5);
}

// Sound: the core's 44.1 kHz stereo output, written to a WAV file and measured by sox, has the
// frequencies of the two square waves the program plays, on their sides, and the length of the run.
TEST(ChipProgramTest, AudioDmaPlaysKnownTonesMeasuredBySox)
{
    ChipProgram program("tone");
    ASSERT_TRUE(program.Started());
    program.Run(250);  // 5.007 s
    const std::vector<int16_t>& audio = program.Core().Audio();
    const double seconds = 250 / (3546895.0 / (313 * 227));
    EXPECT_NEAR(audio.size() / 2.0, seconds * 44100, 3);
    const std::string folder = std::string(VSL_BINARY_DIR) + "/tests/audio";
    std::filesystem::create_directories(folder);
    const std::string wav = folder + "/tone.wav";
    ASSERT_TRUE(vsl::testing::WriteWav(wav, audio));
    const std::string left = vsl::testing::SoxStat(wav, 1), right = vsl::testing::SoxStat(wav, 2);
    EXPECT_NEAR(vsl::testing::SoxField(left, "Length (seconds)"), seconds, 0.01) << left;
    // The strongest line of the spectrum over the first second.
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 1, "trim 0 1"), 3546895.0 / 200 / 16, 11);
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 2, "trim 0 1"), 3546895.0 / 400 / 16, 11);
    // Full volume on the left, half on the right: 100 x 64 and 100 x 32 of 32768.
    EXPECT_NEAR(vsl::testing::SoxField(left, "Maximum amplitude"), 6400.0 / 32768, 0.01) << left;
    EXPECT_NEAR(vsl::testing::SoxField(right, "Maximum amplitude"), 3200.0 / 32768, 0.01) << right;
}

// The side's samples (0 left, 1 right) from the stereo frames [from, to).
std::vector<int> Side(const std::vector<int16_t>& stereo, int side, size_t from, size_t to)
{
    std::vector<int> out;
    for (size_t i = from; i < to && i * 2 + 1 < stereo.size(); ++i) out.push_back(stereo[i * 2 + side]);
    return out;
}

double Rms(const std::vector<int>& samples)
{
    double sum = 0.0;
    for (int s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Sign changes per second (two per cycle of a wave without a DC part).
double CrossingsPerSecond(const std::vector<int>& samples)
{
    int crossings = 0, last = 0;
    for (int s : samples) {
        if (s == 0) continue;
        if (last != 0 && (s > 0) != (last > 0)) ++crossings;
        last = s;
    }
    return crossings * 44100.0 / static_cast<double>(samples.size());
}

// Without DMA: the words the interrupt handler writes to AUD0DAT play one after the other, each
// taken word asking for the next; the channel stops after the word whose request went unanswered.
TEST(ChipProgramTest, AudioWithoutDmaPlaysTheWordsTheCpuWrites)
{
    ChipProgram program("manual");
    ASSERT_TRUE(program.Started());
    program.Run(60);
    EXPECT_EQ(program.Word(kResults), 4000);
    const std::string folder = std::string(VSL_BINARY_DIR) + "/tests/audio";
    std::filesystem::create_directories(folder);
    const std::string wav = folder + "/manual.wav";
    ASSERT_TRUE(vsl::testing::WriteWav(wav, program.Core().Audio()));
    const std::string trimmed = "silence 1 1 1% reverse silence 1 1 1% reverse";
    const std::string left = vsl::testing::SoxStat(wav, 1, trimmed);
    EXPECT_NEAR(vsl::testing::SoxField(left, "Length (seconds)"), 4000.0 * 2 * 400 / 3546895, 0.002) << left;
    EXPECT_NEAR(vsl::testing::SoxField(left, "Maximum amplitude"), 6400.0 / 32768, 0.01) << left;
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 1, trimmed), 3546895.0 / 400 / 4, 11);
    EXPECT_LT(vsl::testing::SoxField(vsl::testing::SoxStat(wav, 2), "Maximum amplitude"), 0.001);
}

// Attached channels are not heard; channel 1's volume and channel 3's period follow the words of
// channels 0 and 2, 10 ms each.
TEST(ChipProgramTest, AttachedChannelsModulateVolumeAndPeriod)
{
    ChipProgram program("attach");
    ASSERT_TRUE(program.Started());
    program.Run(60);
    const std::vector<int16_t>& audio = program.Core().Audio();
    ASSERT_GE(audio.size(), 2u * 44100);
    // Right: channel 1 at volume 64 or 16 (channel 0 adds nothing); only the frames that straddle a
    // sign change or a volume change lie between.
    const std::vector<int> right = Side(audio, 1, 4410, 44100);
    size_t loud = 0, quiet = 0;
    for (int s : right) {
        if (std::abs(s) == 6400) ++loud;
        if (std::abs(s) == 1600) ++quiet;
    }
    EXPECT_GT(static_cast<double>(loud + quiet), right.size() * 0.9);
    EXPECT_NEAR(static_cast<double>(loud) / static_cast<double>(loud + quiet), 0.5, 0.05);
    // Left: channel 3 at full volume, half the time at 1108.4 Hz and half at 554.2 Hz.
    const std::vector<int> left = Side(audio, 0, 4410, 44100);
    size_t full = 0;
    for (int s : left) full += std::abs(s) == 6400;
    EXPECT_GT(static_cast<double>(full), left.size() * 0.9);
    EXPECT_NEAR(CrossingsPerSecond(left), 2 * (1108.4 + 554.2) / 2, 30);
}

// The power LED switches the low-pass filter: the 14.3 kHz tone on the left nearly vanishes, the
// 554 Hz tone on the right stays; the core reports the filter's state.
TEST(ChipProgramTest, LedFilterCutsHighTonesWhileTheLedIsOn)
{
    ChipProgram program("ledfilter");
    ASSERT_TRUE(program.Started());
    auto filterState = program.Core().Get<int (*)()>("vsl_get_audio_filter_state");
    ASSERT_NE(filterState, nullptr);
    program.Run(40);
    EXPECT_EQ(filterState(), 0);
    program.Run(60);
    EXPECT_EQ(filterState(), 1);
    const std::vector<int16_t>& audio = program.Core().Audio();
    const size_t perFrame = 882;
    const double highOff = Rms(Side(audio, 0, 10 * perFrame, 45 * perFrame));
    const double highOn = Rms(Side(audio, 0, 60 * perFrame, 95 * perFrame));
    const double lowOff = Rms(Side(audio, 1, 10 * perFrame, 45 * perFrame));
    const double lowOn = Rms(Side(audio, 1, 60 * perFrame, 95 * perFrame));
    EXPECT_GT(highOff, 4000);  // the output frames average the two samples partly
    EXPECT_LT(highOn, highOff * 0.15) << highOn << " " << highOff;
    EXPECT_NEAR(lowOn / lowOff, 1.0, 0.1) << lowOn << " " << lowOff;
}

// The audio trace: each change of a channel's output, with its sample, volume, period and colour
// clock; nothing while it is off, nothing for a fifth channel.
TEST(ChipProgramTest, AudioTraceRecordsEachSampleAChannelPlays)
{
    ChipProgram program("tone");
    ASSERT_TRUE(program.Started());
    auto enable = program.Core().Get<void (*)(bool)>("vsl_set_audio_trace_enabled");
    auto take = program.Core().Get<int (*)(int, vsl::builtin::AudioTraceRecord*, int)>("vsl_get_audio_trace");
    auto clear = program.Core().Get<void (*)()>("vsl_clear_audio_trace");
    ASSERT_TRUE(enable && take && clear);
    std::vector<vsl::builtin::AudioTraceRecord> records(2048);
    program.Run(2);
    EXPECT_EQ(take(0, records.data(), 2048), 0);
    enable(true);
    program.Run(1);
    clear();
    program.Run(1);
    // One frame of channel 0 at period 200: 70,937 colour clocks / 200 = 354 or 355 samples.
    const int count = take(0, records.data(), 2048);
    EXPECT_NEAR(count, 313 * 227 / 200.0, 1.0);
    ASSERT_GT(count, 32);
    int blockStarts = 0;
    for (int i = 1; i < count; ++i) {
        const auto& r = records[static_cast<size_t>(i)];
        EXPECT_EQ(r.channel, 0);
        EXPECT_EQ(r.volume, 64);
        EXPECT_EQ(r.period, 200);
        EXPECT_EQ(r.sample == 100 || r.sample == -100, true);
        EXPECT_TRUE(r.flags & vsl::builtin::kAudioTraceDma);
        EXPECT_EQ(r.cycle - records[static_cast<size_t>(i) - 1].cycle, 200u);
        if (r.flags & vsl::builtin::kAudioTraceBlockStart) {
            ++blockStarts;
            EXPECT_EQ(r.sample, 100);  // a block starts with the high half of the wave
        }
    }
    EXPECT_NEAR(blockStarts, count / 16.0, 1.0);
    EXPECT_EQ(take(0, records.data(), 2048), 0);  // taken
    EXPECT_LT(take(4, records.data(), 2048), 0);
    EXPECT_GT(take(1, records.data(), 2048), 0);
}

// The frontend's channel mask mutes channels in the mix; they keep running.
TEST(ChipProgramTest, ChannelMaskMutesChannels)
{
    ChipProgram program("tone");
    ASSERT_TRUE(program.Started());
    auto setMask = program.Core().Get<void (*)(int)>("vsl_set_audio_channel_mask");
    auto getMask = program.Core().Get<int (*)()>("vsl_get_audio_channel_mask");
    ASSERT_TRUE(setMask && getMask);
    EXPECT_EQ(getMask(), 15);
    setMask(0x1E);  // channel 0 (left) muted; the bit above the four channels is dropped
    EXPECT_EQ(getMask(), 14);
    program.Run(20);
    const std::vector<int16_t>& audio = program.Core().Audio();
    EXPECT_EQ(Rms(Side(audio, 0, 0, 20 * 882)), 0.0);
    EXPECT_NEAR(Rms(Side(audio, 1, 882, 20 * 882)), 3200, 100);
}

}  // namespace

namespace {

// libretro ids: mouse x, y, left, right; pad B, up, down, left, right, A.
enum : unsigned { kMouseX = 0, kMouseY = 1, kMouseLeft = 2, kMouseRight = 3 };
enum : unsigned { kPadB = 0, kPadUp = 4, kPadDown = 5, kPadLeft = 6, kPadRight = 7, kPadA = 8 };
constexpr unsigned kMouse = 2, kPad = 1;

// The bytes the program sends to the parallel port, as its source writes them (the .asciz after
// "text:"), with \n read as a line feed.
std::string ParallelProgramText()
{
    std::ifstream source(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/parallel.s");
    for (std::string line; std::getline(source, line);) {
        const size_t at = line.find(".asciz  \"");
        if (line.rfind("text:", 0) != 0 || at == std::string::npos) continue;
        std::string text = line.substr(at + 9, line.rfind('"') - at - 9);
        for (size_t escape; (escape = text.find("\\n")) != std::string::npos;) text.replace(escape, 2, "\n");
        return text;
    }
    return {};
}

// Without a printer the status lines float high and the program waits on BUSY with nothing taken;
// with one connected every byte is taken and acknowledged, in order, and the program ends.
TEST(ChipProgramTest, TheParallelPortPrintsOnlyWithAPrinterConnected)
{
    const std::string text = ParallelProgramText();
    ASSERT_FALSE(text.empty()) << "no text in parallel.s";
    const auto printed = [](HeadlessCore& core) {
        std::string out;
        auto drain = core.Get<int (*)(uint8_t*, int)>("vsl_drain_parallel_output");
        uint8_t buffer[7];  // smaller than the text: drains in pieces
        for (int n; drain && (n = drain(buffer, sizeof buffer)) > 0;)
            out.append(reinterpret_cast<char*>(buffer), size_t(n));
        return out;
    };
    const auto capture = [](HeadlessCore& core, bool on) {
        auto set = core.Get<void (*)(int)>("vsl_set_parallel_capture");
        ASSERT_NE(set, nullptr);
        set(on ? 1 : 0);
    };
    {
        ChipProgram program("parallel");
        ASSERT_TRUE(program.Started());
        capture(program.Core(), false);
        program.Run(3);
        EXPECT_EQ(program.Chip()[kResults] & 7, 7) << "BUSY, POUT and SEL float high without a printer";
        EXPECT_EQ(program.Word(kResults + 2), 0u);
        EXPECT_EQ(printed(program.Core()), "");

        capture(program.Core(), true);
        program.Run(3);
        EXPECT_EQ(printed(program.Core()), text);
        EXPECT_EQ(program.Word(kResults + 2), text.size());
        EXPECT_EQ(program.Word(kResults + 4), 1u);
        EXPECT_EQ(printed(program.Core()), "");
    }
    // Connected before the machine starts (the switch holds over machines): the status lines read
    // ready, SEL high only.
    ChipProgram again("parallel");
    ASSERT_TRUE(again.Started());
    capture(again.Core(), true);
    again.Core().Get<void (*)()>("retro_reset")();
    again.Run(3);
    EXPECT_EQ(again.Chip()[kResults] & 7, 4);
    EXPECT_EQ(printed(again.Core()), text);
    capture(again.Core(), false);
}

TEST(ChipProgramTest, SerialMouseJoystickAndButtons)
{
    ChipProgram program("ports");
    ASSERT_TRUE(program.Started());
    program.Run(3);
    EXPECT_EQ(program.Core().DrainSerial(), "PORTS");
    EXPECT_EQ(program.Word(kResults), 0u);
    EXPECT_EQ(program.Word(kResults + 2), 0u);
    EXPECT_EQ(program.Chip()[kResults + 4] & 0xC0, 0xC0);  // no fire button pressed
    EXPECT_EQ(program.Word(kResults + 6) & 0x4400, 0x4400);

    // The mouse on port 0 moves the counters: x in the low byte, y in the high byte, wrapping.
    HeadlessCore& core = program.Core();
    core.SetInput(0, kMouse, kMouseX, 5);
    core.SetInput(0, kMouse, kMouseY, -3);
    program.Run(1);
    core.SetInput(0, kMouse, kMouseX, 0);
    core.SetInput(0, kMouse, kMouseY, 0);
    program.Run(2);
    EXPECT_EQ(program.Word(kResults), 0xFD05u);

    // The pad drives the joystick on port 1: right and left on bits 1 and 9, down and up as those
    // XOR bits 0 and 8.
    struct Case {
        unsigned id;
        uint16_t expected;
    };
    for (const Case& c :
         {Case{kPadRight, 0x0003}, Case{kPadLeft, 0x0300}, Case{kPadDown, 0x0001}, Case{kPadUp, 0x0100}}) {
        core.SetInput(0, kPad, c.id, 1);
        program.Run(2);
        EXPECT_EQ(program.Word(kResults + 2), c.expected) << "pad button " << c.id;
        core.SetInput(0, kPad, c.id, 0);
    }
    // Fire buttons on CIA-A port A (port 0 bit 6, port 1 bit 7), second buttons on POTGOR.
    core.SetInput(0, kMouse, kMouseLeft, 1);
    core.SetInput(0, kPad, kPadB, 1);
    core.SetInput(0, kMouse, kMouseRight, 1);
    core.SetInput(0, kPad, kPadA, 1);
    program.Run(2);
    EXPECT_EQ(program.Chip()[kResults + 4] & 0xC0, 0x00);
    EXPECT_EQ(program.Word(kResults + 6) & 0x4400, 0x0000);
}

// The double-buffered lists of copperdouble.s: list A ($1000) paints lines $40-$5F red, list B
// ($1100) green, on alternate frames.
struct CopperDouble {
    ChipProgram program{"copperdouble"};
    int (*command)(const char*, char*, int) = nullptr;
    int (*breakPending)() = nullptr;
    int (*protect)(const vsl::builtin::ProtectRecord*, int) = nullptr;

    CopperDouble()
    {
        command = program.Core().Get<int (*)(const char*, char*, int)>("vsl_debug_command");
        breakPending = program.Core().Get<int (*)()>("vsl_get_debug_break_pending");
        protect = program.Core().Get<int (*)(const vsl::builtin::ProtectRecord*, int)>("vsl_protect_set");
    }
    bool Run(const char* text)
    {
        char out[256] = {};
        const bool done = command(text, out, sizeof out) >= 0;
        program.Core().Get<void (*)()>("vsl_arm_debug")();
        return done;
    }
    int Line()
    {
        int clock = 0, line = 0, position = 0;
        program.Core().Get<int (*)(int*, int*, int*)>("vsl_get_beampos")(&clock, &line, &position);
        return line;
    }
    uint16_t Stored(uint32_t offset)
    {
        return program.Core().Get<const vsl::builtin::CustomStorageEntry*>("custom_storage")[offset / 2].value;
    }
    // The band's colour in the last complete picture.
    uint32_t Band() const { return program.Pixel(100, Row(0x48)); }
};

TEST(ChipProgramTest, CopperBreakpointsStopBeforeTheirInstructionAndResumeThroughIt)
{
    CopperDouble machine;
    ASSERT_TRUE(machine.program.Started());
    machine.program.Run(6);
    std::set<uint32_t> bands;
    for (int i = 0; i < 2; ++i) {
        machine.program.Run(1);
        bands.insert(machine.Band());
    }
    ASSERT_EQ(bands, (std::set<uint32_t>{0xFF0000u, 0x00FF00u})) << "the lists do not alternate";

    // A copper watch on list A's MOVE to COLOR00: the machine stops at line $40 before the MOVE.
    ASSERT_TRUE(machine.Run("w 0 1004 4 COP R"));
    int runs = 0;
    while (!machine.breakPending() && runs < 4) {
        machine.program.Run(1);
        ++runs;
    }
    ASSERT_LE(runs, 2) << "no stop at the copper breakpoint";
    EXPECT_EQ(machine.Line(), 0x40);
    EXPECT_NE(machine.Stored(0x180), 0x0F00) << "the MOVE ran before the stop";
    uint32_t pc = 0, address = 0, value = 0, access = 0, size = 0, source = 0, reserved = 0;
    ASSERT_TRUE(machine.program.Core()
                    .Get<int (*)(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)>(
                        "vsl_get_last_memwatch2")(&pc, &address, &value, &access, &size, &source, &reserved));
    EXPECT_EQ(address, 0x1004u);
    EXPECT_EQ(source, 0x200u);

    // Resuming runs the MOVE (the band of that frame is red) and stops again two frames later.
    machine.program.Run(1);
    EXPECT_FALSE(machine.breakPending());
    EXPECT_EQ(machine.Band(), 0xFF0000u);
    EXPECT_EQ(machine.Stored(0x180), 0x0000);  // the list's line $60 MOVE ran too
    machine.program.Run(2);
    EXPECT_TRUE(machine.breakPending());
    EXPECT_EQ(machine.Line(), 0x40);

    // A watch on list B's instruction, or one for the CPU only, does not stop at list A's.
    ASSERT_TRUE(machine.Run("w 0"));
    ASSERT_TRUE(machine.Run("w 1 1004 4 CPU R"));
    machine.program.Run(5);
    EXPECT_FALSE(machine.breakPending());
    ASSERT_TRUE(machine.Run("w 1"));
}

TEST(ChipProgramTest, HeldRegistersKeepTheirValueAgainstCopperMovesAndCpuWrites)
{
    CopperDouble machine;
    ASSERT_TRUE(machine.program.Started());
    machine.program.Run(6);
    struct Case {
        const char* what;
        vsl::builtin::ProtectRecord record;
        std::set<uint32_t> bands;  // over two frames
    };
    const Case cases[] = {
        // Blocked: the MOVEs are dropped and COLOR00 keeps the reset black.
        {"blocked colour", {0xDFF180, 2, 0, 2, 0, 0}, {0x000000u}},
        // COLOR00 held at blue: the copper's MOVEs write blue instead.
        {"held colour", {0xDFF180, 2, 1, 2, 0, 0x000F}, {0x0000FFu}},
        // COP1LC held at list A: the CPU's long writes of list B are replaced, list A runs every frame.
        {"held list pointer", {0xDFF080, 4, 1, 4, 0, 0x1000}, {0xFF0000u}},
        // The low byte of COLOR00 alone: green and blue come from the hold, red from the MOVE.
        {"held byte", {0xDFF181, 1, 1, 1, 0, 0x0F}, {0xFF00FFu, 0x0000FFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(machine.protect(&c.record, 1), 1);
        machine.program.Run(2);
        std::set<uint32_t> bands;
        for (int i = 0; i < 2; ++i) {
            machine.program.Run(1);
            bands.insert(machine.Band());
        }
        EXPECT_EQ(bands, c.bands);
        ASSERT_EQ(machine.protect(nullptr, 0), 1);
    }
    // Released, the lists alternate again.
    machine.program.Run(3);
    std::set<uint32_t> bands;
    for (int i = 0; i < 2; ++i) {
        machine.program.Run(1);
        bands.insert(machine.Band());
    }
    EXPECT_EQ(bands, (std::set<uint32_t>{0xFF0000u, 0x00FF00u}));
}

// A program that sets a colour from the CPU a different number of times each frame makes the machine's
// state a few bytes longer or shorter from frame to frame; the state the core hands out keeps one size
// all the same (a frame history keeps a machine's states at one size and starts afresh when it
// changes), padded after the length its header gives, and a padded frame-start state loads back.
TEST(ChipProgramTest, TheSaveStateKeepsOneSizeWhileTheFramesPaletteWritesVary)
{
    ChipProgram program("palettewrites");
    ASSERT_TRUE(program.Started());
    HeadlessCore& core = program.Core();
    auto capture = core.Get<void (*)(int)>("vsl_set_state_capture");
    auto frameStart = core.Get<size_t (*)(void*, size_t, uint64_t*)>("vsl_get_frame_start_state");
    auto serializeSize = core.Get<size_t (*)()>("retro_serialize_size");
    ASSERT_TRUE(capture && frameStart && serializeSize);
    program.Run(10);
    capture(1);
    std::set<size_t> sizes, lengths;
    std::vector<uint8_t> saved;
    uint64_t shownAfter = 0;
    for (int frame = 0; frame < 16; ++frame) {
        program.Run(1);
        uint64_t tag = 0;
        std::vector<uint8_t> state(frameStart(nullptr, 0, &tag));
        ASSERT_GT(state.size(), 20u);
        ASSERT_EQ(frameStart(state.data(), state.size(), &tag), state.size());
        sizes.insert(state.size());
        sizes.insert(serializeSize());
        const size_t length = HeadlessCore::StateLength(state);
        ASSERT_LE(length, state.size());
        EXPECT_TRUE(std::all_of(state.begin() + long(length), state.end(), [](uint8_t b) { return b == 0; }));
        lengths.insert(length);
        if (frame == 8) saved = state;
        if (frame == 9) shownAfter = program.Picture().Hash();
    }
    EXPECT_GT(lengths.size(), 1u) << "the frames' palette writes did not change the state's length";
    EXPECT_EQ(sizes.size(), 1u) << "the state changed its size from frame to frame";
    ASSERT_TRUE(core.LoadState(saved)) << core.StateError();
    program.Run(1);
    EXPECT_EQ(program.Picture().Hash(), shownAfter);
}

}  // namespace
