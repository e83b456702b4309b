// Each chip of the core lists its fields once; the debugger's register list, saving and loading all
// come from that list. Saved bytes loaded into a fresh chip give the same chip (its own save is byte
// for byte the same), short bytes are refused, and looking at a register (peek) never changes what a
// read afterwards returns.

#include "amigacore/Machine.h"
#include "amigacore/chips/ChipFields.h"
#include "amigacore/chips/cia/Cia.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using namespace vsl::builtin;

// A machine running our boot ROM for a few frames, so the chips hold something other than zeros.
class ChipContractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shadow_ = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine_ = std::make_unique<Machine>(MachineConfig{}, shadow_.get());
        for (int i = 0; i < 5; ++i) machine_->RunFrame();
        machine_->WriteCustom(0xDFF040, 0x09F0);  // blitter registers
        machine_->WriteCustom(0xDFF180, 0x0F00);  // a colour
        machine_->WriteCustom(0xDFF0E2, 0x1234);  // a bitplane pointer
        machine_->WriteCia(0xBFE401, 0x34);       // CIA-A timer A latch
        machine_->WriteCia(0xBFD600, 0x56);       // CIA-B timer B latch
    }
    std::unique_ptr<CustomStorageEntry[]> shadow_;
    std::unique_ptr<Machine> machine_;
};

TEST_F(ChipContractTest, EveryChipDescribesItsFieldsWithUniqueNames)
{
    for (const char* chip : {"CIA-A", "CIA-B", "Agnus", "Copper", "Blitter", "Denise", "Paula", "Disk"}) {
        const std::vector<ChipField> fields = machine_->DescribeChip(chip);
        EXPECT_GT(fields.size(), 5u) << chip;
        std::set<std::string> names;
        for (const ChipField& field : fields) {
            EXPECT_TRUE(names.insert(field.name).second) << chip << " lists " << field.name << " twice";
            EXPECT_GT(field.bits, 0) << chip << " " << field.name;
        }
    }
    EXPECT_TRUE(machine_->DescribeChip("Gary").empty());
    // Values are live: what was written shows.
    auto value = [&](const char* chip, const std::string& name) {
        for (const ChipField& field : machine_->DescribeChip(chip)) {
            if (field.name == name) return static_cast<int64_t>(field.value);
        }
        return int64_t{-1};
    };
    EXPECT_EQ(value("Blitter", "BLTCON0"), 0x09F0);
    EXPECT_EQ(value("Denise", "COLOR0"), 0x0F00);
    EXPECT_EQ(value("Agnus", "BPLPT0"), 0x1234);
    EXPECT_EQ(value("CIA-A", "TALATCH") & 0xFF, 0x34);
    EXPECT_EQ(value("CIA-B", "TBLATCH") & 0xFF, 0x56);
}

TEST_F(ChipContractTest, SavedChipsLoadIntoAFreshMachineAndShortBytesAreRefused)
{
    const std::vector<uint8_t> saved = machine_->SaveChips();
    ASSERT_FALSE(saved.empty());
    // A load checks a state's chips part against the length counted without saving.
    EXPECT_EQ(machine_->SavedChipsSize(), saved.size());
    auto otherShadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
    Machine fresh(MachineConfig{}, otherShadow.get());
    EXPECT_NE(fresh.SaveChips(), saved);
    ASSERT_TRUE(fresh.LoadChips(saved));
    EXPECT_EQ(fresh.SaveChips(), saved);
    for (const char* chip : {"CIA-A", "CIA-B", "Agnus", "Copper", "Blitter", "Denise", "Paula", "Disk"}) {
        const auto a = machine_->DescribeChip(chip), b = fresh.DescribeChip(chip);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].value, b[i].value) << chip << " " << a[i].name;
    }
    // Too short or too long: refused.
    std::vector<uint8_t> shorter(saved.begin(), saved.end() - 8);
    EXPECT_FALSE(fresh.LoadChips(shorter));
    std::vector<uint8_t> longer = saved;
    longer.push_back(0);
    EXPECT_FALSE(fresh.LoadChips(longer));
}

TEST(CiaContract, PeekLeavesTheInterruptAndTodLatchAlone)
{
    Cia cia;
    int changes = 0;
    cia.interruptChanged = [&]() { ++changes; };
    cia.Reset();
    cia.Write(13, 0x81);  // timer A interrupts enabled
    cia.Write(4, 10);
    cia.Write(5, 0);
    cia.Write(14, 0x09);  // start, one-shot
    cia.Tick(10);
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.Peek(13), 0x81);
    EXPECT_EQ(cia.Peek(13), 0x81);
    EXPECT_TRUE(cia.InterruptActive());
    EXPECT_EQ(cia.Read(13), 0x81);
    EXPECT_EQ(cia.Peek(13), 0x00);
    EXPECT_FALSE(cia.InterruptActive());
    EXPECT_EQ(cia.Peek(14) & 1, 0);  // the one-shot timer stopped
    // TOD: reading the high byte latches the count until the low byte is read; peeking does not.
    for (int i = 0; i < 0x123; ++i) cia.TodPulse();
    EXPECT_EQ(cia.Peek(10), 0x00);
    cia.TodPulse();
    EXPECT_EQ(cia.Peek(8), 0x24);
    EXPECT_EQ(cia.Read(10), 0x00);
    cia.TodPulse();
    EXPECT_EQ(cia.Read(9), 0x01);
    EXPECT_EQ(cia.Read(8), 0x24);  // latched
    EXPECT_EQ(cia.Read(8), 0x25);  // released
    EXPECT_GT(changes, 0);
}

}  // namespace
