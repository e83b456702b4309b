/*
 * Walks machine code from a stack of entry offsets, decoding one instruction at a time and pushing
 * the branch, call and jump-table targets it can work out. Each instruction is tried as 68000 code
 * first, and one that fails is tried on the later processors, which tells what it needs. The walk
 * keeps the first find of each need. Lacking then picks the one that matters for a given
 * processor, and FirstNot68000 joins the two steps. The set of seen offsets ends loops and paths
 * that merge.
 */
#include "amigacore/disasm/M68kCodeWalk.h"

#include <algorithm>
#include <set>

namespace vsl::builtin {

namespace {

using Cpu = M68kDisassembler::Cpu;

// Tests for DC.W, the text the disassembler falls back to for a word it can't decode.
bool Known(const M68kDisassembler::Result& result)
{
    return result.text.rfind("DC.W", 0) != 0;
}

}  // namespace

M68kCodeWalk::Needs M68kCodeWalk::Walk(const std::vector<uint8_t>& bytes, uint32_t size,
                                       const std::vector<uint32_t>& entries, const std::vector<uint32_t>& relocated)
{
    Needs needs;
    size = std::min<uint32_t>(size, uint32_t(bytes.size()));
    const auto word = [&](uint32_t at) -> uint16_t {
        // Reads past the end give 0, so decoding an instruction cut off by the end never indexes
        // outside the vector.
        return at + 1 < size ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(0);
    };
    const M68kDisassembler::WordReader read = word;
    std::vector<uint32_t> pending(entries.begin(), entries.end());
    std::set<uint32_t> seen;
    // Drops odd and out-of-range targets. Duplicates may be pushed, as the seen set skips them
    // once they are popped.
    const auto follow = [&](uint32_t target) {
        if ((target & 1) == 0 && target < size) pending.push_back(target);
    };
    const auto note = [&](uint32_t at, const std::string& text, Need need) {
        std::optional<Found>& first = needs[size_t(need)];
        if (!first) first = Found{at, text, need};
    };
    constexpr size_t kMostInstructions = 1u << 22;  // a bound for any code a program can hold
    while (!pending.empty() && seen.size() < kMostInstructions) {
        uint32_t at = pending.back();
        pending.pop_back();
        while ((at & 1) == 0 && at + 1 < size && seen.insert(at).second) {
            const uint16_t op = word(at);
            const M68kDisassembler::Result as68000 = M68kDisassembler::Disassemble(at, read, nullptr, Cpu::MC68000);
            uint32_t length = as68000.length;
            if (!Known(as68000)) {
                const M68kDisassembler::Result as68020 = M68kDisassembler::Disassemble(at, read, nullptr, Cpu::MC68020);
                const M68kDisassembler::Result as68030 = M68kDisassembler::Disassemble(at, read, nullptr, Cpu::MC68030);
                const M68kDisassembler::Result as68040 = M68kDisassembler::Disassemble(at, read, nullptr, Cpu::MC68040);
                // The 68030 decodes both FPU and MMU instructions, so the opcode's coprocessor
                // field tells them apart. The 68040 comes last: an FADD both processors have
                // counts as Fpu, an FSADD as M68040.
                const bool fpu = (op & 0xFE00) == 0xF200;  // coprocessor 1
                if (Known(as68020)) {
                    note(at, as68020.text, Need::M68020);
                    length = as68020.length;
                } else if (fpu && Known(as68030)) {
                    note(at, as68030.text, Need::Fpu);
                    length = as68030.length;
                } else if (Known(as68030)) {
                    note(at, as68030.text, Need::Mmu030);
                    length = as68030.length;
                } else if (Known(as68040)) {
                    note(at, as68040.text, Need::M68040);
                    length = as68040.length;
                } else {
                    break;  // no processor's instruction: data, or a trap the program means
                }
            }
            const auto displacement16 = [&] { return uint32_t(int32_t(int16_t(word(at + 2)))); };
            if (op == 0x4E75 || op == 0x4E73 || op == 0x4E77 || op == 0x4AFC) break;  // RTS RTE RTR ILLEGAL
            if ((op & 0xF000) == 0x6000) {                                            // BRA, BSR, Bcc
                const uint8_t byte = op & 0xFF;
                // Displacements count from at + 2, and unsigned addition wraps, so backward
                // branches work: 0x60FE at 0x100 gives 0x102 - 2 = 0x100.
                follow(byte == 0 ? at + 2 + displacement16() : at + 2 + uint32_t(int32_t(int8_t(byte))));
                if ((op & 0xFF00) == 0x6000) break;
            } else if ((op & 0xF0F8) == 0x50C8) {  // DBcc
                follow(at + 2 + displacement16());
            } else if ((op & 0xFF80) == 0xF280) {  // FBcc.W and FBcc.L; FBT always branches
                follow(at + 2 + ((op & 0x40) ? (uint32_t(word(at + 2)) << 16 | word(at + 4)) : displacement16()));
                if ((op & 0x3F) == 0x0F || (op & 0x3F) == 0x1F) break;
            } else if ((op & 0xFFF8) == 0xF248) {  // FDBcc
                // The predicate word sits at at + 2, so the displacement word and its base are at
                // at + 4.
                follow(at + 4 + uint32_t(int32_t(int16_t(word(at + 4)))));
            } else if (op == 0x4EFA || op == 0x4EBA) {  // JMP / JSR (d16,PC)
                follow(at + 2 + displacement16());
                if (op == 0x4EFA) break;
            } else if (op == 0x4EFB) {  // JMP (d8,PC,Xn): a table of word offsets from its end may follow
                const uint16_t extension = word(at + 2);
                // The brief form with displacement 2 points just behind this instruction: the PC
                // base is at + 2, and 2 more gives at + 4, the table.
                if ((extension & 0x0100) == 0 && (extension & 0xFF) == 2) {
                    const uint32_t table = at + 4;
                    uint32_t end = size;
                    for (uint32_t entry = table; entry < end && entry + 1 < size; entry += 2) {
                        const uint32_t target = table + uint32_t(int32_t(int16_t(word(entry))));
                        if ((target & 1) != 0 || target <= entry || target >= size) break;
                        // Code starts at the lowest target so far, which ends the table: for a
                        // table at 0x100 with a first entry of 6, the end is 0x106 and at most
                        // three entries are read.
                        end = std::min(end, target);
                        follow(target);
                    }
                }
                break;
            } else if ((op == 0x4EB9 || op == 0x4EF9) &&
                       std::binary_search(relocated.begin(), relocated.end(), at + 2)) {  // JSR / JMP (xxx).L
                follow(uint32_t(word(at + 2)) << 16 | word(at + 4));
                if (op == 0x4EF9) break;
            } else if ((op & 0xFFC0) == 0x4EC0) {  // JMP elsewhere
                break;
            }
            at += length;
        }
    }
    return needs;
}

std::optional<M68kCodeWalk::Found> M68kCodeWalk::Lacking(const Needs& needs, M68kDisassembler::Cpu cpu)
{
    // Whether each processor runs each need's instructions: the 68030 has the MMU instructions
    // PMOVE/PLOAD/PTEST/PFLUSH of its own, the 68040 others under some of the same names.
    const auto runs = [cpu](Need need) {
        switch (need) {
        case Need::M68020: return cpu != Cpu::MC68000;
        case Need::Fpu: return cpu == Cpu::MC68030 || cpu == Cpu::MC68040;
        case Need::Mmu030: return cpu == Cpu::MC68030;
        case Need::M68040: return cpu == Cpu::MC68040;
        }
        return false;
    };
    // The most demanding need comes first. For the 68040, Mmu030 is the one need that can be
    // returned.
    for (const Need need : {Need::M68040, Need::Mmu030, Need::Fpu, Need::M68020}) {
        if (needs[size_t(need)] && !runs(need)) return needs[size_t(need)];
    }
    return std::nullopt;
}

// By the order in Lacking, a 68040 instruction met late wins over a 68020 one met early.
std::optional<M68kCodeWalk::Found> M68kCodeWalk::FirstNot68000(const std::vector<uint8_t>& code, uint32_t size,
                                                               const std::vector<uint32_t>& entries,
                                                               const std::vector<uint32_t>& relocated)
{
    return Lacking(Walk(code, size, entries, relocated), Cpu::MC68000);
}

const char* M68kCodeWalk::Describe(Need need)
{
    switch (need) {
    case Need::M68020: return "an instruction of the 68020";
    case Need::Fpu: return "an FPU instruction (a 68030 or 68040 with its FPU runs it)";
    case Need::Mmu030: return "one of the 68030's MMU instructions";
    case Need::M68040: return "an instruction only the 68040 has";
    }
    return "";
}

}  // namespace vsl::builtin
