// The status group: read-only tools that look at the machine (status, memory map, memory dump).

#include "core/capture/PngImage.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/launch/HostMountService.h"
#include "core/launch/HostPortsStatus.h"
#include "core/launch/MidiDevices.h"
#include "core/launch/SerialPortTarget.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/DebugRecords.h"
#include "emulator/Disassembler.h"
#include "emulator/MachineConfigDecoding.h"
#include "mcp_tools/Base64Encode.h"
#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpChipsetTools.h"
#include "mcp_tools/McpDisplayMasks.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;

using mcp::ToHex;

constexpr uint32_t kMaxDisassemblyLines = 512;
constexpr const char* kCiaHint =
    "CIA space is served, but only where a chip select decodes: CIA-A on odd addresses $BFE001+reg*$100, CIA-B on "
    "even addresses $BFD000+reg*$100, registers 0-15 except $B. Reads come from a side-effect-free snapshot (ICR is "
    "not cleared). get_cia_registers dumps both chips by name.";

bool CallFlag(const std::function<bool()>& hook)
{
    return hook ? hook() : false;
}

const char* RuntimeStateWord(HostMountRuntimeState state)
{
    switch (state) {
    case HostMountRuntimeState::Disabled: return "disabled";
    case HostMountRuntimeState::Configured: return "configured";
    case HostMountRuntimeState::PendingRestart: return "pendingRestart";
    case HostMountRuntimeState::EffectiveAwaitingGuest: return "effective";
    case HostMountRuntimeState::MountedByGuest: return "confirmed";
    case HostMountRuntimeState::Failed: return "failed";
    case HostMountRuntimeState::Unpacking: return "unpacking";
    }
    return "unknown";
}

// DH0 then DH1: what is configured, what the running machine has, and the guest's traffic.
Json HardDrivesJson(const HostMountService& mounts)
{
    Json drives = Json::array();
    for (const HostMountDevice device : {HostMountDevice::DH0, HostMountDevice::DH1}) {
        const size_t slot = static_cast<size_t>(device);
        const HostDirectoryMount& configured = mounts.configuredMounts[slot];
        const HostDirectoryMount& effective = mounts.effectiveMounts[slot];
        const bool hardfile = configured.backingType == HostMountBacking::Hardfile;
        Json drive{{"backing", hardfile ? "hardfile" : "directory"},
                   {"bootPriority", configured.bootPriority},
                   {"device", HostMountDeviceName(device)},
                   {"enabled", configured.enabled},
                   {"inMachine", effective.enabled},
                   {"path", MountPathUtf8(hardfile ? configured.hardfilePath : configured.path)},
                   {"readOnly", configured.readOnly},
                   {"reads", mounts.activity[slot].bytesRead},
                   {"state", RuntimeStateWord(mounts.GetRuntimeState(device))},
                   {"writes", mounts.activity[slot].bytesWritten}};
        // A drive the launch refused says why, as the Hard Drives window does.
        if (mounts.GetRuntimeState(device) == HostMountRuntimeState::Failed) drive["error"] = mounts.DriveError(device);
        // A drive whose image is being unpacked says how far it is; the launch waits for it.
        if (const std::string progress = mounts.UnpackProgress(device); !progress.empty()) drive["progress"] = progress;
        if (hardfile) {
            drive["controller"] = HardDriveControllerId(configured.controller);
            drive["controllerUnit"] = configured.controllerUnit;
            drive["geometry"] = HardfileGeometryModeId(configured.geometryMode);
        } else {
            drive["volumeLabel"] = configured.volumeLabel;
        }
        if (effective.enabled) {
            const bool effectiveHardfile = effective.backingType == HostMountBacking::Hardfile;
            const int32_t origin = static_cast<int32_t>(effective.source);
            drive["effective"] =
                Json{{"backing", effectiveHardfile                                    ? "hardfile"
                                 : effective.backingType == HostMountBacking::Archive ? "archive"
                                                                                      : "directory"},
                     {"path", MountPathUtf8(effectiveHardfile ? effective.hardfilePath : effective.path)},
                     {"readOnly", effective.readOnly},
                     {"transient", origin >= 2 && origin <= 4},
                     {"volumeLabel", effective.volumeLabel}};
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

// A WHDLoad launch shows as the running profile's DH0 put there for WHDLoad.
Json WhdloadJson(const HostMountService& mounts)
{
    if (!mounts.effectiveProfile) return Json{{"active", false}};
    const HostDirectoryMount& dh0 = mounts.effectiveProfile->mounts[0];
    if (dh0.source != HostMountSource::WhdloadOverride) return Json{{"active", false}};
    return Json{{"active", true},
                {"archive", dh0.backingType == HostMountBacking::Archive},
                {"path", MountPathUtf8(dh0.path)},
                {"volumeLabel", dh0.volumeLabel}};
}

// The CD drive: whether the loaded machine has one, the image chosen for it and the one in it.
Json CdJson(const AmigaEmulator& emulator)
{
    const bool loaded = emulator.IsGameLoaded();
    return Json{{"hasDrive", loaded && emulator.IsCdMachine()},
                {"image", MountPathUtf8(emulator.GetCdImagePath())},
                {"inMachine", loaded ? emulator.GetCdImage() : std::string()},
                {"lamp", emulator.GetCdLed()}};
}

// The machine as configured (the console's MACHINE keywords) and, while one runs, as the core has it.
Json MachineJson(const AmigaEmulator& emulator)
{
    Json configured = Json::object();
    for (const MachineSettingKey& setting : kMachineSettingKeys)
        configured[setting.keyword] = emulator.ResolveCoreVariable(setting.key);
    Json machine{{"configured", std::move(configured)}};
    const MachineConfig running = emulator.GetMachineConfig();
    if (running.valid)
        machine["running"] = Json{{"addressBits", AddressBits(running)},
                                  {"agnusModel", AgnusModelName(running.agnusModel)},
                                  {"agnusSize", AgnusSizeName(running.agnusSize)},
                                  {"chipset", ChipsetName(running.chipset)},
                                  {"chipsetExtra", ChipsetCompatibleName(running.chipsetExtra)},
                                  {"cpu", running.cpuModel},
                                  {"deniseModel", DeniseModelName(running.deniseModel)},
                                  {"fpu", running.fpuModel},
                                  {"mmu", MmuName(running)}};
    return machine;
}

// The core serves its serial and parallel ports through the frontend's host ports only when it hands
// their bytes over; without a core loaded the configured side is all there is to show.
bool OffersHostPorts(const AmigaEmulator& emulator)
{
    return !emulator.IsCoreLoaded() ||
           (emulator.HasCoreExport("vsl_drain_serial_output") && emulator.HasCoreExport("vsl_drain_parallel_output"));
}

// Whether the loaded core declared an option (every option counts before a core is loaded).
bool OffersOption(const AmigaEmulator& emulator, const char* key)
{
    return !emulator.IsCoreLoaded() || emulator.GetOptionDeclarations().count(key) != 0;
}

// The serial port, the parallel capture and MIDI: what is configured and, while a core runs them,
// what the ports have done.
void AddHostPorts(const AmigaEmulator& emulator, Json& status)
{
    const bool statusValid = emulator.IsCoreLoaded();
    const HostPortsStatus ports = emulator.GetHostPortsStatus();
    if (OffersHostPorts(emulator)) {
        const SerialPortTarget& target = emulator.GetSerialPort();
        Json serial{{"mode", SerialPortModeName(target.mode)}, {"target", target.ToCoreName()}};
        Json parallel{{"path", emulator.GetParallelOutput()}};
        if (statusValid) {
            serial["baud"] = ports.serialBaud;
            serial["bytesDropped"] = ports.serialBytesDropped;
            serial["bytesIn"] = ports.serialBytesIn;
            serial["bytesOut"] = ports.serialBytesOut;
            serial["connected"] = ports.serialConnected;
            serial["error"] = ports.serialError;
            serial["open"] = ports.serialOpen;
            serial["peer"] = ports.serialPeer;
            parallel["bytesWritten"] = ports.parallelBytesWritten;
            parallel["error"] = ports.parallelError;
            parallel["open"] = ports.parallelOpen;
        }
        status["serial"] = std::move(serial);
        status["parallel"] = std::move(parallel);
    }
    if (!emulator.IsCoreLoaded() || emulator.HasCoreExport("vsl_midi_set_devices")) {
        Json midi{{"in", MidiDeviceName(emulator.GetMidiInput(), false)},
                  {"inDevice", emulator.GetMidiInput()},
                  {"out", MidiDeviceName(emulator.GetMidiOutput(), true)},
                  {"outDevice", emulator.GetMidiOutput()}};
        if (statusValid && ports.hasMidi) {
            midi["active"] = ports.midiActive;
            midi["bytesIn"] = ports.midiBytesIn;
            midi["error"] = ports.midiError;
            midi["messagesOut"] = ports.midiMessagesOut;
        }
        status["midi"] = std::move(midi);
    }
}

// The sound card and the network options, each where the core offers it.
void AddCoreOptions(const AmigaEmulator& emulator, Json& status)
{
    if (OffersOption(emulator, "puae_sound_board"))
        status["soundCard"] = emulator.ResolveCoreVariable("puae_sound_board");
    if (!OffersOption(emulator, "puae_bsdsocket")) return;
    Json network{{"bsdsocket", emulator.ResolveCoreVariable("puae_bsdsocket") == "enabled"}};
    if (OffersOption(emulator, "puae_a2065")) {
        network["a2065"] = emulator.ResolveCoreVariable("puae_a2065");
        network["uaenet"] = emulator.ResolveCoreVariable("puae_sana2") == "enabled";
    }
    status["network"] = std::move(network);
}

// The first visible line of the field: DIWSTRT's high byte, 44 when that is 0 or 240 and above.
int FirstVisibleLine(const AmigaEmulator& emulator)
{
    uint16_t diwstrt = 0;
    if (!emulator.ReadCustomRegisterWord(0x08E, diwstrt)) diwstrt = 0;
    const int start = diwstrt >> 8;
    return start == 0 || start >= 240 ? 44 : start;
}

// One byte of the guest address space: mapped memory first, then the custom chips and the CIAs.
bool ReadGuestByte(const AmigaEmulator& emulator, const std::vector<AmigaEmulator::MemoryRegion>& regions,
                   uint32_t address, uint8_t& value)
{
    for (const AmigaEmulator::MemoryRegion& region : regions) {
        if (region.host == nullptr || address < region.base || address - region.base >= region.size) continue;
        value = region.host[address - region.base];
        return true;
    }
    if (address >= 0xDFF000 && address <= 0xDFF1FF) {
        uint16_t word = 0;
        if (!emulator.ReadCustomRegisterWord((address - 0xDFF000) & ~1u, word)) return false;
        value = static_cast<uint8_t>((address & 1) != 0 ? word & 0xFF : word >> 8);
        return true;
    }
    if (address >= 0xBFD000 && address <= 0xBFEFFF) {
        const int reg = static_cast<int>((address >> 8) & 0xF);
        // CIA-A answers odd addresses with A12 low, CIA-B even addresses with A13 low.
        const bool ciaA = (address & 0x1000) == 0 && (address & 1) != 0;
        const bool ciaB = (address & 0x2000) == 0 && (address & 1) == 0;
        if (ciaA) return emulator.ReadCIARegisterByte(false, reg, value);
        if (ciaB) return emulator.ReadCIARegisterByte(true, reg, value);
    }
    return false;
}

}  // namespace

McpToolHandler::Json McpToolHandler::MemoryDump(uint32_t address, uint32_t length,
                                                const std::function<bool(uint32_t address, uint8_t& byte)>& readByte)
{
    const uint32_t count = std::min(length, kMaxReadBytes);
    std::string hex, ascii;
    bool partial = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (!readByte(address + i, byte)) {
            hex += "??";
            ascii += ' ';
            partial = true;
            continue;
        }
        hex += ToHex(byte, 2);
        ascii += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    Json answer{{"addr", ToHex(address, 8)}, {"ascii", ascii}, {"hex", hex}, {"len", count}};
    // More was asked for than one answer carries: say so, and what was asked.
    if (length > count) {
        answer["truncated"] = true;
        answer["requested"] = length;
    }
    if (partial) {
        answer["partial"] = true;
        if (address >= 0xBFD000 && address <= 0xBFEFFF) answer["hint"] = kCiaHint;
    }
    return answer;
}

McpToolHandler::Json McpToolHandler::Status(AmigaEmulator* emulator)
{
    Json status{{"appVersion", m_host.appVersion},
                {"consoleVersion", "0.3"},
                {"coreLoaded", emulator != nullptr && emulator->IsCoreLoaded()},
                {"gameLoaded", emulator != nullptr && emulator->IsGameLoaded()},
                {"paused", CallFlag(m_host.isPaused)},
                {"running", CallFlag(m_host.isRunning)}};
    if (emulator == nullptr) return status;
    const Json beam = mcp::BeamJson(emulator);
    if (beam.is_object()) status["beam"] = beam;
    status["coreVersion"] = emulator->GetCoreVersion();
    status["frameCount"] = emulator->GetTotalFrames();
    status["frameSession"] = emulator->GetFrameSession();
    status["hardDrives"] = HardDrivesJson(emulator->HostMounts());
    status["hardDrivesRestartPending"] = emulator->HostMounts().HasPendingRestart();
    status["whdload"] = WhdloadJson(emulator->HostMounts());
    if (KprintfHit hit; emulator->GetLastKprintfHit(hit))
        status["lastKprintfMatch"] = Json{{"line", hit.line}, {"text", hit.text}};
    status["model"] = GetAmigaModelInfo(emulator->GetModel()).description;
    // The emulation's speed and the running program's own frame rate and idle share (the demo
    // figures need the CPU trace and the Orlimar debug support, and are absent without them).
    const AmigaEmulator::PerfStats perf = emulator->GetPerfStats();
    // `speedFactor` is how many emulated seconds the machine is paced to run a host second: 1 at real
    // speed, more in turbo (a host too slow for that runs its frames back to back).
    Json performance{
        {"coreMs", perf.lastRunMs}, {"emulatorFps", perf.emulatorFps}, {"speedFactor", emulator->GetSpeedFactor()}};
    performance["demoValid"] = perf.demoValid;
    if (perf.demoValid) {
        performance["demoFps"] = perf.demoFps;
        performance["demoIdlePercent"] = perf.demoIdlePercent;
    } else {
        performance["demoHint"] = "switch on the CPU trace and the Orlimar debug support to measure the "
                                  "program's own frame rate";
    }
    status["performance"] = performance;
    status["partialFrame"] = emulator->IsPartialFrame() || (beam.is_object() && CallFlag(m_host.isPaused) &&
                                                            beam.value("vpos", 0) > FirstVisibleLine(*emulator));
    status["cd"] = CdJson(*emulator);
    status["cpuTrace"] = emulator->IsCpuTraceEnabled();
    if (!emulator->IsCoreLoaded() || emulator->HasCoreExport("vsl_get_machine_config"))
        status["machine"] = MachineJson(*emulator);
    AddHostPorts(*emulator, status);
    AddCoreOptions(*emulator, status);
    return status;
}

void McpToolHandler::DeclareStatusTools(mcp::McpToolTable& tools)
{
    using mcp::AddressSchema, mcp::MaskArgument, mcp::kAnsweredBetweenFrames, mcp::kReadsOnlyTheMachine;
    tools
        .Add(
            10, "get_status",
            R"~(Emulator status: core/game loaded, running/paused, model, versions, frame count, and — only once a core is loaded — `beam` ({vpos, hpos}, the current raster position) and `partialFrame`, true when the machine is stopped part-way through a frame. Those two keys are absent rather than null when there is no core, so check `coreLoaded` before reading them. Any result that depends on WHEN in the frame it was sampled (screenshot, read_memory, get_custom_registers, get_blitter_log) should be read against that beam position. `frameCount` is a host-side counter of frames run since the emulator started, not emulated time: load_state does not rewind it. It IS rebased to 0 by start() and by compile-and-run, but NOT by reset_emulator, which keeps counting - so a frame number only identifies a moment together with `frameSession`, which advances on exactly those rebases. Save both if you intend to reuse a frame number as a run_until_frame target.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> { return Status(emulator); })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            20, "get_registers",
            R"~(68k CPU registers (D0-7, A0-7, PC, SR + decoded flags incl. IPL and STOP), the instruction at PC, the configured `cpu` (model, fpu, mmu, addressBits) and the three `stack` pointers with the one A7 currently is. Control/MMU/FPU registers: get_extended_cpu_registers.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            AmigaEmulator::CpuState cpu;
            if (!emulator->GetCpuState(cpu)) return Err("CPU state unavailable (emulator not running?)");
            Json d = Json::array(), a = Json::array();
            for (uint32_t value : cpu.d) d.push_back(ToHex(value, 8));
            for (uint32_t value : cpu.a) a.push_back(ToHex(value, 8));
            const auto bit = [&cpu](int number) { return (cpu.sr >> number) & 1; };
            Json answer{{"a", a},
                        {"d", d},
                        {"pc", ToHex(cpu.pc, 8)},
                        {"sr", ToHex(cpu.sr, 4)},
                        {"flags",
                         {{"C", bit(0)},
                          {"V", bit(1)},
                          {"Z", bit(2)},
                          {"N", bit(3)},
                          {"X", bit(4)},
                          {"IPL", (cpu.sr >> 8) & 7},
                          {"M", bit(12)},
                          {"S", bit(13)},
                          {"T0", bit(14)},
                          {"T1", bit(15)}}}};
            // The model, the stack pointers and STOP come from the extended state; an older core lacks it.
            CpuExtendedState state;
            if (emulator->GetCpuExtState(state)) {
                answer["flags"]["STOP"] = state.stopped ? 1 : 0;
                Json cpuInfo{{"fpu", FpuName(state.fpuModel, state.cpuModel)},
                             {"mmu", CpuMmuName(state)},
                             {"model", state.cpuModel}};
                const MachineConfig config = emulator->GetMachineConfig();
                if (config.valid) cpuInfo["addressBits"] = AddressBits(config);
                answer["cpu"] = std::move(cpuInfo);
                Json stack{{"USP", ToHex(state.usp, 8)}, {"active", ActiveStackName(state)}};
                stack[IspName(state.cpuModel)] = ToHex(state.isp, 8);
                if (ReadCpuRegister(state, GetCpuRegister(kRegMsp)).valid) stack["MSP"] = ToHex(state.msp, 8);
                answer["stack"] = std::move(stack);
            }
            std::array<char, Disassembler::kTextCapacity> text{};
            std::array<char, Disassembler::kHexCapacity> bytes{};
            uint32_t next = 0;
            if (emulator->Disassemble(cpu.pc, text.data(), static_cast<int>(text.size()), bytes.data(),
                                      static_cast<int>(bytes.size()), next))
                answer["disasmAtPc"] = ToHex(cpu.pc, 8) + ": " + bytes.data() + "  " + text.data();
            AddCpuConfiguration(answer, *emulator);
            return answer;
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools.Add(50, "get_cia_registers", R"~(CIA-A and CIA-B register snapshot.)~", Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            CIAState state{};
            if (!emulator->GetCIARegisters(state)) return Err("CIA registers unavailable (old core or not running?)");
            const auto chip = [](const CIARegisters& r) {
                return Json{{"pra", ToHex(r.pra, 2)},       {"prb", ToHex(r.prb, 2)},     {"dra", ToHex(r.dra, 2)},
                            {"drb", ToHex(r.drb, 2)},       {"talo", ToHex(r.talo, 2)},   {"tahi", ToHex(r.tahi, 2)},
                            {"tblo", ToHex(r.tblo, 2)},     {"tbhi", ToHex(r.tbhi, 2)},   {"todlo", ToHex(r.todlo, 2)},
                            {"todmid", ToHex(r.todmid, 2)}, {"todhi", ToHex(r.todhi, 2)}, {"sdr", ToHex(r.sdr, 2)},
                            {"icr", ToHex(r.icr, 2)},       {"imask", ToHex(r.imask, 2)}, {"cra", ToHex(r.cra, 2)},
                            {"crb", ToHex(r.crb, 2)}};
            };
            return Json{{"ciaa", chip(state.ciaa)}, {"ciab", chip(state.ciab)}};
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(60, "list_memory_regions", R"~(List host-mapped Amiga memory regions (chip/slow/fast/ROM).)~",
             Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            Json regions = Json::array();
            for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
                regions.push_back(Json{{"base", ToHex(region.base, 8)},
                                       {"name", region.name},
                                       {"size", region.size},
                                       {"writable", region.writable}});
            return Json{{"regions", regions}};
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            70, "read_memory",
            R"~(Read bytes from emulated memory as hex + ASCII (len capped at 8192). Covers mapped RAM/ROM regions, the custom chip registers at $DFF000-$DFF1FF, and CIA space: CIA-A on odd addresses from $BFE001 (so $BFE001 is PRA - the fire buttons and drive status), CIA-B on even addresses from $BFD000, each register at +$100. CIA and custom reads come from a side-effect-free snapshot, so reading ICR does not clear it the way a real bus cycle would; get_cia_registers dumps both chips by name. Bytes no chip or region answers for come back as "??" with partial:true (and, inside CIA space, a `hint` naming the addresses that do decode) rather than as fake zeroes.)~",
            Json::object({{"addr", AddressSchema()},
                          {"len", Json{{"type", "integer"}, {"description", "byte count (default 256)"}}}}),
            Json::array({"addr"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            uint32_t address = 0;
            if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
            std::string refusal;
            const std::optional<int64_t> asked =
                mcp::IntegerArg(args, "read_memory", "len", 0, UINT32_MAX, 256, refusal);
            if (!asked) return Err(refusal);
            const auto length = static_cast<uint32_t>(*asked);
            if (length == 0) return Err("len must be > 0");
            // Without a machine every byte would come back as a placeholder.
            if (!emulator->IsRunning()) return Err("emulator not running");
            const std::vector<AmigaEmulator::MemoryRegion> regions = emulator->GetMemoryRegions();
            return MemoryDump(address, length,
                              [&](uint32_t at, uint8_t& byte) { return ReadGuestByte(*emulator, regions, at, byte); });
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            80, "disassemble",
            R"~(Disassemble 68k instructions starting at addr (count capped at 512). Each line includes any existing label/comment/block annotation. Caution: UAE resolves indirect operands against the CPU's CURRENT register file, so a trailing '== $xxxxxxxx' on a form like (a3,$0002) is only correct for code the CPU is actually stopped in. When disassembling anywhere else, treat those resolved addresses as meaningless.)~",
            Json::object({{"addr", AddressSchema()},
                          {"count", Json{{"type", "integer"}, {"description", "instruction count (default 16)"}}}}),
            Json::array({"addr"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            uint32_t address = 0;
            if (!mcp::GetAddrArg(args, "addr", address)) return mcp::AddrArgError(args, "addr");
            std::string refusal;
            const std::optional<int64_t> asked =
                mcp::IntegerArg(args, "disassemble", "count", 0, UINT32_MAX, 16, refusal);
            if (!asked) return Err(refusal);
            const auto count = static_cast<uint32_t>(*asked);
            if (count == 0) return Err("count must be > 0");
            // Without a machine there is no memory to decode: an empty list would read as code that is not there.
            if (!emulator->IsRunning()) return Err("emulator not running");
            Json lines = Json::array();
            const uint32_t start = address;
            for (uint32_t i = 0; i < std::min(count, kMaxDisassemblyLines); ++i) {
                std::array<char, Disassembler::kTextCapacity> text{};
                std::array<char, Disassembler::kHexCapacity> bytes{};
                uint32_t next = 0;
                if (!emulator->Disassemble(address, text.data(), static_cast<int>(text.size()), bytes.data(),
                                           static_cast<int>(bytes.size()), next))
                    break;
                Json line{{"addr", ToHex(address, 8)}, {"hex", bytes.data()}, {"text", text.data()}};
                if (const MemoryAnnotations* notes = m_host.annotations) {
                    if (auto label = notes->ShownLabel(address)) line["label"] = *label;
                    if (auto comment = notes->GetComment(address)) line["comment"] = *comment;
                    if (auto block = notes->GetBlock(address)) line["block"] = *block;
                }
                lines.push_back(std::move(line));
                if (next <= address) break;
                address = next;
            }
            return Json{{"lines", lines}, {"start", ToHex(start, 8)}};
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            110, "screenshot",
            R"~(Capture the current emulator display as a PNG (base64). The capture is taken from the display texture *after* the core composited it, so it honours the debug display masks set by set_display_masks: any bitplane, sprite or playfield that is masked off is absent from the image. When masking is active the response also carries a `displayMasks` block and a `note`, so a missing layer is never mistaken for a bug in the program. Masking is cosmetic only — it changes what is drawn, never what the machine executes. Works while paused (changing a mask re-renders the current frame). Alongside the image the response carries `partialFrame`, and `beam` ({vpos, hpos}) when the loaded core exports it — these ride next to the PNG, so there is no need to call get_status to find out whether the picture can be trusted. When partialFrame is true the machine was stopped part-way through a field, so the image holds only the scanlines drawn so far and the previous frame shows through below them — a band drawn late in the field will be missing. That is a capture artefact, not a bug in the program: call end_frame (while paused) and screenshot again. The frame is never auto-completed, so a capture taken at a breakpoint stays exactly what the machine had drawn at that instant.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            // Without a machine there is no picture: say that, not that a frame went missing.
            if (m_host.isRunning && !m_host.isRunning())
                return Err("emulator not running: there is no picture to capture");
            std::vector<uint8_t> rgb, png;
            int width = 0, height = 0;
            std::string error;
            // The frame as the core delivered it, every row kept, so it compares line for line with the chips.
            if (!emulator->CaptureFrameRGB(rgb, width, height, error) || !EncodePng(rgb.data(), width, height, png) ||
                png.empty())
                return Err("screenshot failed (no frame?)");
            Json answer{{"height", height}, {"image_png_base64", Base64Encode(png)}, {"width", width}};
            const Json beam = mcp::BeamJson(emulator);
            const bool beamTest =
                beam.is_object() && CallFlag(m_host.isPaused) && beam.value("vpos", 0) > FirstVisibleLine(*emulator);
            if (beam.is_object()) answer["beam"] = beam;
            const bool partial = beamTest || emulator->IsPartialFrame();
            answer["partialFrame"] = partial;
            std::string note;
            // Without a beam position the line the last run stopped at names the cut.
            if (partial)
                note = fmt::format("Captured mid-frame: scanlines below vpos {} are left over from the previous frame. "
                                   "Call end_frame (while paused) and screenshot again for a complete field.",
                                   beam.is_object() ? beam.value("vpos", 0) : emulator->PartialFrameLine());
            const AmigaEmulator::DisplayMasks& masks = emulator->GetDisplayMasks();
            if (!(masks.bitplanes == 0xFF && masks.sprites == 0xFF && masks.playfields == 0x03)) {
                answer["displayMasks"] = DisplayMasksToJson(masks, emulator);
                note +=
                    std::string(note.empty() ? "" : " ") +
                    "Display masks are active: this image shows only the un-masked bitplanes/sprites/playfields. "
                    "Call set_display_masks with bitplanes/sprites/playfields = \"all\" for the unfiltered picture.";
            }
            if (!note.empty()) answer["note"] = note;
            return answer;
        });
    tools
        .Add(
            550, "get_display_masks",
            R"~(Current debug display masks (which bitplanes, sprites and playfields are drawn), plus `hardware`: the decoded screen mode — resolution (lores/hires/shres), interlace, display width/height in the program's own pixels, bitplane count (BPLCON0 BPU), bitplane/sprite DMA and dual-playfield state. Debug display masking decides which layers Denise is allowed to draw: bitplanes BPL1-8 (bit 0 = BPL1), hardware sprites SPR0-7 (bit 0 = SPR0), and playfields PF1/PF2 (bit 0 = PF1). It is purely cosmetic — the emulated machine still fetches, blits and executes everything, only the final pixel composition is filtered — so it is safe to use at any time and never changes program behaviour. In dual-playfield mode PF1 is drawn from the odd bitplanes (BPL1/3/5) and PF2 from the even ones (BPL2/4/6), so hiding a playfield also hides those planes; `effectiveBitplaneMask` is the composed mask actually handed to the renderer. Because masking happens inside the renderer, the `screenshot` tool captures the masked image — mask a layer, screenshot, and you see exactly what that layer contributes. This is the same state as the debugger's Display window and the AR console BPL/SPR/PF commands.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            return DisplayMasksToJson(emulator->GetDisplayMasks(), emulator);
        })
        .Traits(kAnsweredBetweenFrames);
    tools
        .Add(
            560, "set_display_masks",
            R"~(Show or hide individual bitplanes, sprites and playfields to isolate what each layer draws, then call `screenshot` to see the result (the capture reflects these masks; it re-renders immediately, so this works while paused too). Pass any combination of bitplanes/sprites/playfields; reset:true restores everything first. Returns the resulting state. Debug display masking decides which layers Denise is allowed to draw: bitplanes BPL1-8 (bit 0 = BPL1), hardware sprites SPR0-7 (bit 0 = SPR0), and playfields PF1/PF2 (bit 0 = PF1). It is purely cosmetic — the emulated machine still fetches, blits and executes everything, only the final pixel composition is filtered — so it is safe to use at any time and never changes program behaviour. In dual-playfield mode PF1 is drawn from the odd bitplanes (BPL1/3/5) and PF2 from the even ones (BPL2/4/6), so hiding a playfield also hides those planes; `effectiveBitplaneMask` is the composed mask actually handed to the renderer. Because masking happens inside the renderer, the `screenshot` tool captures the masked image — mask a layer, screenshot, and you see exactly what that layer contributes. This is the same state as the debugger's Display window and the AR console BPL/SPR/PF commands.)~",
            Json::object({{"bitplanes", MaskArgument("bitplanes", "1-8")},
                          {"sprites", MaskArgument("sprites", "0-7")},
                          {"playfields", MaskArgument("playfields", "1-2")},
                          {"reset", Json{{"type", "boolean"},
                                         {"description", "restore every bitplane/sprite/playfield before applying the "
                                                         "other arguments (default false)"}}}}),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            AmigaEmulator::DisplayMasks masks = emulator->GetDisplayMasks();
            const bool reset = args.is_object() && args.value("reset", false);
            if (reset) masks = AmigaEmulator::DisplayMasks{};
            bool given = false;
            for (const MaskGroupInfo& group : kMaskGroups) {
                if (!args.is_object() || !args.contains(group.name)) continue;
                std::string error;
                if (!ParseMaskArg(args[group.name], group, masks.*group.byte, error)) return Err(error);
                given = true;
            }
            if (!reset && !given) return Err("nothing to set (pass bitplanes, sprites, playfields and/or reset:true)");
            emulator->SetDisplayMasks(masks);
            if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
            return DisplayMasksToJson(emulator->GetDisplayMasks(), emulator);
        });
}

}  // namespace vsl::core
