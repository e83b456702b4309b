#include "ui/debugger/WatchRegisterCatalogue.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace detail {

void AddCustomRegs(std::vector<WatchRegister>& out)
{
    const auto add = [&out](std::string name, uint32_t offset, int32_t width) {
        out.push_back({std::move(name), 0xDFF000u + offset, width});
    };
    add("DMACON", 0x096, 2);
    add("INTENA", 0x09A, 2);
    add("INTREQ", 0x09C, 2);
    add("ADKCON", 0x09E, 2);
    add("COP1LC", 0x080, 4);
    add("COP2LC", 0x084, 4);
    add("COPJMP1", 0x088, 2);
    add("COPJMP2", 0x08A, 2);
    add("COPCON", 0x02E, 2);
    add("DIWSTRT", 0x08E, 2);
    add("DIWSTOP", 0x090, 2);
    add("DDFSTRT", 0x092, 2);
    add("DDFSTOP", 0x094, 2);
    add("BPLCON0", 0x100, 2);
    add("BPLCON1", 0x102, 2);
    add("BPLCON2", 0x104, 2);
    add("BPLCON3", 0x106, 2);
    add("BPL1MOD", 0x108, 2);
    add("BPL2MOD", 0x10A, 2);
    for (uint32_t n = 1; n <= 6; ++n) add(fmt::format("BPL{}PT", n), 0x0E0 + 4 * (n - 1), 4);
    add("BLTCON0", 0x040, 2);
    add("BLTCON1", 0x042, 2);
    add("BLTAFWM", 0x044, 2);
    add("BLTALWM", 0x046, 2);
    add("BLTCPT", 0x048, 4);
    add("BLTBPT", 0x04C, 4);
    add("BLTAPT", 0x050, 4);
    add("BLTDPT", 0x054, 4);
    add("BLTSIZE", 0x058, 2);
    add("BLTCMOD", 0x060, 2);
    add("BLTBMOD", 0x062, 2);
    add("BLTAMOD", 0x064, 2);
    add("BLTDMOD", 0x066, 2);
    for (uint32_t n = 0; n <= 7; ++n) add(fmt::format("SPR{}PT", n), 0x120 + 4 * n, 4);
    for (uint32_t n = 0; n <= 3; ++n) {
        add(fmt::format("AUD{}LC", n), 0x0A0 + 0x10 * n, 4);
        add(fmt::format("AUD{}LEN", n), 0x0A4 + 0x10 * n, 2);
        add(fmt::format("AUD{}PER", n), 0x0A6 + 0x10 * n, 2);
        add(fmt::format("AUD{}VOL", n), 0x0A8 + 0x10 * n, 2);
    }
    add("DSKPT", 0x020, 4);
    add("DSKLEN", 0x024, 2);
    add("DSKSYNC", 0x07E, 2);
    for (uint32_t n = 0; n <= 31; ++n) add(fmt::format("COLOR{:02d}", n), 0x180 + 2 * n, 2);
}

void AddCiaRegs(std::vector<WatchRegister>& out, unsigned base)
{
    static const char* const kNames[16] = {"PRA",    "PRB",    "DDRA",  "DDRB", "TALO", "TAHI", "TBLO", "TBHI",
                                           "TODLOW", "TODMID", "TODHI", "",     "SDR",  "ICR",  "CRA",  "CRB"};
    for (unsigned i = 0; i < 16; ++i)
        if (kNames[i][0] != '\0') out.push_back({kNames[i], base + 0x100 * i, 1});
}

}  // namespace detail

const std::vector<WatchRegisterGroup>& WatchRegisterGroups()
{
    static const std::vector<WatchRegisterGroup> groups = [] {
        std::vector<WatchRegisterGroup> built(3);
        built[0].name = "Custom ($DFF000)";
        detail::AddCustomRegs(built[0].registers);
        built[1].name = "CIA-A ($BFE001)";
        detail::AddCiaRegs(built[1].registers, 0xBFE001);
        built[2].name = "CIA-B ($BFD000)";
        detail::AddCiaRegs(built[2].registers, 0xBFD000);
        return built;
    }();
    return groups;
}

std::string WatchRegisterNameAt(unsigned address)
{
    for (const WatchRegisterGroup& group : WatchRegisterGroups())
        for (const WatchRegister& reg : group.registers)
            if (reg.address == address) return reg.name;
    return {};
}

}  // namespace vsl::ui
