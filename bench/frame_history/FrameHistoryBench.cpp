// What the frame history costs on AROS at its insert-disk screen, or with a program running from a
// floppy image given on the command line: the built-in core boots (and the disk with it), then every
// frame's state is taken and recorded under a byte budget as the timeline does. Prints the bytes a
// frame, the record time a frame (the history's part and the state capture apart), the most memory
// the history held (entries and spares) against the budget plus the spares' bound, and how many
// seconds of PAL frames a 256 MiB budget holds at the measured rate. Then as many frames again recorded
// as the frame timeline records them, the state read where the core keeps it, capture and record timed
// together; and then as many again with the core's list of the ranges that changed, so that the
// delta compares only those. Beside the figures of each run, the history's states and deltas as stored
// (packed) against their unpacked bytes, and the seconds of PAL frames the budget actually held at the
// end of the run (with frames enough, 9000 = 180 s, this is measured rather than reckoned). Last, the
// two targets against the figures before the history packed its frames: at least 180 s of frames in
// 256 MiB (it was 89 s, 60 KB a frame) and a record under 0.3 ms a frame, each met or not. Beside
// them, the record time's median and 99th percentile of each run, the time to rebuild the oldest, a
// middle and the newest frame held, and the busy machine's target: with the game disk's Workbench
// booted (tests/data/adf/g1a30c.adf), at least 1800 s of frames in 256 MiB (it was 535 s, 10 KB a
// frame, before keyframes shared the blocks that did not change) with a record under 0.3 ms a frame.
// With a disk given, a first line records the boot's own frames: a second machine started with the disk
// in DF0, its first 1500 frames recorded as the timeline records them (the figures above are mostly
// of the machine after its boot), with its bytes a frame, seconds in 256 MiB, record time, the
// history's estimate beside what a 2 MiB budget the boot fills then holds, and which parts of the
// state the frames change.
//
//   bench_frame_history [frames] [budgetMiB] [disk.adf | ours]   (default 30000 frames = ten PAL minutes,
//   64 MiB; "ours": the benchmarks' own bootable floppy, AROS at its shell)

#include "bench/BenchCommandLine.h"
#include "bench/BuiltInAros.h"
#include "bench/OurBootableDisk.h"
#include "core/debug/FrameHistory.h"
#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_frame_history [frames] [budgetMiB] [disk.adf | ours]\n"
    "Records AROS's frames into the frame history under a byte budget: bytes a frame, milliseconds a\n"
    "frame, the most memory held against budget + spares, seconds of history in 256 MiB.\n"
    "frames: default 30000 (ten PAL minutes); budgetMiB: default 64; disk.adf: a floppy booted in DF0\n"
    "(given 1500 frames to start) instead of the insert-disk screen; ours: our own bootable floppy.\n";

// The frames the boot line records from the first (as many as the other runs are given to start).
constexpr long kBootFrames = 1500;
// A budget the boot's frames fill, some seconds in.
constexpr uint64_t kSmallBudget = 2ull << 20;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The share p (0..1) of the times at or below the answer.
double Percentile(std::vector<double> times, double p)
{
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, static_cast<size_t>(p * static_cast<double>(times.size())));
    return times[at];
}

// Milliseconds to rebuild the oldest, a middle and the newest frame the history holds, each from cold.
void PrintRebuildTimes(const char* run, const vsl::core::FrameHistory& history)
{
    uint64_t first = 0, last = 0;
    if (!history.Range(first, last)) return;
    const uint64_t middle = history.At(history.Size() / 2).frame;
    std::printf("%s: rebuild ms", run);
    for (const uint64_t frame : {first, middle, last}) {
        history.InvalidateCursor();
        const auto start = std::chrono::steady_clock::now();
        const bool rebuilt = history.Reconstruct(frame).size() == history.SaveStateBytes();
        std::printf(" %s %.3f%s",
                    frame == first  ? "oldest"
                    : frame == last ? "newest"
                                    : "middle",
                    MsSince(start), rebuilt ? "" : " (FAILED)");
    }
    std::printf("\n");
}

// A state's chunks (a four-character tag, a big-endian length counting the 12 header bytes, flags, the
// data, then 1 to 4 bytes of padding), as far as they lie inside the state; repeated tags numbered.
struct Chunk {
    std::string tag;
    size_t offset = 0, size = 0;
};

std::vector<Chunk> ChunksOf(const uint8_t* data, size_t size)
{
    std::vector<Chunk> chunks;
    size_t at = 0;
    while (at + 12 <= size && chunks.size() < 4096) {
        const uint32_t length = uint32_t(data[at + 4]) << 24 | uint32_t(data[at + 5]) << 16 |
                                uint32_t(data[at + 6]) << 8 | uint32_t(data[at + 7]);
        if (length < 12 || length > size - at) break;
        Chunk chunk{std::string(reinterpret_cast<const char*>(data + at), 4), at + 12, length - 12};
        int same = 0;
        for (const Chunk& earlier : chunks) same += earlier.tag.compare(0, 4, chunk.tag) == 0;
        if (same) chunk.tag += std::to_string(same);
        chunks.push_back(chunk);
        if (chunk.tag == "END ") break;
        at += length + (4 - (length - 12) % 4);
    }
    return chunks;
}

// The boot's own frames: a machine started with the disk in DF0, recorded from its first frame as the
// timeline records them (the core's frame-start state in place, with its list of the pages written),
// for `frames` frames. Prints the bytes a frame, the record time a frame, the seconds a 256 MiB budget
// holds at that rate against what the history itself estimates, and where the frames' changes lie
// (the bytes that differ from the frame before, by region of the state, counted apart from the timing).
bool PrintBootLine(const std::vector<uint8_t>& image, long frames)
{
    vsl::AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    const std::string core =
        (std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    if (!emulator.LoadCore(core) || !emulator.StartEmpty() || !emulator.InsertDisk(0, image, "adf")) {
        std::fprintf(stderr, "bench_frame_history: the boot's machine did not start\n");
        return false;
    }
    emulator.SetStateCaptureEnabled(true);
    emulator.SetInputCaptureEnabled(true);
    vsl::core::FrameHistory history;
    history.SetEnabled(true);
    history.SetBudgetBytes(268435456);
    // Beside it, the same frames under a budget the boot fills, where what the history holds is
    // measured: its estimate set against what it then holds.
    vsl::core::FrameHistory small;
    small.SetEnabled(true);
    small.SetBudgetBytes(kSmallBudget);
    double smallEstimateAtFull = 0.0;
    std::vector<double> times;
    std::vector<uint8_t> before;
    std::vector<std::string> tags;
    std::vector<double> changed;
    std::vector<size_t> beforeOffsets;
    long moved = 0;  // frames whose chunks lie elsewhere than the frame before's
    double total = 0.0;
    for (long i = 0; i < frames; ++i) {
        emulator.StepOneFrame(false);
        const auto start = std::chrono::steady_clock::now();
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!emulator.PeekFrameStartState(data, size)) {
            std::fprintf(stderr, "bench_frame_history: no frame-start state at boot frame %ld\n", i);
            return false;
        }
        vsl::AmigaEmulator::FrameStartChanges changes;
        const bool numbered = emulator.PeekFrameStartChanges(changes);
        const vsl::core::FrameHistory::StateChanges given{changes.serial, changes.base, changes.ranges, changes.count};
        history.Record(emulator.GetTotalFrames(), data, size, emulator.GetLastFrameInput(),
                       numbered ? &given : nullptr);
        const double ms = MsSince(start);
        times.push_back(ms);
        total += ms;
        small.Record(emulator.GetTotalFrames(), data, size, emulator.GetLastFrameInput());
        if (smallEstimateAtFull == 0.0 && small.Stats().evictedFrames > 0)
            smallEstimateAtFull = double(small.Stats().estimatedCapacityFrames) / 50.0;
        // Where the frame differs from the one before, by chunk of the state, outside the timing.
        const std::vector<Chunk> chunks = ChunksOf(data, size);
        std::vector<size_t> offsets;
        for (const Chunk& chunk : chunks) offsets.push_back(chunk.offset);
        if (!beforeOffsets.empty() && offsets != beforeOffsets) ++moved;
        beforeOffsets = offsets;
        if (before.size() == size) {
            for (const Chunk& chunk : chunks) {
                size_t differ = 0;
                for (size_t at = chunk.offset; at < chunk.offset + chunk.size; ++at) differ += data[at] != before[at];
                const auto found = std::find(tags.begin(), tags.end(), chunk.tag);
                if (found == tags.end()) {
                    tags.push_back(chunk.tag);
                    changed.push_back(double(differ));
                } else {
                    changed[size_t(found - tags.begin())] += double(differ);
                }
            }
        }
        before.assign(data, data + size);
    }
    const double liveEstimate = double(history.Stats().estimatedCapacityFrames) / 50.0;
    history.FinishPacking();
    small.FinishPacking();
    const vsl::core::FrameHistoryStats smallStats = small.Stats();
    const vsl::core::FrameHistoryStats stats = history.Stats();
    const double perFrame = stats.frameCount ? double(stats.bytesUsed) / double(stats.frameCount) : 0.0;
    const double reckoned = perFrame > 0.0 ? 268435456.0 / perFrame / 50.0 : 0.0;
    std::printf("boot's own frames (the disk in DF0 from frame 1, %ld frames recorded as the timeline records, "
                "256 MiB): bytes per frame %.0f (delta mean %.0f, %.0f stored), history in 256 MiB %.1f s "
                "(target >= 1800 s: %s); the history's own estimate %.1f s\n",
                frames, perFrame, stats.avgDeltaBytes, stats.avgStoredDeltaBytes, reckoned,
                reckoned >= 1800.0 ? "met" : "NOT met", double(stats.estimatedCapacityFrames) / 50.0);
    std::printf("boot's own frames: the history's estimate %.1f s while recording (before the last frames were "
                "packed); under a %.0f MiB budget it held %.1f s at the end (%llu evicted) and estimated %.1f s as "
                "it first filled, %.1f s at the end\n",
                liveEstimate, double(kSmallBudget) / 1048576.0, double(smallStats.frameCount) / 50.0,
                static_cast<unsigned long long>(smallStats.evictedFrames), smallEstimateAtFull,
                double(smallStats.estimatedCapacityFrames) / 50.0);
    std::printf("boot's own frames: capture and record ms per frame %.3f mean, p50/p99 %.3f/%.3f\n",
                total / double(frames), Percentile(times, 0.5), Percentile(times, 0.99));
    std::printf("boot's own frames: bytes differing from the frame before, a frame, by chunk of the state:");
    for (size_t t = 0; t < tags.size(); ++t) {
        if (changed[t] > 0) std::printf(" %s %.0f", tags[t].c_str(), changed[t] / double(frames - 1));
    }
    std::printf("; frames whose chunks moved against the frame before: %ld\n", moved);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const long frames = argc > 1 ? std::atol(argv[1]) : 30000;
    const long budgetMiB = argc > 2 ? std::atol(argv[2]) : 64;
    if (frames <= 0 || budgetMiB <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    vsl::AmigaEmulator emulator;
    if (!vsl::bench::BootBuiltInAros(emulator, VSL_PROGRAM_DIR, "bench_frame_history")) return 1;
    if (argc > 3) {
        std::vector<uint8_t> image;
        if (std::string(argv[3]) == "ours") {
            std::string error;
            image = vsl::bench::OurBootableDisk(error);
            if (image.empty()) {
                std::fprintf(stderr, "bench_frame_history: our bootable disk could not be made. %s\n", error.c_str());
                return 1;
            }
        } else {
            std::ifstream in(argv[3], std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (image.empty() || !emulator.InsertDisk(0, image, "adf")) {
            std::fprintf(stderr, "bench_frame_history: %s could not be inserted\n", argv[3]);
            return 1;
        }
        if (!PrintBootLine(image, kBootFrames)) return 1;
        for (int i = 0; i < 1500; ++i) emulator.StepOneFrame(false);
    }
    emulator.SetStateCaptureEnabled(true);
    emulator.SetInputCaptureEnabled(true);
    emulator.StepOneFrame(false);

    vsl::core::FrameHistory history;
    history.SetEnabled(true);
    const uint64_t budget = static_cast<uint64_t>(budgetMiB) * 1048576;
    history.SetBudgetBytes(budget);
    std::vector<uint8_t> state;
    double captureMs = 0.0, recordMs = 0.0, worstRecordMs = 0.0;
    std::vector<double> recordTimes, inPlaceTimes, listedTimes;
    uint64_t peakHeld = 0;
    for (long i = 0; i < frames; ++i) {
        emulator.StepOneFrame(false);
        const auto start = std::chrono::steady_clock::now();
        if (!emulator.SaveStateForRestoreInto(state)) {
            std::fprintf(stderr, "bench_frame_history: no state at frame %ld\n", i);
            return 1;
        }
        const auto captured = std::chrono::steady_clock::now();
        captureMs += MsSince(start);
        history.Record(emulator.GetTotalFrames(), state, emulator.GetLastFrameInput());
        const double ms = MsSince(captured);
        recordTimes.push_back(ms);
        recordMs += ms;
        worstRecordMs = std::max(worstRecordMs, ms);
        peakHeld = std::max<uint64_t>(peakHeld, history.BytesUsed() + history.SpareBytes());
    }
    const vsl::core::FrameHistoryStats stats = history.Stats();
    const double perFrame = stats.frameCount ? double(stats.bytesUsed) / double(stats.frameCount) : 0.0;
    const double secondsIn256 = perFrame > 0.0 ? 268435456.0 / perFrame / 50.0 : 0.0;
    const uint64_t bound = budget + history.SpareLimit();
    std::printf("frames recorded       %ld (%.1f PAL minutes)\n", frames, double(frames) / 50.0 / 60.0);
    std::printf("state size            %llu bytes\n", static_cast<unsigned long long>(stats.saveStateBytes));
    std::printf("held now              %llu frames, %llu keyframes, %llu evicted\n",
                static_cast<unsigned long long>(stats.frameCount), static_cast<unsigned long long>(stats.keyframeCount),
                static_cast<unsigned long long>(stats.evictedFrames));
    std::printf("bytes per frame       %.0f (delta mean %.0f)\n", perFrame, stats.avgDeltaBytes);
    std::printf("record ms per frame   %.3f mean, %.3f worst (state capture %.3f mean beside)\n",
                recordMs / double(frames), worstRecordMs, captureMs / double(frames));
    std::printf("peak memory held      %llu of %llu budget + %llu spares bound: %s\n",
                static_cast<unsigned long long>(peakHeld), static_cast<unsigned long long>(budget),
                static_cast<unsigned long long>(history.SpareLimit()), peakHeld <= bound ? "within" : "OVER");
    std::printf("history in 256 MiB    %.1f s of PAL frames\n", secondsIn256);
    std::printf("packed                %llu stored of %llu unpacked bytes (%.1f %%), delta mean %.0f stored; "
                "working buffers %llu\n",
                static_cast<unsigned long long>(stats.bytesUsed), static_cast<unsigned long long>(stats.unpackedBytes),
                stats.unpackedBytes ? 100.0 * double(stats.bytesUsed) / double(stats.unpackedBytes) : 0.0,
                stats.avgStoredDeltaBytes, static_cast<unsigned long long>(history.WorkingBytes()));
    std::printf("held in the budget    %llu frames = %.1f s of PAL frames in %ld MiB, %llu evicted\n",
                static_cast<unsigned long long>(stats.frameCount), double(stats.frameCount) / 50.0, budgetMiB,
                static_cast<unsigned long long>(stats.evictedFrames));

    // Beside it, as the frame timeline records: the same number of frames further on, the state read
    // where the core keeps it (no copy out), the capture and the record timed together.
    vsl::core::FrameHistory inPlace;
    inPlace.SetEnabled(true);
    inPlace.SetBudgetBytes(budget);
    double inPlaceMs = 0.0, worstInPlaceMs = 0.0;
    uint64_t peakInPlace = 0;
    for (long i = 0; i < frames; ++i) {
        emulator.StepOneFrame(false);
        const auto start = std::chrono::steady_clock::now();
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!emulator.PeekFrameStartState(data, size)) {
            std::fprintf(stderr, "bench_frame_history: no frame-start state in place at frame %ld\n", i);
            return 1;
        }
        inPlace.Record(emulator.GetTotalFrames(), data, size, emulator.GetLastFrameInput());
        const double ms = MsSince(start);
        inPlaceTimes.push_back(ms);
        inPlaceMs += ms;
        worstInPlaceMs = std::max(worstInPlaceMs, ms);
        peakInPlace = std::max<uint64_t>(peakInPlace, inPlace.BytesUsed() + inPlace.SpareBytes());
    }
    const vsl::core::FrameHistoryStats inPlaceStats = inPlace.Stats();
    const double inPlacePerFrame =
        inPlaceStats.frameCount ? double(inPlaceStats.bytesUsed) / double(inPlaceStats.frameCount) : 0.0;
    std::printf("in place: capture + record ms per frame %.3f mean, %.3f worst (target 0.3)\n",
                inPlaceMs / double(frames), worstInPlaceMs);
    std::printf("in place: bytes per frame %.0f, peak memory held %llu: %s\n", inPlacePerFrame,
                static_cast<unsigned long long>(peakInPlace), peakInPlace <= bound ? "within" : "OVER");

    // Beside those, the same again with the core's list of what changed since the frame before (the
    // pages written, and the small parts that differ): the delta compares only those ranges.
    vsl::core::FrameHistory listed;
    listed.SetEnabled(true);
    listed.SetBudgetBytes(budget);
    double listedMs = 0.0, worstListedMs = 0.0, listedBytes = 0.0;
    uint64_t peakListed = 0;
    long listedFrames = 0;
    for (long i = 0; i < frames; ++i) {
        emulator.StepOneFrame(false);
        const auto start = std::chrono::steady_clock::now();
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!emulator.PeekFrameStartState(data, size)) {
            std::fprintf(stderr, "bench_frame_history: no frame-start state in place at frame %ld\n", i);
            return 1;
        }
        vsl::AmigaEmulator::FrameStartChanges changes;
        const bool numbered = emulator.PeekFrameStartChanges(changes);
        const vsl::core::FrameHistory::StateChanges given{changes.serial, changes.base, changes.ranges, changes.count};
        listed.Record(emulator.GetTotalFrames(), data, size, emulator.GetLastFrameInput(), numbered ? &given : nullptr);
        const double ms = MsSince(start);
        listedTimes.push_back(ms);
        listedMs += ms;
        worstListedMs = std::max(worstListedMs, ms);
        peakListed = std::max<uint64_t>(peakListed, listed.BytesUsed() + listed.SpareBytes());
        if (changes.base != 0) {
            ++listedFrames;
            for (size_t r = 0; r < changes.count; ++r) listedBytes += double(changes.ranges[2 * r + 1]);
        }
    }
    const vsl::core::FrameHistoryStats listedStats = listed.Stats();
    const double listedPerFrame =
        listedStats.frameCount ? double(listedStats.bytesUsed) / double(listedStats.frameCount) : 0.0;
    std::printf("written pages: record ms per frame %.3f mean, %.3f worst (target 0.3); %ld of %ld deltas from the "
                "core's list, %.0f bytes listed a frame\n",
                listedMs / double(frames), worstListedMs, listedFrames, frames,
                listedFrames ? listedBytes / double(listedFrames) : 0.0);
    std::printf("written pages: bytes per frame %.0f, peak memory held %llu: %s; history in 256 MiB %.1f s\n",
                listedPerFrame, static_cast<unsigned long long>(peakListed), peakListed <= bound ? "within" : "OVER",
                listedPerFrame > 0.0 ? 268435456.0 / listedPerFrame / 50.0 : 0.0);
    std::printf("written pages: %llu stored of %llu unpacked bytes; held in the budget %llu frames = %.1f s of PAL "
                "frames in %ld MiB, %llu evicted\n",
                static_cast<unsigned long long>(listedStats.bytesUsed),
                static_cast<unsigned long long>(listedStats.unpackedBytes),
                static_cast<unsigned long long>(listedStats.frameCount), double(listedStats.frameCount) / 50.0,
                budgetMiB, static_cast<unsigned long long>(listedStats.evictedFrames));

    // The targets beside the figures before packing. Seconds in 256 MiB as reckoned from each run's
    // stored bytes a frame; with a 256 MiB budget and 9000 frames or more, also as held at the end.
    const auto reckoned = [](double bytesPerFrame) {
        return bytesPerFrame > 0.0 ? 268435456.0 / bytesPerFrame / 50.0 : 0.0;
    };
    const double shortest = std::min({reckoned(perFrame), reckoned(inPlacePerFrame), reckoned(listedPerFrame)});
    const bool measurable = budgetMiB == 256 && frames >= 9000;
    const uint64_t leastHeld = std::min({stats.frameCount, inPlaceStats.frameCount, listedStats.frameCount});
    const bool heldMet = !measurable || leastHeld >= 9000;
    std::printf("target: >= 180 s of frames in 256 MiB; before packing 89 s (60 KB a frame); now %.1f s copied "
                "out, %.1f s in place, %.1f s written pages (reckoned)",
                reckoned(perFrame), reckoned(inPlacePerFrame), reckoned(listedPerFrame));
    if (measurable)
        std::printf(", %llu frames = %.1f s held at least", static_cast<unsigned long long>(leastHeld),
                    double(leastHeld) / 50.0);
    std::printf(": %s\n", shortest >= 180.0 && heldMet ? "met" : "NOT met");
    const double inPlaceMean = inPlaceMs / double(frames), listedMean = listedMs / double(frames);
    std::printf("target: record under 0.3 ms a frame; now %.3f in place, %.3f written pages (capture and record), "
                "%.3f copied out (record alone): %s\n",
                inPlaceMean, listedMean, recordMs / double(frames),
                std::max({inPlaceMean, listedMean, recordMs / double(frames)}) < 0.3 ? "met" : "NOT met");

    // Beside the targets: the record time's spread, and what rebuilding a frame costs.
    std::printf("record ms per frame p50/p99: %.3f/%.3f copied out (record alone), %.3f/%.3f in place, %.3f/%.3f "
                "written pages (capture and record)\n",
                Percentile(recordTimes, 0.5), Percentile(recordTimes, 0.99), Percentile(inPlaceTimes, 0.5),
                Percentile(inPlaceTimes, 0.99), Percentile(listedTimes, 0.5), Percentile(listedTimes, 0.99));
    history.FinishPacking();
    inPlace.FinishPacking();
    listed.FinishPacking();
    PrintRebuildTimes("copied out", history);
    PrintRebuildTimes("in place", inPlace);
    PrintRebuildTimes("written pages", listed);

    // The busy machine's target, judged on the game disk's Workbench boot.
    const bool busyDisk = argc > 3 && std::filesystem::path(argv[3]).filename() == "g1a30c.adf";
    const bool busyHeldMet = !(budgetMiB == 256 && frames >= 90000) || leastHeld >= 90000;
    const double slowestMean = std::max({inPlaceMean, listedMean, recordMs / double(frames)});
    std::printf("target: busy machine (g1a30c.adf's Workbench) >= 1800 s of frames in 256 MiB and record under 0.3 ms "
                "a frame; before 535 s (10 KB a frame); ");
    if (!busyDisk) {
        std::printf("not measured: give tests/data/adf/g1a30c.adf as the disk\n");
    } else {
        std::printf("now %.1f s (reckoned, the shortest of the three runs, %.0f bytes a frame at most)", shortest,
                    std::max({perFrame, inPlacePerFrame, listedPerFrame}));
        if (budgetMiB == 256 && frames >= 90000)
            std::printf(", %llu frames = %.1f s held at least", static_cast<unsigned long long>(leastHeld),
                        double(leastHeld) / 50.0);
        std::printf(", record %.3f ms: %s\n", slowestMean,
                    shortest >= 1800.0 && busyHeldMet && slowestMean < 0.3 ? "met" : "NOT met");
    }
    return peakHeld <= bound && peakInPlace <= bound && peakListed <= bound ? 0 : 1;
}
