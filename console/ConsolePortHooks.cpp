#include "console/ConsolePortHooks.h"

#include "core/launch/MidiDevices.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsolePortHooks(core::ArHost& host, EmulatorView* view,
                          std::function<void(const core::SerialPortTarget&)> saved,
                          std::function<void(const std::string& path)> parallelSaved)
{
    // Every core the emulator loads hands it the serial and parallel bytes (it refuses one without
    // the serial drain), and the emulator hosts both ports itself.
    host.getHostPortsInfo = [view] {
        core::ArHost::HostPortsInfo info;
        if (view == nullptr) return info;
        info.available = true;
        AmigaEmulator& emulator = view->GetEmulator();
        info.serialTarget = emulator.GetSerialPort();
        info.parallelOutputPath = emulator.GetParallelOutput();
        if (view->IsRunning()) info.status = emulator.GetHostPortsStatus();
        info.serialDevices = core::EnumerateHostSerialDevices();
        return info;
    };
    if (view == nullptr) return;
    host.setSerialTarget = [view, saved](const core::SerialPortTarget& target) {
        // A target that cannot open is kept all the same; its error shows in the status.
        std::string error;
        view->GetEmulator().SetSerialPort(target, error);
        if (saved) saved(target);
    };
    // A file that cannot be opened is named with its reason in the status, as a serial target is.
    host.setParallelOutput = [view, parallelSaved](const std::string& path) {
        std::string error;
        view->GetEmulator().SetParallelOutput(path, error);
        if (parallelSaved) parallelSaved(path);
    };
}

void WireConsoleMidiHooks(core::ArHost& host, EmulatorView* view, std::function<void(int out, int in)> saved)
{
    // The host's devices are listed anew on every call (the inputs from the lists the outputs'
    // refresh just read); a loaded core that cannot play MIDI offers no choice, as the preferences do.
    host.getMidiInfo = [view] {
        core::ArHost::MidiInfo info;
        if (view == nullptr) return info;
        const AmigaEmulator& emulator = view->GetEmulator();
        info.unavailableReason = view->MidiUnavailableReason();
        info.available = info.unavailableReason.empty();
        info.out = emulator.GetMidiOutput();
        info.in = emulator.GetMidiInput();
        for (const core::MidiDevice& device : core::EnumerateMidiOutputs(true))
            info.outputs.push_back({device.index, device.name});
        for (const core::MidiDevice& device : core::EnumerateMidiInputs(false))
            info.inputs.push_back({device.index, device.name});
        if (view->IsRunning()) info.status = emulator.GetHostPortsStatus();
        return info;
    };
    if (view == nullptr) return;
    host.setMidiDevices = [view, saved](int out, int in) {
        view->GetEmulator().SetMidiDevices(out, in);
        if (saved) saved(out, in);
    };
}

}  // namespace vsl::ui
