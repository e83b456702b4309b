// LIVE / FLOPPYBRIDGE: backs a drive slot DF0-DF3 with a real floppy drive behind a USB floppy
// controller on one of this computer's serial ports, through the loaded core's floppy bridge; LIVE alone
// lists the bridge types, the ports and the four slots.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

const char* OnOff(bool on)
{
    return on ? "on" : "off";
}

const char* const kLiveNotes[] = {
    "Prot = requested, Core = what the emulated machine sees, Drift = frames they",
    "disagreed. An empty drive always reads Core=on.",
    "Write (live slots) = off: the attach gate is shut; wp: gate open, disk's tab",
    "closed; on: the emulated machine can change the physical disk.",
};
const char* const kLiveUsage[] = {
    "LIVE <df> <type> <port> [mode] [cable] [cache] [smart] [write]   attach",
    "  [write] 1 lets the emulated machine WRITE to the physical disk (default 0).",
    "LIVE <df> OFF                                            detach",
    "Any number of slots can be live at once, one device per port. Attaching with the",
    "machine stopped records the slot as pending; it opens when the emulator starts, and",
    "stays assigned across stop/start until detached.",
    "mode:  0 Fast (default), 1 Compatible, 2 TurboAmigaDOS, 3 Stalling",
    "cable: 0 drive A / IBM PC (default), 1 drive B, 2-5 Shugart drive 0-3.",
    "       Wrong cable select fails with \"Failed to find track 0\" after ~0.8 s.",
    "cache: background read-ahead, 1 on / 0 off. Default on; off for type 4.",
    "smart: serve evenly-timed tracks 10x faster, 1 on / 0 off. Default on; off for type 4.",
    "       Type 4 (XCopy buffered) defaults to Fast with both off - its measured-best",
    "       raw per-track configuration. Turn smart off if a protected disk stops loading.",
};
constexpr const char* kLongUsage =
    "Error: usage LIVE <df 0-3> <type> <port> [mode] [cable] [cache] [smart] [write]   (LIVE alone lists types)";

}  // namespace

void ArCommandInterpreter::CmdFloppyBridge(const std::string& args)
{
    if (!m_host.listBridgeTypes || !m_host.attachBridgeDrive) {
        Error("Error: FloppyBridge unavailable (core older than PuAE 1.36.0?)");
        return;
    }
    const std::vector<std::string> ports =
        m_host.listBridgePorts ? m_host.listBridgePorts() : std::vector<std::string>();
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        const std::vector<std::string> types = m_host.listBridgeTypes();
        if (types.empty()) {
            Info("No FloppyBridge drivers - the loaded core reports no bridge support.");
            return;
        }
        EmitTableHead("Type  Hardware");
        for (size_t i = 0; i < types.size(); ++i) Emit(fmt::format("{:<5} {}", i, types[i]), ArColor::Default);
        Emit("", ArColor::Default);
        if (ports.empty()) {
            Info("No serial ports found - is the Greaseweazle plugged in?");
        } else {
            std::string list;
            for (const std::string& port : ports) list += (list.empty() ? "" : ", ") + port;
            Emit("Ports: " + list, ArColor::Heading);
        }
        Emit("", ArColor::Default);
        EmitTableHead("Drive  Backing     Motor  Cyl  Media  Prot  Core  Drift  Write");
        for (int slot = 0; slot < 4; ++slot) {
            const ArHost::FloppyBridgeStatus s =
                m_host.getBridgeDriveStatus ? m_host.getBridgeDriveStatus(slot) : ArHost::FloppyBridgeStatus{};
            const char* backing = !s.live ? "file" : s.pending ? "pending" : "live drive";
            const char* write = !s.live ? "-" : !s.writeGate ? "off" : s.diskProtected ? "wp" : "on";
            Emit(fmt::format("DF{}    {:<11} {:<6} {:<4} {:<6} {:<5} {:<5} {:<6} {}", slot, backing, OnOff(s.motor),
                             s.cylinder < 0 ? std::string("-") : std::to_string(s.cylinder), s.media ? "yes" : "no",
                             OnOff(s.protect), OnOff(s.coreProtect), s.drift, write),
                 ArColor::Default);
        }
        Emit("", ArColor::Default);
        for (const char* line : kLiveNotes) Info(line);
        Emit("", ArColor::Default);
        for (const char* line : kLiveUsage) Info(line);
        return;
    }
    const std::optional<uint32_t> slot = ParseNumber(words[0]);
    if (!slot || *slot > 3) {
        Error("Error: usage LIVE <df 0-3> (<type> <port> [mode] | OFF)");
        return;
    }
    if (words.size() == 1) {
        Error(kLongUsage);
        return;
    }
    const std::string second = ar::ToUpper(words[1]);
    if (second == "OFF" || second == "DETACH") {
        if (m_host.detachBridgeDrive) m_host.detachBridgeDrive(int(*slot));
        Info(fmt::format("DF{}: detached - back to a file-backed drive, slot empty.", *slot));
        return;
    }
    if (words.size() < 3) {
        Error(kLongUsage);
        return;
    }
    ArHost::FloppyBridgeAttach request;
    request.drive = int(*slot);
    const std::optional<uint32_t> type = ParseNumber(words[1]);
    if (!type || *type > 0x7FFFFFFF) {
        Error("Error: <type> must be an index from the LIVE list");
        return;
    }
    request.type = int(*type);
    request.port = words[2];
    if (request.type == 4) {
        request.mode = 0;
        request.cache = false;
        request.smart = false;
    }
    // The optional words in order: the first one out of range ends the command.
    const struct {
        uint32_t highest;
        const char* error;
    } options[] = {
        {3, "Error: mode must be 0-3"},
        {5, "Error: cable must be 0-5 (0 = drive A / IBM PC, 1 = drive B, 2-5 = Shugart)"},
        {1, "Error: cache must be 0 (off) or 1 (on)"},
        {1, "Error: smart must be 0 (off) or 1 (on)"},
        {1, "Error: write must be 0 (the machine sees a protected drive) or 1 (it may write to the physical disk)"},
    };
    uint32_t values[5] = {uint32_t(request.mode), uint32_t(request.cable), request.cache, request.smart, request.write};
    for (size_t i = 0; i < 5 && i + 3 < words.size(); ++i) {
        const std::optional<uint32_t> value = ParseNumber(words[i + 3]);
        if (!value || *value > options[i].highest) {
            Error(options[i].error);
            return;
        }
        values[i] = *value;
    }
    request.mode = int(values[0]);
    request.cable = int(values[1]);
    request.cache = values[2] != 0;
    request.smart = values[3] != 0;
    request.write = values[4] != 0;
    // The bridge opens the port as a serial device: only a port this computer lists is handed on, so a
    // line cannot make it open any other file.
    if (std::find(ports.begin(), ports.end(), request.port) == ports.end()) {
        Error(fmt::format("Error: {} is not a serial port of this computer (LIVE lists them)", request.port));
        return;
    }
    if (!m_host.attachBridgeDrive(request)) {
        Error(fmt::format("Error: DF{}: attach rejected (bad slot, type, port name too long, or the port is already "
                          "used by another live slot)",
                          *slot));
        return;
    }
    const bool pending = m_host.getBridgeDriveStatus && m_host.getBridgeDriveStatus(int(*slot)).pending;
    Info(fmt::format("DF{}: attach {} - type {} on {}, mode {}, cable {}, cache {}, smart {}, write {}. The hardware "
                     "opens",
                     *slot, pending ? "recorded" : "queued", request.type, request.port, request.mode, request.cable,
                     OnOff(request.cache), OnOff(request.smart), request.write ? "ALLOWED" : "off"));
    if (request.write) Info("Writes are ALLOWED: the emulated machine can change the physical disk.");
    Info(pending ? "when the emulator starts; check the core log if the drive stays silent."
                 : "on the next emulated vertical blank; check the core log if the drive stays silent.");
}

}  // namespace vsl::core
