#pragma once
// Floppy images the core tests boot: new OFS volumes made by our own file-system library, given the
// standard boot block (the one a format writes on an Amiga: it finds dos.library and starts it); and
// the small helpers the tests that boot them share.

#include "core/disk/amigafs/Formatter.h"
#include "tests/amigacore/CommandOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vsl::testing {

struct DiskFile {
    std::string path;  // "name" in the root or "Dir/name" one folder deep
    std::vector<uint8_t> bytes;
};

// The image of a bootable floppy named "Vislanto" holding the files, DD (901120 bytes) unless
// `imageBytes` asks for HD (1802240); empty with `error` filled when our library refuses a step.
std::vector<uint8_t> MakeBootableImage(const std::vector<DiskFile>& files, std::string& error,
                                       size_t imageBytes = 901120);

// A hard-disk image of 4 MiB with a Rigid Disk Block (32 sectors a track, one surface) and two
// partitions formatted by our library: DH0 ("Boot", bootable, holding S/startup-sequence with
// `startup` and "drivetest" with `program`) and DH1 ("Data", holding "Second"), saved at `path`;
// false with `error` filled when a step fails.
bool MakePartitionedDisk(const std::filesystem::path& path, const std::vector<uint8_t>& program,
                         const std::string& startup, std::string& error);
// The sectors of an image held in memory, for our file-system library's formatter.
vsl::core::amigafs::SectorIo MemoryIo(std::vector<uint8_t>& image);

// The same floppy with another file-system flags byte ("DOS\2" for OFS-INTL: 2) and the standard boot
// block made again for it; empty with `error` filled when it cannot be. Names the flags change the
// hash of (international letters) must not be on it.
std::vector<uint8_t> WithDosFlags(std::vector<uint8_t> image, uint8_t flags, std::string& error);

// The 512 bytes of the first data block of the first file named `name` on a floppy, found by reading
// the blocks here (a file header: type 2, secondary type -3, that name; its first data block at byte
// 16); empty when there is none.
std::vector<uint8_t> FirstDataBlockOf(const std::vector<uint8_t>& image, const std::string& name);

// Writes an image to a file; false when it cannot.
bool WriteImage(const std::string& path, const std::vector<uint8_t>& image);

std::vector<uint8_t> Bytes(const std::string& text);

// Why a test that boots AROS, and runs the named disk test programs of `programFolder`, cannot run in
// this build; empty when it can.
inline std::string ArosProgramsMissing(const std::string& programFolder = "",
                                       const std::vector<std::string>& programs = {})
{
    if (!std::filesystem::exists(std::string(VSL_BINARY_DIR) + "/bin/emulation/aros-amiga-m68k-rom.bin"))
        return "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    for (const std::string& program : programs) {
        if (!std::filesystem::exists(programFolder + "/" + program))
            return "the disk test programs were not built (scripts/setup.sh installs m68k-linux-gnu-gcc)";
    }
    return "";
}

// A file's bytes (a built disk test program, a saved image); empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A bootable floppy whose startup-sequence runs the disk test program `name` of `programFolder`.
inline std::vector<uint8_t> MakeProgramDisk(const std::string& programFolder, const std::string& name,
                                            std::string& error)
{
    return MakeBootableImage({{"S/startup-sequence", Bytes("Stack 20000\nDF0:" + name + "\n")},
                              {name, ReadFile(programFolder + "/" + name)}},
                             error);
}

// The symbols of an ELF file by name, at their link addresses (m68k-linux-gnu-nm).
inline std::map<std::string, uint32_t> ElfSymbols(const std::string& elf)
{
    std::map<std::string, uint32_t> symbols;
    std::istringstream nm(CommandOutput("m68k-linux-gnu-nm " + elf));
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) symbols[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    }
    return symbols;
}

// The ELF's symbols and its sections' starts ("section.text", ...), all link addresses.
inline std::map<std::string, uint32_t> ElfAddresses(const std::string& elf)
{
    std::map<std::string, uint32_t> out = ElfSymbols(elf);
    std::istringstream sections(CommandOutput("m68k-linux-gnu-objdump -h " + elf));
    static const std::regex kSection(R"(^\s*\d+\s+(\.\w+)\s+[0-9a-f]+\s+([0-9a-f]+)\s)");
    for (std::string line; std::getline(sections, line);) {
        std::smatch match;
        if (std::regex_search(line, match, kSection))
            out["section" + match[1].str()] = static_cast<uint32_t>(std::stoul(match[2], nullptr, 16));
    }
    return out;
}

// The names objdump's disassembly of an ELF puts beside absolute operands: the instruction's
// address, the operand's, and the name as "name" or "name+offset" (the offset in decimal).
struct ObjdumpOperand {
    uint32_t instruction = 0;
    uint32_t operand = 0;
    std::string name;
};
inline std::vector<ObjdumpOperand> ObjdumpOperandNames(const std::string& elf)
{
    std::vector<ObjdumpOperand> names;
    std::istringstream listing(CommandOutput("m68k-linux-gnu-objdump -d " + elf));
    static const std::regex kRow(R"(^([0-9a-f]{8}):\s)"),
        kOperand(R"(([0-9a-f]{8}) <([A-Za-z_][\w.]*)(\+0x([0-9a-f]+))?>)");
    for (std::string line; std::getline(listing, line);) {
        std::smatch row;
        if (!std::regex_search(line, row, kRow)) continue;
        const uint32_t at = static_cast<uint32_t>(std::stoul(row[1].str(), nullptr, 16));
        for (std::sregex_iterator it(line.begin() + row.length(0), line.end(), kOperand), end; it != end; ++it) {
            const std::smatch& m = *it;
            names.push_back({at, static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)),
                             m[2].str() + (m[3].matched ? "+" + std::to_string(std::stoul(m[4].str(), nullptr, 16))
                                                        : std::string())});
        }
    }
    return names;
}

}  // namespace vsl::testing
