#include "console/ConsolePortHooks.h"

#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsolePortHooks(core::ArHost& host, EmulatorView* view,
                          std::function<void(const core::SerialPortTarget&)> saved)
{
    if (view == nullptr) return;
    host.getHostPortsInfo = [view] {
        core::ArHost::HostPortsInfo info;
        info.available = true;
        AmigaEmulator& emulator = view->GetEmulator();
        info.serialTarget = emulator.GetSerialPort();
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
}

}  // namespace vsl::ui
