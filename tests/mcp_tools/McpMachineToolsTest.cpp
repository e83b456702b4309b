// The status tools over the real built-in core: the machine boots its ROM with a blank disk in
// DF0, and what the tools answer is checked against the ROM file on disk and the core's own state.

#include "core/settings/PrivateFeaturesFlag.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using vsl::AmigaEmulator;
using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string HexOf(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = offset; i < offset + count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

TEST(McpMachineTools, StatusRegistersAndMemoryOfARunningMachine)
{
    const std::vector<uint8_t> rom = ReadFile(kEmulationDir + "/aros-amiga-m68k-rom.bin");
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so") || rom.size() < 0x1000)
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (int frame = 0; frame < 50; ++frame) emulator.StepOneFrame(false);

    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    host.isRunning = [&emulator] { return emulator.IsRunning(); };
    host.appVersion = "0.9.3";
    McpToolHandler handler{std::move(host)};

    const Json status = handler.Handle("get_status", Json::object());
    EXPECT_EQ(status["coreLoaded"], true) << status;
    EXPECT_EQ(status["gameLoaded"], true) << status;
    EXPECT_EQ(status["running"], true) << status;
    EXPECT_GE(status["frameCount"].get<uint64_t>(), 50u) << status;
    EXPECT_TRUE(status["beam"].is_object()) << status;

    // The ROM region holds the ROM file, byte for byte.
    const Json regions = handler.Handle("list_memory_regions", Json::object())["regions"];
    Json romRegion;
    for (const Json& region : regions)
        if (region["name"] == "Kickstart ROM") romRegion = region;
    ASSERT_TRUE(romRegion.is_object()) << regions;
    EXPECT_EQ(romRegion["writable"], false);
    const uint32_t romBase = std::stoul(romRegion["base"].get<std::string>(), nullptr, 16);
    const Json dump =
        handler.Handle("read_memory", Json{{"addr", "$" + romRegion["base"].get<std::string>()}, {"len", 64}});
    EXPECT_EQ(dump["hex"], HexOf(rom, 0, 64)) << dump;
    EXPECT_FALSE(dump.contains("partial"));
    EXPECT_EQ(dump["len"], 64);
    EXPECT_EQ(handler.Handle("read_memory", Json{{"addr", romBase}, {"len", 0}}), (Json{{"error", "len must be > 0"}}));
    EXPECT_EQ(handler.Handle("read_memory", Json{{"addr", romBase}, {"len", 100000}})["len"], 8192);

    // CIA space reads where a chip select decodes and marks the rest.
    const Json cia = handler.Handle("read_memory", Json{{"addr", "$BFE001"}, {"len", 4}});
    EXPECT_EQ(cia["hex"].get<std::string>().substr(2, 2), "??") << cia;
    EXPECT_NE(cia["hex"].get<std::string>().substr(0, 2), "??") << cia;
    EXPECT_EQ(cia["partial"], true);
    EXPECT_TRUE(cia.contains("hint"));

    // The registers and the instruction at the PC agree with the core.
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emulator.GetCpuState(cpu));
    const Json registers = handler.Handle("get_registers", Json::object());
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08X", cpu.pc);
    EXPECT_EQ(registers["pc"], pc) << registers;
    EXPECT_EQ(registers["d"].size(), 8u);
    EXPECT_EQ(registers["flags"]["S"], (cpu.sr >> 13) & 1);
    EXPECT_EQ(registers["disasmAtPc"].get<std::string>().rfind(std::string(pc) + ": ", 0), 0u) << registers;
    const Json listing = handler.Handle("disassemble", Json{{"addr", cpu.pc}, {"count", 4}});
    ASSERT_EQ(listing["lines"].size(), 4u) << listing;
    EXPECT_EQ(listing["lines"][0]["addr"], pc);
    EXPECT_EQ(listing["start"], pc);
    const Json cias = handler.Handle("get_cia_registers", Json::object());
    EXPECT_EQ(cias["ciaa"].size(), 16u) << cias;
}

TEST(McpMachineTools, WritesReachChipMemoryAndTheChipsAndRefusalsWriteNothing)
{
    if (!std::filesystem::exists(kEmulationDir + "/puae_libretro.so"))
        GTEST_SKIP() << "the built-in core and its ROM are not built";
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(kEmulationDir + "/puae_libretro.so"));
    ASSERT_TRUE(emulator.LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (int frame = 0; frame < 10; ++frame) emulator.StepOneFrame(false);
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    int dirty = 0;
    host.markMemoryRegionsDirty = [&dirty] { ++dirty; };
    McpToolHandler handler{std::move(host)};
    const auto read = [&](uint32_t address, int length) {
        return handler.Handle("read_memory", Json{{"addr", address}, {"len", length}})["hex"].get<std::string>();
    };

    // Case, blanks and line breaks between the digits do not matter.
    EXPECT_EQ(handler.Handle("write_memory", Json{{"addr", "$70000"}, {"hex", "4e 75\nDE\tad"}}),
              (Json{{"addr", "00070000"}, {"ok", true}, {"written", 4}}));
    EXPECT_EQ(read(0x70000, 4), "4E75DEAD");
    EXPECT_EQ(dirty, 1);

    // Refusals: the memory reads as before, and the memory window is not told of a change.
    const std::string romBefore = read(0xF80000, 4);
    const struct {
        Json args;
        std::string error;
    } refusals[] = {
        {Json{{"addr", 0x70000}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", " \n"}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", "123"}}, "hex must be an even-length hex byte string"},
        {Json{{"addr", 0x70000}, {"hex", "zz00"}}, "invalid hex"},
        {Json{{"addr", 0x70000}, {"hex", "004g"}}, "invalid hex"},
        {Json{{"hex", "00"}}, "addr required"},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(handler.Handle("write_memory", refusal.args), (Json{{"error", refusal.error}})) << refusal.args;
    const Json rom = handler.Handle("write_memory", Json{{"addr", 0xF80000}, {"hex", "00000000"}});
    EXPECT_EQ(rom["error"].get<std::string>().rfind("write failed: ", 0), 0u) << rom;
    EXPECT_EQ(read(0xF80000, 4), romBefore);
    EXPECT_EQ(read(0x70000, 4), "4E75DEAD");
    EXPECT_EQ(dirty, 1);

    // A colour register, through the chips' own write.
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF180"}, {"value", "0x0F00"}}),
              (Json{{"ok", true}}));
    uint16_t colour = 0;
    ASSERT_TRUE(emulator.ReadCustomRegisterWord(0x180, colour));
    EXPECT_EQ(colour, 0x0F00);
    EXPECT_EQ(dirty, 2);
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF181"}, {"value", 1}}),
              (Json{{"error", "write_custom_register failed"}}));
    EXPECT_EQ(handler.Handle("write_custom_register", Json{{"addr", "$DFF180"}}), (Json{{"error", "value required"}}));
}
