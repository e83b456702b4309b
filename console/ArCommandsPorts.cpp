// SERIAL: shows where the emulated serial port goes on this computer and routes it to a TCP server
// (on this computer only), a TCP server elsewhere, or one of the host's serial devices. PARALLEL: the
// file the emulated parallel port's output goes to, inside the console's file folder.

#include "app/services/WholeNumber.h"
#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

std::optional<ArHost::HostPortsInfo> ArCommandInterpreter::HostPortsOrError(bool setterSet, const char* port)
{
    if (!m_host.getHostPortsInfo || !setterSet) {
        Error(fmt::format("Error: {} port unavailable", port));
        return std::nullopt;
    }
    ArHost::HostPortsInfo info = m_host.getHostPortsInfo();
    if (!info.available) {
        Error(CoreLacks(fmt::format("host {} port", port), "core 1.89.0 or later"));
        return std::nullopt;
    }
    return info;
}

void ArCommandInterpreter::CmdParallel(const std::string& args)
{
    const std::optional<ArHost::HostPortsInfo> ports = HostPortsOrError(bool(m_host.setParallelOutput), "parallel");
    if (!ports) return;
    const ArHost::HostPortsInfo& info = *ports;
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Parallel port (PARALLEL <file>|OFF changes it)");
        Emit("  Output   " +
                 (info.parallelOutputPath.empty() ? std::string("nothing connected") : info.parallelOutputPath),
             ArColor::Default);
        if (info.status) {
            Emit(fmt::format("  Written  {} bytes", info.status->parallelBytesWritten), ArColor::Default);
            if (!info.status->parallelError.empty()) Emit("  !        " + info.status->parallelError, ArColor::Default);
        }
        return;
    }
    if (words.size() != 1) {
        Error("Usage: PARALLEL | PARALLEL <file> | PARALLEL OFF");
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    if (verb == "OFF" || verb == "NONE") {
        m_host.setParallelOutput("");
        Info("Parallel port disconnected.");
        StateChanged();
        return;
    }
    // The output is written to the host: like every file the console writes, it stays in its folder.
    const std::optional<std::filesystem::path> path = ConfinedHostPath(words[0], true, ToolOutput::ParallelPort);
    if (!path) return;
    m_host.setParallelOutput(path->string());
    NoteToolWrite(*path);
    Info("Parallel port output appends to " + words[0] + ".");
    StateChanged();
}

void ArCommandInterpreter::CmdSerial(const std::string& args)
{
    const std::optional<ArHost::HostPortsInfo> ports = HostPortsOrError(bool(m_host.setSerialTarget), "serial");
    if (!ports) return;
    const ArHost::HostPortsInfo& info = *ports;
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
    // A tool's line dials only this computer.
    if (target->mode == SerialPortTarget::TcpConnect && m_toolFolders != nullptr) {
        SerialPortTarget server = *target;
        server.mode = SerialPortTarget::TcpListen;
        if (server.ListensBeyondThisComputer() &&
            RefuseForTool(fmt::format("a tool connects the serial port to this computer only, not {}", target->host)))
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

namespace {

constexpr const char* kNetworkUsage =
    "Usage: NETWORK | NETWORK BSDSOCKET ON|OFF | NETWORK A2065 OFF|NAT|OPEN | NETWORK UAENET ON|OFF | NETWORK APPLY";
constexpr const char* kSoundCardUsage =
    "Usage: SOUNDCARD | SOUNDCARD OFF|TOCCATA|PRELUDE|PRELUDE1200|UAESND|UAESNDZ3 | SOUNDCARD APPLY";

struct SoundBoard {
    const char* word;
    const char* value;
};
constexpr SoundBoard kBoards[] = {{"OFF", "disabled"},     {"TOCCATA", "toccata"},
                                  {"PRELUDE", "prelude"},  {"PRELUDE1200", "prelude1200"},
                                  {"UAESND", "uaesnd_z2"}, {"UAESNDZ3", "uaesnd_z3"}};

// One networking word and value: the core key, the value stored and the state text shown.
struct NetworkChoice {
    const char* word;
    const char* value;
    const char* key;
    const char* label;
    const char* stored;
    const char* state;
};
constexpr NetworkChoice kNetworkChoices[] = {
    {"BSDSOCKET", "ON", "puae_bsdsocket", "bsdsocket.library", "enabled", "on"},
    {"BSDSOCKET", "OFF", "puae_bsdsocket", "bsdsocket.library", "disabled", "off"},
    {"A2065", "OFF", "puae_a2065", "A2065", "disabled", "off"},
    {"A2065", "NAT", "puae_a2065", "A2065", "slirp", "on NAT"},
    {"A2065", "OPEN", "puae_a2065", "A2065", "slirp_inbound", "on NAT with open ports"},
    {"UAENET", "ON", "puae_sana2", "uaenet.device", "enabled", "on"},
    {"UAENET", "OFF", "puae_sana2", "uaenet.device", "disabled", "off"},
};

}  // namespace

void ArCommandInterpreter::CmdNetwork(const std::string& args)
{
    if (!m_host.getNetworkInfo || !m_host.setNetworkSetting || !m_host.restartMachine) {
        Error("Error: networking unavailable");
        return;
    }
    const ArHost::NetworkInfo info = m_host.getNetworkInfo();
    if (!info.bsdsocketAvailable && !info.a2065Available) {
        Error(CoreLacks("networking", "core 1.91.0 or later"));
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Network (NETWORK <setting> <value>, then NETWORK APPLY)");
        if (info.bsdsocketAvailable)
            Emit(std::string("  bsdsocket.library  ") +
                     (info.bsdsocketOn ? "on - programs use the host's TCP/IP stack" : "off"),
                 ArColor::Default);
        if (info.a2065Available) {
            const char* a2065 = info.a2065Mode == "slirp"           ? "NAT - the Amiga is 10.0.2.15"
                                : info.a2065Mode == "slirp_inbound" ? "NAT, host ports 21-23 and 80 open"
                                                                    : "off";
            Emit(std::string("  A2065              ") + a2065, ArColor::Default);
            Emit(std::string("  uaenet.device      ") +
                     (info.uaenetOn ? "on - unit 0 NAT, unit 1 with open ports" : "off"),
                 ArColor::Default);
        } else {
            Emit(RunsBuiltInCore() ? "  A2065, uaenet.device  not in this core"
                                   : "  A2065, uaenet.device  not in this core (core 1.92.0, Windows)",
                 ArColor::Default);
        }
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    if (verb == "APPLY" && words.size() == 1) {
        RestartMachineNow("Machine restarted with the network settings.");
        return;
    }
    if (verb == "BSDSOCKET" && !info.bsdsocketAvailable) {
        Error(CoreLacks(verb, "core 1.91.0 or later"));
        return;
    }
    if ((verb == "A2065" || verb == "UAENET") && !info.a2065Available) {
        Error(CoreLacks(verb, "core 1.92.0, Windows"));
        return;
    }
    const std::string value = words.size() == 2 ? ar::ToUpper(words[1]) : std::string();
    for (const NetworkChoice& choice : kNetworkChoices) {
        if (verb != choice.word || value != choice.value) continue;
        // Open ports listen on every interface of the host: only the user at the console may ask that.
        if (std::string(choice.stored) == "slirp_inbound" &&
            RefuseForTool("A2065 OPEN forwards host ports on all interfaces; only a line typed at the console may "
                          "open them"))
            return;
        m_host.setNetworkSetting(choice.key, choice.stored);
        Info(fmt::format("{} {}; it takes effect at the next power-on (NETWORK APPLY restarts now).", choice.label,
                         choice.state));
        StateChanged();
        return;
    }
    Error(kNetworkUsage);
}

void ArCommandInterpreter::CmdSoundCard(const std::string& args)
{
    if (!m_host.getSoundCardInfo || !m_host.setSoundBoard || !m_host.restartMachine) {
        Error("Error: sound cards unavailable");
        return;
    }
    const ArHost::SoundCardInfo info = m_host.getSoundCardInfo();
    if (!info.available) {
        Error(CoreLacks("sound cards", "core 1.93.0 or later"));
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Sound card (SOUNDCARD OFF|TOCCATA|PRELUDE|PRELUDE1200|UAESND|UAESNDZ3, then SOUNDCARD APPLY)");
        std::string shown = "none";
        for (const SoundBoard& board : kBoards)
            if (info.board == board.value && info.board != "disabled") shown = board.word;
        Emit("  " + shown, ArColor::Default);
        return;
    }
    if (words.size() == 1) {
        const std::string word = ar::ToUpper(words[0]);
        if (word == "APPLY") {
            RestartMachineNow("Machine restarted with the sound card setting.");
            return;
        }
        for (const SoundBoard& board : kBoards) {
            if (word != board.word) continue;
            m_host.setSoundBoard(board.value);
            Info(fmt::format("Sound card {}; it takes effect at the next power-on (SOUNDCARD APPLY restarts now).",
                             word == "OFF" ? "off" : board.word));
            StateChanged();
            return;
        }
    }
    Error(kSoundCardUsage);
}

namespace {

// "none", "system mapper", "<n> (<name>)" or "<n> (not present)".
std::string DescribeMidiDevice(int number, bool output, const std::vector<ArHost::MidiDevice>& devices)
{
    if (output && number < -1) return "none";
    if (output && number == -1) return "system mapper";
    if (!output && number < 0) return "none";
    for (const ArHost::MidiDevice& device : devices)
        if (device.number == number) return fmt::format("{} ({})", number, device.name);
    return fmt::format("{} (not present)", number);
}

}  // namespace

void ArCommandInterpreter::CmdMidi(const std::string& args)
{
    if (!m_host.getMidiInfo || !m_host.setMidiDevices) {
        Error("Error: MIDI unavailable");
        return;
    }
    const ArHost::MidiInfo info = m_host.getMidiInfo();
    if (!info.available) {
        Error(info.unavailableReason.empty() ? CoreLacks("host MIDI", "core 1.90.0 or later")
                                             : "Error: " + info.unavailableReason);
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("MIDI (MIDI OUT <n>|MAPPER|NONE, MIDI IN <n>|NONE)");
        Emit("  Out      " + DescribeMidiDevice(info.out, true, info.outputs), ArColor::Default);
        Emit("  In       " + DescribeMidiDevice(info.in, false, info.inputs), ArColor::Default);
        std::string status = "the machine is not running";
        if (info.status && !info.status->midiError.empty())
            status = info.status->midiError;
        else if (info.status && info.status->midiActive)
            status = fmt::format("active - {} messages out, {} bytes in", info.status->midiMessagesOut,
                                 info.status->midiBytesIn);
        else if (info.status)
            status = "idle - the Amiga is not running its serial port at MIDI speed";
        Emit("  Status   " + status, ArColor::Default);
        for (const ArHost::MidiDevice& device : info.outputs)
            Emit(fmt::format("  out {:<3}  {}", device.number, device.name), ArColor::Default);
        for (const ArHost::MidiDevice& device : info.inputs)
            Emit(fmt::format("  in  {:<3}  {}", device.number, device.name), ArColor::Default);
        return;
    }
    int out = info.out;
    int in = info.in;
    bool valid = words.size() % 2 == 0;
    for (size_t i = 0; valid && i + 1 < words.size(); i += 2) {
        const std::string which = ar::ToUpper(words[i]);
        const std::string value = ar::ToUpper(words[i + 1]);
        // At most three digits: a device number is written as the list shows it (-1: none).
        const int number = value.size() <= 3 ? int(WholeNumber::UnsignedText(value, 0, 255).value_or(-1)) : -1;
        if (which == "OUT" && (value == "NONE" || value == "OFF")) {
            out = -2;
        } else if (which == "IN" && (value == "NONE" || value == "OFF")) {
            in = -1;
        } else if (which == "OUT" && value == "MAPPER") {
            out = -1;
        } else if ((which == "OUT" || which == "IN") && number >= 0) {
            (which == "OUT" ? out : in) = number;
        } else {
            valid = false;
        }
    }
    if (!valid) {
        Error("Usage: MIDI | MIDI OUT <n>|MAPPER|NONE | MIDI IN <n>|NONE");
        return;
    }
    m_host.setMidiDevices(out, in);
    Info(fmt::format("MIDI out {}, in {}.", DescribeMidiDevice(out, true, info.outputs),
                     DescribeMidiDevice(in, false, info.inputs)));
    StateChanged();
}

}  // namespace vsl::core
