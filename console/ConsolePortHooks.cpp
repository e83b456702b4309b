#include "console/ConsolePortHooks.h"

#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsolePortHooks(core::ArHost& host, EmulatorView* view,
                          std::function<void(const core::SerialPortTarget&)> saved,
                          std::function<void(const std::string& path)> parallelSaved)
{
    if (view == nullptr) return;
    host.getHostPortsInfo = [view] {
        core::ArHost::HostPortsInfo info;
        info.available = true;
        AmigaEmulator& emulator = view->GetEmulator();
        info.serialTarget = emulator.GetSerialPort();
        info.parallelOutputPath = emulator.GetParallelOutput();
        if (view->IsRunning()) info.status = emulator.GetHostPortsStatus();
        info.serialDevices = core::EnumerateHostSerialDevices();
        return info;
    };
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
    if (view == nullptr) return;
    // This build lists no host MIDI devices; the numbers chosen are kept for a core that plays them.
    host.getMidiInfo = [view] {
        core::ArHost::MidiInfo info;
        info.available = true;
        const AmigaEmulator& emulator = view->GetEmulator();
        info.out = emulator.GetMidiOutput();
        info.in = emulator.GetMidiInput();
        if (view->IsRunning()) info.status = emulator.GetHostPortsStatus();
        return info;
    };
    host.setMidiDevices = [view, saved](int out, int in) {
        view->GetEmulator().SetMidiDevices(out, in);
        if (saved) saved(out, in);
    };
}

}  // namespace vsl::ui
