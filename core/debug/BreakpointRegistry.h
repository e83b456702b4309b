#pragma once

#include "core/debug/BreakpointEntry.h"
#include "core/debug/BreakpointMachine.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

// The one registry of the debugger's traps: PC breakpoints (condition, ignore count, one-shot) and memory
// watchpoints (access mix, size, agent, value filter, log-only with a hit limit), plus one CPU-exception
// mask, one beam break and one disk break. The registry is the source of truth; the core's debugger (20
// breakpoint slots, 20 watch slots) holds a copy kept in step by command texts while a machine runs, and
// gets the whole registry again each time a machine starts running (FrameStep).
//
// Threading: everything runs on the UI thread; nothing is locked. Servers reach the registry through
// requests the UI thread serves once a frame.
class BreakpointRegistry {
public:
    static constexpr int kSlots = 20;
    static constexpr size_t kWatchLogLimit = 20000;

    explicit BreakpointRegistry(BreakpointMachine machine = {});

    // --- Types and texts
    static void TypeToAccess(const std::string& type, bool& read, bool& write, bool& exec);
    static std::string AccessToType(bool read, bool write, bool exec);
    static std::string SourceFromAccessMask(uint32_t mask);
    // "%08X" of a hex address text ("$", "0x" or bare digits), "" when it does not parse.
    static std::string NormalizeAddress(const std::string& text);

    // --- Entries
    bool ExecuteAdd(const std::string& address, const std::string& type, int32_t size, const std::string& source,
                    bool valueEnabled, uint32_t value, const std::string& regName);
    bool AddBreakpointAt(uint32_t address, const std::string& type, int32_t size, const std::string& source);
    bool AddSmartBreakpointAt(uint32_t address, bool hasCondition, const std::string& reg, const std::string& oper,
                              uint32_t value, uint32_t mask, int32_t ignoreCount, bool oneShot);
    // The new watchpoint's core slot, or -1 with the reason in error.
    int32_t AddWatchpoint(const WatchpointSpec& spec, std::string& error);
    void ToggleBreakpointAt(uint32_t address);
    void ToggleCopperBreakpointAt(uint32_t address);
    void ExecuteToggle(int index);
    void ExecuteRemove(int index);
    void RemoveBreakpointAt(uint32_t address);
    bool RemoveWatchpointSlot(int32_t slot);
    bool RemoveEntryAt(uint32_t address, const std::string& type);
    // Removes every entry of one type ("PC" clears the PC breakpoints; "" clears them all), in the
    // core too, and drops the selection.
    void ClearAllByType(const std::string& type);

    BreakpointStatus GetBreakpointStatus(uint32_t address) const;
    BreakpointStatus GetCopperBreakpointStatus(uint32_t address) const;
    bool IsBreakpointAt(uint32_t address) const { return GetBreakpointStatus(address).exists; }
    bool IsBreakpointEnabledAt(uint32_t address) const { return GetBreakpointStatus(address).enabled; }
    int32_t FindEntryBySlot(int32_t slot) const;
    std::vector<PcBreakpointInfo> ListPcBreakpoints() const;
    // Every memory watchpoint, in registry order.
    std::vector<WatchpointInfo> ListWatchpoints() const;
    // The address of every entry that is not a PC breakpoint, in registry order.
    std::vector<uint32_t> ListWatchpointAddresses() const;

    void SetBreakpointOrigin(uint32_t address, const std::string& origin);
    void ClearBreakpointOrigin(uint32_t address) { SetBreakpointOrigin(address, ""); }
    std::string GetBreakpointOrigin(uint32_t address) const;

    void SetExceptionMask(uint64_t mask);
    void SetBeamBreak(int32_t line, int32_t clock);
    void SetDiskBreak(const DiskBreak& brk);
    uint64_t ExceptionMask() const { return m_exceptionMask; }
    std::pair<int32_t, int32_t> BeamBreak() const { return {m_beamVpos, m_beamHpos}; }
    const DiskBreak& GetDiskBreak() const { return m_diskBreak; }

    const std::vector<BreakpointEntry>& Entries() const { return m_entries; }
    int SelectedIndex() const { return m_selectedIndex; }
    void Select(int index) { m_selectedIndex = index >= 0 && index < int(m_entries.size()) ? index : -1; }
    void MarkNeedsRefresh() { m_needsRefresh = true; }
    bool NeedsRefresh() const { return m_needsRefresh; }

    // --- The wire to the core's debugger
    static std::string BuildAddCommand(const BreakpointEntry& entry);
    static std::string BuildRemoveCommand(const BreakpointEntry& entry);
    // Every command that installs the entry, in sending order ("" entries are never part of it).
    static std::vector<std::string> BuildInstallCommands(const BreakpointEntry& entry);
    // The slot -> "%08X" map of the core's "fl" listing.
    static std::map<int, std::string> ParseCoreList(const std::string& listing);
    bool RunCoreCommand(const std::string& command);
    bool IssueAdd(const BreakpointEntry& entry);
    bool IssueRemove(const BreakpointEntry& entry);
    int32_t AllocateWatchpointSlot() const;
    int32_t AllocateBreakpointSlot(const std::set<int32_t>& reserved) const;
    void ReinjectionToCore();
    void RefreshFromCore();
    void NotifyEmulatorReset();
    // Once per displayed frame: sends the registry when a machine started running, then refreshes.
    void FrameStep();

    // --- The breakpoint file: the whole registry as one JSON document (version 2), which a saved session
    // keeps as its "breakpoints.json". Slots, hit counts, last hits, origins, the log and the selection
    // are not part of it.
    nlohmann::json ExportEntries() const;
    // Empties the registry and reads it from the document, then sends it to a running machine. True when
    // the whole document was read; false when it ended early (not an object, or a key of the wrong JSON
    // type): the entries read before that point stay, and nothing is sent.
    bool ImportEntries(const nlohmann::json& document);

    // --- Breaks
    // Counts the stop's hits, remembers the last one and removes a one-shot breakpoint that stopped.
    void OnDebugBreak();
    // True when the break was a log-only watch hit (recorded; the machine should run on).
    bool ConsumeLogModeBreak();
    std::vector<WatchpointHit> GetWatchpointLog(int32_t slot, int32_t count, bool clear);
    uint64_t HitCount(uint32_t address) const;
    // Forgets the stops counted at the address and its last hit (a log-only entry keeps its logged count).
    void ResetHits(uint32_t address);
    const std::map<std::string, BreakpointHitInfo>& LastHits() const { return m_lastHits; }
    const std::string& LastHitKey() const { return m_lastHitKey; }

private:
    bool Running() const;
    bool InsertEntry(BreakpointEntry entry);
    void AllocatePcSlots(BreakpointEntry& entry) const;
    void ReArm();
    int FirstIndex(const std::string& address, bool (*match)(const BreakpointEntry&)) const;
    bool HasKey(const std::string& address, const std::string& type) const;
    static bool Touches(const BreakpointEntry& entry, uint32_t address, uint32_t size);

    BreakpointMachine m_machine;
    std::vector<BreakpointEntry> m_entries;
    std::set<std::pair<std::string, std::string>> m_disabledKeys;
    int m_selectedIndex = -1;
    bool m_needsRefresh = false;
    bool m_wasRunning = false;
    uint64_t m_exceptionMask = 0;
    int32_t m_beamVpos = -1, m_beamHpos = -1;
    DiskBreak m_diskBreak;
    std::map<std::string, std::string> m_origins;
    std::map<std::string, uint64_t> m_hitCounts;
    std::map<std::string, BreakpointHitInfo> m_lastHits;
    std::string m_lastHitKey;
    std::deque<WatchpointHit> m_watchLog;
};

}  // namespace vsl::core
