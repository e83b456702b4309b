#include "core/debug/BreakpointRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace vsl::core {

namespace {

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

bool ParseAddressText(const std::string& text, uint32_t& value)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin < end && text[begin] == '$')
        ++begin;
    else if (end - begin > 2 && text[begin] == '0' && (text[begin + 1] == 'x' || text[begin + 1] == 'X'))
        begin += 2;
    if (begin == end || end - begin > 8) return false;
    uint32_t result = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        result = result * 16 +
                 uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10));
    }
    value = result;
    return true;
}

// The agent of a watch hit as the core names it, or the watch's own source when the core names none.
std::string AgentName(const MachineWatchHit& hit, const BreakpointEntry& entry)
{
    const std::string name = BreakpointRegistry::SourceFromAccessMask(hit.sourceMask);
    return name.empty() ? entry.source : name;
}

bool IsPcEntry(const BreakpointEntry& e)
{
    return e.IsPc();
}
bool IsCopperEntry(const BreakpointEntry& e)
{
    return e.type == "Read" && e.source == "COP";
}

}  // namespace

BreakpointRegistry::BreakpointRegistry(BreakpointMachine machine) : m_machine(std::move(machine))
{}

void BreakpointRegistry::TypeToAccess(const std::string& type, bool& read, bool& write, bool& exec)
{
    read = write = exec = false;
    if (type == "PC") return;
    std::istringstream pieces(type);
    for (std::string piece; std::getline(pieces, piece, '+');) {
        if (piece == "R" || piece == "Read")
            read = true;
        else if (piece == "W" || piece == "Write")
            write = true;
        else if (piece == "X" || piece == "Exec")
            exec = true;
    }
}

std::string BreakpointRegistry::AccessToType(bool read, bool write, bool exec)
{
    if (read + write + exec == 1) return read ? "Read" : write ? "Write" : "Exec";
    std::string type;
    for (auto [on, letter] : {std::pair{read, "R"}, std::pair{write, "W"}, std::pair{exec, "X"}}) {
        if (!on) continue;
        if (!type.empty()) type += '+';
        type += letter;
    }
    return type;
}

std::string BreakpointRegistry::SourceFromAccessMask(uint32_t mask)
{
    if (mask & 0x1) return "CPU (fetch)";
    if (mask & 0x2) return "CPU (read)";
    if (mask & 0x4) return "CPU (write)";
    if (mask & 0x1F8) return "Blitter";
    if (mask & 0x200) return "Copper";
    if (mask & 0x400) return "Disk DMA";
    if (mask & 0x7800) return "Audio DMA";
    if (mask & 0x7F8000) return "Bitplane DMA";
    if (mask & 0x7F800000) return "Sprite DMA";
    return "";
}

std::string BreakpointRegistry::NormalizeAddress(const std::string& text)
{
    uint32_t value = 0;
    return ParseAddressText(text, value) ? Hex8(value) : "";
}

bool BreakpointRegistry::Running() const
{
    return m_machine.isRunning && m_machine.isRunning();
}

void BreakpointRegistry::ReArm()
{
    if (Running() && m_machine.armDebugTrace) m_machine.armDebugTrace();
}

bool BreakpointRegistry::HasKey(const std::string& address, const std::string& type) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const BreakpointEntry& e) { return e.address == address && e.type == type; });
}

int BreakpointRegistry::FirstIndex(const std::string& address, bool (*match)(const BreakpointEntry&)) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].address == address && match(m_entries[i])) return int(i);
    return -1;
}

// --- Entries ---------------------------------------------------------------------------------------------

bool BreakpointRegistry::ExecuteAdd(const std::string& address, const std::string& type, int32_t size,
                                    const std::string& source, bool valueEnabled, uint32_t value,
                                    const std::string& regName)
{
    const std::string key = NormalizeAddress(address);
    if (key.empty() || HasKey(key, type)) return false;
    BreakpointEntry entry;
    entry.address = key;
    entry.type = type;
    entry.size = size < 1 ? 2 : size;
    entry.source = source.empty() ? "CPU" : source;
    entry.valueEnabled = entry.IsPc() ? false : valueEnabled;
    entry.value = value;
    entry.regName = regName;
    return InsertEntry(std::move(entry));
}

void BreakpointRegistry::AllocatePcSlots(BreakpointEntry& entry) const
{
    entry.bpSlot = AllocateBreakpointSlot({});
    if (entry.condEnabled) entry.condSlot = AllocateBreakpointSlot({entry.bpSlot});
}

bool BreakpointRegistry::InsertEntry(BreakpointEntry entry)
{
    // Hits are the breakpoint's own: a new first entry at an address does not inherit the stops of
    // one deleted there before.
    const bool firstAtAddress = std::none_of(m_entries.begin(), m_entries.end(),
                                             [&entry](const BreakpointEntry& e) { return e.address == entry.address; });
    if (entry.IsPc()) {
        AllocatePcSlots(entry);
    } else {
        entry.slot = AllocateWatchpointSlot();
        if (entry.slot < 0) return false;
    }
    if (Running() && !IssueAdd(entry)) return false;
    if (firstAtAddress) {
        m_hitCounts.erase(entry.address);
        m_lastHits.erase(entry.address);
    }
    const bool running = Running();
    m_entries.push_back(std::move(entry));
    if (running) {
        ReArm();
        m_needsRefresh = true;
    }
    return true;
}

bool BreakpointRegistry::AddBreakpointAt(uint32_t address, const std::string& type, int32_t size,
                                         const std::string& source)
{
    return ExecuteAdd(Hex8(address), type, size, source, false, 0, "");
}

bool BreakpointRegistry::AddSmartBreakpointAt(uint32_t address, bool hasCondition, const std::string& reg,
                                              const std::string& oper, uint32_t value, uint32_t mask,
                                              int32_t ignoreCount, bool oneShot)
{
    BreakpointEntry entry;
    entry.address = Hex8(address);
    entry.type = "PC";
    if (HasKey(entry.address, entry.type)) return false;
    if (hasCondition) {
        entry.condEnabled = true;
        entry.condReg = reg.empty() ? "D0" : reg;
        entry.condOper = oper.empty() ? "==" : oper;
        entry.condValue = value;
        entry.condMask = mask;
    }
    entry.ignoreCount = std::max(ignoreCount, 0);
    entry.oneShot = oneShot;
    return InsertEntry(std::move(entry));
}

int32_t BreakpointRegistry::AddWatchpoint(const WatchpointSpec& spec, std::string& error)
{
    if (!spec.read && !spec.write && !spec.exec) {
        error = "access must include at least one of read/write/exec";
        return -1;
    }
    if (spec.length == 0) {
        error = "len must be >= 1";
        return -1;
    }
    BreakpointEntry entry;
    entry.address = Hex8(spec.address);
    entry.type = AccessToType(spec.read, spec.write, spec.exec);
    if (HasKey(entry.address, entry.type)) {
        error = "a " + entry.type + " watchpoint already exists at $" + entry.address;
        return -1;
    }
    if (AllocateWatchpointSlot() < 0) {
        error = "no free watchpoint slots (the core provides 20)";
        return -1;
    }
    entry.size = int32_t(std::min<uint32_t>(spec.length, 0x7FFFFFFF));
    entry.source = spec.source.empty() ? "CPU" : spec.source;
    entry.valueEnabled = spec.hasValue;
    entry.value = spec.value;
    entry.logOnly = spec.logOnly;
    entry.maxHits = spec.maxHits;
    entry.oneShot = spec.oneShot;
    if (!InsertEntry(std::move(entry))) {
        error = "the core rejected the watchpoint command";
        return -1;
    }
    return m_entries.back().slot;
}

void BreakpointRegistry::ToggleBreakpointAt(uint32_t address)
{
    const int index = FirstIndex(Hex8(address), IsPcEntry);
    if (index < 0)
        ExecuteAdd(Hex8(address), "PC", 2, "CPU", false, 0, "");
    else
        ExecuteToggle(index);
}

void BreakpointRegistry::ToggleCopperBreakpointAt(uint32_t address)
{
    const int index = FirstIndex(Hex8(address), IsCopperEntry);
    if (index >= 0)
        ExecuteRemove(index);
    else
        ExecuteAdd(Hex8(address), "Read", 2, "COP", false, 0, "");
}

void BreakpointRegistry::ExecuteToggle(int index)
{
    if (index < 0 || index >= int(m_entries.size())) return;
    BreakpointEntry& entry = m_entries[size_t(index)];
    const auto key = std::make_pair(entry.address, entry.type);
    if (entry.enabled) {
        if (Running()) IssueRemove(entry);
        m_disabledKeys.insert(key);
        entry.enabled = false;
        if (std::any_of(m_entries.begin(), m_entries.end(), [](const BreakpointEntry& e) { return e.enabled; }))
            ReArm();
        return;
    }
    if (entry.IsPc()) {
        if (entry.bpSlot < 0) AllocatePcSlots(entry);
    } else if (entry.slot < 0) {
        entry.slot = AllocateWatchpointSlot();
    }
    if (!Running() || IssueAdd(entry)) {
        m_disabledKeys.erase(key);
        ReArm();
        entry.enabled = true;
    }
}

void BreakpointRegistry::ExecuteRemove(int index)
{
    if (index < 0 || index >= int(m_entries.size())) return;
    const BreakpointEntry entry = m_entries[size_t(index)];
    if (entry.enabled && Running()) IssueRemove(entry);
    m_disabledKeys.erase({entry.address, entry.type});
    if (entry.IsPc()) m_origins.erase(entry.address);
    m_entries.erase(m_entries.begin() + index);
    if (m_selectedIndex >= int(m_entries.size())) m_selectedIndex = int(m_entries.size()) - 1;
    m_needsRefresh = true;
}

void BreakpointRegistry::RemoveBreakpointAt(uint32_t address)
{
    ExecuteRemove(FirstIndex(Hex8(address), IsPcEntry));
}

bool BreakpointRegistry::RemoveWatchpointSlot(int32_t slot)
{
    const int index = FindEntryBySlot(slot);
    if (index < 0) return false;
    ExecuteRemove(index);
    return true;
}

bool BreakpointRegistry::RemoveEntryAt(uint32_t address, const std::string& type)
{
    const std::string key = Hex8(address);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].address == key && m_entries[i].type == type) {
            ExecuteRemove(int(i));
            return true;
        }
    }
    return false;
}

void BreakpointRegistry::ClearAllByType(const std::string& type)
{
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (!type.empty() && m_entries[size_t(i)].type != type) continue;
        // Cleared, an entry takes its hits along: the status line no longer reports a hit of it.
        const std::string address = m_entries[size_t(i)].address;
        ExecuteRemove(i);
        m_hitCounts.erase(address);
        m_lastHits.erase(address);
        m_origins.erase(address);
    }
    m_selectedIndex = -1;
    m_needsRefresh = true;
}

BreakpointStatus BreakpointRegistry::GetBreakpointStatus(uint32_t address) const
{
    const int index = FirstIndex(Hex8(address), IsPcEntry);
    if (index < 0) return {};
    return {true, m_entries[size_t(index)].enabled};
}

BreakpointStatus BreakpointRegistry::GetCopperBreakpointStatus(uint32_t address) const
{
    const int index = FirstIndex(Hex8(address), IsCopperEntry);
    if (index < 0) return {};
    return {true, m_entries[size_t(index)].enabled};
}

int32_t BreakpointRegistry::FindEntryBySlot(int32_t slot) const
{
    if (slot < 0) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].IsPc() && m_entries[i].slot == slot) return int32_t(i);
    return -1;
}

std::vector<PcBreakpointInfo> BreakpointRegistry::ListPcBreakpoints() const
{
    std::vector<PcBreakpointInfo> list;
    for (const BreakpointEntry& e : m_entries) {
        uint32_t address = 0;
        if (!e.IsPc() || !ParseAddressText(e.address, address)) continue;
        PcBreakpointInfo info;
        info.address = address;
        info.enabled = e.enabled;
        info.hasCondition = e.condEnabled;
        if (e.condEnabled) {
            info.condReg = e.condReg;
            info.condOper = e.condOper;
            info.condValue = e.condValue;
            info.condMask = e.condMask;
        }
        info.ignoreCount = e.ignoreCount;
        info.oneShot = e.oneShot;
        info.hits = HitCount(address);
        info.origin = GetBreakpointOrigin(address);
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<WatchpointInfo> BreakpointRegistry::ListWatchpoints() const
{
    std::vector<WatchpointInfo> list;
    for (const BreakpointEntry& e : m_entries) {
        uint32_t address = 0;
        if (e.IsPc() || e.slot < 0 || !ParseAddressText(e.address, address)) continue;
        WatchpointInfo info;
        info.address = address;
        info.length = uint32_t(e.size < 1 ? 2 : e.size);
        TypeToAccess(e.type, info.read, info.write, info.exec);
        info.source = e.source;
        info.hasValue = e.valueEnabled;
        info.value = e.value;
        info.logOnly = e.logOnly;
        info.maxHits = e.maxHits;
        info.oneShot = e.oneShot;
        info.slot = e.slot;
        info.enabled = e.enabled;
        info.hits = e.logOnly ? e.logHits : HitCount(address);
        list.push_back(std::move(info));
    }
    return list;
}

std::vector<uint32_t> BreakpointRegistry::ListWatchpointAddresses() const
{
    std::vector<uint32_t> addresses;
    for (const BreakpointEntry& e : m_entries) {
        uint32_t address = 0;
        if (!e.IsPc() && ParseAddressText(e.address, address)) addresses.push_back(address);
    }
    return addresses;
}

void BreakpointRegistry::SetBreakpointOrigin(uint32_t address, const std::string& origin)
{
    if (origin.empty())
        m_origins.erase(Hex8(address));
    else
        m_origins[Hex8(address)] = origin;
}

std::string BreakpointRegistry::GetBreakpointOrigin(uint32_t address) const
{
    const auto found = m_origins.find(Hex8(address));
    return found == m_origins.end() ? "" : found->second;
}

void BreakpointRegistry::SetExceptionMask(uint64_t mask)
{
    m_exceptionMask = mask;
    if (Running() && m_machine.armExceptionBreak) m_machine.armExceptionBreak(mask);
}

void BreakpointRegistry::SetBeamBreak(int32_t line, int32_t clock)
{
    m_beamVpos = line;
    m_beamHpos = clock;
    if (Running() && m_machine.armBeamBreak) m_machine.armBeamBreak(line, clock);
}

void BreakpointRegistry::SetDiskBreak(const DiskBreak& brk)
{
    m_diskBreak = brk;
    if (Running() && m_machine.armDiskBreak)
        m_machine.armDiskBreak(brk.access, brk.cyl, brk.side, brk.sector, brk.addrLo, brk.addrHi);
}

// --- The wire ---------------------------------------------------------------------------------------------

std::string BreakpointRegistry::BuildAddCommand(const BreakpointEntry& entry)
{
    char text[96];
    if (entry.IsPc()) {
        if (entry.bpSlot < 0) return "";
        std::snprintf(text, sizeof text, "fo %d PC == %s FFFFFFFF 0", entry.bpSlot, entry.address.c_str());
        return text;
    }
    if (entry.slot < 0) return "";
    bool read = false, write = false, exec = false;
    TypeToAccess(entry.type, read, write, exec);
    std::string letters = std::string(read ? "R" : "") + (write ? "W" : "") + (exec ? "I" : "");
    if (letters.empty()) letters = "RW";
    const int32_t size = entry.size < 1 ? 2 : entry.size;
    const std::string source = entry.source.empty() ? "CPU" : entry.source;
    std::snprintf(text, sizeof text, "w %d %s %X %s %s", entry.slot, entry.address.c_str(), unsigned(size),
                  source.c_str(), letters.c_str());
    std::string command = text;
    if (entry.valueEnabled) {
        const int digits = size == 1 ? 2 : size == 2 ? 4 : 8;
        const uint32_t value = size == 1 ? entry.value & 0xFF : size == 2 ? entry.value & 0xFFFF : entry.value;
        std::snprintf(text, sizeof text, " V %0*X", digits, unsigned(value));
        command += text;
    }
    return command;
}

std::string BreakpointRegistry::BuildRemoveCommand(const BreakpointEntry& entry)
{
    const int32_t slot = entry.IsPc() ? entry.bpSlot : entry.slot;
    if (slot < 0) return "";
    return (entry.IsPc() ? "fr " : "w ") + std::to_string(slot);
}

std::vector<std::string> BreakpointRegistry::BuildInstallCommands(const BreakpointEntry& entry)
{
    const std::string plain = BuildAddCommand(entry);
    if (plain.empty()) return {};
    if (!entry.IsPc() || (!entry.condEnabled && entry.ignoreCount <= 0)) return {plain};
    std::vector<std::string> commands;
    const bool condition = entry.condEnabled && entry.condSlot >= 0;
    if (condition) {
        char text[96];
        std::snprintf(text, sizeof text, "fo %d %s %s %X %X", entry.condSlot, entry.condReg.c_str(),
                      entry.condOper.c_str(), unsigned(entry.condValue), unsigned(entry.condMask));
        commands.push_back(text);
    }
    std::string pc = plain;
    if (entry.ignoreCount > 0) pc += " N" + std::to_string(entry.ignoreCount);
    if (condition) pc += " H" + std::to_string(entry.condSlot);
    commands.push_back(pc);
    return commands;
}

std::map<int, std::string> BreakpointRegistry::ParseCoreList(const std::string& listing)
{
    std::map<int, std::string> slots;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        int slot = 0;
        if (std::sscanf(line.substr(0, colon).c_str(), "%d", &slot) != 1) continue;
        size_t at = colon + 1;
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        if (line.compare(at, 5, "PC ==") != 0) continue;
        at += 5;
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        size_t end = at;
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
        const std::string address = NormalizeAddress(line.substr(at, end - at));
        if (!address.empty()) slots[slot] = address;
    }
    return slots;
}

bool BreakpointRegistry::RunCoreCommand(const std::string& command)
{
    if (!Running() || !m_machine.runCommand) return false;
    std::string output;
    return m_machine.runCommand(command, output);
}

bool BreakpointRegistry::IssueAdd(const BreakpointEntry& entry)
{
    const std::vector<std::string> commands = BuildInstallCommands(entry);
    if (commands.empty()) return false;
    bool all = true;
    for (const std::string& command : commands) all = RunCoreCommand(command) && all;
    return all;
}

bool BreakpointRegistry::IssueRemove(const BreakpointEntry& entry)
{
    if (!entry.IsPc()) return entry.slot < 0 || RunCoreCommand(BuildRemoveCommand(entry));
    bool all = true;
    if (entry.condEnabled && entry.condSlot >= 0) all = RunCoreCommand("fr " + std::to_string(entry.condSlot)) && all;
    if (entry.bpSlot >= 0) all = RunCoreCommand(BuildRemoveCommand(entry)) && all;
    return all;
}

int32_t BreakpointRegistry::AllocateWatchpointSlot() const
{
    for (int32_t slot = 0; slot < kSlots; ++slot)
        if (FindEntryBySlot(slot) < 0) return slot;
    return -1;
}

int32_t BreakpointRegistry::AllocateBreakpointSlot(const std::set<int32_t>& reserved) const
{
    std::set<int32_t> used = reserved;
    for (const BreakpointEntry& e : m_entries) {
        if (!e.IsPc()) continue;
        used.insert(e.bpSlot);
        used.insert(e.condSlot);
    }
    for (int32_t slot = kSlots - 1; slot >= 0; --slot)
        if (!used.count(slot)) return slot;
    return -1;
}

void BreakpointRegistry::ReinjectionToCore()
{
    for (BreakpointEntry& e : m_entries)
        if (e.IsPc() && e.bpSlot < 0) AllocatePcSlots(e);
    for (const BreakpointEntry& e : m_entries)
        if (e.enabled) IssueAdd(e);
    if (Running()) {
        if (m_machine.armDebugTrace) m_machine.armDebugTrace();
        if (m_exceptionMask != 0 && m_machine.armExceptionBreak) m_machine.armExceptionBreak(m_exceptionMask);
        if (m_beamVpos >= 0 && m_machine.armBeamBreak) m_machine.armBeamBreak(m_beamVpos, m_beamHpos);
        if (m_diskBreak.access >= 0 && m_machine.armDiskBreak)
            m_machine.armDiskBreak(m_diskBreak.access, m_diskBreak.cyl, m_diskBreak.side, m_diskBreak.sector,
                                   m_diskBreak.addrLo, m_diskBreak.addrHi);
    }
    m_needsRefresh = true;
}

void BreakpointRegistry::RefreshFromCore()
{
    m_needsRefresh = false;
    if (!Running() || !m_machine.runCommand) return;
    std::string listing;
    if (!m_machine.runCommand("fl", listing)) return;
    const std::map<int, std::string> core = ParseCoreList(listing);
    std::set<int32_t> used;
    for (const BreakpointEntry& e : m_entries) {
        if (!e.IsPc()) continue;
        if (e.bpSlot >= 0) used.insert(e.bpSlot);
        if (e.condSlot >= 0) used.insert(e.condSlot);
    }
    // Slots this registry holds are taken from the set as they are handed out, so each allocation
    // below sees the ones before it.
    auto allocate = [&used]() {
        for (int32_t slot = kSlots - 1; slot >= 0; --slot) {
            if (used.insert(slot).second) return slot;
        }
        return int32_t(-1);
    };
    bool sent = false;
    for (BreakpointEntry& e : m_entries) {
        if (!e.IsPc() || !e.enabled) continue;
        if (e.bpSlot < 0) {
            e.bpSlot = allocate();
        } else {
            const auto found = core.find(e.bpSlot);
            if (found != core.end() && found->second == e.address) continue;
        }
        if (e.condEnabled && e.condSlot < 0) e.condSlot = allocate();
        sent = IssueAdd(e) || sent;
    }
    for (const auto& [slot, address] : core) {
        if (used.count(slot)) continue;
        BreakpointEntry adopted;
        adopted.address = address;
        adopted.type = "PC";
        adopted.bpSlot = slot;
        m_entries.push_back(std::move(adopted));
        used.insert(slot);
    }
    if (sent) ReArm();
    if (m_selectedIndex >= int(m_entries.size())) m_selectedIndex = -1;
}

void BreakpointRegistry::NotifyEmulatorReset()
{
    ReArm();
    m_needsRefresh = true;
}

void BreakpointRegistry::FrameStep()
{
    if (!Running()) {
        m_wasRunning = false;
    } else if (!m_wasRunning) {
        m_wasRunning = true;
        if (!m_entries.empty()) ReinjectionToCore();
    }
    if (m_needsRefresh) RefreshFromCore();
}

// --- Breaks -----------------------------------------------------------------------------------------------

bool BreakpointRegistry::Touches(const BreakpointEntry& entry, uint32_t address, uint32_t size)
{
    uint32_t start = 0;
    if (!ParseAddressText(entry.address, start)) return false;
    const uint32_t length = uint32_t(std::max(entry.size, 1));
    return address < start + length && start < address + std::max(size, 1u);
}

void BreakpointRegistry::OnDebugBreak()
{
    uint32_t pc = 0;
    if (!Running() || !m_machine.stopWasBreak || !m_machine.stopWasBreak() || !m_machine.readPc ||
        !m_machine.readPc(pc))
        return;
    const std::string key = Hex8(pc);
    int oneShot = -1;
    if (GetBreakpointStatus(pc).enabled) {
        BreakpointHitInfo info;
        info.address = pc;
        info.access = 4;
        info.source = "CPU";
        info.pc = pc;
        info.isPcBreak = true;
        info.hits = ++m_hitCounts[key];
        m_lastHits[key] = info;
        m_lastHitKey = key;
        for (size_t i = 0; i < m_entries.size() && oneShot < 0; ++i) {
            const BreakpointEntry& e = m_entries[i];
            if (e.IsPc() && e.address == key && e.enabled && e.oneShot) oneShot = int(i);
        }
    }
    MachineWatchHit hit;
    if (m_machine.lastWatchHit && m_machine.lastWatchHit(hit)) {
        for (const BreakpointEntry& e : m_entries) {
            if (e.IsPc() || !e.enabled || !Touches(e, hit.address, hit.size)) continue;
            BreakpointHitInfo info;
            info.address = hit.address;
            info.value = hit.value;
            info.access = hit.access;
            info.size = int32_t(hit.size);
            info.source = AgentName(hit, e);
            info.pc = hit.pc;
            info.hits = ++m_hitCounts[e.address];
            m_lastHits[e.address] = info;
            m_lastHitKey = e.address;
            break;
        }
    }
    if (oneShot >= 0) ExecuteRemove(oneShot);
}

bool BreakpointRegistry::ConsumeLogModeBreak()
{
    MachineWatchHit hit;
    if (!Running() || m_entries.empty() || !m_machine.lastWatchHit || !m_machine.lastWatchHit(hit)) return false;
    for (BreakpointEntry& e : m_entries) {
        if (e.IsPc() || !e.enabled || !e.logOnly || !Touches(e, hit.address, hit.size)) continue;
        WatchpointHit logged;
        logged.slot = e.slot;
        logged.pc = hit.pc;
        logged.address = hit.address;
        logged.value = hit.value;
        logged.access = hit.access;
        logged.size = int32_t(hit.size);
        logged.source = AgentName(hit, e);
        logged.frame = m_machine.totalFrames ? m_machine.totalFrames() : 0;
        if (m_watchLog.size() >= kWatchLogLimit) m_watchLog.pop_front();
        m_watchLog.push_back(std::move(logged));
        ++e.logHits;
        if (e.maxHits != 0 && e.logHits >= e.maxHits && e.slot >= 0) RemoveWatchpointSlot(e.slot);
        return true;
    }
    return false;
}

std::vector<WatchpointHit> BreakpointRegistry::GetWatchpointLog(int32_t slot, int32_t count, bool clear)
{
    std::vector<WatchpointHit> copy;
    for (const WatchpointHit& hit : m_watchLog)
        if (slot < 0 || hit.slot == slot) copy.push_back(hit);
    if (count > 0 && copy.size() > size_t(count)) copy.erase(copy.begin(), copy.end() - count);
    if (clear) {
        if (slot < 0)
            m_watchLog.clear();
        else
            m_watchLog.erase(std::remove_if(m_watchLog.begin(), m_watchLog.end(),
                                            [slot](const WatchpointHit& hit) { return hit.slot == slot; }),
                             m_watchLog.end());
    }
    return copy;
}

void BreakpointRegistry::ResetHits(uint32_t address)
{
    m_hitCounts.erase(Hex8(address));
    m_lastHits.erase(Hex8(address));
}

uint64_t BreakpointRegistry::HitCount(uint32_t address) const
{
    const auto found = m_hitCounts.find(Hex8(address));
    return found == m_hitCounts.end() ? 0 : found->second;
}

}  // namespace vsl::core
