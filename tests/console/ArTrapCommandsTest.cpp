// The boot-block, exception, beam, Copper and disk break commands against a host record that keeps
// each setting as the registry would: what every line arms, and that a refused line leaves the
// setting in force and tells nobody.

#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;

// Types the break commands at a console whose host hooks write into plain fields, then compares
// both the printed answer and those fields. TrapConsole stands in for the registry: the hooks
// change the fields, and Settings gathers them so that one comparison shows whether a line touched
// anything. The tests cover the boot-block toggle, lines that arm or disarm, and lines that are
// refused. DiskBreak bundles the arguments of setDiskBreak so that a whole disk break compares
// with one ==; in it -1 marks a filter the line did not give, or in mode a disarmed break.
struct DiskBreak {
    int32_t mode = -1, cylinder = -1, side = -1, sector = -1;
    uint32_t low = 0, high = 0;
    bool operator==(const DiskBreak&) const = default;
};

// The mask, the beam and the disk break start at values such as $1234 and {7, 7}, so a refused
// line that reset one to 0 or -1 would be noticed.
struct TrapConsole : vsl::test::RecordingConsole {
    bool running = true, bootblock = false, diskBreaks = true;
    int resumes = 0, changes = 0;
    uint64_t mask = 0x1234;
    std::pair<int32_t, int32_t> beam{7, 7};
    std::set<uint32_t> copper;
    DiskBreak disk{1, 2, 3, 4, 5, 6};
    ArMemoryAccess memory;

    // Without hooks the break functions stay unset while isRunning, resume and the change notice
    // remain, so a missing feature can be told apart from a stopped machine.
    explicit TrapConsole(bool hooks = true)
    {
        ArHost host;
        host.isRunning = [this] { return running; };
        host.resume = [this] { ++resumes; };
        host.NotifyDebuggerChanged = [this] { ++changes; };
        if (hooks) {
            host.setBootblockBreak = [this](bool armed) { bootblock = armed; };
            host.isBootblockBreakArmed = [this] { return bootblock; };
            host.setExceptionMask = [this](uint64_t value) { mask = value; };
            host.setBeamBreak = [this](int32_t line, int32_t position) { beam = {line, position}; };
            host.toggleCopperBreakpoint = [this](uint32_t address) {
                // erase returns 0 when the address was absent, and only then is it inserted; a
                // second call with the same address takes it out again.
                if (!copper.erase(address)) copper.insert(address);
            };
            host.setDiskBreak = [this](int32_t mode, int32_t cylinder, int32_t side, int32_t sector, uint32_t low,
                                       uint32_t high) {
                // The refusal comes before the assignment, so disk keeps the break that was in
                // force.
                if (!diskBreaks) return false;
                disk = {mode, cylinder, side, sector, low, high};
                return true;
            };
        }
        Start(&memory, std::move(host));
    }
    // make_tuple copies the values, so a result taken earlier does not follow later changes. The
    // resume and notice counters are included, which makes a stray resume or notice fail the
    // comparison too.
    auto Settings() const { return std::make_tuple(bootblock, mask, beam, copper, disk, resumes, changes); }
};

TEST(ArTrapCommands, BootblockBreakTogglesAndResumesOnlyWhenArming)
{
    TrapConsole c;
    EXPECT_EQ(c.One("FB"), "Break on bootblock entry armed - resume to boot.");
    EXPECT_TRUE(c.bootblock);
    EXPECT_EQ(c.resumes, 1);
    EXPECT_EQ(c.out.at(0).spans.at(0).color, ArColor::Info);
    // TRB is the same toggle as FB: it finds the break armed and disarms it, and the resume count
    // stays at 1.
    EXPECT_EQ(c.One("TRB"), "Bootblock break disarmed.");
    EXPECT_FALSE(c.bootblock);
    EXPECT_EQ(c.resumes, 1);
    c.running = false;
    EXPECT_EQ(c.One("FB"), "Error: emulator not running");
    EXPECT_FALSE(c.bootblock);
}

TEST(ArTrapCommands, EachLineArmsExactlyWhatItNames)
{
    struct Case {
        const char* line;
        std::vector<std::string> out;
        uint64_t mask;
    };
    // Bit n of the mask stands for exception vector n. ILLEGAL is vector 4 and ZERO vector 5,
    // giving $10 + $20 = $30; TRAP0 is vector 32, so TRAP3 is bit 35. A bare number is a hex
    // vector, which makes 20 the same as TRAP0. ALL and OFF settle the line, and the words after
    // them are not checked.
    const Case exceptions[] = {
        {"EB ILLEGAL ZERO", {"Exception break armed (mask $0000000000000030)."}, 0x30},
        {"EB ill div", {"Exception break armed (mask $0000000000000030)."}, 0x30},
        {"EB TRAP0 TRAP15", {"Exception break armed (mask $0000800100000000)."}, 0x0000800100000000},
        {"EB TRAPV", {"Exception break armed (mask $0000000000000080)."}, 0x80},
        {"EB TRAP3", {"Exception break armed (mask $0000000800000000)."}, uint64_t(1) << 35},
        {"EB 20", {"Exception break armed (mask $0000000100000000)."}, uint64_t(1) << 32},
        {"EB BUS ADDRESS CHK PRIVILEGE TRACE LINEA LINEF", {"Exception break armed (mask $0000000000000F4C)."}, 0xF4C},
        {"EB ALL", {"Exception break armed (mask $FFFFFFFFFFFFFFFF)."}, ~uint64_t(0)},
        {"EB all nonsense", {"Exception break armed (mask $FFFFFFFFFFFFFFFF)."}, ~uint64_t(0)},
        {"EB OFF ZERO", {"Exception breaks disarmed."}, 0},
    };
    TrapConsole c;
    // Counts the notices expected so far through all the tables below, so a line that notified
    // twice or not at all fails at its own row.
    int changes = 0;
    for (const Case& test : exceptions) {
        EXPECT_EQ(c.Run(test.line), test.out) << test.line;
        // The mask holds just what the latest line names; a new EB replaces the old mask rather
        // than adding to it.
        EXPECT_EQ(c.mask, test.mask) << test.line;
        EXPECT_EQ(c.changes, ++changes) << test.line;
    }

    struct Beam {
        const char* line;
        std::string out;
        std::pair<int32_t, int32_t> beam;
    };
    const Beam beams[] = {
        {"BL 2C", "Beam break armed at scanline 44 - resume to run.", {44, -1}},
        {"BL !227 !100", "Beam break armed at scanline 227 (hpos 100 best-effort) - resume to run.", {227, 100}},
        {"BL 1FF FF", "Beam break armed at scanline 511 (hpos 255 best-effort) - resume to run.", {511, 255}},
        {"BL off", "Beam break disarmed.", {-1, -1}},
    };
    for (const Beam& test : beams) {
        EXPECT_EQ(c.One(test.line), test.out) << test.line;
        EXPECT_EQ(c.beam, test.beam) << test.line;
        EXPECT_EQ(c.changes, ++changes) << test.line;
    }

    EXPECT_EQ(c.One("BC 12340"), "Toggled Copper breakpoint at $00012340");
    EXPECT_EQ(c.copper, (std::set<uint32_t>{0x12340}));
    EXPECT_EQ(c.One("BC $12340"), "Toggled Copper breakpoint at $00012340");
    EXPECT_TRUE(c.copper.empty());
    // The two BC lines are not checked one by one; a missing notice shows in the first row of the
    // disk loop.
    changes += 2;

    struct Disk {
        const char* line;
        std::vector<std::string> out;
        DiskBreak disk;
    };
    // Printed as a second line only when the break has a sector filter.
    const std::string note = "Note: a sector filter breaks at transfer completion, not at the arming instruction (the "
                             "log still reports the arming PC).";
    // Here plain numbers are decimal, and $ or 0x marks hex. A track is split into cylinder and
    // side: 81 gives 81 / 2 = 40 and 81 % 2 = 1. Filters apply from left to right, so in "TRACK=3
    // CYL=9" the track sets cylinder 1 and side 1, then CYL replaces the cylinder and the side
    // stays.
    const Disk disks[] = {
        {"BDSK READ TRACK=81", {"Disk break armed on read DMA cyl 40 side 1 - resume to run."}, {1, 40, 1, -1, 0, 0}},
        {"BDSK w cyl=$10", {"Disk break armed on write DMA cyl 16 - resume to run."}, {2, 16, -1, -1, 0, 0}},
        {"BDSK ANY SECTOR=3", {"Disk break armed on any DMA sector 3 - resume to run.", note}, {0, -1, -1, 3, 0, 0}},
        {"BDSK * side=1 cyl=0x1F sector=!10",
         {"Disk break armed on any DMA cyl 31 side 1 sector 10 - resume to run.", note},
         {0, 31, 1, 10, 0, 0}},
        {"BDSK READ ADDR=$40000-$50000",
         {"Disk break armed on read DMA addr $040000-$050000 - resume to run."},
         {1, -1, -1, -1, 0x40000, 0x50000}},
        {"BDSK R TRACK=3 CYL=9", {"Disk break armed on read DMA cyl 9 side 1 - resume to run."}, {1, 9, 1, -1, 0, 0}},
        {"BDSK OFF", {"Disk breakpoint disarmed."}, {-1, -1, -1, -1, 0, 0}},
    };
    for (const Disk& test : disks) {
        EXPECT_EQ(c.Run(test.line), test.out) << test.line;
        EXPECT_EQ(c.disk, test.disk) << test.line;
        EXPECT_EQ(c.changes, ++changes) << test.line;
    }
}

TEST(ArTrapCommands, RefusalsPrintOneLineAndLeaveEverySettingInForce)
{
    const std::string beamUsage = "Usage: BL <scanline> [hpos]   |   BL OFF   (hex: !227 for decimal 227)";
    const std::string diskUsage =
        "Usage: BDSK <READ|WRITE|ANY> [track=N] [cyl=N] [side=N] [sector=N] [addr=$lo-$hi]   |   BDSK OFF";
    // Answers an addr that is no pair, has a bad or empty end, runs backwards, or does not fit 32
    // bits, such as $100000000.
    const std::string range = "Error: addr must be a range, e.g. addr=$40000-$50000";
    struct Case {
        const char* line;
        std::vector<std::string> out;
    };
    // Several numbers are chosen for what a narrowing conversion would make of them: $100000014
    // cut to 32 bits is the valid vector $14, and 4294967296 is track 0. Text that is no number,
    // or does not fit 32 bits, gets the usage line, while a number that fits but is too large gets
    // the range error; hence BL 100000000 and BL FFFFFFFF differ. EB 40 is vector 64, one past the
    // mask's last bit. In "EB ZERO TRAP16" the valid first word must not be armed either.
    const Case cases[] = {
        {"EB",
         {"Usage: BUS/ADDR/ILLEGAL/ZERO/CHK/TRAPV/PRIV/TRACE/LINEA/LINEF/TRAP0..15, ALL, OFF",
          "e.g. EB ILLEGAL ZERO   |   EB ALL   |   EB OFF"}},
        {"EB ZERO TRAP16", {"Error: unknown exception 'TRAP16'"}},
        {"EB TRAP3X", {"Error: unknown exception 'TRAP3X'"}},
        {"EB TRAP-1", {"Error: unknown exception 'TRAP-1'"}},
        {"EB TRAP+3", {"Error: unknown exception 'TRAP+3'"}},
        {"EB TRAP99999999999999999999", {"Error: unknown exception 'TRAP99999999999999999999'"}},
        {"EB 40", {"Error: unknown exception '40'"}},
        {"EB $100000014", {"Error: unknown exception '$100000014'"}},
        {"EB -1", {"Error: unknown exception '-1'"}},
        {"EB !64", {"Error: unknown exception '!64'"}},
        {"EB zero bogus", {"Error: unknown exception 'bogus'"}},
        {"BL", {beamUsage}},
        {"BL ZZ 10", {beamUsage}},
        {"BL 2C XYZ", {beamUsage}},
        {"BL 2C 10 20", {beamUsage}},
        {"BL 12abcg", {beamUsage}},
        {"BL -1", {beamUsage}},
        {"BL 100000000", {beamUsage}},
        {"BL !1234567890123456789012345678901234567890", {beamUsage}},
        {"BL $", {beamUsage}},
        {"BL 0x", {beamUsage}},
        {"BL 200", {"Error: scanline must be 0-1FF (hex)"}},
        {"BL FFFFFFFF", {"Error: scanline must be 0-1FF (hex)"}},
        {"BL 2C 100", {"Error: hpos must be 0-FF (hex)"}},
        {"BC", {"Usage: BC <copper-addr>"}},
        {"BC here", {"Usage: BC <copper-addr>"}},
        {"BDSK", {diskUsage}},
        {"BDSK SIDEWAYS", {diskUsage}},
        {"BDSK READ CYL", {diskUsage}},
        {"BDSK READ FOO=1", {diskUsage}},
        {"BDSK READ CYL=", {diskUsage}},
        {"BDSK READ CYL=1F", {diskUsage}},
        {"BDSK READ TRACK=160", {"Error: track must be 0-159"}},
        {"BDSK READ TRACK=4294967296", {diskUsage}},
        {"BDSK READ TRACK=-1", {diskUsage}},
        {"BDSK READ TRACK=12abc", {diskUsage}},
        {"BDSK READ TRACK=1e3", {diskUsage}},
        {"BDSK READ TRACK=0x", {diskUsage}},
        {"BDSK READ CYL=!4294967295", {"Error: cyl must be 0-82"}},
        {"BDSK READ CYL=83", {"Error: cyl must be 0-82"}},
        {"BDSK READ SIDE=2", {"Error: side must be 0 or 1"}},
        {"BDSK READ SECTOR=11", {"Error: sector must be 0-10"}},
        {"BDSK READ SECTOR=1234567890123456789012345678901234567890", {diskUsage}},
        {"BDSK READ ADDR=$40000-$100000000", {range}},
        {"BDSK READ ADDR=$-1-$5", {range}},
        {"BDSK READ ADDR=$50000-$40000", {range}},
        {"BDSK READ ADDR=40000", {range}},
        {"BDSK READ ADDR=$40000-", {range}},
        {"BDSK READ CYL=3 ADDR=x-y", {range}},
    };
    TrapConsole c;
    // Taken once and compared after each row, so a change made by any refused line fails there and
    // in the rows that follow.
    const auto before = c.Settings();
    for (const Case& test : cases) {
        EXPECT_EQ(c.Run(test.line), test.out) << test.line;
        // Run leaves the lines of the latest answer in out; the second usage line of EB has to be
        // in the error colour as well.
        for (const vsl::core::ArLine& line : c.out) EXPECT_EQ(line.spans.at(0).color, ArColor::Error) << test.line;
        EXPECT_EQ(c.Settings(), before) << test.line;
    }
    // A machine that cannot break on disk DMA refuses the break and leaves the old one.
    c.diskBreaks = false;
    // The line itself is valid, so this answer comes from the hook returning false.
    EXPECT_EQ(c.One("BDSK READ"), "Error: BDSK unavailable (rebuild core)");
    EXPECT_EQ(c.Settings(), before);

    // Without the hooks each command says it is unavailable; only FB needs a running machine.
    TrapConsole bare(false);
    // With the machine stopped FB is refused for that reason first, while the other commands get
    // as far as their missing hook.
    bare.running = false;
    const Case unavailable[] = {
        {"FB", {"Error: emulator not running"}},
        {"EB ALL", {"Error: EB unavailable (rebuild core)"}},
        {"BL 10", {"Error: BL unavailable (rebuild core)"}},
        {"BC 100", {"Error: copper breakpoints unavailable"}},
        {"BDSK OFF", {"Error: BDSK unavailable (rebuild core)"}},
    };
    for (const Case& test : unavailable) EXPECT_EQ(bare.Run(test.line), test.out) << test.line;
    bare.running = true;
    // Now that the machine runs, the missing hook shows, and the message names FB although TRB was
    // typed.
    EXPECT_EQ(bare.One("TRB"), "Error: FB unavailable (rebuild core)");
    // Neither a resume nor a notice may follow from a command that could not set anything.
    EXPECT_EQ(bare.resumes, 0);
    EXPECT_EQ(bare.changes, 0);
}

}  // namespace
