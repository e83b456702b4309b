// The running AmigaOS read out of guest memory: ExecBase, memory headers, libraries, devices,
// resources, tasks, public ports, interrupt servers, exception vectors and the Kickstart version.
// The walks are the exec readers'; these commands only lay their results out. Nothing is cached and
// nothing is written.

#include "console/ArCommandInterpreter.h"
#include "core/debug/ExecReaders.h"
#include "emulator/CpuRegisterCatalog.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

ArLine AddressLine(const std::string& text, uint32_t start, uint32_t length)
{
    ArLine line;
    line.text = text;
    line.spans.push_back({start, length, ArColor::Address, 0});
    return line;
}

// The AmigaOS release a Kickstart ROM of this version came with; null for a version no release used.
const char* KickstartRelease(uint16_t version)
{
    switch (version) {
    case 33: return "AmigaOS 1.2";
    case 34:
    case 35: return "AmigaOS 1.3";
    case 36: return "AmigaOS 2.0";
    case 37: return "AmigaOS 2.04";
    case 38: return "AmigaOS 2.1";
    case 39: return "AmigaOS 3.0";
    case 40: return "AmigaOS 3.1";
    case 45: return "AmigaOS 3.9";
    case 46: return "AmigaOS 3.1.4";
    case 47: return "AmigaOS 3.2";
    default: return nullptr;
    }
}

std::string VersionText(uint16_t version, uint16_t revision)
{
    return fmt::format("{}.{}", version, revision);
}

}  // namespace

uint32_t ArCommandInterpreter::ExecBaseAddr()
{
    if (!RequireRunning()) return 0;
    const std::optional<uint32_t> base = exec::ExecBase(exec::ReadersOver(*m_memory));
    if (!base) {
        Error("Error: ExecBase unavailable (no OS booted?)");
        return 0;
    }
    return *base;
}

std::vector<std::pair<uint32_t, uint32_t>> ArCommandInterpreter::RomRanges() const
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const ArMemoryAccess::Region& region : m_memory->Regions())
        if (region.name.find("Kickstart") != std::string::npos || region.name.find("ROM") != std::string::npos)
            ranges.emplace_back(region.base, region.base + region.size);
    return ranges;
}

void ArCommandInterpreter::DumpLibraryList(uint32_t list, const char* empty, bool openCount)
{
    EmitTableHead(openCount ? "Address    Version  Open   Name" : "Address    Version  Name");
    const std::vector<exec::LibraryNode> nodes = exec::ListLibraryNodes(exec::ReadersOver(*m_memory), list);
    for (const exec::LibraryNode& node : nodes) {
        const std::string version = VersionText(node.version, node.revision);
        Emit(AddressLine(
            openCount ? fmt::format("${:08X}  {:<7}  {:<5}  {}", node.address, version, node.openCount, node.name)
                      : fmt::format("${:08X}  {:<7}  {}", node.address, version, node.name),
            0, 9));
    }
    if (nodes.empty()) Info(empty);
}

void ArCommandInterpreter::CmdLibraries(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) DumpLibraryList(base + exec::kLibList, "(no libraries)", true);
}

void ArCommandInterpreter::CmdDevices(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) DumpLibraryList(base + exec::kDeviceList, "(no devices)", true);
}

void ArCommandInterpreter::CmdResources(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) DumpLibraryList(base + exec::kResourceList, "(no resources)", false);
}

void ArCommandInterpreter::CmdTasks(const std::string&)
{
    const uint32_t base = ExecBaseAddr();
    if (base == 0) return;
    EmitTableHead("Address    Pri  State    Signals    Name");
    for (const exec::TaskNode& task : exec::ListTasks(exec::ReadersOver(*m_memory), base))
        Emit(AddressLine(fmt::format("${:08X}  {:>3}  {:<7}  ${:08X}  {}", task.address, task.priority,
                                     task.running ? "Run" : exec::TaskStateName(task.state), task.sigWait, task.name),
                         0, 9));
}

void ArCommandInterpreter::CmdPorts(const std::string&)
{
    const uint32_t base = ExecBaseAddr();
    if (base == 0) return;
    EmitTableHead("Address    Pri  MsgCnt  Name");
    const std::vector<exec::PortNode> ports = exec::ListPorts(exec::ReadersOver(*m_memory), base);
    for (const exec::PortNode& port : ports)
        Emit(AddressLine(
            fmt::format("${:08X}  {:>3}  {:>6}  {}", port.address, port.priority, port.queuedMessages, port.name), 0,
            9));
    if (ports.empty()) Info("(no public ports)");
}

void ArCommandInterpreter::CmdAvail(const std::string&)
{
    const uint32_t base = ExecBaseAddr();
    if (base == 0) return;
    EmitTableHead("Type       Attributes    Total       Free");
    uint64_t total = 0, free = 0;
    for (const exec::MemHeaderNode& header : exec::ListMemHeaders(exec::ReadersOver(*m_memory), base)) {
        const uint64_t size = header.upper >= header.lower ? header.upper - header.lower : 0;
        const char* label = (header.attributes & 2) != 0 ? "CHIP" : (header.attributes & 4) != 0 ? "FAST" : "MEM";
        Emit(fmt::format("{:<10} ${:08X}  {:>9}  {:>9}", label, header.attributes, size, header.free),
             ArColor::Default);
        total += size;
        free += header.free;
    }
    Emit(fmt::format("{:<10} {:<9}   {:>9}  {:>9}", "TOTAL", "", total, free), ArColor::Default);
}

void ArCommandInterpreter::CmdExecBase(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) ShowExecBase(base);
}

void ArCommandInterpreter::CmdInterrupts(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) ListInterrupts(base);
}

void ArCommandInterpreter::CmdExceptions(const std::string&)
{
    if (RequireRunning()) ListExceptions();
}

void ArCommandInterpreter::CmdKickVer(const std::string&)
{
    if (const uint32_t base = ExecBaseAddr()) ShowKickVersion(base);
}

void ArCommandInterpreter::ShowExecBase(uint32_t base)
{
    static const char* const kAttn[] = {"68010", "68020", "68030", "68040", "68881", "68882", "FPU40", "68060"};
    const exec::Readers readers = exec::ReadersOver(*m_memory);
    const uint16_t attn = readers.Word(base + 296);
    std::string names;
    for (int bit = 0; bit < 8; ++bit)
        if ((attn & (1 << bit)) != 0) names += (names.empty() ? "" : ", ") + std::string(kAttn[bit]);
    EmitTableHead(fmt::format("ExecBase at ${:08X}", base));
    for (const std::string& text : {
             fmt::format("SoftVer  : {}.{:03d}", readers.Word(base + 20), readers.Word(base + 22)),
             fmt::format("AttnFlags: ${:04X}{}", attn, names.empty() ? "" : " (" + names + ")"),
             fmt::format("SysFlags : ${:04X}        MaxLocMem: ${:08X}", readers.Word(base + 292),
                         readers.Long(base + 62)),
             fmt::format("ThisTask : ${:08X}    LibList  : ${:08X}", readers.Long(base + exec::kThisTask),
                         base + exec::kLibList),
             fmt::format("MemList  : ${:08X}    ResourceL: ${:08X}", base + exec::kMemList, base + exec::kResourceList),
             fmt::format("DeviceLis: ${:08X}    PortList : ${:08X}", base + exec::kDeviceList, base + exec::kPortList),
             fmt::format("TaskReady: ${:08X}    TaskWait : ${:08X}", base + exec::kTaskReady, base + exec::kTaskWait),
             fmt::format("IDString : '{}'", exec::ReadCString(readers, readers.Long(base + 24), exec::kMaxNameLength)),
         })
        Emit(text, ArColor::Default);
}

void ArCommandInterpreter::ListInterrupts(uint32_t base)
{
    static const char* const kIntName[] = {"TBE",  "DSKBLK", "SOFTINT", "PORTS", "COPER",   "VERTB", "BLIT",  "AUD0",
                                           "AUD1", "AUD2",   "AUD3",    "RBF",   "DSKSYNC", "EXTER", "INTEN", "NMI"};
    const exec::Readers readers = exec::ReadersOver(*m_memory);
    EmitTableHead("INT   PRI   NAME               SERVER / CODE");
    for (int i = 0; i < 16; ++i) {
        const uint32_t vector = base + 84 + 12 * uint32_t(i);
        const uint32_t code = readers.Long(vector + 4);
        const uint32_t server = readers.Long(vector + 8);
        std::string name = kIntName[i];
        std::string priority = "-";
        if (server != 0) {
            const std::string serverName = exec::ReadCString(readers, readers.Long(server + 10), exec::kMaxNameLength);
            if (!serverName.empty()) name = serverName;
            priority = std::to_string(int8_t(readers.Byte(server + 9)));
        }
        const std::string text = fmt::format("{:02d}    {:<5} {:<18} ${:08X}", i, priority, name, code);
        Emit(AddressLine(text, uint32_t(text.size() - 9), 9));
    }
}

std::optional<uint32_t> ArCommandInterpreter::VectorBase() const
{
    CpuExtendedState state;
    if (!m_host.GetCpuExtendedState || !m_host.GetCpuExtendedState(state)) return std::nullopt;
    const CpuRegReading vbr = ReadCpuRegister(state, GetCpuRegister(kRegVbr));
    return vbr.valid ? std::optional<uint32_t>(static_cast<uint32_t>(vbr.value)) : std::nullopt;
}

void ArCommandInterpreter::ListExceptions()
{
    static const std::pair<int, const char*> kVecs[] = {
        {2, "Bus Error"},      {3, "Address Error"},  {4, "Illegal Instruct."}, {5, "Zero Divide"},
        {6, "CHK Instruct."},  {7, "TRAPV"},          {8, "Privilege Viol."},   {9, "Trace"},
        {10, "Line-A (1010)"}, {11, "Line-F (1111)"}, {24, "Spurious Int"},     {25, "Level 1 Int"},
        {26, "Level 2 Int"},   {27, "Level 3 Int"},   {28, "Level 4 Int"},      {29, "Level 5 Int"},
        {30, "Level 6 Int"},   {31, "Level 7 Int"}};
    const std::vector<std::pair<uint32_t, uint32_t>> roms = RomRanges();
    // A 68010 or later reads its vectors at its VBR, and has the format error's.
    const std::optional<uint32_t> vbr = VectorBase();
    std::vector<std::pair<int, std::string>> vectors;
    for (const auto& [number, name] : kVecs) {
        vectors.emplace_back(number, name);
        if (number == 11 && vbr) vectors.emplace_back(14, "Format Error");
    }
    for (int trap = 0; trap < 16; ++trap) vectors.emplace_back(32 + trap, fmt::format("TRAP #{}", trap));
    const uint32_t base = vbr.value_or(0);
    if (vbr) Info(fmt::format("Vector table at VBR ${:08X}", base));
    EmitTableHead("VEC  NUM  NAME               ADDRESS");
    for (const auto& [number, name] : vectors) {
        bool readable = false;
        const uint32_t value = m_memory->ReadLong(base + uint32_t(number) * 4, &readable);
        if (!readable) continue;
        const bool hooked = value != 0 && !roms.empty() &&
                            std::none_of(roms.begin(), roms.end(), [value](const std::pair<uint32_t, uint32_t>& rom) {
                                return value >= rom.first && value < rom.second;
                            });
        Emit(AddressLine(fmt::format("${:02X}  {:02d}   {:<18} ${:08X}{}", number * 4, number, name, value,
                                     hooked ? " [hooked]" : ""),
                         0, 3));
    }
}

void ArCommandInterpreter::ShowKickVersion(uint32_t base)
{
    const exec::Readers readers = exec::ReadersOver(*m_memory);
    const uint16_t execVersion = readers.Word(base + 20);
    const uint16_t execRevision = readers.Word(base + 22);
    const uint32_t idPointer = readers.Long(base + 24);
    const std::string id = exec::ReadCString(readers, idPointer, exec::kMaxNameLength);
    // The ROM exec lives in: the one its ID string lies in, else the one at the top of the 24-bit map
    // where every Kickstart sits, else the first ROM of the map.
    const std::vector<std::pair<uint32_t, uint32_t>> roms = RomRanges();
    const auto holding = [&roms](uint32_t address) -> std::optional<std::pair<uint32_t, uint32_t>> {
        for (const std::pair<uint32_t, uint32_t>& range : roms)
            if (address >= range.first && address < range.second) return range;
        return std::nullopt;
    };
    std::optional<std::pair<uint32_t, uint32_t>> rom = holding(idPointer);
    if (!rom) rom = holding(0xFFFFF0);
    if (!rom && !roms.empty()) rom = roms.front();
    // A Kickstart image opens with $1111 or $1114, a JMP, and its own version and revision at +12.
    const uint16_t magic = rom ? readers.Word(rom->first) : 0;
    const bool header = rom && (magic == 0x1111 || magic == 0x1114) && readers.Word(rom->first + 2) == 0x4EF9;
    const uint16_t version = header ? readers.Word(rom->first + 12) : execVersion;
    const uint16_t revision = header ? readers.Word(rom->first + 14) : execRevision;
    // The title after the header names who made the ROM ("AMIGA ROM Operating System and Libraries").
    std::string title = header ? exec::ReadCString(readers, rom->first + 24, exec::kMaxNameLength) : std::string();
    if (title.size() < 4 || !std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        title.clear();
    const bool amigaRom = title.empty() || title.rfind("AMIGA ROM", 0) == 0;
    const char* release = amigaRom ? KickstartRelease(version) : nullptr;
    EmitTableHead(release != nullptr ? fmt::format("Kickstart Version: {}.{} ({})", version, revision, release)
                                     : fmt::format("Kickstart Version: {}.{}", version, revision));
    if (!title.empty()) Emit("ROM Title        : " + title, ArColor::Default);
    const size_t open = id.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : id.find(')', open + 1);
    if (close != std::string::npos && close > open + 1)
        Emit("Revision Date    : " + id.substr(open + 1, close - open - 1), ArColor::Default);
    if (rom) Emit(fmt::format("ROM Address      : ${:08X} - ${:08X}", rom->first, rom->second - 1), ArColor::Default);
    Emit(fmt::format("Exec Version     : {}.{}", execVersion, execRevision), ArColor::Default);
    if (!id.empty()) Emit("ID String        : " + id, ArColor::Default);
}

}  // namespace vsl::core
