#pragma once
// The audio readouts the console and the tools share: the host sound path's counters with the state
// of the two recording taps, Paula's voices from a custom-register snapshot, and the start and stop of
// WAV recording at the core tap (what the emulated chips made) and the device tap (what goes to the
// sound card).
//
// UI thread only (the taps are drained there).

#include "core/debug/AudioRecords.h"
#include "core/debug/ChipLogRecords.h"
#include "core/settings/ToolOutputFolders.h"
#include "emulator/DebugRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class DebugFrameHarvest;

class LogSnapshots {
public:
    // Null emulator: available false, everything zero.
    static AudioLogSnapshot MakeAudioLogSnapshot(AmigaEmulator* emulator);
    // Starts the taps asked for (all or none: a tap that fails stops the one started before it) or
    // stops every recording tap. Null emulator: "emulator unavailable".
    static AudioRecordResult ApplyAudioRecordRequest(AmigaEmulator* emulator, const AudioRecordRequest& request);
    // (The files a recording writes: AudioRecordingFiles.)
    // A recording an assistant's tool asked for: the path is a plain name in the recordings folder
    // (refused as ToolOutputFolders says, before anything starts); then as ApplyAudioRecordRequest.
    static AudioRecordResult ApplyToolAudioRecordRequest(AmigaEmulator* emulator, ToolOutputFolders& folders,
                                                         const AudioRecordRequest& request);
    // Paula's voices as the registers hold them; peak, RMS and the sample counts stay 0.
    static PaulaStateSnapshot MakePaulaState(const Custom& custom, uint8_t channelMask);
    // The last frame's blits and register writes, the first `limit` of them (0: all); available false
    // without a harvest. `registerName` names a register by its offset from $DFF000.
    static BlitLogSnapshot MakeBlitLogSnapshot(const DebugFrameHarvest* harvest, size_t limit);
    static RegLogSnapshot MakeRegLogSnapshot(const DebugFrameHarvest* harvest, size_t limit,
                                             const std::function<std::string(uint16_t offset)>& registerName);
    // The session's floppy DMA transfers matching the query, the newest `limit` of them, oldest first.
    static DiskLogSnapshot MakeDiskLogSnapshot(const DebugFrameHarvest* harvest, const DiskLogQuery& query);
    // The operation a blit's control words name exactly ("-" for any other pair).
    static std::string BlitOperation(uint16_t bltcon0, uint16_t bltcon1);
};

}  // namespace vsl::core
