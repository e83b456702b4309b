// SERIAL: shows where the emulated serial port goes on this computer and routes it to a TCP server
// (on this computer only), a TCP server elsewhere, or one of the host's serial devices.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

void ArCommandInterpreter::CmdSerial(const std::string& args)
{
    if (!m_host.getHostPortsInfo || !m_host.setSerialTarget) {
        Error("Error: serial port unavailable");
        return;
    }
    const ArHost::HostPortsInfo info = m_host.getHostPortsInfo();
    if (!info.available) {
        Error("Error: this PuAE core has no host serial port (core 1.89.0 or later)");
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Serial port (SERIAL LISTEN|CONNECT|<device>|OFF changes it)");
        const std::string target = info.serialTarget.ToCoreName();
        Emit("  Target   " + (target.empty() ? std::string("off") : target), ArColor::Default);
        Emit("  Status   " + (info.status ? DescribeSerialStatus(*info.status) : "the machine is not running"),
             ArColor::Default);
        if (info.status && info.status->serialOpen && !info.status->serialError.empty())
            Emit("  Note     " + info.status->serialError, ArColor::Default);
        std::string devices;
        for (const std::string& device : info.serialDevices) devices += (devices.empty() ? "" : " ") + device;
        Emit("  Devices  " + (devices.empty() ? std::string("none found") : devices), ArColor::Default);
        return;
    }
    std::string text;
    const std::string verb = ar::ToUpper(words[0]);
    if ((verb == "LISTEN" || verb == "CONNECT") && words.size() == 2) {
        text = words[1].find(':') == std::string::npos ? "127.0.0.1:" + words[1] : words[1];
        text = "TCP://" + text + (verb == "CONNECT" ? "/connect" : "");
    } else if (words.size() == 1) {
        text = words[0];
    }
    const std::optional<SerialPortTarget> target = text.empty() ? std::nullopt : SerialPortTarget::Parse(text);
    if (!target) {
        Error("Usage: SERIAL | SERIAL LISTEN [host:]port | SERIAL CONNECT host:port | SERIAL <device> | SERIAL "
              "TCP://host:port(/connect) | SERIAL OFF");
        return;
    }
    // A server other machines could reach, or a file that is no serial device, is never opened from a
    // typed line (tools run console lines too): the Ports tab of the preferences asks for the first.
    if (target->ListensBeyondThisComputer()) {
        Error(fmt::format("Error: listening on {} would let other machines on the network reach the Amiga's serial "
                          "port; confirm that in Emulator > Preferences > Ports. SERIAL LISTEN <port> listens on this "
                          "computer only.",
                          target->host));
        return;
    }
    if (target->mode == SerialPortTarget::Device &&
        std::find(info.serialDevices.begin(), info.serialDevices.end(), target->device) == info.serialDevices.end()) {
        Error(fmt::format("Error: {} is not a serial device of this computer (SERIAL lists them)", target->device));
        return;
    }
    m_host.setSerialTarget(*target);
    const std::string name = target->ToCoreName();
    if (name.empty()) {
        Info("Serial port disconnected.");
    } else {
        Info("Serial port set to " + name +
             (info.status ? "; SERIAL shows whether it opened." : "; it opens when the machine runs."));
    }
    StateChanged();
}

}  // namespace vsl::core
