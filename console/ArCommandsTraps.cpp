// The debugger's special traps from the console: the boot-block break (FB, TRB), CPU exceptions (EB),
// a beam position (BL), Copper instructions (BC) and disk DMA (BDSK). Each is one setting (the Copper
// breaks one per address) held by the breakpoint registry or the core, reached through the host
// record; every command replaces its setting whole or, when refused, leaves it as it was.

#include "console/ArCommandInterpreter.h"

#include "app/services/WholeNumber.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <cstdlib>

namespace vsl::core {

namespace {

constexpr const char* kBeamUsage = "Usage: BL <scanline> [hpos]   |   BL OFF   (hex: !227 for decimal 227)";
constexpr const char* kDiskUsage =
    "Usage: BDSK <READ|WRITE|ANY> [track=N] [cyl=N] [side=N] [sector=N] [addr=$lo-$hi]   |   BDSK OFF";
constexpr const char* kDiskUnavailable = "Error: BDSK unavailable (rebuild core)";

struct ExceptionName {
    const char* name;
    int vector;
};
constexpr ExceptionName kAliases[] = {
    {"BUS", 2},   {"ADDR", 3},    {"ADDRESS", 3}, {"ILLEGAL", 4}, {"ILL", 4},  {"ZERO", 5},
    {"DIV", 5},   {"DIVZERO", 5}, {"CHK", 6},     {"TRAPV", 7},   {"PRIV", 8}, {"PRIVILEGE", 8},
    {"TRACE", 9}, {"LINEA", 10},  {"LINEF", 11},  {"FORMAT", 14},
};

// The vector an EB word names, or -1.
int ExceptionVector(const std::string& token)
{
    const std::string upper = ar::ToUpper(token);
    for (const ExceptionName& alias : kAliases)
        if (upper == alias.name) return alias.vector;
    if (upper.size() > 4 && upper.compare(0, 4, "TRAP") == 0) {
        // The TRAP number is decimal, all digits: TRAP3X names no exception.
        const std::optional<uint64_t> n = WholeNumber::UnsignedText(std::string_view(upper).substr(4), 0, 15);
        return n ? 32 + int(*n) : -1;
    }
    const std::optional<uint32_t> number = ArCommandInterpreter::ParseNumber(token);
    return number && *number <= 63 ? int(*number) : -1;
}

// A disk filter value: decimal unless it carries a number prefix of the console.
std::optional<uint32_t> DiskFilterNumber(const std::string& value)
{
    const bool prefixed = !value.empty() && (value[0] == '$' || value[0] == '%' || value[0] == '!');
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    if (prefixed || hex) return ArCommandInterpreter::ParseNumber(value);
    return ArCommandInterpreter::ParseNumber("!" + value);
}

}  // namespace

void ArCommandInterpreter::CmdBreakBootblock(const std::string&)
{
    if (!RequireRunning()) return;
    if (!m_host.setBootblockBreak) {
        Error("Error: FB unavailable (rebuild core)");
        return;
    }
    if (m_host.isBootblockBreakArmed && m_host.isBootblockBreakArmed()) {
        m_host.setBootblockBreak(false);
        Info("Bootblock break disarmed.");
        return;
    }
    m_host.setBootblockBreak(true);
    Info("Break on bootblock entry armed - resume to boot.");
    if (m_host.resume) m_host.resume();
}

void ArCommandInterpreter::CmdExceptionBreak(const std::string& args)
{
    if (!m_host.setExceptionMask) {
        Error("Error: EB unavailable (rebuild core)");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: BUS/ADDR/ILLEGAL/ZERO/CHK/TRAPV/PRIV/TRACE/LINEA/LINEF/TRAP0..15, ALL, OFF");
        Error("e.g. EB ILLEGAL ZERO   |   EB ALL   |   EB OFF");
        return;
    }
    const std::string first = ar::ToUpper(tokens[0]);
    uint64_t mask = 0;
    if (first == "ALL") {
        mask = ~uint64_t(0);
    } else if (first != "OFF") {
        for (const std::string& token : tokens) {
            const int vector = ExceptionVector(token);
            if (vector < 0) {
                Error(fmt::format("Error: unknown exception '{}'", token));
                return;
            }
            mask |= uint64_t(1) << vector;
        }
    }
    m_host.setExceptionMask(mask);
    if (mask != 0)
        Info(fmt::format("Exception break armed (mask ${:08X}{:08X}).", uint32_t(mask >> 32), uint32_t(mask)));
    else
        Info("Exception breaks disarmed.");
    StateChanged();
}

void ArCommandInterpreter::CmdBeamBreak(const std::string& args)
{
    if (!m_host.setBeamBreak) {
        Error("Error: BL unavailable (rebuild core)");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error(kBeamUsage);
        return;
    }
    if (ar::ToUpper(tokens[0]) == "OFF") {
        m_host.setBeamBreak(-1, -1);
        Info("Beam break disarmed.");
        StateChanged();
        return;
    }
    const std::optional<uint32_t> line = ParseNumber(tokens[0]);
    const std::optional<uint32_t> position = tokens.size() > 1 ? ParseNumber(tokens[1]) : std::nullopt;
    if (!line || (tokens.size() > 1 && !position) || tokens.size() > 2) {
        Error(kBeamUsage);
        return;
    }
    // The beam counters: nine bits of line, eight of horizontal position in colour clocks.
    if (*line > 0x1FF) {
        Error("Error: scanline must be 0-1FF (hex)");
        return;
    }
    if (position && *position > 0xFF) {
        Error("Error: hpos must be 0-FF (hex)");
        return;
    }
    const int32_t hpos = position ? int32_t(*position) : -1;
    m_host.setBeamBreak(int32_t(*line), hpos);
    if (hpos < 0)
        Info(fmt::format("Beam break armed at scanline {} - resume to run.", int32_t(*line)));
    else
        Info(fmt::format("Beam break armed at scanline {} (hpos {} best-effort) - resume to run.", int32_t(*line),
                         hpos));
    StateChanged();
}

void ArCommandInterpreter::CmdCopperBreak(const std::string& args)
{
    if (!m_host.toggleCopperBreakpoint) {
        Error("Error: copper breakpoints unavailable");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    const std::optional<uint32_t> address = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
    if (!address) {
        Error("Usage: BC <copper-addr>");
        return;
    }
    m_host.toggleCopperBreakpoint(*address);
    Info(fmt::format("Toggled Copper breakpoint at ${:08X}", *address));
    StateChanged();
}

void ArCommandInterpreter::CmdDiskBreak(const std::string& args)
{
    if (!m_host.setDiskBreak) {
        Error(kDiskUnavailable);
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error(kDiskUsage);
        return;
    }
    const std::string first = ar::ToUpper(tokens[0]);
    if (first == "OFF") {
        m_host.setDiskBreak(-1, -1, -1, -1, 0, 0);
        Info("Disk breakpoint disarmed.");
        StateChanged();
        return;
    }
    int32_t mode = -1;
    if (first == "READ" || first == "R")
        mode = 1;
    else if (first == "WRITE" || first == "W")
        mode = 2;
    else if (first == "ANY" || first == "*")
        mode = 0;
    if (mode < 0) {
        Error(kDiskUsage);
        return;
    }
    int32_t cylinder = -1, side = -1, sector = -1;
    uint32_t low = 0, high = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const size_t equals = tokens[i].find('=');
        if (equals == std::string::npos) {
            Error(kDiskUsage);
            return;
        }
        const std::string key = ar::ToUpper(tokens[i].substr(0, equals));
        const std::string value = tokens[i].substr(equals + 1);
        if (key == "ADDR") {
            const size_t dash = value.find('-', !value.empty() && value[0] == '$' ? 1 : 0);
            const std::optional<uint32_t> from =
                dash == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, dash));
            const std::optional<uint32_t> to =
                dash == std::string::npos ? std::nullopt : ParseNumber(value.substr(dash + 1));
            if (!from || !to || *to < *from) {
                Error("Error: addr must be a range, e.g. addr=$40000-$50000");
                return;
            }
            low = *from;
            high = *to;
            continue;
        }
        const bool known = key == "TRACK" || key == "CYL" || key == "SIDE" || key == "SECTOR";
        const std::optional<uint32_t> number = known ? DiskFilterNumber(value) : std::nullopt;
        if (!number) {
            Error(kDiskUsage);
            return;
        }
        if (key == "TRACK") {
            if (*number > 159) {
                Error("Error: track must be 0-159");
                return;
            }
            cylinder = int32_t(*number / 2);
            side = int32_t(*number & 1);
        } else if (key == "CYL") {
            if (*number > 82) {
                Error("Error: cyl must be 0-82");
                return;
            }
            cylinder = int32_t(*number);
        } else if (key == "SIDE") {
            if (*number > 1) {
                Error("Error: side must be 0 or 1");
                return;
            }
            side = int32_t(*number);
        } else {
            // The disk tool's ranges: a double-density track holds 11 sectors.
            if (*number > 10) {
                Error("Error: sector must be 0-10");
                return;
            }
            sector = int32_t(*number);
        }
    }
    if (!m_host.setDiskBreak(mode, cylinder, side, sector, low, high)) {
        Error(kDiskUnavailable);
        return;
    }
    std::string filters;
    if (cylinder >= 0) filters += fmt::format(" cyl {}", cylinder);
    if (side >= 0) filters += fmt::format(" side {}", side);
    if (sector >= 0) filters += fmt::format(" sector {}", sector);
    if (high != 0) filters += fmt::format(" addr ${:06X}-${:06X}", low, high);
    static const char* const kModes[] = {"any", "read", "write"};
    Info(fmt::format("Disk break armed on {} DMA{} - resume to run.", kModes[mode], filters));
    if (sector >= 0)
        Info("Note: a sector filter breaks at transfer completion, not at the arming instruction (the log still "
             "reports the arming PC).");
    StateChanged();
}

}  // namespace vsl::core
