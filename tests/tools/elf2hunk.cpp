// elf2hunk: wraps a linked 68000 ELF executable into an Amiga hunk load file, for tests that need
// real Amiga executables built from C or assembly without an Amiga tool chain.
//
// Usage:  elf2hunk [-s] [-c CPU] input.elf output
//   -s   also write a HUNK_SYMBOL block after each hunk with the ELF's function and object symbols.
//   -c   the processor of the machine the program is for (68000, 68020, 68030 or 68040): the program
//        is refused when its code holds an instruction that processor lacks (below).
//
// Build the input with Debian's cross compiler, keeping the relocations in the linked file:
//   m68k-linux-gnu-gcc -m68000 -nostdlib -ffreestanding -fno-pic -fno-asynchronous-unwind-tables
//       -Wl,-q -Wl,--build-id=none -o prog.elf start.s prog.c
// (-Wl,-q is --emit-relocs: without it the linker drops the relocations and absolute addresses stay
// as linked, which elf2hunk reports.) The Amiga starts a load file at the first byte of its first
// code hunk, so the entry point should be the first thing in .text; elf2hunk warns when it is not.
//
// What it writes: one hunk per allocated ELF section of non-zero size (but the unwind tables, below), in section-header order (the
// order `m68k-linux-gnu-objdump -h` lists them): executable PROGBITS sections become HUNK_CODE, other
// PROGBITS sections HUNK_DATA, NOBITS sections HUNK_BSS; each hunk's size is the section's size
// rounded up to whole longs. Every R_68K_32 relocation becomes a HUNK_RELOC32 entry whose long
// holds the offset of its target within the target's hunk; PC-relative relocations within one
// section are left as linked, and ones that cross sections are refused (hunks load independently).
// The one exception is the 68020's long branch: Debian's libgcc is built for the 68020, and its
// 32-bit division helpers (__umodsi3, __modsi3, __divsi3) call each other with BSR.L, which a 68000
// reads as a BSR.B to an odd address. A BSR.L or BRA.L becomes a JSR or JMP to the absolute address
// (the same six bytes, with a HUNK_RELOC32 entry); a long conditional branch, which has no 68000 form
// of that size, is refused.
// The unwind tables (.eh_frame, .eh_frame_hdr) that libgcc's C routines bring with them are read by
// nothing an Amiga loads: they are left out of the hunks, as notes are, and stay in the ELF for a
// debugger. A reference from a loaded section into a left-out one is refused.
// A program linked for the 68000 (the ELF header's flags say so: -m68000 sets EF_M68K_M68000) is
// refused when its code still holds an instruction the 68000 does not have, a routine of Debian's
// libgcc (68020 code) linked in, say: the message names the function (or the label, or the function
// the code comes after) and the instruction. The code is followed from each function's symbol along
// its branches and jump tables, so data between functions is not read as instructions. Told the
// machine's processor (-c), the same check refuses what that processor lacks: a -m68040 program's
// FDADD (the 68040's own double-rounding form) or a -m68030 program's FADD (an FPU instruction) for a
// 68020 (the A1200's 68EC020 has no FPU), a 68020 instruction for the 68000.
// The input ELF is only read, never changed, so a test keeps it beside the hunk file (for objdump,
// gdb or a debugger's section map). The output is written to a temporary file and renamed.
//
// Exit status 0 on success, 1 with a message on standard error otherwise. Needs the C++ standard
// library and the project's 68000/68020 disassembler.

#include "amigacore/disasm/M68kCodeWalk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShfWrite = 1;
constexpr uint32_t kShfAlloc = 2;
constexpr uint32_t kShfExec = 4;

constexpr uint32_t kR68k32 = 1;
constexpr uint32_t kR68kPc32 = 4;
constexpr uint32_t kR68kPc16 = 5;
constexpr uint32_t kR68kPc8 = 6;

constexpr uint32_t kHunkCode = 0x3E9;
constexpr uint32_t kHunkData = 0x3EA;
constexpr uint32_t kHunkBss = 0x3EB;
constexpr uint32_t kHunkReloc32 = 0x3EC;
constexpr uint32_t kHunkSymbol = 0x3F0;
constexpr uint32_t kHunkEnd = 0x3F2;
constexpr uint32_t kHunkHeader = 0x3F3;

constexpr uint32_t kEfM68kM68000 = 0x01000000;
constexpr uint8_t kSttNotype = 0;
constexpr uint8_t kSttFunc = 2;

// Allocated sections that no hunk holds: the call-frame tables a C unwinder would read.
bool LeftOut(const std::string& name)
{
    return name == ".eh_frame" || name == ".eh_frame_hdr";
}

struct Failure {
    std::string message;
};

struct Section {
    std::string name;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
    uint32_t entrySize = 0;
};

struct Hunk {
    uint32_t section = 0;  // ELF section index
    uint32_t kind = 0;
    std::vector<uint8_t> bytes;  // empty for BSS
    uint32_t longs = 0;
    std::map<uint32_t, std::vector<uint32_t>> relocations;  // target hunk -> offsets
    std::vector<std::pair<std::string, uint32_t>> symbols;
};

class Elf {
public:
    explicit Elf(std::vector<uint8_t> data) : bytes(std::move(data)) {}

    uint32_t U32(uint64_t at) const
    {
        Need(at, 4);
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               bytes[at + 3];
    }
    uint16_t U16(uint64_t at) const
    {
        Need(at, 2);
        return uint16_t((bytes[at] << 8) | bytes[at + 1]);
    }
    void Need(uint64_t at, uint64_t count) const
    {
        if (at > bytes.size() || count > bytes.size() - at) {
            throw Failure{"the ELF file is truncated or its tables point outside it"};
        }
    }
    std::string CString(uint64_t at) const
    {
        std::string text;
        while (at < bytes.size() && bytes[at] != 0) {
            text += char(bytes[at++]);
        }
        return text;
    }

    std::vector<uint8_t> bytes;
};

void PutLong(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    const uint32_t longs = uint32_t((name.size() + 3) / 4);
    PutLong(out, longs);
    std::vector<uint8_t> padded(longs * 4, 0);
    std::memcpy(padded.data(), name.data(), name.size());
    out.insert(out.end(), padded.begin(), padded.end());
}

uint32_t LongAt(const std::vector<uint8_t>& bytes, uint32_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

void SetLongAt(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A PC32 relocation whose word before it is a Bcc.L opcode (condition in bits 8-11, displacement
// byte $FF) is the 68020's long branch: BRA.L and BSR.L become JMP and JSR (xxx).L to the branch's
// target, relocated within the same hunk; other conditions cannot be rewritten in place.
void MakeLongBranchAbsolute(Hunk& hunk, uint32_t hunkIndex, uint32_t offset, const std::string& section)
{
    if (offset < 2 || uint64_t(offset) + 4 > hunk.bytes.size()) return;
    const uint16_t opcode = uint16_t((hunk.bytes[offset - 2] << 8) | hunk.bytes[offset - 1]);
    if ((opcode & 0xF0FF) != 0x60FF) return;
    const uint32_t condition = (opcode >> 8) & 0xF;
    if (condition > 1) {
        throw Failure{"a long conditional branch (68020 code) at " + section + "+" + std::to_string(offset - 2) +
                      " cannot run on a 68000"};
    }
    // The displacement counts from the extension word, which is where the relocation lies.
    const uint32_t targetOffset = offset + LongAt(hunk.bytes, offset);
    if (targetOffset >= hunk.bytes.size()) {
        throw Failure{"a long branch at " + section + "+" + std::to_string(offset - 2) + " leaves its section"};
    }
    const uint16_t absolute = condition == 0 ? 0x4EF9 : 0x4EB9;  // JMP / JSR (xxx).L
    hunk.bytes[offset - 2] = uint8_t(absolute >> 8);
    hunk.bytes[offset - 1] = uint8_t(absolute);
    SetLongAt(hunk.bytes, offset, targetOffset);
    hunk.relocations[hunkIndex].push_back(offset);
}

struct CodeSymbol {
    std::string name;
    uint32_t offset = 0;
    bool function = false;
    uint32_t size = 0;  // the function's, as .size gave it; 0 for a label
};

// What holds a code offset, for a message: the function whose range holds it, else the last label
// (global or local) or function at or before it; a sized function that ends before the offset is
// named as what the code comes after.
std::string FunctionAt(const std::vector<CodeSymbol>& symbols, uint32_t offset)
{
    const CodeSymbol* holder = nullptr;
    const CodeSymbol* last = nullptr;
    for (const CodeSymbol& sym : symbols) {
        if (sym.offset > offset) continue;
        if (sym.function && sym.size > 0 && offset - sym.offset < sym.size &&
            (holder == nullptr || sym.offset > holder->offset))
            holder = &sym;
        // Of a function and a label at one place, the function.
        if (last == nullptr || sym.offset > last->offset || (sym.offset == last->offset && sym.function)) last = &sym;
    }
    if (holder != nullptr) return "the function " + holder->name;
    if (last == nullptr) return "code without a symbol";
    if (!last->function) return "the label " + last->name;
    if (last->size > 0) return "the code after the function " + last->name;
    return "the function " + last->name;
}

using Cpu = vsl::builtin::M68kDisassembler::Cpu;
using Need = vsl::builtin::M68kCodeWalk::Need;

const char* CpuName(Cpu cpu)
{
    return cpu == Cpu::MC68000 ? "68000" : cpu == Cpu::MC68020 ? "68020" : cpu == Cpu::MC68030 ? "68030" : "68040";
}

// Refuses the instruction on the code's paths from every symbol in the section that a `machine`
// lacks (M68kCodeWalk: the 68040's own before the 68030's MMU's, an FPU's and the 68020's), naming
// where it is. `linkedFor68000`: the ELF's header says -m68000 and no processor was asked for.
void RefuseInstructionsLacking(const std::vector<uint8_t>& bytes, uint32_t size, const std::vector<CodeSymbol>& symbols,
                               const std::string& section, Cpu machine, bool linkedFor68000)
{
    std::vector<uint32_t> entries;
    for (const CodeSymbol& sym : symbols) entries.push_back(sym.offset);
    const auto found =
        vsl::builtin::M68kCodeWalk::Lacking(vsl::builtin::M68kCodeWalk::Walk(bytes, size, entries), machine);
    if (!found) return;
    char place[16];
    std::snprintf(place, sizeof place, "%08X", found->offset);
    const std::string head =
        FunctionAt(symbols, found->offset) + " holds " + found->text + " (at " + section + "+$" + place + "), ";
    if (linkedFor68000 && found->need == Need::M68020) {
        throw Failure{head + "an instruction the 68000 does not have, in a program linked for the 68000 "
                             "(-m68000): link a 68000 routine in its place (the run-time's runtime.c, before "
                             "-lgcc) or build for the 68020"};
    }
    const std::string needed = found->need == Need::M68020   ? "68020"
                               : found->need == Need::Fpu    ? "68030 or 68040"
                               : found->need == Need::Mmu030 ? "68030"
                                                             : "68040";
    const std::string name = CpuName(machine);
    const bool fpu = found->text[0] == 'F' && found->need != Need::Mmu030;  // an FPU's, the 68040's FDxxx too
    throw Failure{
        head + vsl::builtin::M68kCodeWalk::Describe(found->need) + ", which the " + name +
        " does not have, in a program " +
        (linkedFor68000 ? "linked for the 68000 (-m68000)" : "wrapped for the " + name + " (-c " + name + ")") +
        ": build it for the " + name +
        (fpu && machine != Cpu::MC68030 ? " with no floating-point arithmetic (it has no FPU)" : " (-m" + name + ")") +
        " or run it on a " + needed};
}

std::vector<uint8_t> Convert(const Elf& elf, bool withSymbols, std::optional<Cpu> machine)
{
    const auto& b = elf.bytes;
    if (b.size() < 52 || std::memcmp(b.data(),
                                     "\x7F"
                                     "ELF",
                                     4) != 0) {
        throw Failure{"the input is not an ELF file"};
    }
    if (b[4] != 1 || b[5] != 2) {
        throw Failure{"the input is not a 32-bit big-endian ELF file"};
    }
    if (elf.U16(16) != 2 || elf.U16(18) != 4) {
        throw Failure{"the input is not a linked 68000 executable (ELF type EXEC, machine 68000)"};
    }
    const uint32_t entry = elf.U32(24);
    const uint32_t sectionTable = elf.U32(32);
    const uint16_t sectionEntrySize = elf.U16(46);
    const uint16_t sectionCount = elf.U16(48);
    const uint16_t namesIndex = elf.U16(50);
    if (sectionEntrySize < 40 || namesIndex >= sectionCount) {
        throw Failure{"the ELF section table is malformed"};
    }
    std::vector<Section> sections(sectionCount);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = uint64_t(sectionTable) + uint64_t(i) * sectionEntrySize;
        Section& s = sections[i];
        s.type = elf.U32(at + 4);
        s.flags = elf.U32(at + 8);
        s.address = elf.U32(at + 12);
        s.offset = elf.U32(at + 16);
        s.size = elf.U32(at + 20);
        s.link = elf.U32(at + 24);
        s.info = elf.U32(at + 28);
        s.entrySize = elf.U32(at + 36);
        s.name = elf.U32(at);  // name offset for now
    }
    const Section& names = sections[namesIndex];
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = uint64_t(sectionTable) + uint64_t(i) * sectionEntrySize;
        sections[i].name = elf.CString(uint64_t(names.offset) + elf.U32(at));
    }

    std::vector<Hunk> hunks;
    std::map<uint32_t, uint32_t> hunkOfSection;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const Section& s = sections[i];
        if ((s.flags & kShfAlloc) == 0 || s.size == 0 || (s.type != kShtProgbits && s.type != kShtNobits) ||
            LeftOut(s.name)) {
            continue;
        }
        Hunk hunk;
        hunk.section = i;
        hunk.longs = (s.size + 3) / 4;
        if (s.type == kShtNobits) {
            hunk.kind = kHunkBss;
        } else {
            hunk.kind = (s.flags & kShfExec) ? kHunkCode : kHunkData;
            elf.Need(s.offset, s.size);
            hunk.bytes.assign(b.begin() + s.offset, b.begin() + s.offset + s.size);
            hunk.bytes.resize(size_t(hunk.longs) * 4, 0);
        }
        hunkOfSection[i] = uint32_t(hunks.size());
        hunks.push_back(std::move(hunk));
    }
    if (hunks.empty()) {
        throw Failure{"the ELF file has no allocated sections"};
    }
    if (hunks.front().kind != kHunkCode || sections[hunks.front().section].address != entry) {
        std::cerr << "elf2hunk: warning: the entry point is not the first byte of the first code hunk\n";
    }

    // Symbol table for relocations and the optional symbol blocks.
    const Section* symtab = nullptr;
    for (const Section& s : sections) {
        if (s.type == kShtSymtab) {
            symtab = &s;
        }
    }
    struct Symbol {
        uint32_t value = 0;
        uint32_t size = 0;
        uint16_t sectionIndex = 0;
        uint8_t info = 0;
        std::string name;
    };
    std::vector<Symbol> symbols;
    if (symtab != nullptr && symtab->entrySize >= 16 && symtab->link < sectionCount) {
        const Section& strings = sections[symtab->link];
        for (uint32_t at = 0; at + 16 <= symtab->size; at += symtab->entrySize) {
            const uint64_t p = uint64_t(symtab->offset) + at;
            Symbol sym;
            sym.name = elf.CString(uint64_t(strings.offset) + elf.U32(p));
            sym.value = elf.U32(p + 4);
            sym.size = elf.U32(p + 8);
            sym.info = elf.bytes.at(p + 12);
            sym.sectionIndex = elf.U16(p + 14);
            symbols.push_back(std::move(sym));
        }
    }

    bool sawRelocations = false;
    for (const Section& rela : sections) {
        if (rela.type != kShtRela || rela.info >= sectionCount || rela.entrySize < 12) {
            continue;
        }
        const auto place = hunkOfSection.find(rela.info);
        if (place == hunkOfSection.end()) {
            continue;  // relocations of a section that is not loaded (debug information)
        }
        sawRelocations = true;
        Hunk& hunk = hunks[place->second];
        const Section& placeSection = sections[rela.info];
        for (uint32_t at = 0; at + 12 <= rela.size; at += rela.entrySize) {
            const uint64_t p = uint64_t(rela.offset) + at;
            const uint32_t offset = elf.U32(p) - placeSection.address;
            const uint32_t info = elf.U32(p + 4);
            const int32_t addend = int32_t(elf.U32(p + 8));
            const uint32_t type = info & 0xFF;
            const uint32_t symbolIndex = info >> 8;
            if (symbolIndex >= symbols.size()) {
                throw Failure{"a relocation names a symbol the ELF file does not have"};
            }
            const Symbol& sym = symbols[symbolIndex];
            const auto target = hunkOfSection.find(sym.sectionIndex);
            if (sym.sectionIndex < sectionCount && LeftOut(sections[sym.sectionIndex].name)) {
                throw Failure{"a reference from " + placeSection.name + " to " + sections[sym.sectionIndex].name +
                              ", which no hunk holds"};
            }
            if (type == kR68kPc32 || type == kR68kPc16 || type == kR68kPc8) {
                if (sym.sectionIndex != rela.info && target != hunkOfSection.end()) {
                    throw Failure{"a PC-relative reference crosses from " + placeSection.name + " to " +
                                  sections[sym.sectionIndex].name + ", which hunks cannot keep"};
                }
                if (type == kR68kPc32 && hunk.kind == kHunkCode) {
                    MakeLongBranchAbsolute(hunk, place->second, offset, placeSection.name);
                }
                continue;
            }
            if (type != kR68k32) {
                throw Failure{"relocation type " + std::to_string(type) + " in " + placeSection.name +
                              " cannot be expressed in a hunk file"};
            }
            if (target == hunkOfSection.end()) {
                continue;  // absolute symbol: the linked value stays
            }
            if (uint64_t(offset) + 4 > hunk.bytes.size()) {
                throw Failure{"a relocation lies outside its section"};
            }
            const uint32_t targetOffset = sym.value + uint32_t(addend) - sections[sym.sectionIndex].address;
            SetLongAt(hunk.bytes, offset, targetOffset);
            hunk.relocations[target->second].push_back(offset);
        }
    }
    const bool linkedFor68000 = (elf.U32(36) & kEfM68kM68000) != 0 && !machine;
    if (linkedFor68000) machine = Cpu::MC68000;
    if (machine) {
        for (const auto& [index, hunkIndex] : hunkOfSection) {
            if (hunks[hunkIndex].kind != kHunkCode) continue;
            std::vector<CodeSymbol> named;
            for (const Symbol& sym : symbols) {
                const uint8_t kind = sym.info & 0xF;
                if (sym.sectionIndex == index && (kind == kSttFunc || kind == kSttNotype) && !sym.name.empty() &&
                    sym.name[0] != '.' && sym.value >= sections[index].address)
                    named.push_back({sym.name, sym.value - sections[index].address, kind == kSttFunc, sym.size});
            }
            RefuseInstructionsLacking(hunks[hunkIndex].bytes, sections[index].size, named, sections[index].name,
                                      *machine, linkedFor68000);
        }
    }
    if (!sawRelocations) {
        std::cerr << "elf2hunk: warning: no relocation sections (link with -Wl,-q); absolute addresses "
                     "stay as linked\n";
    }
    if (withSymbols) {
        for (const Symbol& sym : symbols) {
            const uint8_t kind = sym.info & 0xF;
            const auto target = hunkOfSection.find(sym.sectionIndex);
            if ((kind == 1 || kind == 2) && !sym.name.empty() && target != hunkOfSection.end()) {
                hunks[target->second].symbols.emplace_back(sym.name, sym.value - sections[sym.sectionIndex].address);
            }
        }
    }

    std::vector<uint8_t> out;
    PutLong(out, kHunkHeader);
    PutLong(out, 0);
    PutLong(out, uint32_t(hunks.size()));
    PutLong(out, 0);
    PutLong(out, uint32_t(hunks.size() - 1));
    for (const Hunk& hunk : hunks) {
        PutLong(out, hunk.longs);
    }
    for (const Hunk& hunk : hunks) {
        PutLong(out, hunk.kind);
        PutLong(out, hunk.longs);
        out.insert(out.end(), hunk.bytes.begin(), hunk.bytes.end());
        if (!hunk.relocations.empty()) {
            PutLong(out, kHunkReloc32);
            for (const auto& [target, offsets] : hunk.relocations) {
                PutLong(out, uint32_t(offsets.size()));
                PutLong(out, target);
                for (uint32_t offset : offsets) {
                    PutLong(out, offset);
                }
            }
            PutLong(out, 0);
        }
        if (!hunk.symbols.empty()) {
            PutLong(out, kHunkSymbol);
            for (const auto& [name, value] : hunk.symbols) {
                PutName(out, name);
                PutLong(out, value);
            }
            PutLong(out, 0);
        }
        PutLong(out, kHunkEnd);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    bool withSymbols = false;
    std::optional<Cpu> machine;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0) {
            withSymbols = true;
        } else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            const std::string cpu = argv[++i];
            for (const Cpu each : {Cpu::MC68000, Cpu::MC68020, Cpu::MC68030, Cpu::MC68040}) {
                if (cpu == CpuName(each)) machine = each;
            }
            if (!machine) {
                std::cerr << "elf2hunk: -c takes 68000, 68020, 68030 or 68040, not " << cpu << "\n";
                return 1;
            }
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        std::cerr << "usage: elf2hunk [-s] [-c 68000|68020|68030|68040] input.elf output\n";
        return 1;
    }
    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        std::cerr << "elf2hunk: cannot open " << paths[0] << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const std::vector<uint8_t> hunkFile = Convert(Elf(std::move(bytes)), withSymbols, machine);
        const std::string temporary = paths[1] + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(hunkFile.data()), std::streamsize(hunkFile.size()));
            if (!out.flush()) {
                std::remove(temporary.c_str());
                throw Failure{"cannot write " + temporary};
            }
        }
        if (std::rename(temporary.c_str(), paths[1].c_str()) != 0) {
            std::remove(temporary.c_str());
            throw Failure{"cannot rename " + temporary + " to " + paths[1]};
        }
    } catch (const Failure& failure) {
        std::cerr << "elf2hunk: " << failure.message << "\n";
        return 1;
    } catch (const std::out_of_range&) {
        std::cerr << "elf2hunk: the ELF file is truncated\n";
        return 1;
    }
    return 0;
}
