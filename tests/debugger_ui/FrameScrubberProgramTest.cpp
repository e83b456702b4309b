// The frame scrubber's data on a program of known timing booted as the Kickstart (scrub.s): its copper
// list waits for three lines and writes COLOR00 after each, raising the copper interrupt after one of
// them; the CPU sleeps in STOP until that interrupt, then starts one blit and calls two functions. The
// lines are read from the program's source, the functions' addresses from m68k-linux-gnu-nm of its
// ELF, never from our records: the Copper's COLOR00 ticks stand at the source's wait lines, the blit
// bar and the end of the idle span at the interrupt's line, each work_inner band runs from the
// function's first instruction to its RTS, and the scrubber's axis puts those lines where the frame's
// share of them falls on the canvas.

#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/ProfileService.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "ui/debugger/FrameScrubberAxis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::core::FrameActivity;

constexpr uint32_t kRom = 0xF80000;
const std::string kSource = std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/scrub.s";
const std::string kElf = std::string(VSL_CHIP_PROGRAMS) + "/scrub.elf";

struct SourceTiming {
    std::vector<uint32_t> colourLines;  // lines of the waits followed by a COLOR00 write
    uint32_t interruptLine = 0;         // the wait whose writes raise the copper interrupt
};

// The copper list as the source spells it: ".word 0xLLHH,0xFFFE, COLOR00,..." and, on the next line,
// ".word INTREQ,0x8010" after the wait that raises the interrupt.
SourceTiming ReadSourceTiming()
{
    SourceTiming timing;
    std::ifstream in(kSource);
    const std::regex wait(R"(\.word\s+0x([0-9A-Fa-f]{2})[0-9A-Fa-f]{2},0xFFFE,\s*COLOR00)");
    const std::regex interrupt(R"(\.word\s+INTREQ,0x8010)");
    uint32_t lastWait = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, wait)) {
            lastWait = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
            timing.colourLines.push_back(lastWait);
        } else if (std::regex_search(line, interrupt)) {
            timing.interruptLine = lastWait;
        }
    }
    return timing;
}

// nm's text symbols in address order.
std::vector<std::pair<uint32_t, std::string>> NmSymbols()
{
    std::vector<std::pair<uint32_t, std::string>> symbols;
    std::istringstream lines(vsl::testing::CommandOutput("m68k-linux-gnu-nm -n " + kElf));
    for (std::string address, type, name; lines >> address >> type >> name;)
        if (type == "t" || type == "T")
            symbols.emplace_back(static_cast<uint32_t>(std::stoul(address, nullptr, 16)), name);
    return symbols;
}

class FrameScrubberProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        timing = ReadSourceTiming();
        ASSERT_EQ(timing.colourLines.size(), 3u) << "the copper list in " << kSource << " was not read";
        ASSERT_NE(timing.interruptLine, 0u);
        symbols = NmSymbols();
        ASSERT_FALSE(symbols.empty()) << "no symbols from m68k-linux-gnu-nm " << kElf;
        emulator = vsl::test::StartChipProgram("scrub", 5);
        ASSERT_NE(emulator, nullptr);
        emulator->SetCpuTraceEnabled(true);
        emulator->SetDebugDma(1);
        vsl::core::FunctionSymbolTable table;
        table.SetSymbols(vsl::core::FunctionSymbolTable::ParseNmListing(
            vsl::testing::CommandOutput("m68k-linux-gnu-nm " + kElf), kRom));
        profile.SetSymbols(table, {{kRom, 0x80000}});
        harvest.Activity().SetFunctionResolver([this](uint32_t pc) { return profile.FunctionAt(pc); });
        // Two whole frames with the trace and the slot record on; the second is the one looked at.
        for (int i = 0; i < 3; ++i) {
            emulator->StepOneFrame(true);
            harvest.Harvest(emulator.get());
        }
    }
    uint32_t Symbol(const std::string& name) const
    {
        for (const auto& [address, symbol] : symbols)
            if (symbol == name) return address;
        ADD_FAILURE() << "nm has no " << name;
        return 0;
    }
    // The address of the symbol after `name`: where its code ends.
    uint32_t SymbolAfter(const std::string& name) const
    {
        for (size_t i = 0; i + 1 < symbols.size(); ++i)
            if (symbols[i].second == name) return symbols[i + 1].first;
        ADD_FAILURE() << "nm has nothing after " << name;
        return 0;
    }

    SourceTiming timing;
    std::vector<std::pair<uint32_t, std::string>> symbols;
    std::unique_ptr<AmigaEmulator> emulator;
    vsl::core::ProfileService profile;
    vsl::core::DebugFrameHarvest harvest;
};

TEST_F(FrameScrubberProgramTest, TicksBarsAndIdleStandAtTheSourcesLines)
{
    const FrameActivity& a = harvest.Activity();
    // Copper: the COLOR00 writes stand at the source's wait lines, in order.
    std::vector<uint32_t> colourLines;
    for (const AmigaEmulator::CopperExecEvent& e : a.CopperEvents())
        if (e.first == 0x0180) colourLines.push_back(e.line);
    EXPECT_EQ(colourLines, timing.colourLines);
    // One blit, started on the line whose wait raised the interrupt the CPU slept for.
    ASSERT_EQ(a.Blits().size(), 1u);
    EXPECT_EQ(a.Blits()[0].startLine, timing.interruptLine);
    EXPECT_FALSE(a.Blits()[0].event.byCopper);
    EXPECT_EQ(a.Blits()[0].event.bltcon0, 0x09F0);
    // The CPU's sleep until that interrupt is an idle span ending on that line; it sleeps again after
    // its work until the frame ends.
    ASSERT_TRUE(a.IdleMarkersSeen());
    bool endsAtInterrupt = false;
    for (const FrameActivity::IdleSpan& span : a.IdleSpans())
        endsAtInterrupt |= FrameActivity::LineOf(span.end) == timing.interruptLine;
    EXPECT_TRUE(endsAtInterrupt);
    ASSERT_FALSE(a.IdleSpans().empty());
    EXPECT_EQ(a.IdleSpans().back().end, FrameActivity::kFrameLRefs);
    // While it sleeps it executes nothing: no instruction starts on a line between the two.
    const uint32_t quiet = (timing.colourLines[0] + timing.interruptLine) / 2;
    EXPECT_EQ(a.LineInstructions()[quiet], 0u);
    EXPECT_GT(a.LineInstructions()[timing.interruptLine], 0u);
    // The blitter's slots are counted on the blit's line.
    ASSERT_TRUE(a.HasDma());
    EXPECT_GT(a.LineDma()[timing.interruptLine][5], 0u);
    const FrameActivity::Totals totals = a.GetTotals();
    EXPECT_EQ(totals.blits, 1);
    EXPECT_EQ(totals.copperBlits, 0);

    // The scrubber's axis: at zoom 1 a 1000-pixel canvas puts line L at L x 228 / 71364 of its width.
    vsl::ui::FrameScrubberAxis axis;
    axis.Place(100.0f, 1000.0f);
    for (uint32_t line : timing.colourLines) {
        const float expected = 100.0f + 1000.0f * static_cast<float>(line) * 228.0f / 71364.0f;
        const auto& events = a.CopperEvents();
        const auto tick = std::find_if(events.begin(), events.end(),
                                       [&](const auto& e) { return e.first == 0x0180 && e.line == line; });
        ASSERT_NE(tick, events.end());
        const float x = axis.LRefToX(static_cast<float>(FrameActivity::LRef(tick->line, tick->clock)));
        EXPECT_GE(x, expected);
        EXPECT_LT(x, expected + 1000.0f / 313.0f) << "the tick of line " << line;
    }
}

TEST_F(FrameScrubberProgramTest, FunctionBandsRunFromEntryToReturnAsNmPlacesThem)
{
    const FrameActivity& a = harvest.Activity();
    const uint32_t entry = Symbol("work_inner");
    const uint32_t rts = SymbolAfter("work_inner") - 2;  // the function's last instruction
    std::vector<const vsl::core::CallFrame*> inner;
    for (const vsl::core::CallFrame& band : a.FlatBands())
        if (band.name == "work_inner") inner.push_back(&band);
    // work_outer calls it four times a frame.
    ASSERT_EQ(inner.size(), 4u);
    for (const vsl::core::CallFrame* band : inner) {
        EXPECT_EQ(band->address, entry);
        const FrameActivity::CpuSpan* first = a.FindCpuSpan(band->startLRef);
        const FrameActivity::CpuSpan* last = a.FindCpuSpan(band->endLRef - 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(first->pc, entry);
        EXPECT_EQ(last->pc, rts);
    }
    // Between the calls work_outer runs: its band sits between two inner ones.
    const auto& bands = a.FlatBands();
    const auto firstInner =
        std::find_if(bands.begin(), bands.end(), [](const auto& b) { return b.name == "work_inner"; });
    ASSERT_NE(firstInner, bands.end());
    ASSERT_NE(firstInner + 1, bands.end());
    EXPECT_EQ((firstInner + 1)->name, "work_outer");
    EXPECT_EQ((firstInner + 1)->address, Symbol("work_outer"));
    // The bands start on the interrupt's line or after, where the CPU woke.
    EXPECT_GE(FrameActivity::LineOf(inner.front()->startLRef), timing.interruptLine);
}

// A beam break on a line between two of the copper's waits stops the machine inside the frame: the
// harvest says so, at the beam position the core reports, on that line; a second break further down
// the same frame moves the stop with the beam though no new frame's records come; once the frame runs
// to its end the frame is whole again.
TEST_F(FrameScrubberProgramTest, ABreakInsideTheFrameIsTheStopTheHarvestReportsUntilTheFrameEnds)
{
    EXPECT_FALSE(harvest.Activity().StoppedInside());
    const int line = static_cast<int>((timing.interruptLine + timing.colourLines[2]) / 2);
    emulator->ArmBeamBreak(line, -1);
    emulator->StepOneFrame(true);
    ASSERT_TRUE(emulator->IsPartialFrame()) << "the beam break did not stop the frame";
    emulator->ArmBeamBreak(-1, -1);
    harvest.Harvest(emulator.get());
    int beamLine = 0, beamClock = 0;
    ASSERT_TRUE(emulator->GetBeamPosition(beamLine, beamClock));
    EXPECT_EQ(beamLine, line);
    ASSERT_TRUE(harvest.Activity().StoppedInside());
    EXPECT_EQ(harvest.Activity().StopLRef(), FrameActivity::LRef(uint32_t(beamLine), uint32_t(beamClock)));

    // Ten lines on, in the same frame: the stop is where the beam is now.
    emulator->ArmBeamBreak(line + 10, -1);
    emulator->StepOneFrame(true);
    ASSERT_TRUE(emulator->IsPartialFrame());
    emulator->ArmBeamBreak(-1, -1);
    harvest.Harvest(emulator.get());
    ASSERT_TRUE(emulator->GetBeamPosition(beamLine, beamClock));
    EXPECT_EQ(beamLine, line + 10);
    EXPECT_EQ(harvest.Activity().StopLRef(), FrameActivity::LRef(uint32_t(beamLine), uint32_t(beamClock)));

    emulator->RunToFrameEnd();
    ASSERT_FALSE(emulator->IsPartialFrame());
    harvest.Harvest(emulator.get());
    EXPECT_FALSE(harvest.Activity().StoppedInside());
    EXPECT_EQ(harvest.Activity().StopLRef(), 0u);
}

// A breakpoint on the instruction after the program's call of work_outer (m68k-linux-gnu-objdump of the
// ELF places it) stops the machine inside a frame, when the frame's work has just ended. The frame's
// activity is that frame's from its start to the stop: the COLOR00 ticks of the source's waits above
// the stop's line and not the one below it, the blit started at the interrupt, and from work_outer's
// entry exactly the instructions the source's loops make it run (moveq, then per outer round a BSR,
// work_inner's MOVE, its ADD and DBRA per inner round and its RTS, and the outer DBRA; the RTS last)
// and the one the breakpoint holds, nothing after the stop: the void begins where the beam stands. The last whole frame stays what the
// profile reads (the frontend's trace and its three ticks). A second stop further down the same frame
// gives the ticks up to there; and once the frame runs to its end, its records before the first stop
// are the ones the stop gave.
TEST_F(FrameScrubberProgramTest, AtAStopInsideAFrameTheActivityIsThatFramesUpToTheStop)
{
    // The loop counts as scrub.s sets them: work_outer's moveq and work_inner's move.w.
    std::ifstream in(kSource);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch outer, inner;
    ASSERT_TRUE(std::regex_search(text, outer, std::regex(R"(work_outer:\s*\n\s*moveq\s+#(\d+),%d7)")));
    ASSERT_TRUE(std::regex_search(text, inner, std::regex(R"(work_inner:\s*\n\s*move\.w\s+#(\d+),%d0)")));
    const size_t innerRounds = std::stoul(inner[1]) + 1, outerRounds = std::stoul(outer[1]) + 1;
    const size_t innerRun = 1 + 2 * innerRounds + 1;                   // move.w, add.l/dbra a round, rts
    const size_t expected = 1 + outerRounds * (1 + innerRun + 1) + 1;  // moveq, bsr + inner + dbra a round, rts

    // The instruction after "bsr work_outer", as the disassembler lists the ELF.
    uint32_t after = 0;
    {
        std::istringstream lines(vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d " + kElf));
        const std::regex insn(R"(^\s*([0-9a-f]+):\s)");
        bool next = false;
        for (std::string line; std::getline(lines, line) && after == 0;) {
            std::smatch m;
            if (!std::regex_search(line, m, insn)) continue;
            if (next) after = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
            next = line.find("bsr") != std::string::npos && line.find("<work_outer>") != std::string::npos;
        }
    }
    ASSERT_NE(after, 0u) << "objdump shows no call of work_outer in " << kElf;

    ASSERT_TRUE(emulator->ArmOneShotBreakpoint(after, 20000000));
    emulator->ArmDebugTrace();
    bool stopped = false;
    for (int run = 0; run < 4 && !stopped; ++run) {
        emulator->RunForStep();
        stopped = emulator->IsDebugBreakPending();
    }
    ASSERT_TRUE(stopped) << "the breakpoint after the call of work_outer did not stop the machine";
    ASSERT_TRUE(emulator->IsPartialFrame());
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emulator->GetCpuState(cpu));
    ASSERT_EQ(cpu.pc, after);
    harvest.Harvest(emulator.get());
    int beamLine = 0, beamClock = 0;
    ASSERT_TRUE(emulator->GetBeamPosition(beamLine, beamClock));
    const uint32_t stop = FrameActivity::LRef(uint32_t(beamLine), uint32_t(beamClock));
    ASSERT_GT(uint32_t(beamLine), timing.interruptLine);
    ASSERT_LT(uint32_t(beamLine), timing.colourLines[2]);

    const FrameActivity& a = harvest.Activity();
    ASSERT_TRUE(a.StoppedInside());
    EXPECT_TRUE(a.ShowsRunningFrame());
    EXPECT_EQ(a.StopLRef(), stop);
    const auto ticksBefore = [&a](uint32_t limit) {
        std::vector<uint32_t> lines;
        for (const AmigaEmulator::CopperExecEvent& e : a.CopperEvents())
            if (e.first == 0x0180 && FrameActivity::LRef(e.line, e.clock) < limit) lines.push_back(e.line);
        return lines;
    };
    EXPECT_EQ(ticksBefore(FrameActivity::kFrameLRefs),
              std::vector<uint32_t>(timing.colourLines.begin(), timing.colourLines.begin() + 2));
    ASSERT_EQ(a.Blits().size(), 1u);
    EXPECT_EQ(a.Blits()[0].startLine, timing.interruptLine);
    // The instructions from work_outer's entry to the stop.
    const std::vector<FrameActivity::CpuSpan>& spans = a.CpuSpans();
    const auto entry = std::find_if(spans.begin(), spans.end(),
                                    [&](const FrameActivity::CpuSpan& s) { return s.pc == Symbol("work_outer"); });
    ASSERT_NE(entry, spans.end()) << "work_outer did not run before the stop";
    // The core logs an instruction as it begins: the one the breakpoint holds stands last, at the stop.
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(size_t(spans.end() - entry), expected + 1);
    EXPECT_EQ(spans.end()[-2].pc, Symbol("work_inner") - 2)
        << "the instruction before the stop is not work_outer's RTS";
    EXPECT_EQ(spans.back().pc, after);
    EXPECT_EQ(spans.back().start, stop);
    // Nothing of the frame after the stop: that part is void.
    for (const FrameActivity::CpuSpan& span : spans) EXPECT_LE(span.start, stop);
    for (const AmigaEmulator::CopperExecEvent& e : a.CopperEvents())
        EXPECT_LE(FrameActivity::LRef(e.line, e.clock), stop);
    for (const FrameActivity::IdleSpan& span : a.IdleSpans()) EXPECT_LE(span.end, stop);
    for (uint32_t below = uint32_t(beamLine) + 1; below < uint32_t(FrameActivity::kLines); ++below)
        ASSERT_EQ(a.LineInstructions()[below], 0u) << "an instruction on line " << below << ", below the stop";
    // The picture's frame, which the profile reads, is the last whole one: all three ticks, and its
    // trace runs on past the point where the stopped one ends.
    std::vector<AmigaEmulator::CopperExecEvent> whole(16384);
    whole.resize(size_t(std::max(0, emulator->GetCopperExecEvents(whole.data(), int(whole.size())))));
    std::vector<uint32_t> wholeTicks;
    for (const AmigaEmulator::CopperExecEvent& e : whole)
        if (e.first == 0x0180) wholeTicks.push_back(e.line);
    EXPECT_EQ(wholeTicks, timing.colourLines);
    std::vector<AmigaEmulator::CpuTraceEntry> trace(50000);
    const int traced = emulator->GetCpuTrace(trace.data(), int(trace.size()));
    EXPECT_GT(traced, int(spans.size()));
    ASSERT_EQ(a.WholeFrameBlits().size(), 1u);
    const size_t firstStop = spans.size();
    const std::vector<FrameActivity::CpuSpan> stopSpans = spans;

    // Further down the same frame, past the last wait: its tick is there now.
    emulator->ArmBeamBreak(int(timing.colourLines[2]) + 4, -1);
    emulator->StepOneFrame(true);
    ASSERT_TRUE(emulator->IsPartialFrame());
    emulator->ArmBeamBreak(-1, -1);
    harvest.Harvest(emulator.get());
    ASSERT_TRUE(a.ShowsRunningFrame());
    EXPECT_EQ(FrameActivity::LineOf(a.StopLRef()), timing.colourLines[2] + 4);
    EXPECT_EQ(ticksBefore(FrameActivity::kFrameLRefs), timing.colourLines);
    EXPECT_GE(a.CpuSpans().size(), firstStop);

    // The frame run to its end: what it holds before the first stop is what that stop showed.
    emulator->RunToFrameEnd();
    ASSERT_FALSE(emulator->IsPartialFrame());
    harvest.Harvest(emulator.get());
    EXPECT_FALSE(a.StoppedInside());
    EXPECT_FALSE(a.ShowsRunningFrame());
    std::vector<std::pair<uint32_t, uint32_t>> before, atStop;
    for (const FrameActivity::CpuSpan& span : a.CpuSpans())
        if (span.start <= stop) before.emplace_back(span.start, span.pc);
    for (const FrameActivity::CpuSpan& span : stopSpans) atStop.emplace_back(span.start, span.pc);
    EXPECT_EQ(before, atStop);
    EXPECT_EQ(ticksBefore(stop), std::vector<uint32_t>(timing.colourLines.begin(), timing.colourLines.begin() + 2));
}

// A beam break between the copper's first wait and the one that wakes the CPU stops the frame while
// the CPU sleeps: the stopped frame has the first COLOR00 tick alone, no blit yet, and its sleep is a
// span cut at the stop. The blit the picture shows, the last whole frame's, is still the one a pin
// of its start finds; a start no blit has finds none.
TEST_F(FrameScrubberProgramTest, AStopBeforeTheFramesBlitKeepsThePicturesBlitPinnable)
{
    const uint32_t line = (timing.colourLines[0] + timing.interruptLine) / 2;
    emulator->ArmBeamBreak(static_cast<int>(line), -1);
    emulator->StepOneFrame(true);
    ASSERT_TRUE(emulator->IsPartialFrame()) << "the beam break did not stop the frame";
    emulator->ArmBeamBreak(-1, -1);
    harvest.Harvest(emulator.get());
    const FrameActivity& a = harvest.Activity();
    ASSERT_TRUE(a.ShowsRunningFrame());
    ASSERT_EQ(FrameActivity::LineOf(a.StopLRef()), line);
    std::vector<uint32_t> ticks;
    for (const AmigaEmulator::CopperExecEvent& e : a.CopperEvents())
        if (e.first == 0x0180) ticks.push_back(e.line);
    EXPECT_EQ(ticks, std::vector<uint32_t>{timing.colourLines[0]});
    EXPECT_TRUE(a.Blits().empty());
    ASSERT_FALSE(a.IdleSpans().empty());
    EXPECT_EQ(a.IdleSpans().back().end, a.StopLRef());
    EXPECT_TRUE(a.IdleSpans().back().clampedEnd);

    ASSERT_EQ(a.WholeFrameBlits().size(), 1u);
    const vsl::core::BlitRecord& shown = a.WholeFrameBlits()[0];
    EXPECT_EQ(shown.startLine, timing.interruptLine);
    int index = -1;
    ASSERT_EQ(a.FindBlit(shown.id, &index), &shown);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(a.FindBlit(shown.id + 1), nullptr);

    // The frame run to its end has the blit itself again.
    emulator->RunToFrameEnd();
    harvest.Harvest(emulator.get());
    ASSERT_EQ(a.Blits().size(), 1u);
    EXPECT_EQ(a.FindBlit(a.Blits()[0].id), &a.Blits()[0]);
}

}  // namespace
