#include "console/ConsoleAudioHooks.h"

#include "core/debug/LogSnapshots.h"
#include "ui/debugger/PaulaChannelCapture.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsoleAudioHooks(core::ArHost& host, EmulatorView* view)
{
    if (view == nullptr) return;
    const auto emulator = [view]() -> AmigaEmulator* { return view->IsRunning() ? &view->GetEmulator() : nullptr; };
    host.getPaulaState = [view, emulator] {
        core::PaulaStateSnapshot paula;
        AmigaEmulator* machine = emulator();
        core::Custom custom;
        if (machine == nullptr || !machine->GetCustomRegisters(custom)) return paula;
        paula = core::LogSnapshots::MakePaulaState(custom, machine->GetAudioChannelMask());
        const AmigaEmulator::AudioFilterState filter = machine->GetAudioFilterState();
        paula.ledFilterOn = filter.ledFilterOn != 0;
        paula.filterModel = filter.filterModel;
        paula.hostMuted = view->IsMuted() || machine->IsForceSilent();
        // The core has the tap when it exports it; its sample records exist for the frames the Audio
        // window (or a capture) asked the core for.
        paula.traceAvailable = machine->HasCoreExport("vsl_get_audio_trace");
        PaulaChannelCapture capture;
        capture.Take(*machine);
        for (size_t n = 0; n < 4; ++n) {
            int count = 0;
            machine->GetAudioTrace(int(n), count);
            paula.channels[n].sampleCount = count;
            paula.channels[n].peak = capture.Voices()[n].peak;
            paula.channels[n].rms = capture.Voices()[n].rms;
        }
        return paula;
    };
    host.getAudioStats = [emulator] { return core::LogSnapshots::MakeAudioLogSnapshot(emulator()); };
    host.recordAudio = [emulator](const core::AudioRecordRequest& request) {
        return core::LogSnapshots::ApplyAudioRecordRequest(emulator(), request);
    };
}

}  // namespace vsl::ui
