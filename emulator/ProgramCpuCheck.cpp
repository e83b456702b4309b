#include "emulator/ProgramCpuCheck.h"

#include "amigacore/disasm/M68kCodeWalk.h"
#include "amigacore/disasm/M68kDisassembler.h"
#include "core/disk/content/HunkParser.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl {

namespace {

constexpr uint32_t kElfM68k = 4;
constexpr uint32_t kEfM68kM68000 = 0x01000000;
constexpr uint64_t kMostElfBytes = 64ull << 20;

uint32_t ElfWordAt(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

const char* ProgramCpuCheck::Name(ProgramCpu cpu)
{
    switch (cpu) {
    case ProgramCpu::M68000: return "68000";
    case ProgramCpu::M68020: return "68020";
    case ProgramCpu::M68030: return "68030";
    case ProgramCpu::M68040: return "68040";
    }
    return "68000";
}

ProgramCpu ProgramCpuCheck::MachineCpu(AmigaModel model, const std::string& cpuVariable)
{
    // The processor each preset has, by the table of models.
    static constexpr std::pair<AmigaModel, ProgramCpu> kModels[] = {
        {AmigaModel::A1200OG, ProgramCpu::M68020},  {AmigaModel::A1200, ProgramCpu::M68020},
        {AmigaModel::CD32, ProgramCpu::M68020},     {AmigaModel::CD32FR, ProgramCpu::M68020},
        {AmigaModel::A4030, ProgramCpu::M68030},    {AmigaModel::A4040, ProgramCpu::M68040},
        {AmigaModel::A4040RTG, ProgramCpu::M68040},
    };
    ProgramCpu cpu = ProgramCpu::M68000;
    for (const auto& [preset, fitted] : kModels)
        if (preset == model) cpu = fitted;
    if (cpuVariable == "68020" && cpu == ProgramCpu::M68000) cpu = ProgramCpu::M68020;
    // The core's choice of a 68030 or 68040 (with its FPU) is the machine's processor.
    if (cpuVariable == "68030") cpu = ProgramCpu::M68030;
    if (cpuVariable == "68040") cpu = ProgramCpu::M68040;
    return cpu;
}

bool ProgramCpuCheck::Runs(ProgramCpu machine, ProgramCpu program)
{
    // Each processor runs the code of the ones before it; none runs the code of a later one.
    static constexpr bool kRuns[4][4] = {
        // program: 68000  68020  68030  68040
        {true, false, false, false},  // a 68000
        {true, true, false, false},   // a 68020
        {true, true, true, false},    // a 68030
        {true, true, true, true},     // a 68040
    };
    return kRuns[int(machine)][int(program)];
}

bool ProgramCpuCheck::FromElf(const std::vector<uint8_t>& elf, const std::string& name, Need& need)
{
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F' || elf[4] != 1 ||
        elf[5] != 2)
        return false;
    if ((uint32_t(elf[18]) << 8 | elf[19]) != kElfM68k) return false;
    const uint32_t flags = ElfWordAt(elf, 36);
    if (flags & kEfM68kM68000) {
        need = {ProgramCpu::M68000, fmt::format("its ELF {} is linked for the 68000", name)};
    } else {
        need = {ProgramCpu::M68020, fmt::format("its ELF {} is linked for the 68020 or later (its header's flags do "
                                                "not name the 68000, as -m68000 does)",
                                                name)};
    }
    return true;
}

ProgramCpuCheck::Need ProgramCpuCheck::FromHunks(const std::vector<uint8_t>& hunks)
{
    const core::HunkParseResult parsed = core::HunkParser::Parse(hunks);
    if (!parsed.valid) return {};
    Need need;
    int number = 0;
    for (size_t index = 0; index < parsed.hunks.size(); ++index) {
        const core::HunkInfo& hunk = parsed.hunks[index];
        if (hunk.type != core::HunkType::Code) {
            if (hunk.type == core::HunkType::Data || hunk.type == core::HunkType::Bss) ++number;
            continue;
        }
        // The contents follow the block's id and its size in longs.
        const size_t start = size_t(hunk.fileOffset) + 8;
        if (start > hunks.size()) break;
        const size_t size = std::min<size_t>(hunk.fileSize, hunks.size() - start);
        const std::vector<uint8_t> code(hunks.begin() + std::ptrdiff_t(start),
                                        hunks.begin() + std::ptrdiff_t(start + size));
        // The first code hunk starts the program; every symbol starts code too.
        std::vector<uint32_t> entries;
        if (number == 0) entries.push_back(0);
        entries.insert(entries.end(), hunk.symbolValues.begin(), hunk.symbolValues.end());
        // The longs the loader relocates, in the blocks after the hunk's own.
        std::vector<uint32_t> relocated;
        for (size_t next = index + 1; next < parsed.hunks.size(); ++next) {
            const core::HunkType type = parsed.hunks[next].type;
            if (type == core::HunkType::Code || type == core::HunkType::Data || type == core::HunkType::Bss) break;
            if (type == core::HunkType::Reloc32)
                relocated.insert(relocated.end(), parsed.hunks[next].relocations.begin(),
                                 parsed.hunks[next].relocations.end());
        }
        std::sort(relocated.begin(), relocated.end());
        // The hunk's most demanding instruction; the first hunk's wins among equals.
        const auto found =
            builtin::M68kCodeWalk::Lacking(builtin::M68kCodeWalk::Walk(code, uint32_t(code.size()), entries, relocated),
                                           builtin::M68kDisassembler::Cpu::MC68000);
        if (found) {
            const ProgramCpu cpu = found->need == builtin::M68kCodeWalk::Need::M68020   ? ProgramCpu::M68020
                                   : found->need == builtin::M68kCodeWalk::Need::M68040 ? ProgramCpu::M68040
                                                                                        : ProgramCpu::M68030;
            if (int(cpu) > int(need.cpu)) {
                const std::string what = found->need == builtin::M68kCodeWalk::Need::M68020
                                             ? "an instruction the 68000 does not have"
                                             : builtin::M68kCodeWalk::Describe(found->need);
                need = {
                    cpu,
                    fmt::format("its code hunk {} holds {} at +${:X}, {}", number, found->text, found->offset, what),
                    found->text[0] == 'F' && found->need != builtin::M68kCodeWalk::Need::Mmu030};
            }
        }
        ++number;
    }
    return need;
}

ProgramCpuCheck::Need ProgramCpuCheck::FromElfAndHunks(const std::vector<uint8_t>& elf, const std::string& name,
                                                       const std::vector<uint8_t>& hunks)
{
    // The ELF's flags tell the 68000 from the 68020 and later; which of those the code needs (an FPU, a
    // 68040) only its instructions tell.
    const Need fromHunks = FromHunks(hunks);
    Need need;
    if (FromElf(elf, name, need) && int(fromHunks.cpu) <= int(need.cpu)) return need;
    return fromHunks;
}

ProgramCpuCheck::Need ProgramCpuCheck::Read(const std::filesystem::path& program, const std::vector<uint8_t>& hunks)
{
    std::filesystem::path elfPath = program;
    elfPath.replace_extension(".elf");
    std::vector<uint8_t> elf;
    std::string why;
    if (program.is_absolute() && elfPath != program && core::ReadRegularFile(elfPath, kMostElfBytes, elf, nullptr, why))
        return FromElfAndHunks(elf, core::pathtext::Utf8(elfPath.filename()), hunks);
    return FromHunks(hunks);
}

std::string ProgramCpuCheck::Refusal(const std::filesystem::path& program, const std::vector<uint8_t>& hunks,
                                     AmigaModel model, ProgramCpu machine)
{
    return Refusal(core::pathtext::Utf8(program.filename()), Read(program, hunks), model, machine);
}

std::string ProgramCpuCheck::Refusal(const std::string& name, const Need& need, AmigaModel model, ProgramCpu machine)
{
    if (Runs(machine, need.cpu)) return {};
    // An FPU instruction runs on either processor with an FPU; a processor without one needs a program
    // with no floating-point arithmetic (Debian's -m68020 still computes doubles with the FPU).
    const std::string needed = need.fpu && need.cpu == ProgramCpu::M68030 ? "68030 or 68040" : Name(need.cpu);
    const bool noFpu = need.fpu && int(machine) < int(ProgramCpu::M68030);
    const std::string build =
        noFpu ? fmt::format("the {} with no floating-point arithmetic (it has no FPU)", Name(machine))
              : fmt::format("the {} (-m{})", Name(machine), Name(machine));
    return fmt::format("{} needs a {} ({}), and the {} has a {}: choose a machine with a {}, or build the program "
                       "for {}.",
                       name, needed, need.because, GetAmigaModelInfo(model).name, Name(machine), needed, build);
}

}  // namespace vsl
