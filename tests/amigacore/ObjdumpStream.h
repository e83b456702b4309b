#pragma once
// Our disassembler against binutils' objdump over a stream that holds every first word with sets of
// extension words: the 68000 and the 68020 comparisons share the stream's making, objdump's reading
// and the report, and differ only in the CPU, the words left out and the extension words.

#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/ObjdumpNotation.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace vsl::test::objdump {

// objdump's instructions by address, read from the output of its command.
inline std::map<uint32_t, std::string> Objdump(const std::string& command)
{
    std::map<uint32_t, std::string> theirs;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return theirs;
    static const std::regex line(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t(.*)$)");
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) {
        std::string text = buffer.data();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            std::string instruction = m[2];
            while (!instruction.empty() && instruction.back() == ' ') instruction.pop_back();
            theirs[static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16))] = instruction;
        }
    }
    ::pclose(pipe);
    return theirs;
}

struct StreamComparison {
    std::map<uint32_t, Ours> ours;  // every instruction of the stream by its address
    bool objdumpRead = false;       // objdump ran and printed instructions
    int mismatches = 0;
    std::string report;  // the first 60 mismatches, every one with VSL_DISASM_ALL set
};

// Disassembles every first word that `leftOut` does not name, once after another with each set of
// extension words (NOPs after them), as `cpu`; objdump -m `machine` reads the same bytes, and each
// instruction's text (in objdump's notation) and length must be objdump's.
template <size_t N>
StreamComparison CompareEveryFirstWord(const std::vector<std::array<uint16_t, N>>& sets, bool (*leftOut)(uint32_t),
                                       builtin::M68kDisassembler::Cpu cpu, const std::string& machine)
{
    StreamComparison result;
    std::vector<uint8_t> stream;
    for (const auto& extensions : sets) {
        for (uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
            if (leftOut(opcode)) continue;
            const uint32_t address = static_cast<uint32_t>(stream.size());
            auto read = [&](uint32_t at) -> uint16_t {
                const uint32_t index = (at - address) / 2;
                return index == 0 ? static_cast<uint16_t>(opcode) : index <= N ? extensions[index - 1] : 0x4E71;
            };
            const auto ours = builtin::M68kDisassembler::Disassemble(address, read, nullptr, cpu);
            for (uint32_t offset = 0; offset < ours.length; offset += 2) {
                const uint16_t word = read(address + offset);
                stream.push_back(static_cast<uint8_t>(word >> 8));
                stream.push_back(static_cast<uint8_t>(word));
            }
            result.ours[address] = {ours.text, ours.length, static_cast<uint16_t>(opcode)};
        }
    }

    // objdump reads a few bytes past the last instruction; NOPs there are disassembled but not compared.
    const size_t comparedSize = stream.size();
    for (size_t i = 0; i < N + 2; ++i) {
        stream.push_back(0x4E);
        stream.push_back(0x71);
    }
    std::string folder = (std::filesystem::temp_directory_path() / "vsl_disasm_XXXXXX").string();
    if (!::mkdtemp(folder.data())) return result;
    const std::string binary = folder + "/stream.bin";
    std::ofstream(binary, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    // 22 bytes: the longest 68020 instruction stays on one line.
    const std::map<uint32_t, std::string> theirs =
        Objdump("m68k-linux-gnu-objdump -b binary -m " + machine + " -D -z --insn-width=22 '" + binary + "'");
    std::filesystem::remove_all(folder);
    result.objdumpRead = !theirs.empty();

    for (const auto& [address, mine] : result.ours) {
        const auto it = theirs.find(address);
        const std::string expected = it == theirs.end() ? "<no instruction at this address>" : it->second;
        // objdump's length is the distance to its next line.
        uint32_t theirLength = 0;
        if (it != theirs.end()) {
            const auto next = std::next(it);
            theirLength = (next == theirs.end() ? static_cast<uint32_t>(comparedSize) : next->first) - address;
        }
        const std::string mapped = ToObjdumpSyntax(mine, address);
        if (mapped == expected && theirLength == mine.length) continue;
        if (++result.mismatches <= (std::getenv("VSL_DISASM_ALL") ? 1000000 : 60)) {
            char head[64];
            std::snprintf(head, sizeof head, "%06X op %04X: ", address, mine.opcode);
            result.report += head + mine.text + " -> '" + mapped + "' (" + std::to_string(mine.length) +
                             ") vs objdump '" + expected + "' (" + std::to_string(theirLength) + ")\n";
        }
    }
    return result;
}

// Assembles a table of `lines` with m68k-linux-gnu-as -m`cpu` (Motorola syntax, register prefixes
// optional) and compares every instruction, as `ourCpu` reads it, with objdump -m`cpu`'s reading and
// length; `also` is called with the reader, each instruction's address, our text, its index and its
// line. Returns the report of the mismatches (empty: none), or why the table could not be made.
template <size_t N, typename Also>
std::string CompareTable(const std::filesystem::path& folder, const char* const (&lines)[N], const std::string& cpu,
                         builtin::M68kDisassembler::Cpu ourCpu, Also also)
{
    {
        std::ofstream source(folder / "lines.s");
        source << " .text\n";
        for (const char* line : lines) source << " " << line << "\n";
        source << " nop\n nop\n nop\n nop\n nop\n nop\n";
    }
    const std::string f = folder.string();
    for (const std::string& step :
         {"m68k-linux-gnu-as -m" + cpu + " --register-prefix-optional -o " + f + "/lines.o " + f + "/lines.s",
          "m68k-linux-gnu-objcopy -O binary -j .text " + f + "/lines.o " + f + "/lines.bin"}) {
        const std::string failure = vsl::testing::CommandFailure(step);
        if (!failure.empty()) return step + "\n" + failure;
    }
    std::ifstream in(folder / "lines.bin", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::map<uint32_t, std::string> theirs =
        Objdump("m68k-linux-gnu-objdump -b binary -m m68k:" + cpu + " -D -z --insn-width=22 '" + f + "/lines.bin'");
    if (theirs.empty()) return "objdump produced no output";
    const auto read = [&bytes](uint32_t at) -> uint16_t {
        return at + 1 < bytes.size() ? static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]) : 0x4E71;
    };
    uint32_t address = 0;
    std::string report;
    size_t index = 0;
    for (const char* line : lines) {
        const auto ours = builtin::M68kDisassembler::Disassemble(address, read, nullptr, ourCpu);
        const Ours mine{ours.text, ours.length, read(address)};
        const std::string mapped = ToObjdumpSyntax(mine, address);
        const auto it = theirs.find(address);
        const std::string expected = it == theirs.end() ? "<no instruction here>" : it->second;
        const auto next = it == theirs.end() ? theirs.end() : std::next(it);
        const uint32_t theirLength = next == theirs.end() ? 0 : next->first - address;
        if (mapped != expected || theirLength != ours.length) {
            char head[32];
            std::snprintf(head, sizeof head, "%04X: ", address);
            report += head + std::string(line) + ": " + ours.text + " -> '" + mapped + "' (" +
                      std::to_string(ours.length) + ") vs objdump '" + expected + "' (" + std::to_string(theirLength) +
                      ")\n";
        }
        also(read, address, ours.text, index, line);
        address += theirLength ? theirLength : ours.length;
        ++index;
    }
    return report;
}

}  // namespace vsl::test::objdump
