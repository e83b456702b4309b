// The Memory window's model without a frame: regions and the selection kept or dropped as the machine
// changes, typed addresses, byte edits (ROM refuses and keeps its bytes), the marks of changed and
// locked bytes, and the lock actions of the context menu and the set-value dialog with their status.

#include "ui/debugger/MemoryViewModel.h"

#include "../disk/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using vsl::ui::MemoryViewModel;
using Mark = MemoryViewModel::ByteMark;
namespace core = vsl::core;

struct Machine {
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x100, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x40, 0x4E);
    core::ArMemoryAccess access;
    MemoryViewModel model;

    Machine()
    {
        for (size_t i = 0; i < chip.size(); ++i) chip[i] = uint8_t(i);
        model.SetRegions(Regions());
        // Edits reach the bytes through the memory's own writer, as the window's reach the machine's.
        model.SetWriter([this](uint32_t address, const uint8_t* data, uint64_t length) {
            std::string error;
            return access.Write(address, data, length, error);
        });
        access.SetBufferRegions({{chip.data(), 0x1000, uint32_t(chip.size()), "chip memory", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "kickstart ROM", false}});
    }
    std::vector<MemoryViewModel::Region> Regions()
    {
        return {{chip.data(), 0x1000, uint32_t(chip.size()), "chip memory", true},
                {rom.data(), 0xF80000, uint32_t(rom.size()), "kickstart ROM", false}};
    }
    core::LockContext Context() { return {&access, {}}; }
};

// The address box takes a hex address or a name the program or the user gave a place: a name
// nothing has, or one whose place no region holds, leaves the cursor and says why; a bare word of hex
// digits is a name when something has that name.
TEST(MemoryViewModel, TheAddressBoxTakesNamesAndSaysWhenANameIsUnknown)
{
    Machine m;
    m.model.SetNameResolver([](const std::string& name) -> std::optional<uint32_t> {
        static const std::map<std::string, uint32_t> names = {
            {"SysBase", 0x1040}, {"_start", 0x1004}, {"beef", 0xF80010}, {"far.away", 0x500000}};
        const auto found = names.find(name);
        return found != names.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
    });
    const struct {
        const char* text;
        bool moves;
        uint32_t region, cursor;  // where the cursor is afterwards
        const char* error;        // the address box's sentence, empty when none
    } cases[] = {
        {"SysBase", true, 0, 0x40, ""},
        {"  _start ", true, 0, 0x04, ""},
        {"$1010", true, 0, 0x10, ""},
        {"F80002", true, 1, 0x02, ""},
        {"beef", true, 1, 0x10, ""},  // the name, not $BEEF
        {"NoSuchName", false, 1, 0x10, "No symbol or label is named \"NoSuchName\""},
        {"far.away", false, 1, 0x10, "far.away ($00500000) is outside every memory region"},
        {"$2000", false, 1, 0x10, "$00002000 is outside every memory region"},
        {"$", false, 1, 0x10, "\"$\" is no address or name"},
        {"1010", true, 0, 0x10, ""},  // no name: the number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(m.model.GoToText(c.text), c.moves);
        EXPECT_EQ(m.model.SelectedIndex(), int(c.region));
        EXPECT_EQ(m.model.Cursor(), c.cursor);
        EXPECT_EQ(m.model.AddressError(), c.error);
        EXPECT_EQ(m.model.Status(), "") << "the lock actions' status line is left alone";
    }
    EXPECT_FALSE(m.model.GoToText("NoSuchName"));
    EXPECT_FALSE(m.model.GoToText("   "));
    EXPECT_EQ(m.model.AddressError(), "No symbol or label is named \"NoSuchName\"") << "empty text says nothing";
    // Without a resolver a name is unknown, and a hex word is a number.
    MemoryViewModel plain;
    plain.SetRegions(m.Regions());
    EXPECT_FALSE(plain.GoToText("SysBase"));
    EXPECT_EQ(plain.AddressError(), "No symbol or label is named \"SysBase\"");
    EXPECT_TRUE(plain.GoToText("f80004"));
    EXPECT_EQ(plain.Cursor(), 4u);
}

TEST(MemoryViewModel, AddressesSelectTheirRegionAndEditsGoWhereMemoryAllows)
{
    const struct {
        const char* text;
        std::optional<uint32_t> address;
    } texts[] = {{"$1010", 0x1010},     {"0x1010", 0x1010}, {" 1010g", 0x1010},  {"F80000", 0xF80000},
                 {"xyz", std::nullopt}, {"", std::nullopt}, {"$", std::nullopt}, {"123456789", std::nullopt}};
    for (const auto& t : texts) EXPECT_EQ(MemoryViewModel::ParseAddress(t.text), t.address) << t.text;

    Machine m;
    EXPECT_EQ(m.model.Selected(), nullptr);
    EXPECT_FALSE(m.model.GoTo(0x2000)) << "no region holds it";
    ASSERT_TRUE(m.model.GoTo(0x1010));
    EXPECT_EQ(m.model.SelectedIndex(), 0);
    EXPECT_EQ(m.model.Cursor(), 0x10u);
    // A range (an allocation's block) is selected whole, cut at its region's end.
    const struct {
        uint32_t address, length, start, selected;
    } ranges[] = {{0x1020, 0x10, 0x20, 0x10}, {0x1020, 0, 0x20, 1}, {0x10F0, 0x40, 0xF0, 0x10}, {0x10FF, 1, 0xFF, 1}};
    for (const auto& r : ranges) {
        ASSERT_TRUE(m.model.GoToRange(r.address, r.length)) << r.address;
        EXPECT_EQ(m.model.SelectionStart(), r.start) << r.address;
        EXPECT_EQ(m.model.SelectionLength(), r.selected) << r.address;
    }
    EXPECT_FALSE(m.model.GoToRange(0x3000, 4));
    EXPECT_EQ(m.model.SelectionStart(), 0xFFu) << "an address outside every region changes nothing";
    ASSERT_TRUE(m.model.GoTo(0x1010));

    // Two hex digits replace the byte and move on; the edit is marked as a change.
    std::string error;
    EXPECT_TRUE(m.model.TypeHexDigit('a', error));
    EXPECT_EQ(m.chip[0x10], 0xA0);
    EXPECT_TRUE(m.model.TypeHexDigit('5', error));
    EXPECT_EQ(m.chip[0x10], 0xA5);
    EXPECT_EQ(m.model.Cursor(), 0x11u);
    EXPECT_EQ(m.model.MarkAt(0x10, nullptr, true), Mark::Changed);
    EXPECT_EQ(m.model.MarkAt(0x11, nullptr, true), Mark::Plain);
    EXPECT_FALSE(m.model.TypeHexDigit('g', error));

    // ROM refuses, says why, and keeps its bytes.
    ASSERT_TRUE(m.model.GoTo(0xF80002));
    const std::vector<uint8_t> rom = m.rom;
    EXPECT_FALSE(m.model.TypeHexDigit('1', error));
    EXPECT_EQ(error, "WRITE PROTECTED (kickstart ROM) AT 00F80002");
    EXPECT_EQ(m.model.Status(), error);
    EXPECT_TRUE(m.model.StatusIsError());
    EXPECT_EQ(m.rom, rom);

    // A selection made by clicks; the machine's regions changing drops a selection that moved.
    m.model.Click(4, false);
    m.model.Click(1, true);
    EXPECT_EQ(m.model.SelectionStart(), 1u);
    EXPECT_EQ(m.model.SelectionLength(), 4u);
    m.model.SetRegions(m.Regions());
    EXPECT_EQ(m.model.SelectedIndex(), 1) << "the same regions keep the selection";
    auto moved = m.Regions();
    moved[1].base = 0xFC0000;
    m.model.SetRegions(moved);
    EXPECT_EQ(m.model.Selected(), nullptr);
    m.model.SetRegions({});
    EXPECT_TRUE(m.model.Regions().empty());
}

TEST(MemoryViewModel, LocksFromTheMenuAndTheDialogReachTheStoreWithTheirStatus)
{
    vsl::test::TempDir dir;
    core::MemoryLocks locks((dir.Path() / "memory_locks.json").string());
    Machine m;
    ASSERT_TRUE(m.model.GoTo(0x1020));
    m.model.Click(0x21, true);  // $1020-$1021

    // The dialog opens at 16 bits with the two bytes as one value; a value too wide is refused.
    m.model.OpenSetValue();
    EXPECT_EQ(m.model.Dialog().address, 0x1020u);
    EXPECT_EQ(m.model.Dialog().size, 2);
    EXPECT_EQ(m.model.Dialog().value, 0x2021u);
    m.model.Dialog().value = MemoryViewModel::ParseHexValue("10000");
    EXPECT_EQ(m.model.DialogRangeError(), "$10000 does not fit in 16 bits");
    m.model.ConfirmSetValue(&locks, m.Context());
    EXPECT_TRUE(locks.Entries().empty()) << "an out-of-range value is never locked";
    m.model.Dialog().size = 4;
    EXPECT_EQ(m.model.DialogRangeError(), "");
    m.model.Dialog().value = MemoryViewModel::ParseHexValue("5");
    m.model.ConfirmSetValue(&locks, m.Context());
    EXPECT_EQ(m.model.Status(), "Forcing $00000005 at $00001020.");
    ASSERT_EQ(locks.Entries().size(), 1u);
    EXPECT_EQ(locks.Entries()[0].desc, "set $00001020 = $00000005");
    EXPECT_EQ(locks.BuildProtections(), (std::vector<core::LockProtection>{{0x1020, 4, true, 4, 5}}));
    EXPECT_EQ(m.model.MarkAt(0x23, &locks, true), Mark::Set);
    EXPECT_EQ(m.model.MarkAt(0x23, &locks, false), Mark::Plain) << "outlines hidden";
    EXPECT_EQ(m.model.MarkAt(0x24, &locks, true), Mark::Plain);
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0x23, &locks, true), 0.25f) << "a lock that is on";
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0x23, &locks, false), 0.0f) << "outlines hidden";
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0x24, &locks, true), 0.0f);
    EXPECT_EQ(MemoryViewModel::ParseHexValue("123456789"), 0xFFFFFFFFu);

    // A 3-byte selection opens at 8 bits with the first byte; a block lock covers the whole selection.
    m.model.Click(0x40, false);
    m.model.Click(0x42, true);
    m.model.OpenSetValue();
    EXPECT_EQ(m.model.Dialog().size, 1);
    EXPECT_EQ(m.model.Dialog().value, 0x40u);
    m.model.LockSelection(&locks, m.Context());
    EXPECT_EQ(m.model.Status(), "Blocked 3 byte(s) at $00001040.");
    EXPECT_EQ(m.model.MarkAt(0x42, &locks, true), Mark::Block);

    // A second lock over the first byte: one "Remove lock" takes both.
    m.model.Click(0x40, false);
    m.model.LockSelection(&locks, m.Context());
    m.model.RemoveLockAtSelection(&locks, m.Context());
    EXPECT_EQ(m.model.Status(), "Removed 2 lock(s) at $00001040.");
    EXPECT_EQ(locks.Entries().size(), 1u);

    // Without a machine the lock is added but stays off, and the status says why in red.
    m.model.LockSelection(&locks, core::LockContext{});
    EXPECT_EQ(m.model.Status(), "memory is not available (is the emulator running?)");
    EXPECT_TRUE(m.model.StatusIsError());
    EXPECT_FALSE(locks.Entries().back().enabled);
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0x40, &locks, true), 0.0f) << "a lock never resolved fills nothing";
    // A lock that is resolved but off is filled more faintly; an unresolved one not at all.
    core::LockEntry off;
    off.mode = core::LockMode::Block;
    off.anchor.addr = 0x10C0;
    off.len = 2;
    const std::string offId = locks.Add(off);
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0xC0, &locks, true), 0.0f) << "not resolved yet";
    locks.ResolveAll(m.Context());
    ASSERT_NE(locks.Find(offId), nullptr);
    ASSERT_TRUE(locks.Find(offId)->resolved.has_value());
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0xC1, &locks, true), 0.1f);
    EXPECT_FLOAT_EQ(m.model.LockFillAlpha(0xC2, &locks, true), 0.0f);
    m.model.LockSelection(nullptr, m.Context());
    EXPECT_EQ(m.model.Status(), "memory locks unavailable");

    // A patch under the address gets its bytes back before it is removed.
    core::LockEntry patch;
    patch.mode = core::LockMode::Patch;
    patch.anchor.addr = 0x1080;
    patch.bytes = {0xEE, 0xEE};
    std::string error;
    ASSERT_TRUE(locks.SetEnabled(locks.Add(patch), true, m.Context(), error)) << error;
    EXPECT_EQ(m.chip[0x80], 0xEE);
    m.model.Click(0x81, false);
    m.model.RemoveLockAtSelection(&locks, m.Context());
    EXPECT_EQ(m.chip[0x80], 0x80);
    EXPECT_EQ(m.chip[0x81], 0x81);
}

}  // namespace
