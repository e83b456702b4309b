/*
 * Turns the emulator's live audio state, a custom-register snapshot and the harvested blit,
 * register and disk records into plain result structs, and starts or stops audio recording.
 * Nothing is kept here between calls: each snapshot is built afresh from its arguments, and a null
 * source returns one that still has its default values. Recording requests from tools first have
 * their path confined to an output folder and then take the same route as direct ones. In the
 * blit, register and disk logs the totals come from the profiler's own statistics, so a limit
 * shortens the list but leaves the totals alone.
 */
#include "core/debug/LogSnapshots.h"

#include "core/debug/AudioRecordingFiles.h"
#include "core/debug/BlitOpPresets.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/PaulaPeriodToNote.h"
#include "emulator/AmigaEmulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace vsl::core {

namespace {

// Paula's PAL clock in Hz. Divided by a channel's period it gives the sample rate: period 428
// plays about 8287 samples a second.
constexpr double kPaulaClock = 3546895.0;

// The recording flag is asked for separately from the statistics, so a tap that is not running
// still passes on whatever path, length and failure its statistics hold.
AudioTapState TapState(const AmigaEmulator& emulator, AmigaEmulator::AudioTap tap)
{
    const AudioRecorder::Stats stats = emulator.GetAudioRecordingStats(tap);
    AudioTapState state;
    state.recording = emulator.IsAudioRecording(tap);
    state.path = stats.path;
    state.sampleRate = stats.sampleRate;
    state.frames = stats.framesWritten;
    state.lost = stats.stagingDropped;
    state.seconds = stats.seconds;
    state.failure = stats.failure;
    return state;
}

}  // namespace

AudioLogSnapshot LogSnapshots::MakeAudioLogSnapshot(AmigaEmulator* emulator)
{
    AudioLogSnapshot out;
    if (emulator == nullptr) return out;
    const AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
    const EmulatorAudio::Counters& audio = stats.audio;
    out.available = true;
    out.initialized = audio.initialized;
    out.muted = audio.muted;
    out.backend = stats.backend;
    out.coreSampleRate = stats.coreSampleRate;
    out.deviceSampleRate = audio.deviceSampleRate;
    // A device rate of 0 counts as no device rate, not as a mismatch. Otherwise the comparison is
    // exact: a core rate of 44100.5 against a device rate of 44100 reads as resampling.
    out.resampling = audio.deviceSampleRate != 0 && double(audio.deviceSampleRate) != stats.coreSampleRate;
    out.targetFps = stats.targetFps;
    out.framesProduced = audio.framesProduced;
    out.framesDroppedOverrun = audio.framesDroppedOverrun;
    out.framesConsumed = audio.framesConsumed;
    out.framesHeld = audio.framesHeld;
    out.framesDroppedResampler = audio.framesDroppedResampler;
    out.deviceCallbacks = audio.deviceCallbacks;
    out.underrunCallbacks = audio.underrunCallbacks;
    out.ringSize = audio.ringCapacity;
    out.ringLevel = audio.level;
    out.levelMin = audio.levelMin;
    out.levelMax = audio.levelMax;
    out.ringTarget = audio.ringTarget;
    out.levelMean = audio.levelMean;
    out.levelMinPlaying = audio.levelMinPlaying;
    out.framesTrimmed = audio.framesTrimmed;
    out.trimEvents = audio.trimEvents;
    out.pacePpm = stats.pacePpm;
    out.periodFrames = audio.periodFrames;
    out.bufferFrames = audio.bufferFrames;
    out.latencyMs = stats.latencyMs;
    out.blockCount = audio.blockCount;
    out.lastBlockFrames = audio.lastBlockFrames;
    out.minBlockFrames = audio.minBlockFrames;
    out.maxBlockFrames = audio.maxBlockFrames;
    out.meanBlockFrames = stats.meanBlockFrames;
    out.discardedEvents = stats.discardEvents;
    out.discardedFrames = stats.discardedFrames;
    out.elapsedClamp = stats.elapsedClamp;
    out.accumulatorClamp = stats.accumulatorClamp;
    out.frameStopCap = stats.frameStopCap;
    out.gapMeanMs = stats.gapMeanMs;
    out.gapMaxMs = stats.gapMaxMs;
    out.stalls = audio.stalls;
    out.gapCounts = audio.gapHistogram;
    out.updateMeanMs = stats.updateMeanMs;
    out.updateMaxMs = stats.updateMaxMs;
    out.updateSlow = stats.updateSlow;
    out.coreTap = TapState(*emulator, AmigaEmulator::AudioTap::Core);
    out.deviceTap = TapState(*emulator, AmigaEmulator::AudioTap::Device);
    return out;
}

AudioRecordResult LogSnapshots::ApplyToolAudioRecordRequest(AmigaEmulator* emulator, ToolOutputFolders& folders,
                                                            const AudioRecordRequest& request)
{
    // Requests that stop a recording or cannot start one go straight on, so the shared method
    // words the answer and the output folders are not consulted for a file that would never be
    // written.
    if (request.stop || emulator == nullptr || (!request.core && !request.device) || request.path.empty())
        return ApplyAudioRecordRequest(emulator, request);
    std::string error;
    // The companion files are passed along with the requested name, because one recording can
    // write more than one file and the folder's decision has to cover them all.
    const std::optional<ToolOutputFolders::Target> target =
        folders.ForWriting(ToolOutput::Recordings, request.path, error, AudioRecordingFiles::Companions(request));
    if (!target) return {false, error};
    AudioRecordRequest confined = request;
    confined.path = target->path.string();
    const AudioRecordResult result = ApplyAudioRecordRequest(emulator, confined);
    // Files are noted after a successful start, using the confined path, so a refused start leaves
    // no entry for a recording that was not made.
    if (result.ok)
        for (const std::string& file : AudioRecordingFiles::Files(confined)) folders.NoteWritten(file);
    return result;
}

AudioRecordResult LogSnapshots::ApplyAudioRecordRequest(AmigaEmulator* emulator, const AudioRecordRequest& request)
{
    using Tap = AmigaEmulator::AudioTap;
    if (emulator == nullptr) return {false, "emulator unavailable"};
    if (request.stop) {
        // Both flags are read before the stop, since afterwards they could no longer tell which
        // taps had been running.
        const bool core = emulator->IsAudioRecording(Tap::Core);
        const bool device = emulator->IsAudioRecording(Tap::Device);
        emulator->StopAllAudioRecording();
        // A tap that failed, now or on its own before (a full disk), says so instead of a length.
        std::string saved, failed;
        for (const auto& [tap, label, was] :
             {std::tuple{Tap::Core, "Core", core}, std::tuple{Tap::Device, "Device", device}}) {
            const AudioRecorder::Stats stats = emulator->GetAudioRecordingStats(tap);
            // A failure is reported even when the tap was no longer running at the time of the
            // stop. A length and path are given just for a tap that was running and has no
            // failure.
            if (!stats.failure.empty())
                failed += fmt::format(" {} tap: {}.", label, stats.failure);
            else if (was)
                saved += fmt::format(" {} tap: {:.2f}s -> {}", label, stats.seconds, stats.path);
        }
        // Tested before the check for no recording, so a tap that ended by itself with an error is
        // still reported. One failed tap makes the whole result a failure, but the text also names
        // what the other saved, as in a device failure followed by "Core tap: 3.20s -> a.wav".
        if (!failed.empty()) return {false, "Audio recording failed." + failed + saved};
        if (!core && !device) return {false, "no audio recording in progress"};
        return {true, "Audio recording stopped." + saved};
    }
    if (!request.core && !request.device) return {false, "no tap selected"};
    if (request.path.empty()) return {false, "no output path"};
    // Said before any tap is asked, whose own refusal (no sound device) would hide this one.
    std::error_code ec;
    // A bare file name has an empty parent path and skips the folder check, as it is relative to
    // the working directory. The error-code overloads keep a file system error from throwing; a
    // path that cannot be queried ends up reported as not existing.
    const std::filesystem::path folder = std::filesystem::path(request.path).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        if (std::filesystem::exists(folder, ec)) return {false, fmt::format("{} is not a folder", folder.string())};
        return {false, fmt::format("the folder {} does not exist", folder.string())};
    }
    // With both taps on, the device recording needs a path of its own or the two would share one
    // file. Alone, it takes the requested path unchanged.
    const std::string devicePath = request.core ? AudioRecordingFiles::DeviceTapPath(request.path) : request.path;
    emulator->GetAudioStats(true);
    std::string error;
    if (request.core && !emulator->StartAudioRecording(Tap::Core, request.path, request.seconds, error))
        return {false, "core tap: " + error};
    // The core tap may already be running here, started by the condition above, so it is stopped
    // again when the device tap refuses.
    if (request.device && !emulator->StartAudioRecording(Tap::Device, devicePath, request.seconds, error)) {
        if (request.core) emulator->StopAudioRecording(Tap::Core);
        return {false, "device tap: " + error};
    }
    std::string message = "Audio recording started:";
    if (request.core) message += fmt::format(" core -> {}", request.path);
    if (request.device) message += fmt::format(" device -> {}", devicePath);
    if (request.seconds > 0) message += fmt::format(" (stops after {:.1f}s)", request.seconds);
    return {true, message};
}

PaulaStateSnapshot LogSnapshots::MakePaulaState(const Custom& custom, uint8_t channelMask)
{
    // The registers are an array of 16-bit words while the hardware offsets count bytes: offset
    // 0x0A0 is element 0x50.
    const auto reg = [&custom](uint32_t offset) { return custom.regs[offset / 2]; };
    PaulaStateSnapshot out;
    out.available = true;
    out.channelMask = channelMask;
    // These are the read addresses of the control registers (DMACONR, INTENAR, INTREQR, ADKCONR).
    // The chips use different offsets for writing them, so the two sets must not be mixed.
    const uint16_t dmacon = reg(0x002);
    const uint16_t intena = reg(0x01C);
    const uint16_t intreq = reg(0x01E);
    const uint16_t adkcon = reg(0x010);
    out.masterDmaOn = (dmacon & 0x200) != 0;
    for (int n = 0; n < 4; ++n) {
        PaulaChannelState& channel = out.channels[size_t(n)];
        // Each voice has a block of 16 bytes, so channel 2 starts at 0x0C0. Within it come the
        // location's high and low words, then length, period and volume.
        const uint32_t base = 0x0A0 + 0x10 * uint32_t(n);
        channel.channel = n;
        // High word 0x0002 and low word 0x1F00 give 0x021F00. The mask keeps the 24 address bits
        // of the 68000 bus.
        channel.location = (uint32_t(reg(base)) << 16 | reg(base + 2)) & 0xFFFFFF;
        channel.length = reg(base + 4);
        channel.period = reg(base + 6);
        // The volume field is seven bits wide but 64 is full volume, so values from 65 to 127 are
        // reported as 64.
        channel.volume = std::min<uint16_t>(reg(base + 8) & 0x7F, 64);
        // Periods 0 and 1 report 0 Hz, which also keeps the division away from zero.
        channel.frequencyHz = channel.period < 2 ? 0.0 : kPaulaClock / channel.period;
        channel.note = PaulaPeriodToNote(channel.period, nullptr);
        // A channel's DMA runs just when its own bit and the master enable are both set, so a set
        // channel bit alone reads as off.
        channel.dmaOn = out.masterDmaOn && (dmacon & (1u << n)) != 0;
        channel.audible = (channelMask & (1u << n)) != 0;
        // The four audio interrupts occupy bits 7 to 10, in channel order, in both the request and
        // the enable register.
        channel.intPending = (intreq & (1u << (7 + n))) != 0;
        channel.intEnabled = (intena & (1u << (7 + n))) != 0;
        // The attach bits belong to the modulating channel: channel n changes the volume (bit n)
        // or period (bit 4 + n) of the channel after it. Channel 3 has no channel to modulate.
        channel.attachVolume = (adkcon & (1u << n)) != 0;
        channel.attachPeriod = (adkcon & (1u << (4 + n))) != 0;
    }
    return out;
}

std::string LogSnapshots::BlitOperation(uint16_t bltcon0, uint16_t bltcon1)
{
    const char* name = BlitOpPresets::NameOf(bltcon0, bltcon1);
    return name != nullptr ? name : "-";
}

BlitLogSnapshot LogSnapshots::MakeBlitLogSnapshot(const DebugFrameHarvest* harvest, size_t limit)
{
    BlitLogSnapshot out;
    if (harvest == nullptr) return out;
    out.available = true;
    const BlitProfiler::FrameStats stats = harvest->Blits().ComputeStats();
    out.totalBlits = int(stats.totalBlits);
    out.cpuBlits = int(stats.cpuBlits);
    out.copperBlits = int(stats.copperBlits);
    out.totalDmaCycles = stats.totalDmaCycles;
    out.busPercent = stats.busPercent;
    const std::vector<BlitRecord>& records = harvest->Blits().Records();
    // With 120 records a limit of 50 lists the first 50 and sets truncated; a limit of 0, or one
    // of at least 120, lists them all and leaves it clear.
    const size_t count = limit == 0 ? records.size() : std::min(limit, records.size());
    out.truncated = count < records.size();
    for (size_t i = 0; i < count; ++i) {
        const BlitRecord& record = records[i];
        const AmigaEmulator::BlitEvent& event = record.event;
        BlitLogEntry entry;
        entry.startCycle = record.startLRef;
        entry.lRef = record.startLRef;
        entry.line = record.startLine;
        entry.clock = record.startClock;
        entry.copper = event.byCopper;
        entry.op = BlitOperation(event.bltcon0, event.bltcon1);
        // The blitter counts width in words of 16 pixels, so 20 words become 320.
        entry.width = uint16_t(record.words * 16);
        entry.rows = record.rows;
        // Pointer and modulo are filled in for all four channels, used or not; the flag in front
        // tells whether the blit used that channel.
        entry.channels = {{{record.useA, event.apt, event.amod},
                           {record.useB, event.bpt, event.bmod},
                           {record.useC, event.cpt, event.cmod},
                           {record.useD, event.dpt, event.dmod}}};
        entry.minterm = record.minterm;
        entry.bltcon0 = event.bltcon0;
        entry.bltcon1 = event.bltcon1;
        entry.cycles = record.cycles;
        out.blits.push_back(std::move(entry));
    }
    return out;
}

RegLogSnapshot LogSnapshots::MakeRegLogSnapshot(const DebugFrameHarvest* harvest, size_t limit,
                                                const std::function<std::string(uint16_t offset)>& registerName)
{
    RegLogSnapshot out;
    if (harvest == nullptr) return out;
    out.available = true;
    const RegWriteProfiler::FrameStats stats = harvest->RegisterWrites().ComputeStats();
    out.totalWrites = stats.totalWrites;
    out.cpuWrites = stats.cpuWrites;
    out.copperWrites = stats.copperWrites;
    out.changedWrites = stats.changedWrites;
    out.distinctRegisters = stats.distinctRegisters;
    const std::vector<RegWriteRecord>& records = harvest->RegisterWrites().Records();
    const size_t count = limit == 0 ? records.size() : std::min(limit, records.size());
    out.truncated = count < records.size();
    for (size_t i = 0; i < count; ++i) {
        const RegWriteRecord& record = records[i];
        RegLogEntry entry;
        entry.lRef = record.lRef;
        entry.line = record.event.line;
        entry.clock = record.event.clock;
        entry.value = record.event.value;
        entry.prevValue = record.prevValue;
        entry.changed = record.changed;
        entry.first = record.firstWrite;
        entry.copper = record.event.byCopper;
        entry.pc = record.event.pc;
        // The callback may be empty and may also return an empty name. Either way the entry falls
        // back to the offset in hex, so offset 0x180 is shown as "$180".
        entry.name = registerName ? registerName(record.event.offset) : std::string();
        if (entry.name.empty()) entry.name = fmt::format("${:03X}", record.event.offset);
        out.writes.push_back(std::move(entry));
    }
    return out;
}

DiskLogSnapshot LogSnapshots::MakeDiskLogSnapshot(const DebugFrameHarvest* harvest, const DiskLogQuery& query)
{
    DiskLogSnapshot out;
    if (harvest == nullptr) return out;
    const DiskProfiler& disk = harvest->Disk();
    out.available = true;
    out.droppedEvents = disk.HasGap();
    // The profiler's session numbers are signed and the snapshot's are not, so a negative one
    // becomes 0 instead of wrapping to a huge value.
    out.currentSession = uint32_t(std::max(disk.Session(), 0));
    out.sessionCount = uint32_t(std::max(disk.SessionCount(), 0));
    const DiskProfiler::Stats stats = disk.ComputeStats();
    out.totalTransfers = stats.transfers;
    out.reads = stats.reads;
    out.writes = stats.writes;
    out.bytesRead = stats.bytesRead;
    out.bytesWritten = stats.bytesWritten;
    out.anyWrites = stats.writes > 0;
    // A sinceSession of 0 stands for the current session. It matters just for the sinceSeq filter,
    // which compares sequence numbers within a single session.
    const int32_t sinceSession = query.sinceSession != 0 ? query.sinceSession : disk.Session();
    // Asking for the current session overrides an explicit session number. If the outcome is 0,
    // the loop does not filter by session.
    const int32_t session = query.sessionCurrent ? disk.Session() : query.session;
    // Newest to oldest: a limit keeps the most recent matches, whichever order is emitted.
    std::vector<const DiskRecord*> kept;
    const auto& records = disk.Records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const DiskRecord& record = *it;
        if (query.direction != 0 && query.direction != record.event.direction) continue;
        if (session != 0 && session != record.session) continue;
        // The two starting points differ at the edge: sinceOrdinal 7 begins with ordinal 8, while
        // sinceSeq 7 still includes sequence 7.
        if (query.sinceOrdinal != 0 && record.ordinal <= query.sinceOrdinal) continue;
        if (query.sinceSeq != 0 && (record.session != sinceSession || record.event.sequence < query.sinceSeq)) continue;
        // The loop goes on after the limit is reached so that this count covers every match: ten
        // matches with a limit of 3 keep three, report ten and set truncated. A limit of 0 or less
        // keeps all.
        ++out.matched;
        if (query.limit <= 0 || kept.size() < size_t(query.limit)) {
            kept.push_back(&record);
        } else {
            out.truncated = true;
        }
    }
    out.order = query.newestFirst ? "newestFirst" : "oldestFirst";
    // The kept records are in newest-first order from the backward walk. With ordinals 1 to 5 and
    // a limit of 2 they are 5, 4, and turn into 4, 5 here.
    if (!query.newestFirst) std::reverse(kept.begin(), kept.end());
    for (const DiskRecord* record : kept) {
        const AmigaEmulator::DiskDmaEvent& event = record->event;
        DiskLogEntry entry;
        entry.seq = event.sequence;
        entry.session = uint32_t(std::max(record->session, 0));
        entry.ordinal = record->ordinal;
        entry.startCycle = event.armedCycle;
        entry.endCycle = event.endCycle;
        entry.lRef = record->lRef;
        entry.frame = record->frame;
        // Direction 3 is a write; any other value is shown as a read.
        entry.direction = event.direction == 3 ? "write" : "read";
        entry.trigger = event.byCopper ? "copper" : "cpu";
        entry.pc = event.pc;
        entry.drive = event.drive;
        entry.cyl = event.cylinder;
        entry.side = event.side;
        entry.dskpt = event.startPointer;
        entry.dskptEnd = event.endPointer;
        entry.dsklen = event.dsklen;
        entry.words = event.words;
        entry.bytes = uint32_t(event.words) * 2;
        entry.turbo = event.turbo;
        entry.aborted = event.aborted;
        entry.persistedToFile = record->persisted;
        entry.sha1 = record->sha1;
        entry.standardTrack = record->standardTrack;
        // The sector counts are filled in even when the query leaves out the sector list itself.
        entry.sectorCount = uint32_t(record->sectors.size());
        entry.sectorsChecksumOk = uint32_t(std::max(record->sectorsChecksumOk, 0));
        if (query.includeSectors) {
            for (size_t i = 0; i < record->sectors.size(); ++i) {
                const AmigaMfmDecoder::DecodedSector& sector = record->sectors[i];
                // A sector counts as good when both its header and its data passed. The hash list
                // can be shorter than the sector list, and a sector without a hash gets an empty
                // string.
                entry.sectors.push_back({sector.track, sector.sector, sector.headerOk && sector.dataOk,
                                         i < record->sectorSha1.size() ? record->sectorSha1[i] : std::string()});
            }
        }
        out.transfers.push_back(std::move(entry));
    }
    return out;
}

}  // namespace vsl::core
