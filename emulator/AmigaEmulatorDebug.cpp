// The frontend's debugger bridge: CPU, chip and CIA state, memory regions, the core's debugger
// commands and breaks, KPrintF traps, the extended CPU state, the machine configuration and the debug
// resources. Each operation is a thin bridge to one export of the core; nothing here keeps a copy of
// machine state except the memory-region cache and the break flags.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/AmigaEmulatorDebugExports.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/MachineConfigDecoding.h"
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace vsl {

using core::Logger;
using core::LogLevel;

namespace {

template <typename Fn>
void Resolve(const platform::SharedLibrary& library, Fn& slot, const char* name)
{
    slot = library.Function<Fn>(name);
}

// One 184-byte memory-bank record of the core, read in place field by field.
class BankRecord {
public:
    static constexpr size_t kSize = sizeof(builtin::CoreMemoryBank);

    explicit BankRecord(const uint8_t* bytes) : m_bytes(bytes) {}
    bool Present() const { return m_bytes != nullptr; }

    uint32_t (*ReadWord() const)(uint32_t) { return Field<uint32_t (*)(uint32_t)>(8); }
    void (*WriteWord() const)(uint32_t, uint32_t) { return Field<void (*)(uint32_t, uint32_t)>(32); }
    void (*WriteByte() const)(uint32_t, uint32_t) { return Field<void (*)(uint32_t, uint32_t)>(40); }
    uint8_t* (*Translate() const)(uint32_t) { return Field<uint8_t* (*)(uint32_t)>(48); }
    int (*Check() const)(uint32_t, uint32_t) { return Field<int (*)(uint32_t, uint32_t)>(56); }
    uint8_t* HostBase() const { return Field<uint8_t*>(64); }
    const char* Label() const { return Field<const char*>(72); }
    const char* Name() const { return Field<const char*>(80); }
    uint32_t Start() const { return Field<uint32_t>(136); }
    uint32_t Allocated() const { return Field<uint32_t>(140); }

private:
    template <typename T>
    T Field(size_t offset) const
    {
        T value{};
        std::memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    const uint8_t* m_bytes;
};
static_assert(BankRecord::kSize == 184);

// The live registers: status, position, input, interrupt and chip-id registers, whose stored value is
// not what a read returns.
constexpr uint32_t kLiveRegisters[] = {0xDFF002, 0xDFF004, 0xDFF006, 0xDFF00A, 0xDFF00C, 0xDFF010, 0xDFF012,
                                       0xDFF014, 0xDFF016, 0xDFF01C, 0xDFF01E, 0xDFF07C, 0xDFF1DA};

std::string RegionName(const std::string& name)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"chip", "Chip RAM"},
        {"chip memory", "Chip RAM"},
        {"kick", "Kickstart ROM"},
        {"kickstart ROM", "Kickstart ROM"},
        {"fast", "Fast RAM"},
        {"fast memory", "Fast RAM"},
        {"*", "Fast RAM (*)"},
        {"slow", "Slow RAM"},
        {"slow memory", "Slow RAM"},
        {"bogo", "Slow RAM (bogo)"},
        {"z3 fast memory", "Z3 Fast RAM"},
        {"z3 chip memory", "Z3 Chip RAM"},
        {"extended ROM", "Extended ROM"},
        {"rom_e0", "Extended ROM"},
        {"rom_f0", "Extended ROM"},
    };
    for (const auto& [from, to] : kNames) {
        if (name == from) return to;
    }
    return name;
}

// A name or label that begins with 'H' and a byte of 0x80 or more belongs to no region of ours.
bool UnusableText(const char* text)
{
    return text && text[0] == 'H' && static_cast<uint8_t>(text[1]) >= 0x80;
}

struct BankExport {
    const uint8_t* AmigaEmulator::DebugExports::*slot;
    int records;
    const char* defaultName;
    bool writable;
    bool forced;
};

const BankExport kBankExports[] = {
    {&AmigaEmulator::DebugExports::chipmem_bank, 1, "chip memory", true, false},
    {&AmigaEmulator::DebugExports::bogomem_bank, 1, "slow memory", true, false},
    {&AmigaEmulator::DebugExports::fastmem_bank, 4, "fast memory", true, false},
    {&AmigaEmulator::DebugExports::z3fastmem_bank, 4, "z3 fast memory", true, false},
    {&AmigaEmulator::DebugExports::z3chipmem_bank, 1, "z3 chip memory", true, false},
    {&AmigaEmulator::DebugExports::kickmem_bank, 1, "kickstart ROM", false, false},
    {&AmigaEmulator::DebugExports::extendedkickmem_bank, 1, "extended ROM", false, false},
    {&AmigaEmulator::DebugExports::gfxmem_bank, 1, "RTG VRAM", true, true},
};

void AddBankRegions(const BankRecord& bank, const BankExport& what, std::vector<AmigaEmulator::MemoryRegion>& list,
                    std::vector<uint8_t*>& hosts)
{
    if (bank.Allocated() < 2 || !bank.HostBase()) return;
    if (UnusableText(bank.Name()) || UnusableText(bank.Label())) return;
    AmigaEmulator::MemoryRegion region;
    uint8_t* host = bank.HostBase();
    const char* label = bank.Label();
    region.name = (what.forced || !label || !*label) ? what.defaultName : label;
    region.base = bank.Start();
    region.size = bank.Allocated();
    region.writable = what.writable;
    uint32_t wrap = 0;
    if (bank.Translate() && bank.Check()) {
        uint8_t* translated = bank.Check()(bank.Start(), 1) ? bank.Translate()(bank.Start()) : nullptr;
        if (translated) host = translated;
        if (host > bank.HostBase()) {
            const auto gap = static_cast<uint32_t>(host - bank.HostBase());
            if (gap < bank.Allocated()) wrap = gap;
        }
    }
    region.name = RegionName(region.name);
    if (region.name == "Kickstart ROM" && region.base == 0) {
        if (region.size == 0x80000)
            region.base = 0xF80000;
        else if (region.size == 0x40000)
            region.base = 0xFC0000;
    }
    region.host = host;
    if (wrap == 0) {
        list.push_back(region);
        hosts.push_back(host);
        return;
    }
    region.size = bank.Allocated() - wrap;
    AmigaEmulator::MemoryRegion second = region;
    second.host = bank.HostBase();
    second.base = region.base + region.size;
    second.size = wrap;
    list.push_back(region);
    hosts.push_back(host);
    const uint32_t at = bank.Start() + bank.Allocated() - wrap;
    if (bank.Check()(at, 1) && bank.Translate()(at) == bank.HostBase()) {
        list.push_back(second);
        hosts.push_back(bank.HostBase());
    }
}

}  // namespace

void AmigaEmulator::ResolveDebugExports()
{
    DebugExports& d = *m_dbg;
    d = DebugExports{};
    if (!m_library) return;
    const platform::SharedLibrary& lib = *m_library;
    Resolve(lib, d.vsl_get_cpu_state, "vsl_get_cpu_state");
    Resolve(lib, d.vsl_disasm_one, "vsl_disasm_one");
    Resolve(lib, d.vsl_asm_one, "vsl_asm_one");
    Resolve(lib, d.vsl_get_cia_state, "vsl_get_cia_state");
    Resolve(lib, d.vsl_debug_command, "vsl_debug_command");
    Resolve(lib, d.vsl_take_step_places, "vsl_take_step_places");
    Resolve(lib, d.vsl_get_last_memwatch, "vsl_get_last_memwatch");
    Resolve(lib, d.vsl_get_last_memwatch2, "vsl_get_last_memwatch2");
    Resolve(lib, d.vsl_arm_oneshot_breakpoint, "vsl_arm_oneshot_breakpoint");
    Resolve(lib, d.vsl_cancel_oneshot_breakpoint, "vsl_cancel_oneshot_breakpoint");
    Resolve(lib, d.vsl_get_oneshot_breakpoint_status, "vsl_get_oneshot_breakpoint_status");
    Resolve(lib, d.vsl_arm_fb, "vsl_arm_fb");
    Resolve(lib, d.vsl_is_fb_armed, "vsl_is_fb_armed");
    Resolve(lib, d.vsl_get_fb_entry, "vsl_get_fb_entry");
    Resolve(lib, d.vsl_get_fb_hit, "vsl_get_fb_hit");
    Resolve(lib, d.vsl_arm_exception, "vsl_arm_exception");
    Resolve(lib, d.vsl_get_exception_hit, "vsl_get_exception_hit");
    Resolve(lib, d.vsl_arm_beam_break, "vsl_arm_beam_break");
    Resolve(lib, d.vsl_hold_chip_breaks, "vsl_hold_chip_breaks");
    Resolve(lib, d.vsl_get_beam_hit, "vsl_get_beam_hit");
    Resolve(lib, d.vsl_arm_disk_break, "vsl_arm_disk_break");
    Resolve(lib, d.vsl_is_disk_break_armed, "vsl_is_disk_break_armed");
    Resolve(lib, d.vsl_get_disk_break_hit, "vsl_get_disk_break_hit");
    Resolve(lib, d.vsl_protect_set, "vsl_protect_set");
    Resolve(lib, d.vsl_protect_count, "vsl_protect_count");
    Resolve(lib, d.vsl_protect_clear, "vsl_protect_clear");
    Resolve(lib, d.vsl_get_cpu_ext_state, "vsl_get_cpu_ext_state");
    Resolve(lib, d.vsl_get_machine_config, "vsl_get_machine_config");
    Resolve(lib, d.vsl_get_palette24, "vsl_get_palette24");
    Resolve(lib, d.vsl_get_debug_resources, "vsl_get_debug_resources");
    Resolve(lib, d.vsl_get_debug_resource_generation, "vsl_get_debug_resource_generation");
    Resolve(lib, d.vsl_clear_debug_resources, "vsl_clear_debug_resources");
    Resolve(lib, d.vsl_set_force_boot_rom, "vsl_set_force_boot_rom");
    Resolve(lib, d.vsl_get_debug_gate_info, "vsl_get_debug_gate_info");
    Resolve(lib, d.vsl_get_display_geometry, "vsl_get_display_geometry");
    for (const auto& [slot, name] : {std::pair{&DebugExports::chipmem_bank, "chipmem_bank"},
                                     {&DebugExports::bogomem_bank, "bogomem_bank"},
                                     {&DebugExports::fastmem_bank, "fastmem_bank"},
                                     {&DebugExports::z3fastmem_bank, "z3fastmem_bank"},
                                     {&DebugExports::z3chipmem_bank, "z3chipmem_bank"},
                                     {&DebugExports::kickmem_bank, "kickmem_bank"},
                                     {&DebugExports::extendedkickmem_bank, "extendedkickmem_bank"},
                                     {&DebugExports::gfxmem_bank, "gfxmem_bank"},
                                     {&DebugExports::custom_bank, "custom_bank"},
                                     {&DebugExports::cia_bank, "cia_bank"},
                                     {&DebugExports::custom_storage, "custom_storage"}}) {
        d.*slot = static_cast<const uint8_t*>(lib.Symbol(name));
    }
    if (d.vsl_set_force_boot_rom) d.vsl_set_force_boot_rom(m_orlimarSupport ? 1 : 0);
    m_kprintfBreak = false;
    m_kprintfHitExists = false;
    m_kprintfHitUnconsumed = false;
    m_regionCacheValid = false;
}

bool AmigaEmulator::HasCoreExport(const char* name) const
{
    return m_coreLoaded && m_library && name && m_library->HasSymbol(name);
}

// --- CPU, custom chips, CIAs and the beam ---------------------------------------------------------

bool AmigaEmulator::GetCpuState(CpuState& state) const
{
    if (!IsRunning() || !m_dbg->vsl_get_cpu_state) return false;
    uint32_t regs[16] = {};
    CpuState fresh = state;
    m_dbg->vsl_get_cpu_state(regs, &fresh.pc, &fresh.sr);
    std::copy(regs, regs + 8, fresh.d.begin());
    std::copy(regs + 8, regs + 16, fresh.a.begin());
    state = fresh;
    return true;
}

bool AmigaEmulator::Disassemble(uint32_t address, char* text, int textCapacity, char* hex, int hexCapacity,
                                uint32_t& next) const
{
    if (!IsRunning() || !m_dbg->vsl_disasm_one) return false;
    next = m_dbg->vsl_disasm_one(address, text, textCapacity, hex, hexCapacity);
    return next != address;
}

int AmigaEmulator::Assemble(const std::string& line, uint32_t address, uint16_t* words, int maxWords) const
{
    if (!IsRunning() || !m_dbg->vsl_asm_one) return -2;
    return m_dbg->vsl_asm_one(line.c_str(), address, words, maxWords);
}

bool AmigaEmulator::GetCustomRegisters(core::Custom& custom) const
{
    if (!IsRunning() || !m_dbg->custom_storage) return false;
    core::Custom snapshot;
    for (size_t i = 0; i < snapshot.regs.size(); ++i) {
        std::memcpy(&snapshot.regs[i], m_dbg->custom_storage + 8 * i, sizeof(uint16_t));
    }
    const BankRecord bank(m_dbg->custom_bank);
    if (bank.Present() && bank.ReadWord()) {
        for (uint32_t address : kLiveRegisters) {
            snapshot.regs[(address - 0xDFF000) / 2] = static_cast<uint16_t>(bank.ReadWord()(address));
        }
    }
    custom = snapshot;
    return true;
}

bool AmigaEmulator::ReadCustomRegisterWord(uint32_t offset, uint16_t& value) const
{
    core::Custom custom;
    if (offset > 511 || !GetCustomRegisters(custom)) return false;
    value = custom.regs[offset / 2];
    return true;
}

bool AmigaEmulator::WriteCustomRegister(uint32_t address, uint16_t value) const
{
    const BankRecord bank(m_dbg->custom_bank);
    if (!IsRunning() || !bank.Present() || !bank.WriteWord()) return false;
    if (address < 0xDFF000 || address > 0xDFF1FE || (address & 1)) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    bank.WriteWord()(address, value);
    return true;
}

bool AmigaEmulator::WriteCIARegister(uint32_t address, uint8_t value) const
{
    const BankRecord bank(m_dbg->cia_bank);
    if (!IsRunning() || !bank.Present() || !bank.WriteByte()) return false;
    if (address < 0xBFD000 || address > 0xBFEFFF) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    bank.WriteByte()(address, value);
    return true;
}

bool AmigaEmulator::GetCIARegisters(core::CIAState& state) const
{
    if (!IsRunning() || !m_dbg->vsl_get_cia_state) return false;
    core::CIAState snapshot{};
    m_dbg->vsl_get_cia_state(&snapshot);
    state = snapshot;
    return true;
}

bool AmigaEmulator::ReadCIARegisterByte(bool ciaB, int reg, uint8_t& value) const
{
    core::CIAState state{};
    if (reg < 0 || reg > 15 || reg == 11 || !GetCIARegisters(state)) return false;
    const core::CIARegisters& r = ciaB ? state.ciab : state.ciaa;
    const uint8_t fields[16] = {r.pra,   r.prb,    r.dra,   r.drb, r.talo, r.tahi, r.tblo, r.tbhi,
                                r.todlo, r.todmid, r.todhi, 0,     r.sdr,  r.icr,  r.cra,  r.crb};
    value = fields[reg];
    return true;
}

bool AmigaEmulator::GetBeamPosition(int& line, int& cycle) const
{
    if (!m_fn->vsl_get_beampos) return false;
    int first = 0, l = 0, c = 0;
    m_fn->vsl_get_beampos(&first, &l, &c);
    line = l;
    cycle = c;
    return true;
}

// --- Memory regions --------------------------------------------------------------------------------

uint64_t AmigaEmulator::GetMemoryRegionsSignature() const
{
    if (!IsRunning()) return 0;
    uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](uint64_t v) { h = (h ^ (v + 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull; };
    for (const BankExport& what : kBankExports) {
        const uint8_t* records = m_dbg.get()->*what.slot;
        if (!records) {
            mix(0);
            continue;
        }
        for (int i = 0; i < what.records; ++i) {
            const BankRecord bank(records + BankRecord::kSize * static_cast<size_t>(i));
            mix(reinterpret_cast<uintptr_t>(bank.HostBase()));
            mix(bank.Start());
            mix(bank.Allocated());
        }
    }
    return h;
}

std::vector<AmigaEmulator::MemoryRegion> AmigaEmulator::GetMemoryRegions() const
{
    if (!IsRunning()) {
        m_regionCacheValid = false;
        return {};
    }
    const uint64_t signature = GetMemoryRegionsSignature();
    if (m_regionCacheValid && signature == m_regionSignature) return m_regionCache;
    std::vector<MemoryRegion> list;
    std::vector<uint8_t*> hosts;
    for (const BankExport& what : kBankExports) {
        const uint8_t* records = m_dbg.get()->*what.slot;
        if (!records) continue;
        for (int i = 0; i < what.records; ++i) {
            AddBankRegions(BankRecord(records + BankRecord::kSize * static_cast<size_t>(i)), what, list, hosts);
        }
    }
    // Sorted by base, each writable host address moving with its region.
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&list](size_t a, size_t b) { return list[a].base < list[b].base; });
    m_regionCache.clear();
    m_regionWriteHosts.clear();
    for (const size_t i : order) {
        m_regionCache.push_back(list[i]);
        m_regionWriteHosts.push_back(hosts[i]);
    }
    m_regionSignature = signature;
    m_regionCacheValid = true;
    return m_regionCache;
}

bool AmigaEmulator::WriteMemory(uint32_t address, const uint8_t* data, uint64_t length) const
{
    if (length == 0) return true;
    if (data == nullptr || length > (uint64_t(1) << 32)) return false;
    GetMemoryRegions();
    if (!m_regionCacheValid) return false;
    // The region of each run, found before any byte changes: the first region holding an address
    // serves it, as it does reads.
    const auto regionOf = [this](uint32_t at) -> std::optional<size_t> {
        for (size_t r = 0; r < m_regionCache.size(); ++r) {
            const MemoryRegion& region = m_regionCache[r];
            if (at - region.base < region.size) return r;
        }
        return std::nullopt;
    };
    struct Run {
        size_t region;
        uint32_t at;
        uint64_t offset, length;
    };
    std::vector<Run> runs;
    for (uint64_t i = 0; i < length;) {
        const uint32_t at = uint32_t(address + i);
        const std::optional<size_t> r = regionOf(at);
        if (!r || !m_regionCache[*r].writable || m_regionWriteHosts[*r] == nullptr) return false;
        const MemoryRegion& region = m_regionCache[*r];
        const uint64_t run = std::min<uint64_t>(length - i, uint64_t(region.size) - (at - region.base));
        runs.push_back({*r, at, i, run});
        i += run;
    }
    for (const Run& run : runs) {
        const MemoryRegion& region = m_regionCache[run.region];
        std::memcpy(m_regionWriteHosts[run.region] + (run.at - region.base), data + run.offset, size_t(run.length));
        NoteMemoryWritten(run.at, uint32_t(run.length));
    }
    if (m_onMemoryWritten) m_onMemoryWritten();
    return true;
}

std::vector<AmigaEmulator::MemoryRegion> AmigaEmulator::GetRegisterRegions() const
{
    if (!IsRunning()) return {};
    std::vector<MemoryRegion> list;
    const std::pair<const uint8_t*, const char*> banks[] = {{m_dbg->cia_bank, "CIA"},
                                                            {m_dbg->custom_bank, "Custom chips"}};
    for (const auto& [record, fallback] : banks) {
        const BankRecord bank(record);
        if (!bank.Present() || bank.Allocated() == 0) continue;
        const char* name = bank.Name();
        list.push_back({nullptr, bank.Start(), bank.Allocated(), name && *name ? name : fallback, true});
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.base < b.base; });
    return list;
}

// --- Extended CPU state, machine configuration, debug resources -------------------------------------

bool AmigaEmulator::GetCpuExtState(core::CpuExtendedState& state) const
{
    if (!IsRunning() || !m_dbg->vsl_get_cpu_ext_state) return false;
    core::CpuExtRaw raw{};
    const int bytes = m_dbg->vsl_get_cpu_ext_state(raw.bytes.data(), static_cast<int>(raw.bytes.size()));
    const std::optional<core::CpuExtendedState> parsed = core::ParseCpuExtState(raw, bytes);
    if (!parsed) return false;
    state = *parsed;
    return true;
}

core::MachineConfig AmigaEmulator::GetMachineConfig() const
{
    if (!IsRunning() || !m_dbg->vsl_get_machine_config) return {};
    int32_t values[builtin::kMachineConfigValues] = {};
    const int count = m_dbg->vsl_get_machine_config(values, builtin::kMachineConfigValues);
    return core::ParseMachineConfig(values, count);
}

int AmigaEmulator::GetPalette24(std::array<uint32_t, 256>& colours) const
{
    if (!IsRunning() || !m_dbg->vsl_get_palette24) return 0;
    return std::clamp(m_dbg->vsl_get_palette24(colours.data(), static_cast<int>(colours.size())), 0, 256);
}

int AmigaEmulator::GetDebugResources(DebugResource* out, int maximum) const
{
    if (!m_dbg->vsl_get_debug_resources || !out || maximum <= 0) return 0;
    return std::clamp(m_dbg->vsl_get_debug_resources(out, maximum), 0, maximum);
}

bool AmigaEmulator::HasDebugResourceRegistry() const
{
    return m_dbg->vsl_get_debug_resources != nullptr;
}

uint32_t AmigaEmulator::GetDebugResourceGeneration() const
{
    return m_dbg->vsl_get_debug_resource_generation ? m_dbg->vsl_get_debug_resource_generation() : 0;
}

void AmigaEmulator::ClearDebugResources() const
{
    if (m_dbg->vsl_clear_debug_resources) m_dbg->vsl_clear_debug_resources();
}

void AmigaEmulator::SetOrlimarDebugSupport(bool on)
{
    if (on != m_orlimarSupport) ResetDemoPerformance();
    m_orlimarSupport = on;
    if (m_dbg->vsl_set_force_boot_rom) m_dbg->vsl_set_force_boot_rom(on ? 1 : 0);
}

bool AmigaEmulator::GetDebugGateInfo(DebugGateInfo& info) const
{
    if (!m_dbg->vsl_get_debug_gate_info || !IsRunning()) return false;
    m_dbg->vsl_get_debug_gate_info(&info.address, &info.opcode, &info.bootRomActive, &info.reserved);
    return true;
}

bool AmigaEmulator::GetDisplayGeometry(DisplayGeometry& geometry) const
{
    if (!m_dbg->vsl_get_display_geometry || !IsRunning()) return false;
    int32_t values[6] = {};
    if (m_dbg->vsl_get_display_geometry(values, 6) < 6) return false;
    geometry = {values[0], values[1], values[2], values[3], values[4], values[5]};
    return true;
}

std::vector<std::string> AmigaEmulator::GetMissingOrlimarSymbols() const
{
    std::vector<std::string> missing;
    for (const char* name : {"vsl_get_debug_resources", "vsl_get_debug_resource_generation",
                             "vsl_clear_debug_resources", "vsl_set_force_boot_rom", "vsl_get_debug_gate_info"}) {
        if (!HasCoreExport(name)) missing.emplace_back(name);
    }
    return missing;
}

// --- Debugger commands and breaks -------------------------------------------------------------------

bool AmigaEmulator::ExecuteDebugCommand(const std::string& command, std::string& output) const
{
    output.clear();
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    if (!IsRunning() || !m_dbg->vsl_debug_command || command.empty()) return false;
    constexpr int kCapacity = 262144;
    // One buffer a thread, kept: the core writes the output and its terminator, so it is never cleared
    // (a step back runs many commands in a row), nor filled when it is made: a thread's first command
    // (GDB's first step) touches only the pages its output reaches.
    thread_local const std::unique_ptr<char[]> buffer(new char[kCapacity]);
    const int result = m_dbg->vsl_debug_command(command.c_str(), buffer.get(), kCapacity);
    if (result < 0) return false;
    buffer[kCapacity - 1] = 0;
    output.assign(buffer.get(), static_cast<size_t>(std::min(result, kCapacity - 1)));
    if (result >= kCapacity - 1) output += "\n[warn] Debug output truncated by host buffer.\n";
    return true;
}

bool AmigaEmulator::KeepsStepPlaces() const
{
    return IsRunning() && m_dbg->vsl_take_step_places != nullptr;
}

bool AmigaEmulator::TakeStepPlaces(std::vector<StepPlace>& places) const
{
    if (!KeepsStepPlaces()) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    constexpr int kChunk = 4096;
    // Left unset: the core fills as many places as it says, and only those are read. A reverse step's
    // scan takes its places after every run, and clearing the whole chunk each time cost more than
    // most runs' places.
    std::array<uint32_t, 3 * kChunk> words;
    for (;;) {
        const int count = std::clamp(m_dbg->vsl_take_step_places(words.data(), kChunk), 0, kChunk);
        for (int i = 0; i < count; ++i)
            places.push_back({words[size_t(3 * i)], words[size_t(3 * i + 1)], words[size_t(3 * i + 2)]});
        if (count < kChunk) return true;
    }
}

void AmigaEmulator::ArmDebugTrace() const
{
    m_debugBreakSeen = false;
    if (IsRunning() && m_fn->vsl_arm_debug) m_fn->vsl_arm_debug();
}

bool AmigaEmulator::IsDebugBreakPending()
{
    const bool own = m_kprintfBreak || m_breakRequested;
    m_kprintfBreak = false;
    m_breakRequested = false;
    if (!IsRunning() || !m_fn->vsl_get_debug_break_pending) return own;
    ScopedInstance scope(this);
    const bool seen = m_debugBreakSeen;
    m_debugBreakSeen = false;
    const bool coreBreak = seen || m_fn->vsl_get_debug_break_pending() != 0;
    if (!coreBreak) {
        if (own) m_memwatchValid = false;
        return own;
    }
    m_memwatchValid = false;
    MemwatchHit hit;
    int found = 0;
    if (m_dbg->vsl_get_last_memwatch2) {
        found = m_dbg->vsl_get_last_memwatch2(&hit.pc, &hit.address, &hit.value, &hit.access, &hit.size,
                                              &hit.sourceMask, &hit.reserved);
    } else if (m_dbg->vsl_get_last_memwatch) {
        found = m_dbg->vsl_get_last_memwatch(&hit.pc, &hit.address, &hit.value, &hit.access, &hit.size);
    }
    if (found) {
        m_memwatchHit = hit;
        m_memwatchValid = true;
    }
    return true;
}

bool AmigaEmulator::PeekCoreWatchStop(MemwatchHit& hit) const
{
    if (!IsRunning() || !m_dbg->vsl_get_last_memwatch2) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return m_dbg->vsl_get_last_memwatch2(&hit.pc, &hit.address, &hit.value, &hit.access, &hit.size, &hit.sourceMask,
                                         &hit.reserved) != 0;
}

bool AmigaEmulator::GetLastMemwatchHit(MemwatchHit& hit) const
{
    if (!m_memwatchValid) return false;
    hit = m_memwatchHit;
    return true;
}

void AmigaEmulator::OnSerialLine(const std::string& line)
{
    const core::KprintfStream::LogShare share = m_kprintfStream.Add(line);
    if (!share.summary.empty()) Logger::LogMessage(LogLevel::Debug, share.summary);
    if (share.line) Logger::Log(LogLevel::Debug, "KPrintF: {}", line);
    const std::optional<core::KprintfHit> hit = m_kprintfBreakpoints.MatchLine(line);
    if (m_onSerialLine) m_onSerialLine(line);
    if (!hit) return;
    // The line a breakpoint asked for is shown whole, however fast the others came.
    if (!share.line) Logger::Log(LogLevel::Debug, "KPrintF: {}", line);
    m_kprintfHit = *hit;
    m_kprintfHitExists = true;
    m_kprintfHitUnconsumed = true;
    m_kprintfBreak = true;
    ++m_kprintfHitCount;
    Logger::Log(LogLevel::Info, "KPrintF breakpoint hit: \"{}\"", hit->text);
}

bool AmigaEmulator::ConsumeKprintfHit(core::KprintfHit& hit) const
{
    if (!m_kprintfHitUnconsumed) return false;
    hit = m_kprintfHit;
    m_kprintfHitUnconsumed = false;
    return true;
}

bool AmigaEmulator::GetLastKprintfHit(core::KprintfHit& hit) const
{
    if (!m_kprintfHitExists) return false;
    hit = m_kprintfHit;
    return true;
}

bool AmigaEmulator::ArmOneShotBreakpoint(uint32_t address, uint32_t budget) const
{
    const DebugExports& d = *m_dbg;
    if (!IsRunning() || budget == 0 || !d.vsl_arm_oneshot_breakpoint || !d.vsl_cancel_oneshot_breakpoint ||
        !d.vsl_get_oneshot_breakpoint_status) {
        return false;
    }
    return d.vsl_arm_oneshot_breakpoint(address, budget) != 0;
}

void AmigaEmulator::CancelOneShotBreakpoint() const
{
    if (IsRunning() && m_dbg->vsl_cancel_oneshot_breakpoint) m_dbg->vsl_cancel_oneshot_breakpoint();
}

int AmigaEmulator::GetOneShotBreakpointStatus(uint32_t* stopAddress, uint32_t* progress) const
{
    if (stopAddress) *stopAddress = 0;
    if (progress) *progress = 0;
    if (!IsRunning() || !m_dbg->vsl_get_oneshot_breakpoint_status) return 0;
    return m_dbg->vsl_get_oneshot_breakpoint_status(stopAddress, progress);
}

void AmigaEmulator::ArmBreakOnBootblock(bool on) const
{
    if (IsRunning() && m_dbg->vsl_arm_fb) m_dbg->vsl_arm_fb(on ? 1 : 0);
}

bool AmigaEmulator::IsBootblockArmed() const
{
    return IsRunning() && m_dbg->vsl_is_fb_armed && m_dbg->vsl_is_fb_armed() != 0;
}

uint32_t AmigaEmulator::BootblockEntry() const
{
    return IsRunning() && m_dbg->vsl_get_fb_entry ? m_dbg->vsl_get_fb_entry() : 0;
}

bool AmigaEmulator::ConsumeBootblockHit() const
{
    return IsRunning() && m_dbg->vsl_get_fb_hit && m_dbg->vsl_get_fb_hit() != 0;
}

void AmigaEmulator::ArmExceptionBreak(uint64_t vectors) const
{
    if (IsRunning() && m_dbg->vsl_arm_exception)
        m_dbg->vsl_arm_exception(static_cast<uint32_t>(vectors), static_cast<uint32_t>(vectors >> 32));
}

bool AmigaEmulator::ConsumeExceptionHit(int& vector) const
{
    if (!IsRunning() || !m_dbg->vsl_get_exception_hit) return false;
    int v = -1;
    if (!m_dbg->vsl_get_exception_hit(&v)) return false;
    vector = v;
    return true;
}

void AmigaEmulator::ArmBeamBreak(int line, int cycle) const
{
    if (IsRunning() && m_dbg->vsl_arm_beam_break) m_dbg->vsl_arm_beam_break(line, cycle);
}

void AmigaEmulator::HoldChipBreaks(bool held) const
{
    if (IsRunning() && m_dbg->vsl_hold_chip_breaks) m_dbg->vsl_hold_chip_breaks(held ? 1 : 0);
}

bool AmigaEmulator::ConsumeBeamHit() const
{
    return IsRunning() && m_dbg->vsl_get_beam_hit && m_dbg->vsl_get_beam_hit() != 0;
}

void AmigaEmulator::ArmDiskBreak(int access, int cylinder, int side, int sector, uint32_t addressLow,
                                 uint32_t addressHigh) const
{
    if (IsRunning() && m_dbg->vsl_arm_disk_break)
        m_dbg->vsl_arm_disk_break(access, cylinder, side, sector, addressLow, addressHigh);
}

bool AmigaEmulator::IsDiskBreakArmed() const
{
    return IsRunning() && m_dbg->vsl_is_disk_break_armed && m_dbg->vsl_is_disk_break_armed() != 0;
}

bool AmigaEmulator::ConsumeDiskBreakHit(DiskDmaEvent& event) const
{
    uint8_t record[sizeof(builtin::DiskDmaRecord)] = {};
    if (!IsRunning() || !m_dbg->vsl_get_disk_break_hit || m_dbg->vsl_get_disk_break_hit(record) == 0) return false;
    event = DecodeDiskDmaRecord(record);
    return true;
}

bool AmigaEmulator::SetProtections(const std::vector<ProtectEntry>& list, ProtectionOwner owner) const
{
    if (!m_coreLoaded || !m_dbg->vsl_protect_set) return false;
    m_protectionLists[static_cast<size_t>(owner)] = list;
    std::vector<ProtectEntry> all;
    for (const std::vector<ProtectEntry>& owned : m_protectionLists) all.insert(all.end(), owned.begin(), owned.end());
    m_dbg->vsl_protect_set(all.empty() ? nullptr : all.data(), static_cast<int>(all.size()));
    return true;
}

int AmigaEmulator::ProtectionCount() const
{
    return m_coreLoaded && m_dbg->vsl_protect_count ? m_dbg->vsl_protect_count() : 0;
}

bool AmigaEmulator::ClearProtections() const
{
    if (!m_coreLoaded || !m_dbg->vsl_protect_clear) return false;
    for (std::vector<ProtectEntry>& owned : m_protectionLists) owned.clear();
    m_dbg->vsl_protect_clear();
    return true;
}

}  // namespace vsl
