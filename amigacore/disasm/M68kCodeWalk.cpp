#include "amigacore/disasm/M68kCodeWalk.h"

#include "amigacore/disasm/M68kDisassembler.h"

#include <algorithm>
#include <set>

namespace vsl::builtin {

std::optional<M68kCodeWalk::Found> M68kCodeWalk::FirstNot68000(const std::vector<uint8_t>& bytes, uint32_t size,
                                                               const std::vector<uint32_t>& entries,
                                                               const std::vector<uint32_t>& relocated)
{
    size = std::min<uint32_t>(size, uint32_t(bytes.size()));
    const auto word = [&](uint32_t at) -> uint16_t {
        return at + 1 < size ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(0);
    };
    const M68kDisassembler::WordReader read = word;
    std::vector<uint32_t> pending(entries.begin(), entries.end());
    std::set<uint32_t> seen;
    const auto follow = [&](uint32_t target) {
        if ((target & 1) == 0 && target < size) pending.push_back(target);
    };
    constexpr size_t kMostInstructions = 1u << 22;  // a bound for any code a program can hold
    while (!pending.empty() && seen.size() < kMostInstructions) {
        uint32_t at = pending.back();
        pending.pop_back();
        while ((at & 1) == 0 && at + 1 < size && seen.insert(at).second) {
            const M68kDisassembler::Result as68020 =
                M68kDisassembler::Disassemble(at, read, nullptr, M68kDisassembler::Cpu::MC68020);
            const M68kDisassembler::Result as68000 =
                M68kDisassembler::Disassemble(at, read, nullptr, M68kDisassembler::Cpu::MC68000);
            const bool known020 = as68020.text.rfind("DC.W", 0) != 0, known000 = as68000.text.rfind("DC.W", 0) != 0;
            if (known020 && !known000) return Found{at, as68020.text};
            if (!known000) break;
            const uint16_t op = word(at);
            const auto displacement16 = [&] { return uint32_t(int32_t(int16_t(word(at + 2)))); };
            if (op == 0x4E75 || op == 0x4E73 || op == 0x4E77 || op == 0x4AFC) break;  // RTS RTE RTR ILLEGAL
            if ((op & 0xF000) == 0x6000) {                                            // BRA, BSR, Bcc
                const uint8_t byte = op & 0xFF;
                follow(byte == 0 ? at + 2 + displacement16() : at + 2 + uint32_t(int32_t(int8_t(byte))));
                if ((op & 0xFF00) == 0x6000) break;
            } else if ((op & 0xF0F8) == 0x50C8) {  // DBcc
                follow(at + 2 + displacement16());
            } else if (op == 0x4EFA || op == 0x4EBA) {  // JMP / JSR (d16,PC)
                follow(at + 2 + displacement16());
                if (op == 0x4EFA) break;
            } else if (op == 0x4EFB) {  // JMP (d8,PC,Xn): a table of word offsets from its end may follow
                const uint16_t extension = word(at + 2);
                if ((extension & 0x0100) == 0 && (extension & 0xFF) == 2) {
                    const uint32_t table = at + 4;
                    uint32_t end = size;
                    for (uint32_t entry = table; entry < end && entry + 1 < size; entry += 2) {
                        const uint32_t target = table + uint32_t(int32_t(int16_t(word(entry))));
                        if ((target & 1) != 0 || target <= entry || target >= size) break;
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
            at += as68000.length;
        }
    }
    return std::nullopt;
}

}  // namespace vsl::builtin
