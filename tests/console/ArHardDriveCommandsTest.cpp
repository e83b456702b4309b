// The HD command against a host record that keeps the two drive pairs and the ROM paths as the
// hard-drive service does: the listing, each editing form with the option rules, the ROM and INFO
// forms, and every refusal leaving the stored drives exactly as they were.

#include "core/launch/UaeConfigBuilder.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;
using vsl::core::HardDriveController;
using vsl::core::HardDriveControllerRoms;
using vsl::core::HardfileGeometryMode;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;

struct DriveConsole : vsl::test::RecordingConsole {
    std::array<HostDirectoryMount, 2> configured;
    std::array<HostDirectoryMount, 2> effective;
    HardDriveControllerRoms roms;
    std::string model = "a500";
    std::string refusal;  // a set hook that refuses answers this
    int stores = 0, applies = 0, changes = 0, opened = 0;
    ArMemoryAccess memory;

    explicit DriveConsole(bool editable = true)
    {
        configured[1].device = effective[1].device = HostMountDevice::DH1;
        ArHost host;
        host.getConfiguredHostMounts = [this] { return configured; };
        host.getEffectiveHostMounts = [this] { return effective; };
        if (editable) {
            host.setConfiguredHostMount = [this](const HostDirectoryMount& mount, std::string& error) {
                if (!refusal.empty()) {
                    error = refusal;
                    return false;
                }
                configured[size_t(mount.device)] = mount;
                ++stores;
                return true;
            };
            host.applyHostMounts = [this](std::string& error) {
                if (!refusal.empty()) {
                    error = refusal;
                    return false;
                }
                effective = configured;
                ++applies;
                return true;
            };
            host.getControllerRoms = [this] { return roms; };
            host.setControllerRoms = [this](const HardDriveControllerRoms& set, std::string& error) {
                if (!refusal.empty()) {
                    error = refusal;
                    return false;
                }
                roms = set;
                return true;
            };
            host.openHostMount = [this](HostMountDevice) {
                ++opened;
                return true;
            };
            host.getCurrentModelId = [this] { return model; };
        }
        host.NotifyDebuggerChanged = [this] { ++changes; };
        Start(&memory, std::move(host));
    }
    // The single line a command printed, and that it was printed in the colour given.
    std::string One(const std::string& row, ArColor color)
    {
        const std::string line = RecordingConsole::One(row);
        if (!out.empty()) {
            EXPECT_EQ(out[0].spans.empty() ? ArColor::Default : out[0].spans[0].color, color) << row;
        }
        return line;
    }
};

class ArHardDriveCommands : public vsl::test::ScratchFolderTest {
protected:
    ArHardDriveCommands() : ScratchFolderTest("vsl_hd_console", {"work"}) {}
};

TEST_F(ArHardDriveCommands, MountChoosesTheBackingAndTheListingShowsConfiguredAndEffective)
{
    DriveConsole console;
    const std::string work = (m_dir / "work").string();
    EXPECT_EQ(console.One("HD MOUNT DH0 " + work, ArColor::Info),
              "DH0 configuration updated; use HD APPLY to restart.");
    const HostDirectoryMount& dh0 = console.configured[0];
    EXPECT_TRUE(dh0.enabled);
    EXPECT_EQ(dh0.backingType, HostMountBacking::Directory);
    EXPECT_EQ(dh0.path, fs::path(work));
    EXPECT_EQ(dh0.volumeLabel, "DH0");
    EXPECT_EQ(console.changes, 1);

    std::vector<std::string> rows = console.Run("hd");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "Hard drives (configured / effective)");
    EXPECT_EQ(rows[1], std::string(rows[0].size(), '-'));
    EXPECT_EQ(rows[2], "  DH0  C: DIR RO 'DH0' PRI -128 " + work);
    EXPECT_EQ(rows[3], "       E: off  [restart pending]");
    EXPECT_EQ(rows[4], "  DH1  C: off");
    EXPECT_EQ(rows[5], "       E: off");
    EXPECT_EQ(rows[6], "  ROM A590/A2091: -");

    // Applying makes the configured drive the running one.
    EXPECT_EQ(console.One("HD APPLY", ArColor::Info), "Hard-drive profile applied by cold restart.");
    rows = console.Run("HD");
    EXPECT_EQ(rows.at(3), "       E: DIR RO 'DH0' PRI -128 " + work);

    // Turned off, the drive keeps its folder: pending while the machine still has it, not once the
    // machine runs without it.
    EXPECT_EQ(console.One("HD UNMOUNT DH0", ArColor::Info), "DH0 configuration updated; use HD APPLY to restart.");
    EXPECT_EQ(console.configured[0].path, fs::path(work));
    rows = console.Run("HD");
    EXPECT_EQ(rows.at(2), "  DH0  C: off");
    EXPECT_EQ(rows.at(3), "       E: DIR RO 'DH0' PRI -128 " + work + "  [restart pending]");
    EXPECT_EQ(console.One("HD APPLY", ArColor::Info), "Hard-drive profile applied by cold restart.");
    rows = console.Run("HD");
    EXPECT_EQ(rows.at(3), "       E: off");
    console.effective[0] = HostDirectoryMount{};
    EXPECT_EQ(console.Run("HD").at(3), "       E: off") << "a machine that never had the drive";
    EXPECT_EQ(console.One("HD MOUNT DH0 " + work, ArColor::Info),
              "DH0 configuration updated; use HD APPLY to restart.");
    EXPECT_EQ(console.Run("HD").at(3), "       E: off  [restart pending]");

    // A ".hdf" name in any case is a hardfile whether or not it exists; so is any existing regular
    // file; a missing path with another extension is a folder. The other path field keeps its value.
    struct Case {
        std::string path;
        HostMountBacking backing;
    };
    std::ofstream(m_dir / "disk.img") << "x";
    for (const Case& c : std::vector<Case>{{(m_dir / "missing.HdF").string(), HostMountBacking::Hardfile},
                                           {(m_dir / "missing.hdz").string(), HostMountBacking::Hardfile},
                                           {(m_dir / "disk.img").string(), HostMountBacking::Hardfile},
                                           {(m_dir / "missing.adf").string(), HostMountBacking::Directory}}) {
        console.Run("HD MOUNT DH1 " + c.path);
        const HostDirectoryMount& dh1 = console.configured[1];
        EXPECT_EQ(dh1.backingType, c.backing) << c.path;
        EXPECT_EQ(c.backing == HostMountBacking::Hardfile ? dh1.hardfilePath : dh1.path, fs::path(c.path));
        EXPECT_EQ(dh1.volumeLabel, "DH1");
    }
    EXPECT_EQ(console.configured[1].hardfilePath, m_dir / "disk.img");

    // Options after the path; a controller the model cannot use is stored with a warning.
    rows = console.Run("HD MOUNT DH1 " + (m_dir / "disk.img").string() +
                       " RW LABEL Work PRI +5 CTRL a4091 UNIT 3 "
                       "GEOM 63/16/2/512");
    ASSERT_EQ(rows.size(), 2u);
    const std::string reason =
        vsl::core::UaeConfigBuilder::ControllerUnavailableReason(HardDriveController::A4091, "a500");
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(rows[1], "Warning: " + reason + " - the drive will not appear on this machine.");
    const HostDirectoryMount& dh1 = console.configured[1];
    EXPECT_FALSE(dh1.readOnly);
    EXPECT_EQ(dh1.volumeLabel, "Work");
    EXPECT_EQ(dh1.bootPriority, 5);
    EXPECT_EQ(dh1.controller, HardDriveController::A4091);
    EXPECT_EQ(dh1.controllerUnit, 3);
    EXPECT_EQ(dh1.geometryMode, HardfileGeometryMode::Manual);
    EXPECT_EQ((std::array<int, 4>{dh1.sectors, dh1.surfaces, dh1.reserved, dh1.blockSize}),
              (std::array<int, 4>{63, 16, 2, 512}));
    rows = console.Run("HD");
    EXPECT_EQ(rows.at(4), "  DH1  C: HDF RW a4091 unit 3 GEOM 63/16/2/512 PRI 5 " + (m_dir / "disk.img").string());
    EXPECT_EQ(rows.at(6), "       ! " + reason);

    // UNMOUNT only clears the enabled flag.
    console.Run("HD UNMOUNT dh1:");
    EXPECT_FALSE(console.configured[1].enabled);
    EXPECT_EQ(console.configured[1].volumeLabel, "Work");
}

TEST_F(ArHardDriveCommands, SetOptionsFollowTheirOrderAndRefusalsStoreNothing)
{
    DriveConsole console;
    HostDirectoryMount& dh0 = console.configured[0];
    dh0.enabled = true;
    dh0.backingType = HostMountBacking::Hardfile;
    dh0.hardfilePath = m_dir / "a.hdf";
    dh0.controller = HardDriveController::A2091;
    dh0.controllerUnit = 5;
    dh0.sectors = 11;

    // CTRL lowers the unit to what the controller takes unless UNIT came first.
    console.Run("HD SET DH0 CTRL IDE");
    EXPECT_EQ(console.configured[0].controllerUnit, 1);
    console.configured[0].controllerUnit = 5;
    console.Run("HD SET DH0 UNIT 5 CTRL IDE");
    EXPECT_EQ(console.configured[0].controllerUnit, 5);
    console.Run("HD SET DH0 GEOM MANUAL");
    EXPECT_EQ(console.configured[0].geometryMode, HardfileGeometryMode::Manual);
    EXPECT_EQ(console.configured[0].sectors, 11);
    console.Run("HD SET DH0 GEOMETRY rdb RO RW");
    EXPECT_EQ(console.configured[0].geometryMode, HardfileGeometryMode::Rdb);
    EXPECT_FALSE(console.configured[0].readOnly);

    struct Refusal {
        const char* row;
        const char* line;
    };
    const std::string mountUsage = "Usage: HD MOUNT DH0|DH1 <directory|hardfile> [RO|RW] [LABEL <name>] [PRI <n>] "
                                   "[CTRL UAE|IDE|A590|A2091|A4091] [UNIT <n>] [GEOM AUTO|RDB|<s>/<h>/<r>/<b>]";
    const std::string option = "Error: expected RO, RW, LABEL <name>, PRI <n>, CTRL <c>, UNIT <n> or GEOM <g>";
    const std::string geom = "Error: GEOM is AUTO, RDB, or <sectors>/<surfaces>/<reserved>/<block>";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"HD FOO", "Usage: HD MOUNT|UNMOUNT|SET|INFO|OPEN|REFRESH DH0|DH1 ... | HD ROM | HD APPLY"},
        {"HD FOO DH0", "Usage: HD MOUNT|UNMOUNT|SET|INFO|OPEN|REFRESH|ROM|APPLY"},
        {"HD FOO BAR", "Error: device must be DH0 or DH1"},
        {"HD MOUNT DH2 /x", "Error: device must be DH0 or DH1"},
        {"HD MOUNT DH0", mountUsage},
        {"HD SET DH0", "Usage: HD SET DH0|DH1 RO|RW|LABEL <name>|PRI <n>|CTRL <c>|UNIT <n>|GEOM <g>"},
        {"HD UNMOUNT DH0 now", "Usage: HD UNMOUNT DH0|DH1"},
        {"HD SET DH0 PRI 5x", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI 128", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI", option},
        {"HD SET DH0 FAST", option},
        {"HD SET DH0 RW LABEL", option},
        {"HD SET DH0 CTRL SCSI", "Error: controller must be UAE, IDE, A590, A2091 or A4091"},
        {"HD SET DH0 UNIT 7", "Error: unit must be 0 through 6"},
        {"HD SET DH0 UNIT -1", "Error: unit must be 0 through 6"},
        {"HD SET DH0 PRI 1234567890123456789012345678901234567890", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI 4294967301", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI \" 5\"", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI +-5", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI ++5", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI 1e2", "Error: priority must be -128 through 127"},
        {"HD SET DH0 PRI \"\"", "Error: priority must be -128 through 127"},
        {"HD SET DH0 UNIT 3.0", "Error: unit must be 0 through 6"},
        {"HD SET DH0 UNIT 4294967299", "Error: unit must be 0 through 6"},
        {"HD SET DH0 GEOM 32/2/2/4294967808", geom},
        {"HD SET DH0 GEOM 32/2/2", geom},
        {"HD SET DH0 GEOM 32/2/2/512/1", geom},
        {"HD SET DH0 GEOM 32/2/x/512", geom},
        {"HD SET DH0 GEOM 32/2/2/65536", geom},
        // The first failing option ends the command: the RO before it is not stored either.
        {"HD SET DH0 RO PRI 200", "Error: priority must be -128 through 127"},
        {"HD OPEN DH0 now", "Error: HD OPEN failed"},
        {"HD REFRESH DH0", "Error: HD REFRESH failed"},
        {"HD APPLY NOW", "Usage: HD APPLY"},
        {"HD INFO", "Usage: HD INFO DH0|DH1|<hardfile>"},
        {"HD INFO DH1", "Error: DH1 is not set to a hardfile"},
        {"HD ROM IDE /x.rom", "Usage: HD ROM (A590|A2091|A4091 <path>|CLEAR)"},
        {"HD ROM A590", "Usage: HD ROM (A590|A2091|A4091 <path>|CLEAR)"},
    };
    const std::array<HostDirectoryMount, 2> before = console.configured;
    const int stores = console.stores;
    for (const auto& [row, line] : refusals) {
        EXPECT_EQ(console.One(row, ArColor::Error), line) << row;
        EXPECT_EQ(console.configured, before) << row;
    }
    EXPECT_EQ(console.stores, stores);
    EXPECT_EQ(console.applies, 0);

    // The host's refusal comes back as its sentence; an empty one has a default.
    console.refusal = "DH0: host path is missing or is not a directory";
    EXPECT_EQ(console.One("HD MOUNT DH0 /nowhere", ArColor::Error),
              "Error: DH0: host path is missing or is not a directory");
    EXPECT_EQ(console.One("HD APPLY", ArColor::Error), "Error: DH0: host path is missing or is not a directory");
    EXPECT_EQ(console.configured, before);
    EXPECT_EQ(console.applies, 0);

    // A successful OPEN prints nothing.
    console.refusal.clear();
    EXPECT_TRUE(console.Run("HD OPEN DH0").empty());
    EXPECT_EQ(console.opened, 1);

    // Without hooks.
    DriveConsole readOnly(false);
    EXPECT_EQ(readOnly.One("HD MOUNT DH0 /x", ArColor::Error), "Error: hard-drive configuration is read-only");
    EXPECT_EQ(readOnly.One("HD APPLY", ArColor::Error), "Error: HD APPLY unavailable");
    EXPECT_EQ(readOnly.One("HD ROM", ArColor::Error), "Error: controller ROMs unavailable");
    EXPECT_EQ(readOnly.Run("HD").size(), 6u);
    ArMemoryAccess memory;
    ArCommandInterpreter bare(&memory, ArHost{});
    std::vector<std::string> lines;
    bare.OnOutput = [&](const ArLine& line) { lines.push_back(line.text); };
    bare.ExecuteLine("HD");
    EXPECT_EQ(lines, std::vector<std::string>{"Error: hard-drive configuration unavailable"});
}

TEST_F(ArHardDriveCommands, RomPathsAndHardfileInspection)
{
    DriveConsole console;
    EXPECT_EQ(console.Run("HD ROM"), (std::vector<std::string>{"  A590/A2091: -", "  A4091:      -"}));
    EXPECT_EQ(console.One("HD ROM a2091 /roms/a590.rom", ArColor::Info), "A590/A2091 SCSI boot ROM set.");
    EXPECT_EQ(console.roms.a590A2091, fs::path("/roms/a590.rom"));
    EXPECT_EQ(console.One("HD ROM A4091 /roms/a4091.rom", ArColor::Info), "A4091 SCSI boot ROM set.");
    EXPECT_EQ(console.One("HD ROM A590 clear", ArColor::Info), "A590/A2091 SCSI boot ROM cleared.");
    EXPECT_TRUE(console.roms.a590A2091.empty());
    const std::vector<std::string> rows = console.Run("HD");
    EXPECT_EQ(rows.at(6), "  ROM A590/A2091: -");
    EXPECT_EQ(rows.at(7), "  ROM A4091:      /roms/a4091.rom");
    console.refusal = "no ROM file at /roms/x";
    EXPECT_EQ(console.One("HD ROM A4091 /roms/x", ArColor::Error), "Error: no ROM file at /roms/x");
    EXPECT_EQ(console.roms.a4091, fs::path("/roms/a4091.rom"));

    // A hardfile without a Rigid Disk Block: its first long and the automatic geometry.
    std::vector<char> image(512 * 64, 0);
    image[0] = 'D', image[1] = 'O', image[2] = 'S', image[3] = 1;
    const fs::path hdf = m_dir / "plain.hdf";
    std::ofstream(hdf, std::ios::binary).write(image.data(), std::streamsize(image.size()));
    console.configured[0].backingType = HostMountBacking::Hardfile;
    console.configured[0].hardfilePath = hdf;
    const std::vector<std::string> byDevice = console.Run("HD INFO DH0");
    ASSERT_GE(byDevice.size(), 5u);
    EXPECT_EQ(byDevice[0], "Hardfile " + hdf.string());
    EXPECT_EQ(byDevice[2], "  Size      32768 bytes (0.0 MB)");
    EXPECT_EQ(byDevice[3], "  RDB       none; block 0 holds DOS1");
    EXPECT_EQ(byDevice[4].rfind("  Geometry  automatic ", 0), 0u) << byDevice[4];
    EXPECT_EQ(console.Run("HD INFO " + hdf.string()), byDevice);
    EXPECT_EQ(console.One("HD INFO " + (m_dir / "none.hdf").string(), ArColor::Error).rfind("Error: ", 0), 0u);
}

}  // namespace
