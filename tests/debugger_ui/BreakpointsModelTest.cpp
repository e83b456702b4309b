// The Breakpoints window's model without a frame: the add dialog's checks and the entry each kind of
// form adds, the rows' type texts, the status line, clear by type and enable/disable all, the
// exception mask, and the breakpoint file written, read back and refused (the list unchanged).

#include "ui/debugger/BreakpointsModel.h"

#include "../disk/TestImages.h"
#include "tests/settings/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using vsl::core::BreakpointRegistry;
using vsl::ui::BreakpointsModel;

TEST(BreakpointsModel, TheAddDialogChecksWhatIsTypedAndAddsEachKind)
{
    const struct {
        const char* text;
        std::optional<uint32_t> value;
    } hex[] = {{"$c00", 0xC00},         {"0xC00", 0xC00},   {"  c00  ", 0xC00},    {"0x", std::nullopt},
               {"$", std::nullopt},     {"", std::nullopt}, {"12g", std::nullopt}, {"123456789", std::nullopt},
               {"FFFFFFFF", 0xFFFFFFFF}};
    for (const auto& h : hex) EXPECT_EQ(BreakpointsModel::ParseHex(h.text), h.value) << h.text;

    BreakpointsModel model;
    BreakpointRegistry registry;
    std::string error;
    model.form.address = "0x";
    EXPECT_FALSE(model.FormValid());
    EXPECT_EQ(model.FormMessage(), "Invalid hex address");
    EXPECT_FALSE(model.AddToRegistry(registry, error));

    // A plain PC breakpoint; the same one again is refused.
    model.form.address = " $c00 ";
    EXPECT_EQ(model.FormAddress(), "00000C00");
    EXPECT_TRUE(model.AddToRegistry(registry, error)) << error;
    EXPECT_FALSE(model.AddToRegistry(registry, error));

    // A condition without a value cannot be added; with one and no mask the mask is FFFFFFFF.
    model.ResetForm();
    model.form.address = "1000";
    model.form.condition = true;
    EXPECT_FALSE(model.FormValid());
    model.form.condValue = "7";
    model.form.condReg = 1;
    model.form.condOper = 1;
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;
    // An ignore count of 1 or one-shot take the conditional path too.
    model.ResetForm();
    model.form.address = "1004";
    model.form.ignoreCount = "1";
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;
    model.ResetForm();
    model.form.address = "1008";
    model.form.oneShot = true;
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;

    // Watchpoints: a range of $300 bytes, a value filter, a log.
    model.ResetForm();
    model.form.type = 2;
    model.form.size = 3;
    model.form.address = "2000";
    EXPECT_EQ(model.FormSize(), 2u) << "an empty length watches two bytes";
    model.form.length = "300";
    EXPECT_EQ(model.RangeText(), "Breaks on access to [$00002000, $00002300)");
    model.form.source = 1;
    model.form.valueFilter = true;
    model.form.value = "zz";
    EXPECT_EQ(model.FormMessage(), "Invalid hex value");
    EXPECT_FALSE(model.FormValid());
    model.form.value = "8200";
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;
    model.ResetForm();
    model.form.type = 3;
    model.form.size = 2;
    model.form.address = "3000";
    model.form.logHits = true;
    model.form.maxHits = "50";
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;

    const auto& entries = registry.Entries();
    ASSERT_EQ(entries.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"00000C00", "PC"},   {"00001000", "PC ?"},         {"00001004", "PC N"},
        {"00001008", "PC 1"}, {"00002000", "Write.$300*="}, {"00003000", "R+W.l~"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].address, expected[i].first);
        EXPECT_EQ(BreakpointsModel::TypeText(entries[i]), expected[i].second);
    }
    EXPECT_EQ(entries[1].condReg, "D1");
    EXPECT_EQ(entries[1].condOper, "!=");
    EXPECT_EQ(entries[1].condMask, 0xFFFFFFFFu);
    EXPECT_EQ(entries[4].size, 0x300);
    EXPECT_EQ(entries[4].source, "COP");
    EXPECT_EQ(entries[4].value, 0x8200u);
    EXPECT_EQ(entries[5].maxHits, 50u);
    EXPECT_EQ(BreakpointsModel::StatusText(registry), "6 breakpoints armed - none hit yet");

    // Enable/disable all, clear by type.
    registry.ExecuteToggle(0);
    BreakpointsModel::ToggleAll(registry);
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.enabled; }));
    BreakpointsModel::ToggleAll(registry);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.enabled; }));
    EXPECT_EQ(BreakpointsModel::StatusText(registry), "6 breakpoints, none enabled");
    registry.ClearAllByType("PC");
    EXPECT_EQ(registry.Entries().size(), 2u);
    EXPECT_EQ(registry.SelectedIndex(), -1);
    registry.ClearAllByType("");
    EXPECT_EQ(BreakpointsModel::StatusText(registry), "No breakpoints set");

    BreakpointsModel::SetExceptionBreak(registry, 2, true);
    BreakpointsModel::SetExceptionBreak(registry, 11, true);
    EXPECT_EQ(registry.ExceptionMask(), 0x804u);
    BreakpointsModel::SetExceptionBreak(registry, 2, false);
    BreakpointsModel::SetExceptionBreak(registry, 11, false);
    EXPECT_EQ(registry.ExceptionMask(), 0u);
}

// A watchpoint on a register picked by name: the address and width are the register's (COP1LC a
// long at $DFF080, DMACON a word at $DFF096, as the hardware manual places them), the entry carries the
// name, there is no address to type wrong, and Add keeps the register last picked for the next one.
// The rows' tooltips and the status line name the register hit.
TEST(BreakpointsModel, ANamedRegisterWatchpointTakesTheRegistersAddressWidthAndName)
{
    const auto& groups = vsl::ui::WatchRegisterGroups();
    ASSERT_FALSE(groups.empty());
    const auto indexOf = [&](const std::string& name) {
        for (size_t r = 0; r < groups[0].registers.size(); ++r)
            if (groups[0].registers[r].name == name) return int(r);
        return -1;
    };
    BreakpointsModel model;
    BreakpointRegistry registry;
    std::string error;
    model.form.type = 2;  // write
    model.form.namedRegister = true;
    model.form.group = 0;
    model.form.reg = indexOf("COP1LC");
    ASSERT_GE(model.form.reg, 0);
    model.form.address = "zz";  // not shown, so not judged
    EXPECT_EQ(model.FormAddress(), "00DFF080");
    EXPECT_EQ(model.FormSize(), 4u);
    EXPECT_EQ(model.FormMessage(), "");
    EXPECT_EQ(model.RangeText(), "Breaks on access to [$00DFF080, $00DFF084)");
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;

    model.ResetForm();
    EXPECT_FALSE(model.form.namedRegister);
    EXPECT_EQ(model.form.reg, indexOf("COP1LC")) << "the register last picked stays chosen";
    model.form.type = 2;
    model.form.namedRegister = true;
    model.form.reg = indexOf("DMACON");
    model.form.valueFilter = true;
    model.form.value = "8200";
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;
    // Out of range indexes fall back to the first register rather than to no address.
    model.form.group = 99;
    model.form.reg = 9999;
    EXPECT_EQ(model.FormAddress(), fmt::format("{:08X}", groups[0].registers[0].address));

    const auto& entries = registry.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, "00DFF080");
    EXPECT_EQ(entries[0].size, 4);
    EXPECT_EQ(entries[0].regName, "COP1LC");
    EXPECT_EQ(entries[1].address, "00DFF096");
    EXPECT_EQ(entries[1].size, 2);
    EXPECT_EQ(entries[1].regName, "DMACON");
    EXPECT_EQ(BreakpointsModel::TypeTooltip(entries[1]),
              (std::vector<std::string>{"Write watchpoint, 2 bytes, source CPU", "Range:   [$00DFF096, $00DFF098)",
                                        "Only when value = $8200"}));

    // A PC breakpoint's tooltip lists its options; one without any has none.
    vsl::core::BreakpointEntry pc;
    pc.address = "00001000";
    pc.type = "PC";
    EXPECT_TRUE(BreakpointsModel::TypeTooltip(pc).empty());
    pc.condEnabled = true;
    pc.condReg = "D0";
    pc.condOper = "==";
    pc.condValue = 7;
    pc.ignoreCount = 1;
    pc.oneShot = true;
    EXPECT_EQ(BreakpointsModel::TypeTooltip(pc),
              (std::vector<std::string>{"Condition: (D0 & $FFFFFFFF) == $7", "Ignore first 1 hit",
                                        "One-shot (removed after first hit)"}));
    pc.ignoreCount = 2;
    EXPECT_EQ(BreakpointsModel::TypeTooltip(pc)[1], "Ignore first 2 hits");

    // A logging watchpoint says so after a separator (an empty line).
    vsl::core::BreakpointEntry log = entries[0];
    log.logOnly = true;
    log.maxHits = 50;
    const std::vector<std::string> logTip = BreakpointsModel::TypeTooltip(log);
    ASSERT_EQ(logTip.size(), 5u);
    EXPECT_EQ(logTip[2], "");
    EXPECT_EQ(logTip[3], "Log mode: records hits and keeps running.");
    EXPECT_EQ(logTip[4], "Disarms after 50 hits.");

    vsl::core::BreakpointHitInfo hit;
    hit.address = 0xDFF096;
    hit.value = 0x8200;
    hit.access = 2;
    hit.size = 2;
    hit.source = "CPU";
    hit.pc = 0xC01234;
    EXPECT_EQ(BreakpointsModel::LastHitTooltip(hit, "DMACON"),
              (std::vector<std::string>{"Last hit: write of $00DFF096 DMACON", "Value:   $8200 (2-byte)",
                                        "Source:  CPU", "By PC:   $00C01234"}));
    hit.isPcBreak = true;
    EXPECT_EQ(BreakpointsModel::LastHitTooltip(hit, ""),
              (std::vector<std::string>{"Last hit: stopped at PC $00C01234"}));
}

TEST(BreakpointsModel, TheFileRoundTripsAndABadFileLeavesTheListAsItWas)
{
    vsl::test::TempDir dir;
    const std::string path = (dir.Path() / "breakpoints.json").string();
    BreakpointRegistry registry;
    BreakpointsModel model;
    std::string error;
    model.form.address = "c00";
    ASSERT_TRUE(model.AddToRegistry(registry, error));
    model.ResetForm();
    model.form.type = 1;
    model.form.address = "dff180";
    ASSERT_TRUE(model.AddToRegistry(registry, error));
    registry.SetBeamBreak(100, -1);
    ASSERT_TRUE(BreakpointsModel::ExportFile(registry, path, error)) << error;
    const std::string written = vsl::test::ReadText(path);
    EXPECT_EQ(written, registry.ExportEntries().dump(2));

    BreakpointRegistry other;
    ASSERT_TRUE(BreakpointsModel::ImportFile(other, path, error)) << error;
    EXPECT_EQ(other.ExportEntries(), registry.ExportEntries());
    ASSERT_TRUE(BreakpointsModel::ExportFile(other, path, error));
    EXPECT_EQ(vsl::test::ReadText(path), written) << "a second trip changes nothing";

    const struct {
        const char* text;
        const char* why;
    } bad[] = {{"{\"entries\": [", "it is not valid JSON"},
               {"[1, 2]", "it does not hold a list of breakpoints"},
               {"{\"version\": 2}", "it does not hold a list of breakpoints"},
               {"{\"version\": 2, \"entries\": [{\"address\": \"1000\", \"type\": 5}]}",
                "one of its entries could not be read"}};
    const std::string before = other.ExportEntries().dump();
    for (const auto& b : bad) {
        const std::string badPath = (dir.Path() / "bad.json").string();
        std::ofstream(badPath, std::ios::trunc) << b.text;
        EXPECT_FALSE(BreakpointsModel::ImportFile(other, badPath, error)) << b.text;
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
        EXPECT_NE(error.find("the list is unchanged"), std::string::npos) << error;
        EXPECT_EQ(other.ExportEntries().dump(), before) << b.text;
        EXPECT_EQ(vsl::test::ReadText(badPath), b.text) << "the file itself is left alone";
    }
    EXPECT_FALSE(BreakpointsModel::ImportFile(other, (dir.Path() / "none.json").string(), error));
    EXPECT_NE(error.find("there is no such file"), std::string::npos);
    EXPECT_FALSE(BreakpointsModel::ExportFile(other, (dir.Path() / "no" / "such" / "x.json").string(), error));
    EXPECT_EQ(other.ExportEntries().dump(), before);
}

}  // namespace

// A stop at a PC breakpoint names the source line the debug lines give for the PC, with the full
// path; without a line (or with no file) only the PC; a second stop adds the count.
TEST(BreakpointsModel, APcStopNamesItsSourceLineWhenTheDebugLinesKnowIt)
{
    // The breakpoint is added while no machine runs; the machine then stops at it.
    bool running = false;
    vsl::core::BreakpointMachine machine;
    machine.isRunning = [&running] { return running; };
    machine.stopWasBreak = [] { return true; };
    machine.readPc = [](uint32_t& pc) {
        pc = 0x00C01234;
        return true;
    };
    BreakpointRegistry registry(machine);
    BreakpointsModel model;
    std::string error;
    model.form.address = "c01234";
    ASSERT_TRUE(model.AddToRegistry(registry, error)) << error;
    running = true;
    registry.OnDebugBreak();
    const BreakpointsModel::SourceLineAt known = [](uint32_t pc) -> std::optional<vsl::core::SourceLocation> {
        if (pc != 0x00C01234) return std::nullopt;
        return vsl::core::SourceLocation{"/home/user/src/main.c", 12};
    };
    const BreakpointsModel::SourceLineAt unknown = [](uint32_t) -> std::optional<vsl::core::SourceLocation> {
        return std::nullopt;
    };
    const BreakpointsModel::SourceLineAt noFile = [](uint32_t) -> std::optional<vsl::core::SourceLocation> {
        return vsl::core::SourceLocation{"", 12};
    };
    EXPECT_EQ(BreakpointsModel::StatusText(registry, known), "Last hit: PC $00C01234  (/home/user/src/main.c:12)");
    EXPECT_EQ(BreakpointsModel::StatusText(registry, unknown), "Last hit: PC $00C01234");
    EXPECT_EQ(BreakpointsModel::StatusText(registry, noFile), "Last hit: PC $00C01234");
    EXPECT_EQ(BreakpointsModel::StatusText(registry), "Last hit: PC $00C01234");
    registry.OnDebugBreak();
    EXPECT_EQ(BreakpointsModel::StatusText(registry, known), "Last hit: PC $00C01234  (/home/user/src/main.c:12)  x2");
}
