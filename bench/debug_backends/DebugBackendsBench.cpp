// What the debugger's per-frame back-ends add to an emulated frame: the built-in core boots AROS, then
// frames run plain, with the core's per-instruction trace on, with that trace appended to the CPU trace
// history, and with the blit, register-write and disk profilers fed; last, one library-call trace and
// one last-writer query over a full history. Figures are the thread's CPU time per frame (the machine's
// own frame included, so the rows can be compared with the plain one).
//
//   bench_debug_backends [frames]     (default 300 per case)

#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "bench/BuiltInAros.h"
#include "core/debug/BlitProfiler.h"
#include "core/debug/CpuTraceHistory.h"
#include "core/debug/DiskProfiler.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"
#include "core/debug/RegWriteProfiler.h"
#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_debug_backends [frames]\n"
    "CPU time per emulated AROS frame with the debugger's per-frame back-ends: the core's instruction\n"
    "trace, the CPU trace history, the blit/register-write/disk profilers; then one library-call trace\n"
    "and one last-writer query over a full history. frames: per case, default 300.\n";

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    vsl::core::Logger::SetEnabled(false);

    vsl::AmigaEmulator emulator;
    if (!vsl::bench::BootBuiltInAros(emulator, VSL_PROGRAM_DIR, "bench_debug_backends")) return 1;

    vsl::core::CpuTraceHistory history;
    history.SetCapacity(vsl::core::CpuTraceHistory::kDefaultCapacity);
    vsl::core::BlitProfiler blits;
    vsl::core::RegWriteProfiler writes;
    vsl::core::DiskProfiler disk;
    std::vector<vsl::AmigaEmulator::CpuTraceEntry> trace(50000);
    std::vector<vsl::AmigaEmulator::RegWriteEvent> regWrites(16384);
    std::vector<vsl::AmigaEmulator::DiskDmaEvent> transfers(256);
    size_t traced = 0;

    const auto run = [&](const char* name, bool cpuTrace, const std::function<void()>& after) {
        emulator.SetCpuTraceEnabled(cpuTrace);
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            const double start = ThreadCpuMs();
            emulator.StepOneFrame(false);
            if (after) after();
            times.push_back(ThreadCpuMs() - start);
        }
        std::printf("%-34s %8.3f ms\n", name, Median(times));
    };
    std::printf("case                               median per frame\n");
    run("plain frame", false, nullptr);
    run("core instruction trace on", true, nullptr);
    history.SetEnabled(true);
    run("trace appended to the history", true, [&] {
        const int count = emulator.GetCpuTrace(trace.data(), int(trace.size()));
        traced += size_t(std::max(count, 0));
        history.AppendFrame(trace.data(), count, emulator.GetTotalFrames(), emulator.GetLastFrameStartCycles());
    });
    run("blit, register and disk profilers", false, [&] {
        blits.Update(&emulator);
        writes.UpdateFromEvents(regWrites.data(), emulator.GetRegWriteEvents(regWrites.data(), int(regWrites.size())));
        const int count = emulator.GetDiskDmaEvents(transfers.data(), int(transfers.size()));
        disk.Update(
            transfers.data(), count,
            [&](unsigned handle, unsigned length, unsigned char* out) {
                return emulator.GetDiskDmaPayload(handle, length, out);
            },
            unsigned(emulator.GetTotalFrames()), emulator.GetLastFrameStartCycles());
    });
    std::printf("instructions traced per frame      %8zu\n", frames > 0 ? traced / size_t(frames) : 0);

    vsl::core::ArMemoryAccess memory;
    vsl::BuildEmulatorMemoryAccess(memory, &emulator);
    const vsl::core::exec::Readers readers = vsl::core::exec::ReadersOver(memory);
    vsl::core::LibraryCallTracer tracer;
    tracer.LoadNameTables("assets/amiga_lvos.json");
    tracer.LoadArgTables("assets/amiga_lvo_args.json");
    double start = ThreadCpuMs();
    const vsl::core::LibraryCallTraceResult calls =
        tracer.Trace(history, readers, vsl::core::exec::ExecBase(readers).value_or(0), {});
    std::printf("library-call trace over %zu records %8.3f ms (%u calls)\n", history.Size(), ThreadCpuMs() - start,
                calls.totalCalls);
    vsl::core::CpuTraceQuery writer;
    writer.mode = vsl::core::CpuTraceQueryMode::LastWriter;
    writer.addr = 0x100;  // a long no one writes: the whole history is decoded
    writer.len = 4;
    start = ThreadCpuMs();
    history.Query(writer);
    std::printf("last writer over the history        %8.3f ms\n", ThreadCpuMs() - start);
    return 0;
}
