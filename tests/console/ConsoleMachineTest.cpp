// The console against the real machine: AROS boots a disk whose startup-sequence runs gdbtest (it
// prints where it was loaded and where its eight known bytes are, then counts), and the console window
// runs commands through its programmatic entry as a user would type them. Every answer is checked
// independently: memory through a second access built from the emulator, code against objdump of the
// program's ELF, registers against the emulator's CPU state.

#include "console/ARConsoleView.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/EmulatorStateStore.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryLocks.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/TestDiscImage.h"
#include "tests/amigacore/ProgramBoot.h"
#include "tests/app/LoopbackPort.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/HostPathDialog.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using vsl::AmigaEmulator;
using vsl::core::SerialPortTarget;
namespace fs = std::filesystem;

const std::string kPrograms = VSL_DISK_PROGRAMS;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// objdump's instructions of one function: link address and raw bytes as upper-case hex without blanks.
std::vector<std::pair<uint32_t, std::string>> ObjdumpFunction(const std::string& elf, const std::string& function)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    std::istringstream dump(vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d " + elf));
    static const std::regex kRow(R"(^\s*([0-9a-f]+):\s+((?:[0-9a-f]{4} )+)\s*)");
    bool inside = false;
    for (std::string line; std::getline(dump, line);) {
        if (line.find("<" + function + ">:") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::smatch match;
        if (!std::regex_search(line, match, kRow)) break;
        std::string bytes;
        for (char c : match[2].str())
            if (c != ' ') bytes += char(std::toupper(static_cast<unsigned char>(c)));
        out.emplace_back(uint32_t(std::stoul(match[1], nullptr, 16)), bytes);
    }
    return out;
}

class ConsoleMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"gdbtest"}); !missing.empty())
            GTEST_SKIP() << missing;
        const std::string failed = vsl::testing::BootProgram(
            view, kPrograms, "gdbtest", [this](const std::string& line) { places.Read(line); },
            [this] { return places.rounds >= 2; });
        ASSERT_EQ(failed, "");
        ASSERT_NE(base, 0u) << "the program never said where it was loaded";
        ASSERT_TRUE(view.IsPaused());
        console = std::make_unique<vsl::ui::ARConsoleView>(&view, &registry, VSL_SOURCE_DIR "/assets");
    }

    // The console's refusal of a feature the loaded core lacks: the built-in core (its version text, as
    // the core library reports it) is named as itself, never as another core.
    std::string CoreLacks(const std::string& feature, const std::string& since)
    {
        const std::string version = view.GetEmulator().GetCoreVersion();
        if (version.rfind("Vislanto built-in core", 0) == 0) return "Error: the built-in core has no " + feature;
        return "Error: this PuAE core has no " + feature + " (" + since + ")";
    }

    // Guest memory as the emulator has it now, independent of the console's own access.
    std::vector<uint8_t> Memory(uint32_t address, size_t length)
    {
        vsl::core::ArMemoryAccess access;
        vsl::BuildEmulatorMemoryAccess(access, &view.GetEmulator());
        std::vector<uint8_t> out(length);
        access.Read(address, out.data(), length, nullptr);
        return out;
    }

    vsl::ui::EmulatorView view;
    vsl::core::BreakpointRegistry registry{[this] {
        vsl::core::BreakpointMachine machine =
            vsl::MakeBreakpointMachine([this]() -> AmigaEmulator* { return &view.GetEmulator(); });
        machine.stopWasBreak = [this] { return view.LastStopWasBreak(); };
        return machine;
    }()};
    std::unique_ptr<vsl::ui::ARConsoleView> console;
    vsl::testing::GdbtestPlaces places;
    const uint32_t& base = places.base;
    const uint32_t& bytes = places.bytes;
};

TEST_F(ConsoleMachineTest, MemoryCodeAndRegistersOfTheRunningAmigaThroughTheConsole)
{
    // The dump row of the program's eight known bytes, exactly as printed.
    std::vector<std::string> rows = Lines(console->RunCommandCapture(fmt::format("M {:X}", bytes)));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].substr(0, 29), fmt::format("{:08X}: 1122 3344 5566 7788", bytes));

    // The listing ends with the cursor on a fresh row under it, so a command typed next does not land
    // on the dump row.
    vsl::ui::ARConsoleTerminal& terminal = console->Terminal();
    ASSERT_GE(terminal.CursorRow(), 1);
    EXPECT_EQ(terminal.GetLineText(terminal.CursorRow()), "");
    EXPECT_EQ(terminal.GetLineText(terminal.CursorRow() - 1).substr(0, 29), rows[0].substr(0, 29));
    EXPECT_EQ(terminal.CursorCol(), 0);

    // Typing over the third byte and pressing Return on the row changes guest memory; the row is
    // redrawn from memory and the next row follows, the cursor at its data column.
    int row = -1;
    for (int r = 0; r < terminal.LineCount(); ++r)
        if (terminal.GetLineText(r).substr(0, 29) == rows[0].substr(0, 29)) row = r;
    ASSERT_GE(row, 0);
    terminal.SetCursor(row, 15);
    terminal.TypeChar('A');
    terminal.TypeChar('B');
    terminal.onReturn(row, terminal.GetLineTextRaw(row));
    EXPECT_EQ(Memory(bytes, 8), (std::vector<uint8_t>{0x11, 0x22, 0xAB, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(terminal.GetLineText(row).substr(0, 29), fmt::format("{:08X}: 1122 AB44 5566 7788", bytes));
    EXPECT_EQ(terminal.GetLineText(row + 1).substr(0, 10), fmt::format("{:08X}: ", bytes + 16));
    EXPECT_EQ(terminal.CursorRow(), row + 1);
    EXPECT_EQ(terminal.CursorCol(), 10);

    // A write into the ROM is refused and changes nothing.
    const std::vector<uint8_t> rom = Memory(0xF80000, 16);
    rows = Lines(console->RunCommandCapture("M F80000"));
    std::string romRow = rows.at(0);
    romRow.replace(10, 4, rom[0] == 0x12 ? "3434" : "1212");
    console->ExecuteCommandLine(romRow);
    EXPECT_EQ(Memory(0xF80000, 16), rom);
    EXPECT_NE(console->Describe().find("Error: WRITE PROTECTED"), std::string::npos);

    // Disassembly of Tick as loaded lists objdump's instructions byte for byte.
    const std::string elf = kPrograms + "/gdbtest.elf";
    const std::map<std::string, uint32_t> symbols = vsl::testing::ElfSymbols(elf);
    const std::vector<std::pair<uint32_t, std::string>> expected = ObjdumpFunction(elf, "Tick");
    ASSERT_FALSE(expected.empty());
    const uint32_t tick = base + (symbols.at("Tick") - symbols.at("_start"));
    rows = Lines(console->RunCommandCapture(fmt::format("DD {:X}", tick)));
    ASSERT_GE(rows.size(), expected.size());
    // Absolute operands were relocated by the loader, so each row is compared by address, opcode word and
    // length.
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint32_t at = base + (expected[i].first - symbols.at("_start"));
        ASSERT_EQ(rows[i].substr(0, 10), fmt::format("{:08X}: ", at)) << rows[i];
        std::string ours;
        for (size_t c = 10; c < rows[i].size() && rows[i].substr(c, 2) != "  "; ++c)
            if (rows[i][c] != ' ') ours += rows[i][c];
        EXPECT_EQ(ours.size(), expected[i].second.size()) << rows[i];
        EXPECT_EQ(ours.substr(0, 4), expected[i].second.substr(0, 4)) << rows[i];
    }

    // R shows the CPU state the emulator reports, then the instruction at the PC.
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    rows = Lines(console->RunCommandCapture("R"));
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], fmt::format("D0={:08X} D1={:08X} D2={:08X} D3={:08X}", cpu.d[0], cpu.d[1], cpu.d[2], cpu.d[3]));
    EXPECT_EQ(rows[3], fmt::format("A4={:08X} A5={:08X} A6={:08X} A7={:08X}", cpu.a[4], cpu.a[5], cpu.a[6], cpu.a[7]));
    EXPECT_EQ(rows[4].substr(0, 19), fmt::format("PC={:08X} SR={:04X}", cpu.pc, cpu.sr));
    EXPECT_EQ(rows.back().substr(0, 10), fmt::format("{:08X}: ", cpu.pc));

    // Changing a register with R, and by typing over a printed register row.
    EXPECT_EQ(console->RunCommandCapture("R d2 1234abcd"), "Set D2=$1234ABCD");
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    EXPECT_EQ(cpu.d[2], 0x1234ABCDu);
    console->ExecuteCommandLine(fmt::format("D0={:08X} D1={:08X} D2=1234ABCD D3=00C0FFEE", cpu.d[0], cpu.d[1]));
    const uint32_t d1 = cpu.d[1];
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    EXPECT_EQ(cpu.d[3], 0x00C0FFEEu);
    EXPECT_EQ(cpu.d[1], d1);

    // The calculator and the same answer typed and captured.
    EXPECT_EQ(console->RunCommandCapture("? 1+2"), "= $3 = !3 = %11");
    const std::string typed = console->RunCommandCapture(fmt::format("M {:X}", bytes));
    EXPECT_EQ(Lines(typed).at(0).substr(0, 29), fmt::format("{:08X}: 1122 AB44 5566 7788", bytes));

    // Assembling a NOP over the program's first instruction of Tick writes 4E71 there.
    rows = Lines(console->RunCommandCapture(fmt::format("A {:X}", tick)));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], fmt::format("Assembling at ${:08X} - type over, ESC to exit.", tick));
    console->ExecuteCommandLine("nop");
    EXPECT_EQ(Memory(tick, 2), (std::vector<uint8_t>{0x4E, 0x71}));
    console->Interpreter().CancelInteractive();

    // Custom registers by the names of the register description file, their value as the chips have it.
    uint16_t dmacon = 0;
    ASSERT_TRUE(view.GetEmulator().ReadCustomRegisterWord(0x002, dmacon));
    EXPECT_EQ(console->RunCommandCapture("E 2"), fmt::format("DFF002 DMACONR      = {:04X}", dmacon));
    rows = Lines(console->RunCommandCapture("DCHIP dmaconr"));
    ASSERT_GE(rows.size(), 4u) << console->RunCommandCapture("DCHIP dmaconr");
    EXPECT_EQ(rows[0], fmt::format("DMACONR ($DFF002) = ${:04X}", dmacon));
    EXPECT_EQ(rows[1], "Bits        Field            Value");
    const auto dmaen =
        std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("Bit 09", 0) == 0; });
    ASSERT_NE(dmaen, rows.end()) << console->RunCommandCapture("DCHIP dmaconr");
    EXPECT_EQ(dmaen->substr(dmaen->size() - 1), (dmacon & 0x200) ? "1" : "0");
    rows = Lines(console->RunCommandCapture("C 1"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 11), "COP1LC = $0");
    EXPECT_NE(console->RunCommandCapture("C 1").find("MOVE "), std::string::npos) << console->RunCommandCapture("C 1");

    // Layers hidden from the console are the emulator's masks; DISPLAY names the mode AROS set up.
    EXPECT_EQ(console->RunCommandCapture("BPL 1 OFF").substr(0, 20), "Bitplanes   $FE  BPL");
    EXPECT_EQ(view.GetEmulator().GetDisplayMasks().bitplanes, 0xFE);
    rows = Lines(console->RunCommandCapture("DISPLAY RESET"));
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0].rfind("Screen: ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("bpl"), std::string::npos) << rows[0];
    EXPECT_EQ(view.GetEmulator().GetDisplayMasks().bitplanes, 0xFF);

    // A command typed key by key on a fresh row prints, below that row, exactly the rows the
    // programmatic entry answers for the same line.
    for (const std::string& line : {fmt::format("DD {:X}", tick), std::string("R"), fmt::format("MM {:X}", bytes)}) {
        const std::vector<std::string> captured = Lines(console->RunCommandCapture(line));
        console->Interpreter().CancelInteractive();
        const int typedRow = terminal.MoveCursorToNewLine(false);
        ASSERT_EQ(terminal.GetLineText(typedRow), "");
        for (const char c : line) terminal.TypeChar(c);
        ASSERT_EQ(terminal.GetLineText(typedRow), line);
        terminal.onReturn(typedRow, terminal.GetLineTextRaw(typedRow));
        console->Interpreter().CancelInteractive();
        ASSERT_GE(terminal.LineCount(), typedRow + 1 + int(captured.size())) << line;
        for (size_t i = 0; i < captured.size(); ++i)
            EXPECT_EQ(terminal.GetLineText(typedRow + 1 + int(i)), captured[i]) << line << " row " << i;
    }

    // A breakpoint set with BS stops the machine G let run: the stop report names the address and shows
    // the registers; B counts the hit; S steps one instruction on; RUNTO runs to a frame and pauses.
    view.SetOnBreakCheck([this] { return registry.ConsumeLogModeBreak(); });
    view.SetOnDebugStop([this] {
        registry.OnDebugBreak();
        console->OnDebugBreak();
    });
    const auto runUntil = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            registry.FrameStep();
            view.StepEmulator();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    };
    EXPECT_EQ(console->RunCommandCapture(fmt::format("BS {:X}", tick)), fmt::format("Breakpoint set at ${:08X}", tick));
    EXPECT_EQ(console->RunCommandCapture("G"), "Emulator running.");
    ASSERT_FALSE(view.IsPaused());
    ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "no stop at Tick";
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    EXPECT_EQ(cpu.pc, tick);
    const std::string report = console->Describe();
    const size_t breakAt = report.find(fmt::format("*** BREAK AT {:08X} ***", tick));
    ASSERT_NE(breakAt, std::string::npos) << report;
    EXPECT_NE(report.find(fmt::format("D0={:08X} D1={:08X}", cpu.d[0], cpu.d[1]), breakAt), std::string::npos)
        << report;
    EXPECT_NE(report.find(fmt::format("{:08X}: 4E71", tick), breakAt), std::string::npos) << report;
    rows = Lines(console->RunCommandCapture("B"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].substr(0, 25), fmt::format("${:08X}  Enabled      1", tick));
    EXPECT_EQ(console->RunCommandCapture(fmt::format("BD {:X}", tick)),
              fmt::format("Breakpoint removed at ${:08X}", tick));
    rows = Lines(console->RunCommandCapture("S"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 10), fmt::format("{:08X}: ", tick + 2));
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    EXPECT_EQ(cpu.pc, tick + 2);
    const uint64_t runToFrame = view.GetEmulator().GetTotalFrames();
    EXPECT_EQ(console->RunCommandCapture(fmt::format("RUNTO {}", runToFrame + 5)),
              fmt::format("Running to frame {}...", runToFrame + 5));
    ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "RUNTO never paused";
    EXPECT_EQ(view.GetEmulator().GetTotalFrames(), runToFrame + 5);
    EXPECT_EQ(console->RunCommandCapture(fmt::format("RUNTO {}", runToFrame + 5)),
              fmt::format("Error: already at/past frame {0} (current {0})", runToFrame + 5));
    // A debug-output rule stops the machine at the end of the line it matches; the report shows both.
    EXPECT_EQ(console->RunCommandCapture("BKS /prefix /once gdbtest: round"),
              "KPrintF breakpoint 1 set: prefix \"gdbtest: round\", one-shot");
    EXPECT_EQ(console->RunCommandCapture("G"), "Emulator running.");
    ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "no stop on the program's line";
    const std::string kprintfReport = console->Describe();
    const size_t match = kprintfReport.rfind("*** KPRINTF MATCH \"gdbtest: round\" ***");
    ASSERT_NE(match, std::string::npos) << kprintfReport;
    EXPECT_NE(kprintfReport.find("    gdbtest: round ", match), std::string::npos) << kprintfReport;
    EXPECT_NE(kprintfReport.find("*** BREAK AT ", match), std::string::npos) << kprintfReport;
    EXPECT_EQ(console->RunCommandCapture("BK"), "No KPrintF breakpoints set.");
    view.SetOnDebugStop(nullptr);

    // STATE SAVE keeps the machine under a name; after it ran on, STATE LOAD puts it back: the frames
    // that follow are those that followed the save, picture and sound, and memory ends up the same. A
    // name the store does not have is refused and the machine stays as it was.
    {
        const fs::path states = fs::temp_directory_path() / ("vsl_console_states_" + std::to_string(::getpid()));
        fs::remove_all(states);
        vsl::core::EmulatorStateStore store(states);
        console->SetStateStore(&store);
        AmigaEmulator& machine = view.GetEmulator();
        ASSERT_TRUE(view.IsPaused());
        view.StepFrame();  // from the debug-output stop inside a frame to the next frame's start
        machine.SetFrameDigestEnabled(true);
        const uint64_t savedAt = machine.GetTotalFrames();
        EXPECT_EQ(console->RunCommandCapture("STATE SAVE a"), "Saved snapshot 'a'.");
        rows = Lines(console->RunCommandCapture("STATE"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].substr(0, 33), fmt::format("  {:<24} {:>6}", "a", savedAt));
        EXPECT_NE(rows[1].find("  memory  "), std::string::npos) << rows[1];
        const auto runFrames = [&](int count) {
            std::vector<std::pair<uint64_t, uint64_t>> digests;
            for (int i = 0; i < count; ++i) {
                view.StepFrame();
                digests.emplace_back(machine.GetLastFrameDigest().picture, machine.GetLastFrameDigest().sound);
            }
            return digests;
        };
        const std::vector<std::pair<uint64_t, uint64_t>> ranOn = runFrames(20);
        ASSERT_EQ(machine.GetTotalFrames(), savedAt + 20);
        const uint64_t ramAfter = machine.ComputeRamDigest();

        EXPECT_EQ(console->RunCommandCapture("STATE LOAD nothing"), "Error: no snapshot named 'nothing'");
        EXPECT_EQ(machine.ComputeRamDigest(), ramAfter);
        EXPECT_EQ(machine.GetTotalFrames(), savedAt + 20);

        rows = Lines(console->RunCommandCapture("STATE LOAD a"));
        ASSERT_EQ(rows.size(), 2u) << console->RunCommandCapture("STATE");
        EXPECT_EQ(rows[0], "Restored snapshot 'a'.");
        EXPECT_EQ(rows[1], fmt::format("Frame: {}", machine.GetTotalFrames()));
        EXPECT_NE(machine.ComputeRamDigest(), ramAfter) << "the load left memory as the machine ran on";
        EXPECT_EQ(runFrames(20), ranOn) << "the machine did not resume from the saved state";
        EXPECT_EQ(machine.ComputeRamDigest(), ramAfter);

        // BPL 1 OFF changes the picture the emulator delivers: the same frames from the same state,
        // with the first bitplane hidden, hash differently; shown again, they hash as before.
        EXPECT_EQ(console->RunCommandCapture("BPL 1 OFF").substr(0, 20), "Bitplanes   $FE  BPL");
        ASSERT_EQ(Lines(console->RunCommandCapture("STATE LOAD a")).at(0), "Restored snapshot 'a'.");
        const std::vector<std::pair<uint64_t, uint64_t>> hidden = runFrames(20);
        EXPECT_NE(hidden.back().first, ranOn.back().first) << "hiding bitplane 1 left the picture as it was";
        console->RunCommandCapture("DISPLAY RESET");
        ASSERT_EQ(Lines(console->RunCommandCapture("STATE LOAD a")).at(0), "Restored snapshot 'a'.");
        EXPECT_EQ(runFrames(20).back().first, ranOn.back().first);

        EXPECT_EQ(console->RunCommandCapture("STATE DEL a"), "Deleted snapshot 'a'.");
        EXPECT_EQ(console->RunCommandCapture("STATE"), "No snapshots. STATE SAVE <name> takes one.");
        machine.SetFrameDigestEnabled(false);
        console->SetStateStore(nullptr);
        fs::remove_all(states);
    }

    // Search, special breaks, the floppy's sectors and the trainers on the running program. Tick gets
    // its first instruction back first, so the program stores its counter every round again.
    {
        vsl::core::ArMemoryAccess access;
        vsl::BuildEmulatorMemoryAccess(access, &view.GetEmulator());
        std::string error;
        const uint8_t tickStart[] = {0x20, 0x2F, 0x00, 0x04};
        ASSERT_TRUE(access.Write(tick, tickStart, sizeof tickStart, error)) << error;
        const auto nextRound = [&] {
            const int before = places.rounds;
            for (int frame = 0; frame < 300 && places.rounds == before; ++frame) view.StepFrame();
            return places.rounds > before;
        };
        ASSERT_TRUE(nextRound()) << "the program stopped counting";
        const uint32_t counter = places.counter;
        // Every address a match list names holds the pattern.
        const auto listed = [&](const std::string& line) {
            std::vector<uint32_t> found;
            for (const std::string& listing : Lines(console->RunCommandCapture(line)))
                for (size_t at = listing.find('$'); listing.rfind("$", 0) == 0 && at != std::string::npos;
                     at = listing.find('$', at + 1))
                    found.push_back(uint32_t(std::stoul(listing.substr(at + 1, 8), nullptr, 16)));
            return found;
        };
        std::vector<uint32_t> found = listed("F 11 22 AB 44 55 66 77 88");
        EXPECT_NE(std::find(found.begin(), found.end(), bytes), found.end()) << console->Describe();
        for (const uint32_t at : found)
            EXPECT_EQ(Memory(at, 8), (std::vector<uint8_t>{0x11, 0x22, 0xAB, 0x44, 0x55, 0x66, 0x77, 0x88}));
        found = listed("FS \"GDBTEST: ROUND \"");
        EXPECT_FALSE(found.empty()) << console->RunCommandCapture("FS \"GDBTEST: ROUND \"");
        for (const uint32_t at : found) {
            const std::vector<uint8_t> text = Memory(at, 15);
            EXPECT_EQ(std::string(text.begin(), text.end()), "gdbtest: round ");
        }
        // Tick stores the counter with an absolute address: FAQ finds the longword, FA the instruction.
        found = listed(fmt::format("FAQ {:X}", counter));
        EXPECT_NE(std::find(found.begin(), found.end(), tick + 10), found.end())
            << console->RunCommandCapture(fmt::format("FAQ {:X}", counter));
        const std::string access4 =
            console->RunCommandCapture(fmt::format("FA {:X} {:X} {:X}", counter, base, tick + 64));
        EXPECT_NE(access4.find(fmt::format("{:08X}: 23C0 ", tick + 8)), std::string::npos) << access4;

        // The value trainer narrows to the counter's low byte as the program counts.
        const auto lowByte = [&] { return Memory(counter + 3, 1)[0]; };
        rows = Lines(console->RunCommandCapture(fmt::format("TS {:X}", lowByte())));
        ASSERT_EQ(rows.size(), 3u);
        size_t candidates = std::stoul(rows[0].substr(rows[0].find("\u2014 ") + 4));
        for (int round = 0; round < 12 && candidates > 8; ++round) {
            ASSERT_TRUE(nextRound());
            const std::string answer = console->RunCommandCapture(fmt::format("T {:X}", lowByte()));
            ASSERT_NE(answer.find(" still match $"), std::string::npos) << answer;
            candidates = std::stoul(answer);
        }
        EXPECT_LE(candidates, 8u);
        const std::string left = console->RunCommandCapture(fmt::format("T {:X}", lowByte()));
        EXPECT_NE(left.find(fmt::format("${:08X}", counter + 3)), std::string::npos) << left;
        EXPECT_EQ(console->RunCommandCapture("TX"), "Trainer cleared.");
        // The deep trainer keeps what changed at each look; the counter is among it.
        EXPECT_EQ(Lines(console->RunCommandCapture("TDS")).at(0),
                  "Deep trainer armed \u2014 snapshotted writable RAM.");
        for (int look = 0; look < 3; ++look) {
            ASSERT_TRUE(nextRound());
            EXPECT_NE(console->RunCommandCapture("TDC").find("changed since last snapshot"), std::string::npos);
        }
        console->RunCommandCapture(fmt::format("TDD 0 {:X}", counter + 2));
        console->RunCommandCapture(fmt::format("TDD {:X} FFFFFFFF", counter + 4));
        EXPECT_EQ(Lines(console->RunCommandCapture("TDI")),
                  (std::vector<std::string>{"1 candidate:", fmt::format("${:08X}", counter + 3)}));
        EXPECT_EQ(console->RunCommandCapture("TDX"), "Deep trainer cleared.");

        // RT 0 reads the boot block of the disk in DF0 into a buffer; BOOTCHK over it prints the
        // checksum our block validator finds valid for that disk, and leaves the block as it was.
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "gdbtest", error);
        ASSERT_GE(image.size(), 1024u) << error;
        ASSERT_TRUE(vsl::core::BlockAnalyzer::ValidateBootBlockChecksum(image));
        const vsl::core::ArMemoryAccess::Region* largest = nullptr;
        for (const vsl::core::ArMemoryAccess::Region& region : access.Regions())
            if (region.writable && (largest == nullptr || region.size > largest->size)) largest = &region;
        ASSERT_NE(largest, nullptr);
        const uint32_t buffer = largest->base + largest->size - 5632;
        const std::vector<uint8_t> underBuffer = Memory(buffer, 5632);
        EXPECT_EQ(console->RunCommandCapture("RT 0"), fmt::format("Track 0-0 \u2192 ${:08X} (5632 bytes)", buffer));
        EXPECT_EQ(Memory(buffer, 1024), std::vector<uint8_t>(image.begin(), image.begin() + 1024));
        EXPECT_EQ(console->RunCommandCapture(fmt::format("BOOTCHK {:X}", buffer)),
                  fmt::format("Bootblock checksum fixed: ${:08X}",
                              vsl::core::BlockAnalyzer::CalculateBootBlockChecksum(image)));
        EXPECT_EQ(Memory(buffer, 1024), std::vector<uint8_t>(image.begin(), image.begin() + 1024));
        ASSERT_TRUE(access.Write(buffer, underBuffer.data(), underBuffer.size(), error)) << error;
        // WDB writes guest bytes into the disk image; the drive reads them back, and the old bytes return.
        const uint32_t scratch = bytes + 0x40;
        const std::vector<uint8_t> aside = Memory(scratch, 4);
        EXPECT_EQ(console->RunCommandCapture(fmt::format("WS \"VSL!\", {:X}", scratch)),
                  fmt::format("4 bytes written to ${:08X}", scratch));
        EXPECT_EQ(console->RunCommandCapture(fmt::format("WDB 600 4 {:X}", scratch)),
                  fmt::format("Wrote 4 byte(s) from ${:08X}", scratch));
        std::vector<uint8_t> track(5632);
        ASSERT_EQ(view.GetEmulator().ReadDiskTrack(0, 0, track.data(), int(track.size())), 5632);
        EXPECT_EQ(std::string(track.begin() + 0x600, track.begin() + 0x604), "VSL!");
        EXPECT_EQ(std::vector<uint8_t>(track.begin(), track.begin() + 0x600),
                  std::vector<uint8_t>(image.begin(), image.begin() + 0x600));
        ASSERT_TRUE(access.Write(scratch, image.data() + 0x600, 4, error)) << error;
        EXPECT_EQ(console->RunCommandCapture(fmt::format("WDB 600 4 {:X}", scratch)),
                  fmt::format("Wrote 4 byte(s) from ${:08X}", scratch));
        ASSERT_EQ(view.GetEmulator().ReadDiskTrack(0, 0, track.data(), int(track.size())), 5632);
        EXPECT_EQ(track, std::vector<uint8_t>(image.begin(), image.begin() + 5632));
        ASSERT_TRUE(access.Write(scratch, aside.data(), 4, error)) << error;

        // RS and WDS against the image file itself, read by dd: the sectors RS brings into memory hash as
        // dd's do, WDS puts them where the line says and nowhere else, and a refused write leaves the
        // disk in the drive byte for byte as it was (cmp).
        {
            const fs::path folder = fs::temp_directory_path() / ("vsl_console_sectors_" + std::to_string(::getpid()));
            fs::remove_all(folder);
            fs::create_directories(folder);
            const auto save = [](const fs::path& path, const std::vector<uint8_t>& data) {
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(data.data()), long(data.size()));
                return path.string();
            };
            // The disk in DF0 as the drive holds it now, all 160 tracks (AROS has written to it since
            // it was made: the root block's dates and the bitmap).
            const auto inDrive = [&](const std::string& name) {
                std::vector<uint8_t> disk(901120);
                for (int t = 0; t < 160; ++t)
                    EXPECT_EQ(view.GetEmulator().ReadDiskTrack(0, t, disk.data() + t * 5632, 5632), 5632);
                return save(folder / name, disk);
            };
            const std::string original = inDrive("df0.adf");
            const auto ddSha1 = [](const std::string& file, int sector, int count) {
                return vsl::testing::CommandOutput(fmt::format(
                    "dd if={} bs=512 skip={} count={} status=none | sha1sum | cut -c1-40", file, sector, count));
            };
            const auto sha1 = [&](const std::vector<uint8_t>& data) {
                return vsl::testing::CommandOutput("sha1sum " + save(folder / "memory.bin", data) + " | cut -c1-40");
            };
            const auto same = [](const std::string& a, const std::string& b) {
                return vsl::testing::CommandOutput(fmt::format("cmp {} {} && echo same", a, b));
            };
            // Outside the root block and the bitmap the drive holds the disk as it was made.
            EXPECT_EQ(ddSha1(original, 2, 878), ddSha1(save(folder / "made.adf", image), 2, 878));

            const uint32_t sectors = largest->base + largest->size - 1024;
            const std::vector<uint8_t> underSectors = Memory(sectors, 1024);
            EXPECT_EQ(console->RunCommandCapture("RS !880 2"),
                      fmt::format("Sector 880-881 \u2192 ${:08X} (1024 bytes)", sectors));
            EXPECT_EQ(sha1(Memory(sectors, 1024)), ddSha1(original, 880, 2));
            EXPECT_EQ(sha1(Memory(sectors + 512, 512)), ddSha1(original, 881, 1));

            EXPECT_EQ(console->RunCommandCapture("WDS !1000 2 S0"),
                      fmt::format("Wrote 2 sector(s) from ${:08X}", sectors));
            const std::string written = inDrive("written.adf");
            EXPECT_EQ(ddSha1(written, 1000, 2), ddSha1(original, 880, 2));
            EXPECT_EQ(ddSha1(written, 0, 1000), ddSha1(original, 0, 1000));
            EXPECT_EQ(ddSha1(written, 1002, 758), ddSha1(original, 1002, 758));

            // A source that runs off the end of mapped memory, a sector past the disk, a range that
            // passes its end: each refused with its line, the disk unchanged.
            const vsl::core::ArMemoryAccess::Region* edge = nullptr;
            for (const vsl::core::ArMemoryAccess::Region& region : access.Regions()) {
                if (!region.writable) continue;
                bool followed = false;
                for (const vsl::core::ArMemoryAccess::Region& next : access.Regions())
                    followed = followed || (next.base <= region.base + region.size &&
                                            region.base + region.size < next.base + next.size);
                if (!followed) edge = &region;
            }
            ASSERT_NE(edge, nullptr);
            const std::vector<std::pair<std::string, std::string>> refusals = {
                {fmt::format("WDS 0 1 {:X}", edge->base + edge->size - 100), "Error: source range unmapped"},
                {fmt::format("WDS !1760 1 {:X}", sectors), "Error: bad sector (0-!1759)"},
                {fmt::format("WDS !1759 2 {:X}", sectors), "Error: sector range exceeds disk (0-!1759)"},
                {fmt::format("WT 0 1 {:X}", edge->base + edge->size - 5000), "Error: source range unmapped"},
            };
            for (const auto& [line, answer] : refusals) {
                EXPECT_EQ(console->RunCommandCapture(line), answer) << line;
                EXPECT_EQ(same(inDrive("refused.adf"), written), "same\n") << line;
            }

            // Writing dd's own bytes of sectors 1000-1001 back leaves the image as the file on disk.
            const std::string put = vsl::testing::CommandOutput(
                fmt::format("dd if={} bs=512 skip=1000 count=2 status=none | od -An -v -tx1", original));
            std::vector<uint8_t> back;
            std::istringstream hex(put);
            for (std::string byte; hex >> byte;) back.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
            ASSERT_EQ(back.size(), 1024u);
            ASSERT_TRUE(access.Write(sectors, back.data(), back.size(), error)) << error;
            EXPECT_EQ(console->RunCommandCapture(fmt::format("WDS !1000 2 {:X}", sectors)),
                      fmt::format("Wrote 2 sector(s) from ${:08X}", sectors));
            EXPECT_EQ(same(inDrive("restored.adf"), original), "same\n");
            ASSERT_TRUE(access.Write(sectors, underSectors.data(), underSectors.size(), error)) << error;
            fs::remove_all(folder);
        }

        // SM and LM work in the folder the settings name, and nowhere else.
        const fs::path chosen = fs::temp_directory_path() / ("vsl_console_files_" + std::to_string(::getpid()));
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        console->onFileFolder = [&chosen] { return chosen; };
        EXPECT_EQ(console->RunCommandCapture(fmt::format("SM bytes.bin,{:X} {:X}", bytes, bytes + 7)),
                  "8 bytes saved.");
        std::ifstream kept(chosen / "bytes.bin", std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
                  Memory(bytes, 8));
        EXPECT_EQ(console->RunCommandCapture(fmt::format("SM ../outside.bin,{:X} {:X}", bytes, bytes + 7))
                      .rfind("Error: ../outside.bin is outside the console's file folder", 0),
                  0u);
        EXPECT_FALSE(fs::exists(chosen.parent_path() / "outside.bin"));
        // Without a file name SM asks the save dialog, which offers memory.bin in that folder; what the
        // user chose there is written, a name chosen outside it is refused like a typed one.
        {
            std::vector<vsl::core::HostPathRequest> asked;
            std::string picked = (chosen / "picked.bin").string();
            vsl::ui::HostPathDialog::SetHook([&](const vsl::core::HostPathRequest& request) {
                asked.push_back(request);
                return vsl::core::HostPathAnswer{vsl::core::HostPathAnswer::Status::Chosen, {picked}, {}};
            });
            console->ExecuteCommandLine(fmt::format("SM ,{:X} {:X}", bytes, bytes + 7));
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].kind, vsl::core::HostPathRequest::Kind::SaveFile);
            EXPECT_EQ(asked[0].suggestedName, (chosen / "memory.bin").string());
            std::ifstream written(picked, std::ios::binary);
            EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>()),
                      Memory(bytes, 8))
                << console->Describe();
            picked = (chosen.parent_path() / ("vsl_console_outside_" + std::to_string(::getpid()) + ".bin")).string();
            console->ExecuteCommandLine(fmt::format("SM ,{:X} {:X}", bytes, bytes + 7));
            EXPECT_EQ(asked.size(), 2u);
            EXPECT_FALSE(fs::exists(picked));
            EXPECT_NE(console->Describe().find("is outside the console's file folder"), std::string::npos);
            // A captured line answers as if the dialog had been cancelled, without asking it.
            console->RunCommandCapture(fmt::format("SM ,{:X} {:X}", bytes, bytes + 7));
            EXPECT_EQ(asked.size(), 2u);
            vsl::ui::HostPathDialog::SetHook({});
        }
        console->onFileFolder = nullptr;
        fs::remove_all(chosen);

        // The special breaks are the breakpoint registry's settings.
        EXPECT_EQ(console->RunCommandCapture("EB ILLEGAL ZERO"), "Exception break armed (mask $0000000000000030).");
        EXPECT_EQ(registry.ExceptionMask(), 0x30u);
        EXPECT_EQ(console->RunCommandCapture("EB OFF"), "Exception breaks disarmed.");
        EXPECT_EQ(registry.ExceptionMask(), 0u);
        EXPECT_EQ(Lines(console->RunCommandCapture("BDSK READ TRACK=81")).at(0),
                  "Disk break armed on read DMA cyl 40 side 1 - resume to run.");
        EXPECT_EQ(registry.GetDiskBreak().cyl, 40);
        EXPECT_EQ(registry.GetDiskBreak().side, 1);
        EXPECT_EQ(console->RunCommandCapture("BDSK OFF"), "Disk breakpoint disarmed.");
        EXPECT_EQ(registry.GetDiskBreak().access, -1);
        EXPECT_EQ(console->RunCommandCapture("BC 7F000"), "Toggled Copper breakpoint at $0007F000");
        EXPECT_NE(console->RunCommandCapture("MW").find("$0007F000"), std::string::npos);
        EXPECT_TRUE(registry.GetCopperBreakpointStatus(0x7F000).exists);
        EXPECT_EQ(console->RunCommandCapture("BC 7F000"), "Toggled Copper breakpoint at $0007F000");
        EXPECT_FALSE(registry.GetCopperBreakpointStatus(0x7F000).exists);
        // A beam break stops the running machine on its scan line, and the report says so.
        view.SetOnDebugStop([this] {
            registry.OnDebugBreak();
            console->OnDebugBreak();
        });
        EXPECT_EQ(console->RunCommandCapture("BL 2C"), "Beam break armed at scanline 44 - resume to run.");
        EXPECT_EQ(registry.BeamBreak(), (std::pair<int32_t, int32_t>{44, -1}));
        EXPECT_EQ(console->RunCommandCapture("G"), "Emulator running.");
        ASSERT_TRUE(runUntil([&] { return view.IsPaused(); }, 600)) << "no stop at the scan line";
        int line = -1, cycle = -1;
        ASSERT_TRUE(view.GetEmulator().GetBeamPosition(line, cycle));
        EXPECT_EQ(line, 44);
        const std::string beamReport = console->Describe();
        const size_t beamAt = beamReport.rfind("*** BEAM POSITION REACHED ***");
        ASSERT_NE(beamAt, std::string::npos) << beamReport;
        EXPECT_NE(beamReport.find("*** BREAK AT ", beamAt), std::string::npos) << beamReport;
        EXPECT_EQ(console->RunCommandCapture("BL OFF"), "Beam break disarmed.");
        EXPECT_EQ(registry.BeamBreak(), (std::pair<int32_t, int32_t>{-1, -1}));
        // FB arms the boot-block break and a second FB disarms it.
        EXPECT_EQ(console->RunCommandCapture("FB"), "Break on bootblock entry armed - resume to boot.");
        EXPECT_TRUE(view.GetEmulator().IsBootblockArmed());
        if (!view.IsPaused()) view.TogglePause();
        EXPECT_EQ(console->RunCommandCapture("TRB"), "Bootblock break disarmed.");
        EXPECT_FALSE(view.GetEmulator().IsBootblockArmed());
        view.SetOnDebugStop(nullptr);
        if (!view.IsPaused()) view.TogglePause();
    }

    // AUDREC CORE records the core's sound into the console's file folder for the seconds asked; sox's
    // soxi reads the WAV with the core's rate, two channels and that length, and AUDIO saw the tap run.
    {
        const fs::path profile = fs::temp_directory_path() / ("vsl_console_sound_" + std::to_string(::getpid()));
        fs::remove_all(profile);
        fs::create_directories(profile);
        vsl::core::SetProfileFolder(profile);
        AmigaEmulator& machine = view.GetEmulator();
        ASSERT_TRUE(view.IsPaused());
        const fs::path wav = fs::canonical(profile) / "exports" / "out.wav";
        EXPECT_EQ(console->RunCommandCapture("AUDREC CORE out.wav 1"),
                  fmt::format("Audio recording started: core -> {} (stops after 1.0s)", wav.string()));
        EXPECT_NE(console->RunCommandCapture("AUDIO").find("  Core   tap     REC "), std::string::npos)
            << console->RunCommandCapture("AUDIO");
        for (int frame = 0; frame < 200 && machine.IsAudioRecording(AmigaEmulator::AudioTap::Core); ++frame) {
            view.StepFrame();
            machine.DrainAudioRecorders();
        }
        ASSERT_FALSE(machine.IsAudioRecording(AmigaEmulator::AudioTap::Core)) << "the recording never ended";
        EXPECT_EQ(console->RunCommandCapture("AUDREC STOP"), "Error: no audio recording in progress");
        const double rate = machine.GetAudioStats(false).coreSampleRate;
        ASSERT_GT(rate, 0);
        EXPECT_EQ(vsl::testing::CommandOutput("soxi -r " + wav.string()), fmt::format("{}\n", int(rate)));
        EXPECT_EQ(vsl::testing::CommandOutput("soxi -c " + wav.string()), "2\n");
        const double seconds = std::stod(vsl::testing::CommandOutput("soxi -D " + wav.string()));
        EXPECT_GE(seconds, 1.0);
        EXPECT_LT(seconds, 1.1);
        rows = Lines(console->RunCommandCapture("PAULA"));
        ASSERT_GE(rows.size(), 7u);
        EXPECT_EQ(rows[0].rfind("Paula - audio DMA ", 0), 0u) << rows[0];
        vsl::core::SetProfileFolder({});
        fs::remove_all(profile);
    }

    // PR forces a byte the program keeps writing: fifty frames on, while the program still counts, M shows
    // the forced value. PR SAVE writes a trainer python's json.tool reads; a store read again from the
    // locks file (as at the next start) has the lock back; RESCAN follows a signature to where its bytes
    // moved.
    {
        const fs::path profile = fs::temp_directory_path() / ("vsl_console_locks_" + std::to_string(::getpid()));
        fs::remove_all(profile);
        fs::create_directories(profile);
        vsl::core::SetProfileFolder(profile);
        vsl::core::MemoryLocks locks((profile / "memory_locks.json").string());
        vsl::core::LockProtectionLink link;
        console->SetMemoryLocks(&locks);
        AmigaEmulator& machine = view.GetEmulator();
        ASSERT_TRUE(view.IsPaused());
        const uint32_t low = places.counter + 3;
        EXPECT_EQ(console->RunCommandCapture(fmt::format("PR {:X} SET=5", low)),
                  fmt::format("Lock L001 set: forcing $05 at ${:08X}.", low));
        const int roundsAtLock = places.rounds;
        for (int frame = 0; frame < 50; ++frame) {
            link.FrameStep(&machine, locks);
            view.StepFrame();
        }
        EXPECT_GT(places.rounds, roundsAtLock + 5) << "the program stopped counting";
        rows = Lines(console->RunCommandCapture(fmt::format("M {:X}", places.counter)));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].substr(0, 19).substr(17), "05") << rows[0];
        EXPECT_EQ(Memory(low, 1), std::vector<uint8_t>{5});

        EXPECT_EQ(console->RunCommandCapture("PR SAVE game.json"), "Saved 1 lock(s) to game.json.");
        EXPECT_EQ(vsl::testing::CommandOutput("python3 -m json.tool " + (profile / "exports" / "game.json").string() +
                                              " > /dev/null && echo read"),
                  "read\n");
        // The program starts again without locks: the byte counts on.
        vsl::core::MemoryLocks none((profile / "none.json").string());
        link.Invalidate();
        link.FrameStep(&machine, none);
        EXPECT_EQ(machine.ProtectionCount(), 0);
        for (int frame = 0; frame < 50 && Memory(low, 1)[0] == 5; ++frame) view.StepFrame();
        EXPECT_NE(Memory(low, 1)[0], 5) << "the byte stayed forced without the lock";
        // The store read from its file (as at the next start) has the lock, switched on and unresolved.
        // The machine starts (the notice the program hands the link): its first frame resolves the lock
        // and forces the byte again, with no re-scan typed.
        vsl::core::MemoryLocks again((profile / "memory_locks.json").string());
        std::string error;
        ASSERT_TRUE(again.Load(error)) << error;
        console->SetMemoryLocks(&again);
        rows = Lines(console->RunCommandCapture("PR"));
        ASSERT_EQ(rows.size(), 3u) << console->RunCommandCapture("PR");
        EXPECT_EQ(rows[2].substr(0, 56), "L001  on   set    -          1     $05        unresolved") << rows[2];
        link.MachineStarted();
        for (int frame = 0; frame < 20; ++frame) {
            link.FrameStep(&machine, again);
            view.StepFrame();
        }
        EXPECT_EQ(Lines(console->RunCommandCapture("PR")).at(2).substr(0, 27),
                  fmt::format("L001  on   set    ${:08X}", low));
        EXPECT_EQ(machine.ProtectionCount(), 1);
        EXPECT_EQ(Memory(low, 1), std::vector<uint8_t>{5});
        EXPECT_EQ(console->RunCommandCapture("PR RESCAN"), "Re-resolved 1 lock(s): 1 resolved, 0 not.");
        EXPECT_EQ(console->RunCommandCapture("PR CLEAR"), "All memory locks removed.");
        link.FrameStep(&machine, again);
        EXPECT_EQ(machine.ProtectionCount(), 0);

        // The eight known bytes as a signature; then they move and RESCAN finds them at their new place.
        const std::vector<uint8_t> known = Memory(bytes, 8);
        std::string pattern;
        for (const uint8_t b : known) pattern += fmt::format("{:02X}", b);
        std::ofstream(profile / "exports" / "sig.json")
            << R"({"entries":[{"mode":"block","anchor":{"kind":"signature","pattern":")" << pattern << R"("}}]})";
        EXPECT_EQ(console->RunCommandCapture("PR LOAD sig.json"),
                  "Loaded 1 entry from sig.json - all disabled; review, then PR ON <id>.");
        ASSERT_EQ(again.Entries().size(), 1u);
        EXPECT_EQ(again.Entries()[0].resolved, bytes);
        const uint32_t moved = bytes + 0x100;
        const std::vector<uint8_t> under = Memory(moved, 8);
        vsl::core::ArMemoryAccess access;
        vsl::BuildEmulatorMemoryAccess(access, &machine);
        const std::vector<uint8_t> zeros(8, 0);
        ASSERT_TRUE(access.Write(moved, known.data(), 8, error)) << error;
        ASSERT_TRUE(access.Write(bytes, zeros.data(), 8, error)) << error;
        EXPECT_EQ(console->RunCommandCapture("PR RESCAN"), "Re-resolved 1 lock(s): 1 resolved, 0 not.");
        EXPECT_EQ(again.Entries()[0].resolved, moved);
        ASSERT_TRUE(access.Write(bytes, known.data(), 8, error)) << error;
        ASSERT_TRUE(access.Write(moved, under.data(), 8, error)) << error;
        console->RunCommandCapture("PR CLEAR");
        console->SetMemoryLocks(nullptr);
        vsl::core::SetProfileFolder({});
        fs::remove_all(profile);
    }

    // SERIAL LISTEN routes the Amiga's serial port to a server on this computer only: the kernel's socket
    // table has it bound to 127.0.0.1, a real client connects, and the program's lines arrive there.
    {
        const SerialPortTarget before = view.GetEmulator().GetSerialPort();
        std::vector<std::string> saved;
        console->onSerialTargetSet = [&saved](const SerialPortTarget& target) { saved.push_back(target.ToCoreName()); };
        EXPECT_EQ(console->RunCommandCapture("SERIAL LISTEN 0.0.0.0:5555").rfind("Error: listening on 0.0.0.0 ", 0),
                  0u);
        EXPECT_TRUE(saved.empty());
        // A port held for this test process and outside the kernel's range for outgoing connections,
        // so neither a parallel run nor any client's connect() takes it before the serial port binds.
        const int port = vsl::test::FreeLoopbackPort();
        ASSERT_GT(port, 0);
        const std::string target = fmt::format("TCP://127.0.0.1:{}", port);
        EXPECT_EQ(console->RunCommandCapture(fmt::format("SERIAL LISTEN {}", port)),
                  "Serial port set to " + target + "; SERIAL shows whether it opened.");
        EXPECT_EQ(saved, std::vector<std::string>{target});
        ASSERT_EQ(view.GetEmulator().GetSerialPortHost().ListeningPort(), port) << console->RunCommandCapture("SERIAL");
        rows = Lines(console->RunCommandCapture("SERIAL"));
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(rows[2], "  Target   " + target);
        EXPECT_EQ(rows[3].rfind("  Status   listening on 127.0.0.1:", 0), 0u) << rows[3];
        // The kernel's own table: the listening socket's local address is 127.0.0.1 (0100007F).
        std::ifstream table("/proc/net/tcp");
        std::string listening;
        for (std::string entry; std::getline(table, entry);) {
            std::istringstream fields(entry);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 9 && std::stoi(local.substr(9), nullptr, 16) == port) listening = local;
        }
        EXPECT_EQ(listening, fmt::format("0100007F:{:04X}", port));

        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(client, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        std::string heard;
        for (int frame = 0; frame < 200 && heard.find("gdbtest: round") == std::string::npos; ++frame) {
            view.StepFrame();
            char buffer[512];
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) heard.append(buffer, size_t(got));
        }
        EXPECT_NE(heard.find("gdbtest: round"), std::string::npos) << "the client heard: " << heard;
        EXPECT_EQ(Lines(console->RunCommandCapture("SERIAL")).at(3).rfind("  Status   client 127.0.0.1:", 0), 0u)
            << console->RunCommandCapture("SERIAL");
        ::close(client);
        EXPECT_EQ(console->RunCommandCapture("SERIAL /etc/passwd"),
                  "Error: /etc/passwd is not a serial device of this computer (SERIAL lists them)");
        // MIDI devices are chosen only for a core that plays them (nm -D tells whether this one does);
        // for one that cannot, the choice is refused and stays as it was.
        const std::string exports = vsl::testing::CommandOutput(
            "nm -D --defined-only " +
            (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
        ASSERT_NE(exports.find(" retro_run\n"), std::string::npos) << exports.substr(0, 400);
        if (exports.find(" vsl_midi_set_devices\n") != std::string::npos) {
            EXPECT_EQ(console->RunCommandCapture("MIDI OUT 3 IN 1"), "MIDI out 3 (not present), in 1 (not present).");
            EXPECT_EQ(view.GetEmulator().GetMidiOutput(), 3);
            EXPECT_EQ(view.GetEmulator().GetMidiInput(), 1);
            EXPECT_EQ(console->RunCommandCapture("MIDI OUT NONE IN NONE"), "MIDI out none, in none.");
        } else {
            EXPECT_EQ(console->RunCommandCapture("MIDI OUT 3 IN 1"), CoreLacks("host MIDI", "core 1.90.0 or later"));
            EXPECT_EQ(view.GetEmulator().GetMidiInput(), -1);
        }
        EXPECT_EQ(view.GetEmulator().GetMidiOutput(), -2);
        EXPECT_EQ(console->RunCommandCapture("SERIAL OFF"), "Serial port disconnected.");
        EXPECT_EQ(view.GetEmulator().GetSerialPortHost().ListeningPort(), 0);
        std::string error;
        view.GetEmulator().SetSerialPort(before, error);
        console->onSerialTargetSet = nullptr;
    }

    // F without a range searches the ROM too and says what it searched: the ROM file's title is found
    // where the ROM is mapped.
    {
        std::ifstream file(std::string(VSL_BINARY_DIR) + "/bin/emulation/aros-amiga-m68k-rom.bin", std::ios::binary);
        const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_GE(image.size(), 0x40u);
        const std::string title(image.c_str() + 24);
        rows = Lines(console->RunCommandCapture("F \"" + title + "\""));
        ASSERT_GE(rows.size(), 3u) << console->RunCommandCapture("F \"" + title + "\"");
        EXPECT_EQ(rows[0].rfind("Searched ", 0), 0u) << rows[0];
        EXPECT_NE(rows[0].find("$F80000-$FFFFFF"), std::string::npos) << rows[0];
        EXPECT_NE(rows[1].find("$00F80018"), std::string::npos) << rows[1];
    }

    // VERSION names the core by what the loaded library says it is.
    rows = Lines(console->RunCommandCapture("VERSION"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "  Core             " + view.GetEmulator().GetCoreVersion());

    // MODEL marks the preset the machine runs; MACHINE shows the CPU the core reports for it.
    {
        rows = Lines(console->RunCommandCapture("MODEL"));
        const std::string current = view.GetCurrentModelId();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("  * ", 0) == 0; }),
                  1);
        EXPECT_NE(
            std::find_if(rows.begin(), rows.end(),
                         [&](const std::string& r) { return r.rfind(fmt::format("  * {:<8} ", current), 0) == 0; }),
            rows.end())
            << console->RunCommandCapture("MODEL");
        const vsl::core::MachineConfig running = view.GetEmulator().GetMachineConfig();
        ASSERT_TRUE(running.valid);
        rows = Lines(console->RunCommandCapture("MACHINE"));
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[9].substr(0, 48), fmt::format("  {:<14} {:<10} {:<14} {}", "CPU", "", "", running.cpuModel))
            << rows[9];
        EXPECT_NE(rows[9].find(fmt::format(", {}-bit addressing)", vsl::core::AddressBits(running))),
                  std::string::npos);
        EXPECT_EQ(rows[3].substr(rows[3].size() - vsl::core::ChipsetName(running.chipset).size()),
                  vsl::core::ChipsetName(running.chipset));
        // NETWORK and SOUNDCARD follow what the loaded core declares.
        const auto& declared = view.GetEmulator().GetOptionDeclarations();
        if (declared.count("puae_bsdsocket") == 0 && declared.count("puae_a2065") == 0)
            EXPECT_EQ(console->RunCommandCapture("NETWORK"), CoreLacks("networking", "core 1.91.0 or later"));
        else
            EXPECT_EQ(Lines(console->RunCommandCapture("NETWORK")).at(0),
                      "Network (NETWORK <setting> <value>, then NETWORK APPLY)");
        if (declared.count("puae_sound_board") == 0)
            EXPECT_EQ(console->RunCommandCapture("SOUNDCARD"), CoreLacks("sound cards", "core 1.93.0 or later"));
        else
            EXPECT_EQ(Lines(console->RunCommandCapture("SOUNDCARD")).size(), 3u);
    }

    // STACK shows the longwords at A7 as the machine holds them; TRACE switches the emulator's trace.
    {
        ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
        rows = Lines(console->RunCommandCapture("STACK 2"));
        ASSERT_EQ(rows.size(), 5u);
        const std::vector<uint8_t> top = Memory(cpu.a[7], 4);
        const uint32_t first = uint32_t(top[0]) << 24 | uint32_t(top[1]) << 16 | uint32_t(top[2]) << 8 | top[3];
        EXPECT_EQ(rows[3].substr(0, 28), fmt::format("A7+000  ${:08X}  ${:08X}", cpu.a[7], first));
        EXPECT_EQ(console->RunCommandCapture("TRACE ON"), "CPU trace enabled - run a frame, then PROFILE / CALLSTACK.");
        EXPECT_TRUE(view.GetEmulator().IsCpuTraceEnabled());
        EXPECT_EQ(console->RunCommandCapture("TRACE OFF"), "CPU trace disabled.");
        EXPECT_FALSE(view.GetEmulator().IsCpuTraceEnabled());
    }

    // REGLOG and BLIT read the frame's harvest: REGLOG lists the register writes the emulator logged for
    // the frame, in its order and with its values.
    {
        vsl::core::DebugFrameHarvest harvest;
        console->SetFrameHarvest(&harvest);
        AmigaEmulator& machine = view.GetEmulator();
        std::vector<AmigaEmulator::RegWriteEvent> events(16384);
        int logged = 0;
        for (int frame = 0; frame < 50 && logged == 0; ++frame) {
            view.StepFrame();
            harvest.Harvest(&machine);
            logged = machine.GetRegWriteEvents(events.data(), int(events.size()));
        }
        ASSERT_GT(logged, 0) << "no register writes were logged";
        rows = Lines(console->RunCommandCapture("REGLOG ALL"));
        ASSERT_EQ(rows.size(), 3u + size_t(logged));
        EXPECT_EQ(rows[0].rfind(fmt::format("Register log - {} writes (CPU ", logged), 0), 0u) << rows[0];
        for (int i = 0; i < logged; ++i) {
            // Number, L-Ref, line, clock, source, register, value, ...
            std::istringstream fields(rows[3 + size_t(i)]);
            std::string number, lRef, line, clock, source, name, value;
            fields >> number >> lRef >> line >> clock >> source >> name >> value;
            EXPECT_EQ(value, fmt::format("${:04X}", events[size_t(i)].value)) << rows[3 + size_t(i)];
            EXPECT_EQ(source, events[size_t(i)].byCopper ? "Copper" : "CPU") << rows[3 + size_t(i)];
            EXPECT_EQ(std::stoi(line), events[size_t(i)].line) << rows[3 + size_t(i)];
        }
        const int blits = machine.GetBlitEvents(nullptr, 512);
        const std::string blitLog = console->RunCommandCapture("BLIT ALL");
        if (blits == 0)
            EXPECT_EQ(blitLog, "No blits this frame.");
        else
            EXPECT_EQ(Lines(blitLog).size(), 3u + size_t(blits)) << blitLog;
        // The program reads nothing from its floppy once it runs.
        EXPECT_EQ(console->RunCommandCapture("DSKLOG"), "No disk transfers recorded.");
        console->SetFrameHarvest(nullptr);
        EXPECT_EQ(console->RunCommandCapture("REGLOG"), "Error: register log unavailable");
    }

    // The removable media of the running machine: a disc chosen with CD INSERT waits for the next power-on
    // (this machine started without a CD drive) and CD shows it; CD EJECT takes it out. LIVE lists the
    // built-in core's floppy bridge drivers; WHD shows the launch settings; the parallel port has no
    // capture in this emulator.
    {
        const fs::path discs = fs::temp_directory_path() / ("vsl_console_cd_" + std::to_string(::getpid()));
        fs::remove_all(discs);
        fs::create_directories(discs);
        const fs::path iso = discs / "disc.iso";
        vsl::test::WriteTestIso(iso);
        // A core that fits CD drives takes the disc at the next power-on; one that fits none says so.
        const bool fits = view.GetEmulator().HasCdSupport();
        EXPECT_EQ(console->RunCommandCapture("CD INSERT " + iso.string()),
                  fits ? "Disc chosen; it goes in at the next power-on."
                       : "Disc chosen, but the built-in core has no CD drive in this build: it cannot go into the "
                         "machine.");
        rows = Lines(console->RunCommandCapture("CD"));
        ASSERT_EQ(rows.size(), fits ? 6u : 5u) << console->RunCommandCapture("CD");
        EXPECT_EQ(rows[2], "  Disc      " + iso.string());
        EXPECT_EQ(rows[4], fits ? "  Machine   no CD drive (started without one)"
                                : "  Machine   no CD drive (the built-in core has none in this build)");
        if (fits) {
            EXPECT_EQ(rows[5], "  !         the disc goes in at the next power-on (START or RESET)");
        }
        EXPECT_EQ(view.GetCdStatus().sourcePath, iso);
        EXPECT_EQ(console->RunCommandCapture("CD EJECT"), "CD0 ejected.");
        EXPECT_TRUE(view.GetCdStatus().sourcePath.empty());
        EXPECT_EQ(Lines(console->RunCommandCapture("CD")).at(2), "  Disc      -");
        EXPECT_EQ(console->RunCommandCapture("CD INSERT " + (discs / "none.iso").string()).rfind("Error: ", 0), 0u);
        EXPECT_TRUE(view.GetCdStatus().sourcePath.empty());
        fs::remove_all(discs);

        const std::string live = console->RunCommandCapture("LIVE");
        EXPECT_NE(live.find("1     Greaseweazle"), std::string::npos) << live;
        EXPECT_NE(live.find("4     XCopy Standalone (buffered)"), std::string::npos) << live;
        EXPECT_EQ(console->RunCommandCapture("LIVE 0 1 /dev/null"),
                  "Error: /dev/null is not a serial port of this computer (LIVE lists them)");
        EXPECT_FALSE(view.GetEmulator().IsBridgeDrive(0));
        EXPECT_EQ(Lines(console->RunCommandCapture("WHD")).at(3),
                  "  BUTTONWAIT ON   NOWRITECACHE ON   PREFS NONE   THEME DEFAULT");
        // The built-in machine's parallel port, with no printer connected yet (its own test prints).
        EXPECT_EQ(Lines(console->RunCommandCapture("PARALLEL")).at(2), "  Output   nothing connected");
        EXPECT_EQ(console->RunCommandCapture("DOCS"), "No open documents.");
    }

    // The boot-block break, last of the checks on the running program: armed and the machine reset, it
    // stops where the disk's boot block was loaded and entered (stepped a whole frame at a time, the
    // boot takes a few hundred frames).
    {
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "gdbtest", error);
        ASSERT_GE(image.size(), 1024u) << error;
        bool stopped = false;
        view.SetOnDebugStop([&] {
            registry.OnDebugBreak();
            console->OnDebugBreak();
            stopped = true;
        });
        EXPECT_EQ(console->RunCommandCapture("FB"), "Break on bootblock entry armed - resume to boot.");
        EXPECT_EQ(console->RunCommandCapture("RESET"), "Resetting...");
        if (!view.IsPaused()) view.TogglePause();
        for (int frame = 0; frame < 5000 && !stopped; ++frame) view.StepFrame();
        ASSERT_TRUE(stopped) << "no stop at the boot block";
        const std::string bootReport = console->Describe();
        const size_t bootAt = bootReport.rfind("** BOOTBLOCK ENTRY @ ");
        ASSERT_NE(bootAt, std::string::npos) << bootReport;
        const uint32_t entry = uint32_t(std::stoul(bootReport.substr(bootAt + 21, 6), nullptr, 16));
        EXPECT_EQ(Memory(entry - 12, 1024), std::vector<uint8_t>(image.begin(), image.begin() + 1024))
            << "the entry is not 12 bytes into the disk's boot block";
        EXPECT_NE(bootReport.find("*** BREAK AT ", bootAt), std::string::npos) << bootReport;
        view.SetOnDebugStop(nullptr);
        if (!view.IsPaused()) view.TogglePause();
    }

    // HD mounts a host folder on DH0 for the next start, HD APPLY restarts the machine cold with it, and
    // the guest boots from it: drivetest in the folder's startup-sequence writes DH0:Made on the host.
    const fs::path drivetest = fs::path(kPrograms) / "drivetest";
    if (fs::exists(drivetest)) {
        const fs::path folder = fs::temp_directory_path() / ("vsl_console_dh0_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "S");
        std::ofstream(folder / "S" / "startup-sequence") << "DH0:drivetest\n";
        fs::copy_file(drivetest, folder / "drivetest");
        vsl::ui::HardDriveSetup drives(view.GetEmulator().HostMounts(), nullptr);
        drives.SetStartProfile([this](const vsl::core::EmulatorLaunchProfile& profile, std::string& error) {
            return view.StartHostMountProfile(profile, error);
        });
        drives.SetConfiguredProfile([this] { return view.GetEmulator().CreateLaunchProfile(std::nullopt); });
        console->SetHardDriveSetup(&drives);

        EXPECT_EQ(console->RunCommandCapture("HD MOUNT DH0 " + (folder / "nowhere").string()),
                  "Error: DH0: host path is missing or is not a directory");
        EXPECT_FALSE(drives.GetConfiguredHostMounts()[0].enabled);
        EXPECT_EQ(console->RunCommandCapture("HD MOUNT DH0 " + folder.string() + " RW PRI 10 LABEL Work"),
                  "DH0 configuration updated; use HD APPLY to restart.");
        const std::string canonical = fs::canonical(folder).string();
        rows = Lines(console->RunCommandCapture("HD"));
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[2], "  DH0  C: DIR RW 'Work' PRI 10 " + canonical);
        EXPECT_EQ(rows[3], "       E: off  [restart pending]");
        EXPECT_EQ(console->RunCommandCapture("HD APPLY"), "Hard-drive profile applied by cold restart.");
        rows = Lines(console->RunCommandCapture("HD"));
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[3], "       E: DIR RW 'Work' PRI 10 " + canonical);

        if (!view.IsPaused()) view.TogglePause();
        const fs::path made = folder / "Made";
        auto size = [&made] {
            std::error_code error;
            const auto bytes = fs::file_size(made, error);
            return error ? 0 : bytes;
        };
        for (int step = 0; step < 5000 && size() < 3000; ++step) view.StepFrame();
        EXPECT_EQ(size(), 3000u) << "the guest did not boot from the folder HD mounted";
        console->SetHardDriveSetup(nullptr);
        fs::remove_all(folder);
    }

    // The guest OS's libraries: exec.library sits where address 4 points.
    const std::vector<uint8_t> four = Memory(4, 4);
    const uint32_t execBase = uint32_t(four[0]) << 24 | uint32_t(four[1]) << 16 | uint32_t(four[2]) << 8 | four[3];
    rows = Lines(console->RunCommandCapture("LIBS"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Address    Version  Open   Name");
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& listed) {
                               return listed.rfind(fmt::format("${:08X}  ", execBase), 0) == 0 && listed.size() > 12 &&
                                      listed.substr(listed.size() - 12) == "exec.library";
                           }),
              rows.end())
        << console->RunCommandCapture("LIBS");
    EXPECT_EQ(Lines(console->RunCommandCapture("EXECBASE")).at(0), fmt::format("ExecBase at ${:08X}", execBase));
    // KICKVER reads the ROM exec lives in, as the ROM file has it: its header's version and title, no
    // AmigaOS release for a ROM that is not Commodore's, and the image exec's ID string lies in.
    {
        std::ifstream file(std::string(VSL_BINARY_DIR) + "/bin/emulation/aros-amiga-m68k-rom.bin", std::ios::binary);
        const std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_GE(image.size(), 0x40u);
        const auto word = [&image](size_t at) { return unsigned(uint8_t(image[at])) << 8 | uint8_t(image[at + 1]); };
        const std::vector<std::string> kick = Lines(console->RunCommandCapture("KICKVER"));
        ASSERT_GE(kick.size(), 5u) << console->RunCommandCapture("KICKVER");
        EXPECT_EQ(kick[0], fmt::format("Kickstart Version: {}.{}", word(12), word(14)));
        EXPECT_NE(std::find(kick.begin(), kick.end(), "ROM Title        : " + std::string(image.c_str() + 24)),
                  kick.end());
        EXPECT_NE(std::find(kick.begin(), kick.end(),
                            fmt::format("ROM Address      : $00F80000 - ${:08X}", 0xF80000 + image.size() - 1)),
                  kick.end())
            << console->RunCommandCapture("KICKVER");
        const std::string idLabel = "ID String        : ";
        const auto idRow = std::find_if(kick.begin(), kick.end(),
                                        [&](const std::string& line) { return line.rfind(idLabel, 0) == 0; });
        ASSERT_NE(idRow, kick.end());
        // (The console shows the line break that ends AROS's ID string as dots.)
        const std::string id = idRow->substr(idLabel.size());
        EXPECT_NE(image.find(id.substr(0, id.rfind(')') + 1)), std::string::npos) << *idRow;
    }

    // Block commands on the machine: a text written with WS checksums to CRC-32's check value; memory
    // saved with SM and loaded elsewhere with LM saves to the same file again (cmp), all in the
    // profile's exports folder.
    const fs::path profile = fs::temp_directory_path() / ("vsl_console_profile_" + std::to_string(::getpid()));
    fs::remove_all(profile);
    fs::create_directories(profile);
    vsl::core::SetProfileFolder(profile);
    EXPECT_EQ(console->RunCommandCapture(fmt::format("WS \"123456789\", {:X}", bytes)),
              fmt::format("9 bytes written to ${:08X}", bytes));
    EXPECT_EQ(console->RunCommandCapture(fmt::format("CRC32 {:X} {:X}", bytes, bytes + 8)),
              "CRC32: CBF43926  (9 bytes)");
    EXPECT_EQ(console->RunCommandCapture(fmt::format("SM code.bin,{:X} {:X}", base, base + 0xFF)), "256 bytes saved.");
    EXPECT_EQ(console->RunCommandCapture(fmt::format("LM code.bin,{:X}", bytes)),
              fmt::format("256 bytes loaded to ${:08X}", bytes));
    EXPECT_EQ(console->RunCommandCapture(fmt::format("SM again.bin,{:X} {:X}", bytes, bytes + 0xFF)),
              "256 bytes saved.");
    const fs::path exports = profile / "exports";
    EXPECT_EQ(vsl::testing::CommandOutput("cmp " + (exports / "code.bin").string() + " " +
                                          (exports / "again.bin").string() + " && echo same"),
              "same\n");
    std::ifstream saved(exports / "code.bin", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>()),
              Memory(base, 256));
    vsl::core::SetProfileFolder({});
    fs::remove_all(profile);

    // STOP ends the machine; without one the console refuses and says why.
    EXPECT_EQ(console->RunCommandCapture("STOP"), "Emulator stopped.");
    EXPECT_FALSE(view.IsRunning());
    EXPECT_EQ(console->RunCommandCapture("STOP"), "Error: emulator not running");
    EXPECT_EQ(console->RunCommandCapture("M 0"), "Error: emulator not running");
}

}  // namespace

// PARALLEL points the machine's printer at a file in the console's folder: a program printing as a
// driver does (parallel.s, booted as the Kickstart) lands there byte for byte, as the program's source
// has it; after PARALLEL OFF the port has no printer, the program waits and the file stays as it was;
// a file outside the folder is refused and not made.
TEST(ConsoleParallelPort, WhatTheMachinePrintsLandsInTheFileTheConsoleNamed)
{
    const fs::path rom = fs::path(VSL_CHIP_PROGRAMS) / "parallel.rom";
    ASSERT_TRUE(fs::exists(rom)) << rom;
    std::string text;
    {
        std::ifstream source(VSL_SOURCE_DIR "/tests/amigacore/programs/parallel.s");
        for (std::string line; std::getline(source, line);)
            if (line.rfind("text:", 0) == 0)
                text = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
        ASSERT_NE(text.find("\\n"), std::string::npos) << text;
        text.replace(text.find("\\n"), 2, "\n");
    }
    const fs::path folder = fs::temp_directory_path() / ("vsl_console_parallel_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "roms");
    fs::create_directories(folder / "files");
    fs::copy_file(rom, folder / "roms" / "kick34005.A500");
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    vsl::ui::EmulatorView view;
    view.SetCorePath((fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    view.GetEmulator().SetSystemDirectory((folder / "roms").string());
    vsl::ui::ARConsoleView console(&view, nullptr, VSL_SOURCE_DIR "/assets");
    console.onFileFolder = [&folder] { return folder / "files"; };
    EXPECT_EQ(console.RunCommandCapture("PARALLEL printed.txt"), "Parallel port output appends to printed.txt.");
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    for (int frame = 0; frame < 10; ++frame) view.StepFrame();
    const fs::path printed = fs::canonical(folder / "files") / "printed.txt";
    EXPECT_EQ(contents(printed), text);
    const std::string listing = console.RunCommandCapture("PARALLEL");
    EXPECT_NE(listing.find("  Output   " + printed.string()), std::string::npos) << listing;
    EXPECT_NE(listing.find(fmt::format("  Written  {} bytes", text.size())), std::string::npos) << listing;

    EXPECT_EQ(console.RunCommandCapture("PARALLEL OFF"), "Parallel port disconnected.");
    EXPECT_NE(console.RunCommandCapture("PARALLEL").find("  Output   nothing connected"), std::string::npos);
    view.Reset();
    for (int frame = 0; frame < 10; ++frame) view.StepFrame();
    EXPECT_EQ(contents(printed), text) << "printed with no printer connected";

    EXPECT_EQ(console.RunCommandCapture("PARALLEL ../outside.txt").rfind("Error: ../outside.txt is outside", 0), 0u);
    EXPECT_FALSE(fs::exists(folder / "outside.txt"));
    view.Stop();
    fs::remove_all(folder);
}
