// The names the program's ELF gives code and data addresses, held against gdb-multiarch's own
// `info symbol` on the same ELF: the disk test programs mix C functions and objects with the start-up
// glue's plain assembler labels (what `.globl` without `.type` gives), locals among them. Every
// symbol's address and a few bytes into it are asked, in code and in data. Where several symbols
// start at one data address (the glue's SysBase where the linker's __bss_start is), the name
// objdump's disassembly gives the operand is the judge: gdb's `info symbol` takes the boundary.

#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfImage.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

using vsl::core::DebugSymbols;
using vsl::core::FunctionSymbol;
using vsl::testing::CommandOutput;

const std::string kPrograms = VSL_DISK_PROGRAMS;

// gdb's "name + 4 in section .bss" as "name+4"; "-" where it names nothing.
std::string GdbName(const std::string& line)
{
    static const std::regex kNamed(R"(^(\S+)( \+ (\d+))? in section \S+)");
    std::smatch match;
    if (!std::regex_search(line, match, kNamed)) return "-";
    return match[1].str() + (match[2].matched ? "+" + match[3].str() : "");
}

TEST(DebugSymbolsPeerTest, CodeAndDataAddressesAreNamedAsGdbNamesThem)
{
    if (CommandOutput("command -v gdb-multiarch").empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
    for (const char* program : {"debugtest", "gdbtest", "revtest"}) {
        SCOPED_TRACE(program);
        const std::string elf = kPrograms + "/" + program + ".elf";
        if (!std::filesystem::exists(elf)) GTEST_SKIP() << elf << " was not built";
        DebugSymbols symbols;
        ASSERT_TRUE(symbols.LoadFromElf(elf));
        // The glue's labels are code symbols: a plain label is no function to the ELF.
        const auto named = [](const std::vector<FunctionSymbol>& list, const std::string& name) {
            return std::any_of(list.begin(), list.end(), [&](const FunctionSymbol& s) { return s.name == name; });
        };
        EXPECT_TRUE(named(symbols.symbols(), "_start") && named(symbols.symbols(), "PutDebugChar"));
        EXPECT_TRUE(named(symbols.dataSymbols(), "SysBase"));
        EXPECT_FALSE(named(symbols.symbols(), "SysBase"));
        // The glue stores the system's base in SysBase, where the linker's __bss_start also is (nm lists
        // both at one address); objdump names the store's operand SysBase, and so do we.
        const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(elf);
        ASSERT_TRUE(nm.count("SysBase") && nm.count("__bss_start"));
        std::map<uint32_t, std::string> objdump;
        for (const vsl::testing::ObjdumpOperand& o : vsl::testing::ObjdumpOperandNames(elf))
            objdump[o.operand] = o.name;
        ASSERT_TRUE(objdump.count(nm.at("SysBase"))) << "objdump names no operand at SysBase";
        EXPECT_EQ(objdump.at(nm.at("SysBase")), "SysBase");
        EXPECT_EQ(symbols.DataNameAt(nm.at("SysBase")), "SysBase");
        // Each name nm lists that we keep is found by its name where nm puts it.
        for (const auto& [name, address] : nm) {
            const FunctionSymbol* found = symbols.FindByName(name);
            if (named(symbols.symbols(), name) || named(symbols.dataSymbols(), name)) {
                ASSERT_NE(found, nullptr) << name;
                EXPECT_EQ(found->address, address) << name;
            }
        }
        EXPECT_EQ(symbols.FindByName("NoSuchName"), nullptr);
        struct Ask {
            uint32_t address;
            bool code;
        };
        std::vector<Ask> asks;
        for (const FunctionSymbol& s : symbols.symbols())
            for (const uint32_t offset : {0u, 2u}) asks.push_back({s.address + offset, true});
        for (const FunctionSymbol& s : symbols.dataSymbols())
            for (const uint32_t offset : {0u, 1u, 2u, 5u}) asks.push_back({s.address + offset, false});
        // Only addresses inside a section the program loads: gdb names nothing beyond them.
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(vsl::core::ElfImage::ReadFile(elf, bytes));
        vsl::core::ElfImage image;
        ASSERT_TRUE(image.Open(bytes, vsl::core::ElfImage::Order::Either, false));
        std::erase_if(asks, [&](const Ask& ask) {
            return std::none_of(image.Sections().begin(), image.Sections().end(), [&](const auto& section) {
                return (section.flags & 2) != 0 && ask.address - section.address < section.size;
            });
        });
        ASSERT_GT(asks.size(), 40u);
        const std::filesystem::path script =
            std::filesystem::temp_directory_path() / ("symbols_" + std::to_string(::getpid()) + ".gdb");
        {
            std::ofstream out(script);
            for (const Ask& ask : asks) out << "echo @\\n\ninfo symbol " << ask.address << "\n";
        }
        const std::string said = CommandOutput("gdb-multiarch -batch -nx -x " + script.string() + " " + elf + " 2>&1");
        std::filesystem::remove(script);
        std::vector<std::string> answers;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);) {
            if (line == "@") {
                answers.push_back("-");
            } else if (!answers.empty() && answers.back() == "-") {
                answers.back() = GdbName(line);
            }
        }
        ASSERT_EQ(answers.size(), asks.size()) << said.substr(0, 2000);
        int differing = 0;
        for (size_t i = 0; i < asks.size(); ++i) {
            std::string ours = "-";
            if (asks[i].code) {
                if (const FunctionSymbol* s = symbols.ResolvePc(asks[i].address))
                    ours =
                        s->name + (asks[i].address == s->address ? std::string()
                                                                 : "+" + std::to_string(asks[i].address - s->address));
            } else if (const std::string data = symbols.DataNameAt(asks[i].address); !data.empty()) {
                ours = data;
            }
            std::string judge = answers[i];
            if (const auto operand = objdump.find(asks[i].address); !asks[i].code && operand != objdump.end())
                judge = operand->second;
            if (ours != judge && ++differing <= 10)
                ADD_FAILURE() << std::hex << asks[i].address << (asks[i].code ? " (code)" : " (data)") << ": ours "
                              << ours << ", gdb " << answers[i] << ", objdump " << judge;
        }
        EXPECT_EQ(differing, 0) << "of " << asks.size() << " addresses";
        EXPECT_LT(std::count(answers.begin(), answers.end(), "-"), long(asks.size() / 4)) << said.substr(0, 2000);
    }
}

}  // namespace
