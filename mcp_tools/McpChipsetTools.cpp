#include "mcp_tools/McpChipsetTools.h"

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/CopperDisassembler.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"
#include "emulator/MachineConfigDecoding.h"
#include "mcp_tools/McpDisplayMasks.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
using mcp::ToHex;

constexpr uint32_t kCopperListLimit = 4096;
constexpr uint32_t kCopperTraceLimit = 16384;

const char* SectionOfGroup(int group)
{
    static constexpr const char* kSections[] = {"stack", "control", "mmu", "fpu"};
    return group >= 0 && group < 4 ? kSections[group] : "other";
}

bool GroupSelected(const std::string& group, int catalogueGroup)
{
    if (group == "all") return true;
    if (group == "control") return catalogueGroup == 0 || catalogueGroup == 1;
    if (group == "mmu") return catalogueGroup == 2;
    if (group == "fpu") return catalogueGroup == 3;
    return false;
}

// A 24-bit chip pointer from the register pair at offset (high word first).
uint32_t ChipPointer(const Custom& custom, uint32_t offset)
{
    return (uint32_t(custom.regs[offset / 2] & 0xFF) << 16) | custom.regs[offset / 2 + 1];
}

Json ExtendedCpuRegisters(const Json& args, AmigaEmulator& emulator)
{
    std::string group = args.is_object() && args.contains("group") ? args["group"].get<std::string>() : "all";
    const std::string variant =
        args.is_object() && args.contains("variant") ? args["variant"].get<std::string>() : std::string();
    if (variant == "RC") group = "control";
    if (variant == "RF") group = "fpu";
    if (variant == "RM") group = "mmu";
    if (group != "all" && group != "control" && group != "mmu" && group != "fpu")
        return Err("group must be control, mmu, fpu or all");
    CpuExtendedState state;
    if (!emulator.GetCpuExtState(state))
        return Err("extended CPU registers unavailable (emulator not running, or a core older than 1.102.0)");
    return BuildExtendedCpuRegistersJson(state, group);
}

Json CustomRegisters(AmigaEmulator& emulator)
{
    Custom custom{};
    if (!emulator.GetCustomRegisters(custom)) return Err("custom registers unavailable (emulator not running?)");
    static constexpr std::pair<const char*, uint32_t> kRegisters[] = {
        {"adkcon", 0x09E},  {"adkconr", 0x010}, {"bltcon0", 0x040}, {"bltcon1", 0x042}, {"bltsize", 0x058},
        {"bpl1mod", 0x108}, {"bpl2mod", 0x10A}, {"bplcon0", 0x100}, {"bplcon1", 0x102}, {"bplcon2", 0x104},
        {"bplcon3", 0x106}, {"ddfstop", 0x094}, {"ddfstrt", 0x092}, {"diwhigh", 0x1E4}, {"diwstop", 0x090},
        {"diwstrt", 0x08E}, {"dmacon", 0x096},  {"dmaconr", 0x002}, {"intena", 0x09A},  {"intenar", 0x01C},
        {"intreq", 0x09C},  {"intreqr", 0x01E}, {"joy0dat", 0x00A}, {"joy1dat", 0x00C}, {"potgo", 0x034},
        {"potinp", 0x016}};
    Json answer = Json::object();
    for (const auto& [key, offset] : kRegisters) answer[key] = ToHex(custom.regs[offset / 2], 4);
    Json bitplanes = Json::array(), sprites = Json::array(), colors = Json::array();
    for (uint32_t i = 0; i < 8; ++i) {
        bitplanes.push_back(ToHex(ChipPointer(custom, 0x0E0 + 4 * i), 6));
        sprites.push_back(ToHex(ChipPointer(custom, 0x120 + 4 * i), 6));
    }
    // The AGA chips hold 256 colours of 24 bits, in eight banks of 32: a COLORnn word is only the half
    // of one entry that was written last, so their colours are given as the chips hold them.
    std::array<uint32_t, 256> palette{};
    if (emulator.GetPalette24(palette) >= 256) {
        answer["bplcon4"] = ToHex(custom.regs[0x10C / 2], 4);
        answer["fmode"] = ToHex(custom.regs[0x1FC / 2], 4);
        Json banks = Json::array();
        for (uint32_t bank = 0; bank < 8; ++bank) {
            Json entries = Json::array();
            for (uint32_t i = 0; i < 32; ++i) entries.push_back(ToHex(palette[32 * bank + i] & 0xFFFFFF, 6));
            banks.push_back(std::move(entries));
        }
        colors = banks[0];
        answer["colorBanks"] = std::move(banks);
    } else {
        for (uint32_t i = 0; i < 32; ++i) colors.push_back(ToHex(custom.regs[(0x180 + 2 * i) / 2], 4));
    }
    answer["pointers"] = Json{{"bplpt", std::move(bitplanes)},
                              {"cop1lc", ToHex(ChipPointer(custom, 0x080), 6)},
                              {"cop2lc", ToHex(ChipPointer(custom, 0x084), 6)},
                              {"sprpt", std::move(sprites)}};
    answer["colors"] = std::move(colors);
    answer["screenMode"] = ScreenModeToJson(custom);
    if (const Json beam = mcp::BeamJson(&emulator); beam.is_object()) answer["beam"] = beam;
    return answer;
}

Json CopperTrace(uint32_t count, AmigaEmulator& emulator, const Json& registers)
{
    if (count == 0) count = kCopperTraceLimit;
    std::vector<AmigaEmulator::CopperExecEvent> events(kCopperTraceLimit);
    const int held = std::max(0, emulator.GetCopperExecEvents(events.data(), int(events.size())));
    const uint32_t listed = std::min(count, uint32_t(held));
    Json instructions = Json::array();
    std::string list = "COP1";
    for (uint32_t i = 0; i < listed; ++i) {
        const AmigaEmulator::CopperExecEvent& event = events[i];
        Json entry = CopperInstructionToJson(event.address, event.first, event.second, registers);
        entry["absoluteCycle"] = uint32_t(std::max(0, event.cycle));
        entry["clock"] = event.clock;
        entry["lRef"] = uint32_t(event.line) * 228u + event.clock;
        entry["line"] = event.line;
        entry["list"] = list;
        instructions.push_back(std::move(entry));
        if ((event.first & 1) == 0 && (event.first & 0x1FE) == 0x088) list = "COP1";
        if ((event.first & 1) == 0 && (event.first & 0x1FE) == 0x08A) list = "COP2";
    }
    // The core keeps at most the limit's entries of a frame; a full record is one that overflowed.
    const bool overflow = uint32_t(held) >= kCopperTraceLimit;
    return Json{{"available", held},
                {"instructions", std::move(instructions)},
                {"overflow", overflow},
                {"source", "Trace"},
                {"truncated", listed < uint32_t(held) ? true : overflow}};
}

Json CopperList(const std::string& source, uint32_t start, uint32_t count, const AmigaEmulator& emulator,
                const Json& registers)
{
    start &= ~1u;
    const uint32_t limit = count == 0 ? kCopperListLimit : std::min(count, kCopperListLimit);
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, &emulator);
    Json instructions = Json::array();
    Json answer{{"source", source}, {"start", ToHex(start, 8)}};
    std::string reason = "limit";
    for (uint32_t i = 0; i < limit; ++i) {
        const uint32_t at = start + 4 * i;
        bool firstReadable = false, secondReadable = false;
        const uint16_t first = memory.ReadWord(at, &firstReadable);
        const uint16_t second = memory.ReadWord(at + 2, &secondReadable);
        if (!firstReadable || !secondReadable) {
            reason = "unmapped";
            answer["unmappedAt"] = ToHex(at, 8);
            break;
        }
        instructions.push_back(CopperInstructionToJson(at, first, second, registers));
        if (first == 0xFFFF && second == 0xFFFE) {
            reason = "end";
            break;
        }
        if ((first & 1) == 0 && (first & 0x1FC) == 0x088) {
            reason = "jump";
            break;
        }
    }
    answer["instructions"] = std::move(instructions);
    answer["stopReason"] = reason;
    answer["truncated"] = reason == "limit";
    return answer;
}

Json DisassembleCopper(const Json& args, AmigaEmulator& emulator, const Json& registers)
{
    constexpr const char* kSourceRequired = "source required (COP1, COP2, Trace, or an address)";
    const Json source = args.is_object() && args.contains("source") ? args["source"] : Json();
    if (!source.is_string() && !source.is_number_integer()) return Err(kSourceRequired);
    enum class Kind { Cop1, Cop2, Trace, Address } kind = Kind::Address;
    uint32_t address = 0;
    if (source.is_number_integer()) {
        if (source.is_number_unsigned() ? false : source.get<int64_t>() < 0) return Err("invalid copper address");
        if (!mcp::ParseAddr(source, address)) return Err("invalid copper address");
    } else {
        const std::string text = mcp::UpperTrimmed(source.get<std::string>());
        if (text == "COP1" || text == "COP1LC") {
            kind = Kind::Cop1;
        } else if (text == "COP2" || text == "COP2LC") {
            kind = Kind::Cop2;
        } else if (text == "TRACE") {
            kind = Kind::Trace;
        } else if (!mcp::ParseAddr(source, address)) {
            return Err("source must be COP1, COP2, Trace, or an address");
        }
    }
    uint32_t count = 256;
    if (args.is_object() && args.contains("count")) {
        const Json& value = args["count"];
        if (!value.is_number_integer()) return Err("count must be an integer");
        if (!value.is_number_unsigned() && value.get<int64_t>() < 0) return Err("count must be >= 0");
        count = uint32_t(std::min<uint64_t>(value.get<uint64_t>(), kCopperTraceLimit));
    }
    if (kind == Kind::Trace) return CopperTrace(count, emulator, registers);
    if (kind != Kind::Address) {
        Custom custom{};
        if (!emulator.GetCustomRegisters(custom)) return Err("copper pointers unavailable (emulator not running?)");
        address = ChipPointer(custom, kind == Kind::Cop1 ? 0x080 : 0x084);
    }
    const char* name = kind == Kind::Cop1 ? "COP1" : kind == Kind::Cop2 ? "COP2" : "Address";
    return CopperList(name, address, count, emulator, registers);
}

}  // namespace

Json BuildExtendedCpuRegistersJson(const CpuExtendedState& state, const std::string& group)
{
    Json answer{
        {"cpu",
         Json{{"fpu", FpuName(state.fpuModel, state.cpuModel)}, {"mmu", CpuMmuName(state)}, {"model", state.cpuModel}}},
        {"activeStack", ActiveStackName(state)},
        {"intmask", state.interruptMask & 7},
        {"stopped", state.stopped}};
    Json unsupported = Json::array();
    for (const CpuRegDef& def : CpuRegisterCatalog()) {
        if (!GroupSelected(group, def.group)) continue;
        const std::string name = def.id == kRegIsp ? IspName(state.cpuModel) : std::string(def.name);
        const CpuRegReading reading = ReadCpuRegister(state, def);
        if (!reading.valid) {
            unsupported.push_back(Json{{"name", name}, {"supportedOn", SupportedOnText(def)}});
            continue;
        }
        Json value;
        if (reading.fp != nullptr) {
            value = Json{{"hex", FormatFpRaw(*reading.fp)}, {"value", FormatFpValue(*reading.fp)}};
        } else if (def.id == kRegFpcr) {
            value = Json{{"decoded", DecodeFpcr(state.fpcr)}, {"hex", ToHex(state.fpcr, 8)}};
        } else if (def.id == kRegFpsr) {
            value = Json{{"decoded", DecodeFpsr(state.fpsr)}, {"hex", ToHex(state.fpsr, 8)}};
        } else {
            value = FormatCpuRegister(reading);
        }
        answer[SectionOfGroup(def.group)][name] = std::move(value);
    }
    if (!unsupported.empty()) answer["unsupported"] = std::move(unsupported);
    return answer;
}

Json CopperInstructionToJson(uint32_t address, uint16_t first, uint16_t second, const Json& registers)
{
    const CopperInstruction decoded = CopperDisassembler::Disassemble(first, second, registers);
    return Json{{"addr", ToHex(address, 8)},
                {"details", decoded.description},
                {"hex", fmt::format("{:04X}{:04X}", first, second)},
                {"instruction", decoded.mnemonic},
                {"rawBytes", Json::array({first >> 8, first & 0xFF, second >> 8, second & 0xFF})},
                {"registerName", decoded.registerName},
                {"text", decoded.description.empty() ? decoded.mnemonic : decoded.mnemonic + " " + decoded.description},
                {"words", Json::array({ToHex(first, 4), ToHex(second, 4)})}};
}

void AddCpuConfiguration(Json& answer, const AmigaEmulator& emulator)
{
    CpuExtendedState state;
    if (!emulator.GetCpuExtState(state)) return;
    answer["flags"]["STOP"] = state.stopped ? 1 : 0;
    Json cpu{{"fpu", FpuName(state.fpuModel, state.cpuModel)}, {"mmu", CpuMmuName(state)}, {"model", state.cpuModel}};
    if (const MachineConfig config = emulator.GetMachineConfig(); config.valid)
        cpu["addressBits"] = AddressBits(config);
    answer["cpu"] = std::move(cpu);
    Json stack{{"USP", ToHex(state.usp, 8)}, {IspName(state.cpuModel), ToHex(state.isp, 8)}};
    if (const CpuRegReading master = ReadCpuRegister(state, GetCpuRegister(kRegMsp)); master.valid)
        stack["MSP"] = ToHex(uint32_t(master.value), 8);
    stack["active"] = ActiveStackName(state);
    answer["stack"] = std::move(stack);
}

void AppendMcpChipsetTools(mcp::McpToolTable& tools, const std::function<const Json&()>& registers)
{
    using mcp::kAnsweredBetweenFrames, mcp::kReadsOnlyTheMachine;
    tools
        .Add(
            30, "get_extended_cpu_registers",
            R"~(Every CPU register beyond D/A/PC/SR, for the configured CPU (68000-68060): `stack` (USP, ISP - SSP on a 68000/010 - and MSP), `control` (VBR, SFC, DFC, CACR, CAAR, BUSCR, PCR), `mmu` (68030: TC, CRP, SRP as hi:lo, TT0/1, MMUSR; 68040/060: TC, URP, SRP, ITT0/1, DTT0/1, MMUSR) and `fpu` (FP0-FP7 as raw 96-bit extended plus decimal value, FPCR/FPSR decoded, FPIAR). Only registers this CPU has carry values; `unsupported` lists the others with the CPUs that have them.)~",
            Json::object(
                {{"group", Json{{"type", "string"},
                                {"enum", Json::array({"all", "control", "mmu", "fpu"})},
                                {"description", "which registers (default all); control includes the stacks"}}},
                 {"variant", Json{{"type", "string"},
                                  {"enum", Json::array({"RC", "RF", "RM"})},
                                  {"description", "the console's spelling of group (RC control, RF fpu, RM mmu)"}}}}),
            Json::array())
        .Run([](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            return ExtendedCpuRegisters(args, *emulator);
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            40, "get_custom_registers",
            R"~(Amiga custom chip (DFF000) registers: DMA/interrupt/bitplane control, copper/bitplane/sprite pointers, colors, and the input registers JOY0DAT (Amiga port 0 / mouse port), JOY1DAT (port 1 / joystick port), POTGO and POTINP. The JOY registers are live chipset reads, so they track a stick set by set_joystick - but both read 0000 with nothing held, so sample them with a direction applied. Fire buttons live in CIA-A PRA, not here (get_cia_registers, or read_memory at $BFE001). Also returns `screenMode` — the decoded resolution (lores/hires/shres), interlace, bitplane count and display size in the pixels the program actually draws. Prefer that over deriving a size from DIWSTRT/DDFSTRT: those registers are in lores units at every resolution, so a 640x256 hires screen looks like 320x256 if you read them literally. Also returns `beam` ({vpos, hpos}) when a core is loaded. Read the snapshot against it: several of these registers move during a frame — bitplane DMA advances bplpt as it fetches, and the copper rewrites colors per scanline — so the same list sampled at a different raster position legitimately holds different values.)~",
            Json::object(), Json::array())
        .Run([](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            return CustomRegisters(*emulator);
        })
        .Traits(kAnsweredBetweenFrames | kReadsOnlyTheMachine);
    tools
        .Add(
            90, "disassemble_copper",
            R"~(Disassemble Copper instructions from COP1, COP2, an explicit address, or the current frame's execution Trace. Each instruction includes its four raw bytes, packed hex, words, text disassembly, and MOVE destination register name. Trace rows also include COP1/COP2 list assignment and raster timing. count defaults to 256, is capped at 4096 for lists and 16384 for Trace, and 0 requests the full capped result.)~",
            Json::object({{"source", Json{{"type", Json::array({"integer", "string"})},
                                          {"description", "COP1, COP2, Trace, or an address such as $400 or 0x400"}}},
                          {"count", Json{{"type", "integer"},
                                         {"minimum", 0},
                                         {"default", 256},
                                         {"description", "instruction count; 0 requests the full capped result"}}}}),
            Json::array({"source"}))
        .Run([registers](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (emulator == nullptr) return Err("emulator not available");
            return DisassembleCopper(args, *emulator, registers());
        })
        .Traits(kAnsweredBetweenFrames);
}

}  // namespace vsl::core
