// The frontend's debugger helpers that need no machine: the disassembly line helpers, the extended
// register catalogue, the machine configuration decoding and the KPrintF text traps.

#include "emulator/CpuRegisterCatalog.h"
#include "emulator/Disassembler.h"
#include "emulator/KprintfBreakpoints.h"
#include "emulator/MachineConfigDecoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace {

using vsl::core::Disassembler;

TEST(DebuggerHelpersTest, DisassemblyLinesAreFormattedAndPickedApart)
{
    Disassembler::Line line{0xFC00D2, 0xFC00D4, "RTS", "4E75"};
    EXPECT_EQ(Disassembler::FormatLine(line), "00FC00D2: 4E75" + std::string(22, ' ') + "RTS");
    line.bytes = std::string(40, '0');
    EXPECT_EQ(Disassembler::FormatLine(line), "00FC00D2: " + line.bytes + " RTS");

    EXPECT_EQ(Disassembler::LeadingOpcode("  bne.s $fe").mnemonic, "BNE");
    EXPECT_EQ(Disassembler::LeadingOpcode("  bne.s $fe").size, 'S');
    EXPECT_EQ(Disassembler::LeadingOpcode("nop").size, 0);
    EXPECT_EQ(Disassembler::LeadingOpcode("   ").mnemonic, "");
    EXPECT_FALSE(Disassembler::IsConditionCode("ne"));
    EXPECT_TRUE(Disassembler::IsConditionCode("NE"));
    EXPECT_FALSE(Disassembler::IsConditionCode(""));
    EXPECT_TRUE(Disassembler::IsSectionEnd("BRA.S $0010"));
    EXPECT_TRUE(Disassembler::IsSectionEnd("JMP (A0)"));
    EXPECT_FALSE(Disassembler::IsSectionEnd("BSR.W $0010"));
    EXPECT_FALSE(Disassembler::IsSectionEnd("JSR (A0)"));

    struct Branch {
        const char* text;
        uint32_t pc;
        bool ok;
        uint32_t target;
        bool conditional;
    };
    const Branch branches[] = {
        {"BNE.B #$FE", 0x1000, true, 0x1000, true},
        {"BRA.W $0010", 0x2000, true, 0x2012, false},
        {"DBF D0,$FFFC", 0x3000, true, 0x2FFE, true},
        {"BSR.L $00001000", 0x4000, true, 0x5002, false},
        {"JMP $00FC0000", 0x5000, false, 0, false},
        {"BNE.B", 0x5000, false, 0, false},
        {"BNE.B #$F0 == $0007F000", 0x7F00E, true, 0x7F000, true},
        {"BRA.W #$7000 == $00007102", 0x100, true, 0x7102, false},
    };
    for (const Branch& b : branches) {
        uint32_t target = 0;
        bool conditional = false;
        EXPECT_EQ(Disassembler::ParseRelativeBranch(b.text, b.pc, target, conditional), b.ok) << b.text;
        if (!b.ok) continue;
        EXPECT_EQ(target, b.target) << b.text;
        EXPECT_EQ(conditional, b.conditional) << b.text;
    }

    EXPECT_EQ(Disassembler::WithoutLiveAnnotations("MOVE.L (A0) == $00C01234 [0000ABCD],D0"), "MOVE.L (A0),D0");
    EXPECT_EQ(Disassembler::WithoutLiveAnnotations("LEA (PC,$0010) == $00FC0124,A0"), "LEA (PC,$0010) == $00FC0124,A0");
    EXPECT_EQ(Disassembler::WithoutLiveAnnotations("MOVE.W $00DFF006 [1234],D0"), "MOVE.W $00DFF006,D0");
    EXPECT_EQ(Disassembler::WithoutLiveAnnotations("X [123],D0"), "X [123],D0") << "three digits is no annotation";
    EXPECT_EQ(Disassembler::WithoutLiveAnnotations("X [1234,D0"), "X [1234,D0");
}

TEST(DebuggerHelpersTest, DisassemblerRunsStopAtTheEndFailuresAndNoProgress)
{
    // Two-byte instructions, "???" for an empty text, nothing at $100.
    const Disassembler counting([](uint32_t address, char* text, int, char* bytes, int, uint32_t& next) {
        if (address >= 0x100) return false;
        if (address != 0x10) std::strcpy(text, "NOP");
        std::strcpy(bytes, "4E71  ");
        next = address + 2;
        return true;
    });
    Disassembler::Line line;
    ASSERT_TRUE(counting.DisassembleOne(0x10, line));
    EXPECT_EQ(line.text, "???");
    EXPECT_EQ(line.bytes, "4E71");
    EXPECT_EQ(counting.DisassembleRange(0x20, 5, std::nullopt).size(), 5u);
    EXPECT_EQ(counting.DisassembleRange(0x20, 5, 0x24).size(), 3u) << "a line starting at the end is included";
    EXPECT_TRUE(counting.DisassembleRange(0x20, 5, 0x1F).empty());
    EXPECT_EQ(counting.DisassembleRange(0xFC, 10, std::nullopt).size(), 2u);
    EXPECT_TRUE(counting.DisassembleRange(0x20, 0, std::nullopt).empty());
    const Disassembler stuck([](uint32_t address, char*, int, char*, int, uint32_t& next) {
        next = address;
        return true;
    });
    EXPECT_TRUE(stuck.DisassembleRange(0x20, 5, std::nullopt).empty());
    EXPECT_FALSE(Disassembler(nullptr).DisassembleOne(0, line));
}

TEST(DebuggerHelpersTest, RegisterCatalogueNamesModelsAndSaysNoneOnA68000)
{
    using namespace vsl::core;
    ASSERT_EQ(CpuRegisterCatalog().size(), 32u);
    EXPECT_EQ(FindCpuRegister("ssp"), &GetCpuRegister(kRegIsp));
    EXPECT_EQ(FindCpuRegister("fp3")->name, std::string("FP3"));
    EXPECT_EQ(FindCpuRegister("busc"), &GetCpuRegister(kRegBuscr));
    EXPECT_EQ(FindCpuRegister(""), nullptr);
    const std::pair<CpuRegId, const char*> supported[] = {
        {kRegUsp, "every 680x0"}, {kRegVbr, "68010+"},         {kRegFp0, "68020+ with an FPU"}, {kRegTt0, "68030"},
        {kRegPcr, "68060"},       {kRegCaar, "68020 / 68030"}, {kRegMmusr, "68030 / 68040"},
    };
    for (const auto& [id, text] : supported) EXPECT_EQ(SupportedOnText(GetCpuRegister(id)), text) << id;
    EXPECT_EQ(NotOnCpuText(GetCpuRegister(kRegFp0), 68020), "FP0: no FPU fitted (68020+ with an FPU)");
    EXPECT_EQ(NotOnCpuText(GetCpuRegister(kRegPcr), 68030), "PCR: not on a 68030 (68060)");

    // The block a 68000 core hands over: its stacks, and no control, MMU or FPU register at all.
    CpuExtRaw raw;
    const uint32_t fields[][2] = {{0, 592}, {4, 68000}, {20, 1}, {28, 7}, {36, 0x1234}, {40, 0xC0FFEE}};
    for (const auto& [offset, value] : fields) std::memcpy(raw.bytes.data() + offset, &value, 4);
    EXPECT_FALSE(ParseCpuExtState(raw, 591)) << "too short";
    const std::optional<CpuExtendedState> state = ParseCpuExtState(raw, 592);
    ASSERT_TRUE(state);
    EXPECT_EQ(ActiveStackName(*state), "SSP");
    EXPECT_EQ(FormatCpuRegister(ReadCpuRegister(*state, GetCpuRegister(kRegIsp))), "00C0FFEE");
    EXPECT_EQ(UaeSettableName(*state, GetCpuRegister(kRegIsp)), std::string("A7"));
    for (const CpuRegDef& def : CpuRegisterCatalog()) {
        if (def.id == kRegUsp || def.id == kRegIsp) continue;
        EXPECT_FALSE(ReadCpuRegister(*state, def).valid) << def.name;
        EXPECT_FALSE(CpuHasRegister(def, 68000, false)) << def.name;
    }
    raw.bytes[0] = 0x51;  // another size
    EXPECT_FALSE(ParseCpuExtState(raw, 592));

    CpuExtendedState mmu;
    mmu.cpuModel = 68030;
    mmu.controlValid = ~0u;
    mmu.crp = 0x0123456789ABCDEFull;
    EXPECT_FALSE(ReadCpuRegister(mmu, GetCpuRegister(kRegTc)).valid) << "the 68030 block is not valid";
    mmu.mmu030Valid = true;
    EXPECT_EQ(FormatCpuRegister(ReadCpuRegister(mmu, GetCpuRegister(kRegCrp))), "01234567:89ABCDEF");
    EXPECT_EQ(DecodeFpcr(0), "prec X round RN enable -");
    EXPECT_EQ(DecodeFpsr((1u << 23) | (5u << 16)), "N=0 Z=0 I=0 NAN=0 Q=-5 exc - acc -");
    EXPECT_EQ(FpuName(68882, 68030), "68882");
    EXPECT_EQ(FpuName(68040, 68040), "68040 internal");
    EXPECT_EQ(FpuName(0, 68000), "None");
}

TEST(DebuggerHelpersTest, MachineConfigurationDecodes)
{
    using namespace vsl::core;
    const int32_t values[10] = {0, 5, 3, 1, 4, 68000, 0, 0, 0, 1};
    EXPECT_FALSE(ParseMachineConfig(values, 9).valid);
    EXPECT_EQ(ParseMachineConfig(values, 9).cpuModel, 0);
    const MachineConfig config = ParseMachineConfig(values, 10);
    ASSERT_TRUE(config.valid);
    EXPECT_EQ(ChipsetName(config.chipset), "OCS");
    EXPECT_STREQ(ChipsetCompatibleName(config.chipsetExtra), "A500");
    EXPECT_STREQ(AgnusModelName(config.agnusModel), "OCS");
    EXPECT_STREQ(AgnusSizeName(config.agnusSize), "512K");
    EXPECT_STREQ(DeniseModelName(config.deniseModel), "OCS");
    EXPECT_EQ(MmuName(config), "None");
    EXPECT_EQ(AddressBits(config), 24);
    EXPECT_EQ(ChipsetName(3), "ECS");
    EXPECT_EQ(ChipsetName(5), "AGA");
    EXPECT_STREQ(ChipsetCompatibleName(0), "-");
    EXPECT_STREQ(ChipsetCompatibleName(18), "?");
    EXPECT_STREQ(ChipsetCompatibleName(-1), "?");
    EXPECT_STREQ(FindMachineSettingByKeyword("agnussize")->key, "puae_agnus_size");
    EXPECT_STREQ(FindMachineSettingByKeyword("AGNUS")->key, "puae_agnus_model");
    EXPECT_EQ(FindMachineSettingByKeyword("CPU"), nullptr);
    MachineConfig wide = config;
    wide.cpuModel = 68020;
    EXPECT_EQ(AddressBits(wide), 24);
    wide.cpuModel = 68030;
    wide.address24 = false;
    EXPECT_EQ(AddressBits(wide), 32);
}

TEST(DebuggerHelpersTest, KprintfTrapsMatchInOrderAndOneShotsGo)
{
    using vsl::core::KprintfMatch;
    vsl::core::KprintfBreakpoints traps;
    const int32_t boot = traps.Add("boot", KprintfMatch::Contains, false, false);
    EXPECT_NE(boot, 0);
    EXPECT_EQ(traps.Add("boot", KprintfMatch::Contains, false, true), 0) << "a duplicate";
    EXPECT_NE(traps.Add("boot", KprintfMatch::Contains, true, false), 0);
    EXPECT_EQ(traps.Add("(", KprintfMatch::Regex, true, false), 0);
    const int32_t next = traps.Add("^dos", KprintfMatch::Regex, true, true);
    EXPECT_EQ(next, boot + 2) << "a refused expression gives its id back";
    EXPECT_EQ(traps.Add("", KprintfMatch::Exact, true, false), 0);

    EXPECT_EQ(traps.MatchLine("REBOOTING")->id, static_cast<uint32_t>(boot));
    EXPECT_FALSE(traps.MatchLine("my dos"));
    EXPECT_EQ(traps.MatchLine("dos.library open")->id, static_cast<uint32_t>(next));
    EXPECT_FALSE(traps.MatchLine("dos.library open")) << "the one-shot is gone";
    EXPECT_EQ(traps.Find(boot)->hits, 1u);
    EXPECT_EQ(traps.Find(boot)->lastLine, "REBOOTING");

    vsl::core::KprintfBreakpoints exact;
    exact.Add("ok", KprintfMatch::Exact, true, false);
    EXPECT_FALSE(exact.MatchLine("ok "));
    EXPECT_TRUE(exact.MatchLine("ok"));
    exact.Clear();
    exact.Add("ok", KprintfMatch::Prefix, true, false);
    EXPECT_TRUE(exact.MatchLine("ok "));
    EXPECT_FALSE(exact.MatchLine(""));
}

}  // namespace

TEST(DebuggerHelpersTest, KprintfTrapsExportAndImportWithoutTheirCounters)
{
    vsl::core::KprintfBreakpoints traps;
    ASSERT_EQ(traps.Add("boot", vsl::core::KprintfMatch::Contains, false, false), 1);
    ASSERT_EQ(traps.Add("^dos", vsl::core::KprintfMatch::Regex, true, true), 2);
    ASSERT_EQ(traps.Add("ok", vsl::core::KprintfMatch::Prefix, false, false), 3);
    traps.SetEnabled(3, false);
    ASSERT_TRUE(traps.MatchLine("reboot"));
    const nlohmann::json exported = traps.Export();
    EXPECT_EQ(exported, nlohmann::json::parse(R"([
        {"text": "boot", "match": "contains", "caseSensitive": false, "enabled": true},
        {"text": "^dos", "match": "regex", "caseSensitive": true, "enabled": true, "oneShot": true},
        {"text": "ok", "match": "prefix", "caseSensitive": false, "enabled": false}])"));

    vsl::core::KprintfBreakpoints restored;
    restored.Add("gone", vsl::core::KprintfMatch::Exact, false, false);
    restored.Import(exported);
    ASSERT_EQ(restored.Rules().size(), 3u);
    EXPECT_EQ(restored.Rules()[0].id, 2) << "ids go on from the counter";
    EXPECT_EQ(restored.Rules()[0].hits, 0u);
    EXPECT_TRUE(restored.Rules()[0].lastLine.empty());
    EXPECT_EQ(restored.Export(), exported) << "a round trip changes nothing";

    // Elements of the wrong shape, empty texts, duplicates and bad expressions are dropped; an unknown
    // mode counts as contains; anything but an array leaves no rules.
    restored.Import(nlohmann::json::parse(R"([7, {"match": "exact"}, {"text": "a", "match": "weird"},
        {"text": "a"}, {"text": "(", "match": "regex"}, {"text": "b", "caseSensitive": "yes"}])"));
    ASSERT_EQ(restored.Rules().size(), 2u);
    EXPECT_EQ(restored.Rules()[0].match, vsl::core::KprintfMatch::Contains);
    EXPECT_FALSE(restored.Rules()[1].caseSensitive);
    restored.Import(nlohmann::json::object());
    EXPECT_TRUE(restored.Rules().empty());
}
