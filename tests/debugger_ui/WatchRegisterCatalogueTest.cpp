// The watchable register catalogue: its groups and their counts, exact-address names, and the combo
// text a register reads as.

#include "ui/debugger/WatchRegisterCatalogue.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

using vsl::ui::WatchRegisterGroups;
using vsl::ui::WatchRegisterNameAt;

// Checks the register catalogue as one shared table: first its shape, with group order, sizes and
// addresses, then the lookup from address to name. Both tests only read it, so they can run in
// either order.
TEST(WatchRegisterCatalogue, GroupsHoldTheCustomAndCiaRegistersOnce)
{
    const auto& groups = WatchRegisterGroups();
    // Fatal on a mismatch, since the lines below index groups 0 to 2.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Custom ($DFF000)");
    EXPECT_EQ(groups[1].name, "CIA-A ($BFE001)");
    EXPECT_EQ(groups[2].name, "CIA-B ($BFD000)");
    EXPECT_EQ(groups[0].registers.size(), 97u);
    EXPECT_EQ(groups[1].registers.size(), 15u);
    EXPECT_EQ(groups[2].registers.size(), 15u);
    EXPECT_EQ(&WatchRegisterGroups(), &groups) << "built once";
    // One set spans all groups, so an address repeated in another group fails too.
    std::set<uint32_t> addresses;
    for (const auto& group : groups) {
        for (const auto& reg : group.registers) {
            EXPECT_TRUE(addresses.insert(reg.address).second) << reg.name << " shares its address";
            EXPECT_TRUE(reg.size == 1 || reg.size == 2 || reg.size == 4) << reg.name;
            // An odd address is therefore allowed only for a one-byte register, such as TODLOW at
            // $BFE801.
            if (reg.size > 1) {
                EXPECT_EQ(reg.address % 2, 0u) << reg.name;
            }
        }
    }
    EXPECT_EQ(groups[0].registers.front().name, "DMACON");
    // Fixed positions pin the order: an entry inserted earlier shifts these names.
    EXPECT_EQ(groups[0].registers[19].name, "BPL1PT");
    EXPECT_EQ(groups[0].registers[46].name, "AUD0LC");
    EXPECT_EQ(groups[0].registers.back().name, "COLOR31");
}

TEST(WatchRegisterCatalogue, NamesAnswerOnlyExactStartAddresses)
{
    // $DFF181 and $DFF082 lie inside COLOR00 and COP1LC, and must give an empty name, not the
    // register around them. PRA and CRB appear under both CIAs, so a name alone does not identify
    // a register.
    const std::pair<unsigned, const char*> cases[] = {
        {0xDFF180, "COLOR00"}, {0xDFF182, "COLOR01"}, {0xDFF181, ""},       {0xBFE001, "PRA"},     {0xBFD000, "PRA"},
        {0xBFE101, "PRB"},     {0xBFEB01, ""},        {0xDFF082, ""},       {0xDFF080, "COP1LC"},  {0xBFEF01, "CRB"},
        {0xBFDF00, "CRB"},     {0xDFF0A8, "AUD0VOL"}, {0xDFF0D0, "AUD3LC"}, {0xDFF07E, "DSKSYNC"}, {0, ""},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(WatchRegisterNameAt(address), name) << std::hex << address;
    // The register combo's item text.
    const auto& cia = WatchRegisterGroups()[1].registers;
    const auto todlow = std::find_if(cia.begin(), cia.end(), [](const auto& r) { return r.name == "TODLOW"; });
    ASSERT_NE(todlow, cia.end());
    // Padding to eight adds two spaces to TODLOW, and the literal space makes three.
    EXPECT_EQ(fmt::format("{:<8} ${:06X}", todlow->name, todlow->address), "TODLOW   $BFE801");
    EXPECT_EQ(todlow->size, 1);
}
