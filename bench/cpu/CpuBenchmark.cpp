// Runs a fixed mix of everyday 68000 code (moves, arithmetic, shifts, compares, branches, a subroutine with
// MOVEM, indexed and PC-relative addressing) on the interpreter and reports emulated instructions per
// second against a real 7.09 MHz PAL 68000 (about 1.2 million instructions a second on typical code),
// per wall second and per CPU second of this thread. On a busy machine even the CPU-second figure
// drops (another program on the same core's other hardware thread, caches shared with it), so the run
// is also cut into slices of about a tenth of a second and their figures are printed beside it: the
// median, and the best slice as the figure with the least disturbance.
// Target: 300 million instructions per CPU second.
//
// Last, the same mix on the 68020 interpreter (the A1200's 68EC020), which runs the 68000's code as it is:
// its instructions per CPU second beside the 68000's.
//
// A second, shorter run puts the same mix in memory shared with the chipset's DMA, as code in chip RAM is
// on an Amiga, with nobody else on the bus: every bus cycle there still asks the bus for its slot, which
// is what that code costs the interpreter before any DMA takes a slot from it.
//
// With --slices N it times nothing: it runs the mix in plain memory for exactly N slices and prints the
// instructions executed, for host_instructions.sh beside it, which counts the host instructions that
// takes under valgrind: a figure the machine's load does not move. --slices N --shared does the same in
// memory shared with DMA, as the second run above, and --slices N --68020 runs the mix in plain memory on
// the 68EC020 interpreter, as the last run above.
//
// paired.sh beside it compares two builds on a busy machine: it runs their bench_cpu alternated, round
// after round, and prints each one's medians and the median of the rounds' ratios.

#include "amigacore/cpu/M68000.h"
#include "bench/BenchCommandLine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Assembled with m68k-linux-gnu-as -m68000 from:
//   start:  lea data(%pc),%a0 ; lea 0x20000,%a1 ; move.w #199,%d7
//   loop:   move.l (%a0)+,%d0 ; add.l %d0,%d1 ; move.l %d0,(%a1)+ ; moveq #5,%d2 ; lsl.l #2,%d0
//           and.w #0xff,%d0 ; cmp.w %d2,%d0 ; beq.s skip ; addq.w #1,%d3
//   skip:   btst #3,%d1 ; bne.s next ; sub.l %d2,%d4
//   next:   move.w %d3,-(%sp) ; move.w (%sp)+,%d5 ; tst.b 4(%a0) ; bmi.s neg ; or.b #1,%d6
//   neg:    bsr.s sub ; clr.w %d6 ; move.b (%a0),%d6 ; add.w %d6,%d6 ; move.w (%a0,%d6.w),%d6
//           dbra %d7,loop ; lea -800(%a0),%a0 ; bra.s start
//   sub:    swap %d5 ; ext.l %d5 ; movem.l %d0-%d1,-(%sp) ; eor.l %d1,%d0 ; movem.l (%sp)+,%d0-%d1 ; rts
//   data:   512 longs of 0x01234567
constexpr uint16_t kProgram[] = {0x41FA, 0x005C, 0x43F9, 0x0002, 0x0000, 0x3E3C, 0x00C7, 0x2018, 0xD280, 0x22C0,
                                 0x7405, 0xE588, 0x0240, 0x00FF, 0xB042, 0x6702, 0x5243, 0x0801, 0x0003, 0x6602,
                                 0x9882, 0x3F03, 0x3A1F, 0x4A28, 0x0004, 0x6B04, 0x0006, 0x0001, 0x6114, 0x4246,
                                 0x1C10, 0xDC46, 0x3C30, 0x6000, 0x51CF, 0xFFC8, 0x41E8, 0xFCE0, 0x60B2, 0x4845,
                                 0x48C5, 0x48E7, 0xC000, 0xB380, 0x4CDF, 0x0003, 0x4E75};
constexpr uint32_t kLoadAddress = 0x1000;
constexpr double kRealInstructionsPerSecond = 1.2e6;
constexpr double kRealClock = 7.09379e6;
constexpr double kTargetPerCpuSecond = 300e6;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct MixRun {
    bool ok = false;
    uint64_t instructions = 0;
    uint64_t cycles = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::vector<double> sliceRates;  // instructions per CPU second of each slice, sorted
};

// The bus of the shared run: nothing else wants a slot, so no bus cycle waits.
uint32_t NoChipWait(void*, uint64_t)
{
    return 0;
}

// Runs the mix on a CPU of its own for about `seconds`, in plain or in shared memory, as the given processor.
MixRun RunMix(std::vector<uint8_t>& ram, bool shared, double seconds,
              vsl::builtin::M68000Model model = vsl::builtin::M68000Model::MC68000)
{
    MixRun run;
    vsl::builtin::M68000 cpu;
    cpu.SetModel(model);
    cpu.MapMemory(0, uint32_t(ram.size()), ram.data(), true);
    if (shared) {
        vsl::builtin::M68000Bus bus;
        bus.chipWait = &NoChipWait;
        cpu.SetBus(bus);
        cpu.SetChipBus(0, uint32_t(ram.size()), true);
    }
    vsl::builtin::M68000Registers regs;
    regs.ssp = 0x80000;
    regs.a[7] = regs.ssp;
    regs.sr = 0x2700;
    regs.pc = kLoadAddress;
    cpu.SetRegisters(regs);
    // The mix never raises an exception; one would mean the benchmark measures something else.
    int exceptions = 0;
    cpu.SetExceptionHook(
        [](void* count, vsl::builtin::M68000&, int, uint32_t) {
            ++*static_cast<int*>(count);
            return false;
        },
        &exceptions);

    // Slices of one PAL scanline's worth of cycles, as the core runs it between chipset steps.
    constexpr int64_t kSlice = 454;
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    auto deadline = start + std::chrono::duration<double>(seconds);
    uint64_t sliceInstructions = cpu.Instructions();
    double sliceCpu = cpuStart;
    while (Clock::now() < deadline) {
        for (int i = 0; i < 2000; ++i) run.cycles += uint64_t(cpu.Execute(kSlice));
        const double now = ThreadCpuSeconds();
        if (now - sliceCpu >= 0.1) {
            run.sliceRates.push_back(double(cpu.Instructions() - sliceInstructions) / (now - sliceCpu));
            sliceInstructions = cpu.Instructions();
            sliceCpu = now;
        }
    }
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    run.instructions = cpu.Instructions();
    std::sort(run.sliceRates.begin(), run.sliceRates.end());
    if (exceptions != 0 || cpu.Pc() < kLoadAddress || cpu.Pc() >= kLoadAddress + sizeof kProgram) {
        std::fprintf(stderr, "The instruction mix went astray in %s memory (pc %06X, %d exceptions).\n",
                     shared ? "shared" : "plain", cpu.Pc(), exceptions);
        return run;
    }
    run.ok = true;
    return run;
}

// Runs the mix in plain (or shared) memory for exactly `slices` slices, as the given processor; the
// instructions executed, or 0 when it went astray.
uint64_t RunSlices(std::vector<uint8_t>& ram, uint64_t slices, bool shared,
                   vsl::builtin::M68000Model model = vsl::builtin::M68000Model::MC68000)
{
    vsl::builtin::M68000 cpu;
    cpu.SetModel(model);
    cpu.MapMemory(0, uint32_t(ram.size()), ram.data(), true);
    if (shared) {
        vsl::builtin::M68000Bus bus;
        bus.chipWait = &NoChipWait;
        cpu.SetBus(bus);
        cpu.SetChipBus(0, uint32_t(ram.size()), true);
    }
    vsl::builtin::M68000Registers regs;
    regs.ssp = 0x80000;
    regs.a[7] = regs.ssp;
    regs.sr = 0x2700;
    regs.pc = kLoadAddress;
    cpu.SetRegisters(regs);
    for (uint64_t i = 0; i < slices; ++i) cpu.Execute(454);
    if (cpu.Pc() < kLoadAddress || cpu.Pc() >= kLoadAddress + sizeof kProgram) return 0;
    return cpu.Instructions();
}

// The median and best slices of a run, on the line its figure began.
void PrintSlices(const MixRun& run)
{
    if (run.sliceRates.empty()) return;
    std::printf("; slices: median %.1f, best %.1f million", run.sliceRates[run.sliceRates.size() / 2] / 1e6,
                run.sliceRates.back() / 1e6);
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_cpu [seconds, default 2] | --slices N [--shared | --68020]\n"
                                      "  Emulated 68000 instructions per second on a fixed instruction mix.\n")) {
        return 0;
    }
    std::vector<uint8_t> ram(512 * 1024, 0);
    uint32_t a = kLoadAddress;
    for (uint16_t w : kProgram) {
        ram[a++] = uint8_t(w >> 8);
        ram[a++] = uint8_t(w);
    }
    for (int i = 0; i < 512; ++i) {
        ram[a++] = 0x01;
        ram[a++] = 0x23;
        ram[a++] = 0x45;
        ram[a++] = 0x67;
    }

    if (argc > 2 && std::strcmp(argv[1], "--slices") == 0) {
        const bool shared = argc > 3 && std::strcmp(argv[3], "--shared") == 0;
        const bool x20 = argc > 3 && std::strcmp(argv[3], "--68020") == 0;
        const uint64_t instructions =
            RunSlices(ram, std::strtoull(argv[2], nullptr, 10), shared,
                      x20 ? vsl::builtin::M68000Model::MC68EC020 : vsl::builtin::M68000Model::MC68000);
        if (instructions == 0 && std::strtoull(argv[2], nullptr, 10) != 0) return 1;
        std::printf("%llu instructions\n", static_cast<unsigned long long>(instructions));
        return 0;
    }
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) seconds = 2.0;

    const MixRun plain = RunMix(ram, false, seconds);
    if (!plain.ok) return 1;
    double ips = double(plain.instructions) / plain.wallSeconds;
    double cps = double(plain.cycles) / plain.wallSeconds;
    std::printf("68000 interpreter: %.1f million instructions/s (%.2f cycles/instruction)\n", ips / 1e6,
                double(plain.cycles) / double(plain.instructions));
    std::printf("  %llu instructions in %.2f s\n", static_cast<unsigned long long>(plain.instructions),
                plain.wallSeconds);
    std::printf("  %.0fx a real 7.09 MHz 68000 by instructions (1.2 M/s), %.0fx by clock cycles\n",
                ips / kRealInstructionsPerSecond, cps / kRealClock);
    std::printf("  target: 100x; %s\n", ips >= 100 * kRealInstructionsPerSecond ? "met" : "NOT met");
    const double perCpuSecond = double(plain.instructions) / plain.cpuSeconds;
    std::printf("  %.1f million instructions per CPU second (%.2f CPU s), target %.0f million: %s\n",
                perCpuSecond / 1e6, plain.cpuSeconds, kTargetPerCpuSecond / 1e6,
                perCpuSecond >= kTargetPerCpuSecond ? "met" : "MISSED");
    if (!plain.sliceRates.empty()) {
        const double median = plain.sliceRates[plain.sliceRates.size() / 2];
        const double best = plain.sliceRates.back();
        std::printf("  %zu slices of 0.1 CPU s: median %.1f, best %.1f million instructions per CPU second "
                    "(target %.0f million: median %s, best %s)\n",
                    plain.sliceRates.size(), median / 1e6, best / 1e6, kTargetPerCpuSecond / 1e6,
                    median >= kTargetPerCpuSecond ? "met" : "MISSED", best >= kTargetPerCpuSecond ? "met" : "MISSED");
    }

    const MixRun shared = RunMix(ram, true, seconds / 4);
    if (!shared.ok) return 1;
    const double sharedPerCpuSecond = double(shared.instructions) / shared.cpuSeconds;
    std::printf("In memory shared with DMA (chip RAM), no DMA running: %.1f million instructions per CPU "
                "second (%.2f CPU s), %.0f %% of plain memory",
                sharedPerCpuSecond / 1e6, shared.cpuSeconds, 100.0 * sharedPerCpuSecond / perCpuSecond);
    PrintSlices(shared);
    std::printf("\n");

    const MixRun x20 = RunMix(ram, false, seconds / 2, vsl::builtin::M68000Model::MC68EC020);
    if (!x20.ok) return 1;
    const double x20PerCpuSecond = double(x20.instructions) / x20.cpuSeconds;
    std::printf("68EC020 interpreter, the same mix in plain memory: %.1f million instructions per CPU second "
                "(%.2f CPU s), %.0f %% of the 68000's",
                x20PerCpuSecond / 1e6, x20.cpuSeconds, 100.0 * x20PerCpuSecond / perCpuSecond);
    PrintSlices(x20);
    std::printf(" (%.2f of its clock cycles per instruction)\n", double(x20.cycles) / double(x20.instructions));
    return 0;
}
