/*
 * Pins down the value type that describes a DH0 or DH1 drive and the text helpers around it. The
 * parsers accept loose text and return nothing for what they do not know, while the id functions
 * give one fixed word, so parsing an id has to return the value it came from.
 */
#include "core/launch/HostDirectoryMount.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

TEST(HostDirectoryMount, NewMountHasTheDocumentedStartValues)
{
    const HostDirectoryMount mount;
    EXPECT_FALSE(mount.enabled);
    EXPECT_TRUE(mount.readOnly);
    EXPECT_EQ(mount.bootPriority, -128);
    EXPECT_EQ(mount.backingType, HostMountBacking::Directory);
    EXPECT_EQ(mount.source, HostMountSource::Preferences);
    EXPECT_EQ(mount.controller, HardDriveController::Uae);
    EXPECT_EQ(mount.controllerUnit, 0);
    EXPECT_EQ(mount.geometryMode, HardfileGeometryMode::Auto);
    EXPECT_EQ(mount.sectors, 32);
    EXPECT_EQ(mount.surfaces, 1);
    EXPECT_EQ(mount.reserved, 2);
    EXPECT_EQ(mount.blockSize, 512);
}

TEST(HostDirectoryMount, EveryFieldTakesPartInEquality)
{
    const HostDirectoryMount base;
    HostDirectoryMount other = base;
    // Where a mount came from counts too: the same folder from a restored session is not equal to
    // one from the preferences.
    other.source = HostMountSource::RestoredSession;
    EXPECT_NE(base, other);
    other = base;
    other.sectors = 63;  // unused by a folder mount, still a difference
    EXPECT_NE(base, other);
    other = base;
    EXPECT_EQ(base, other);
}

struct ControllerCase {
    const char* text;
    // No value means the text has to be refused, not mapped to a default.
    std::optional<HardDriveController> expected;
};

TEST(HostDirectoryMount, ParseHardDriveControllerTable)
{
    const ControllerCase cases[] = {
        {"uae", HardDriveController::Uae},
        {"IDE", HardDriveController::Ide},
        {"a590", HardDriveController::A2091},
        {"A2091", HardDriveController::A2091},
        {" \tA590/A2091\t ", HardDriveController::A2091},
        {"  A4091  ", HardDriveController::A4091},
        {"", std::nullopt},
        {"scsi", std::nullopt},
        {"a 4091", std::nullopt},
        {"a4091\r", std::nullopt},
    };
    // Case and surrounding spaces or tabs are ignored. A space inside the name or a trailing
    // carriage return is not, so a line read with its CR is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHardDriveController(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(HostDirectoryMount, GeometryModeParseAndIds)
{
    EXPECT_EQ(ParseHardfileGeometryMode("RDB"), HardfileGeometryMode::Rdb);
    EXPECT_EQ(ParseHardfileGeometryMode(" manual "), HardfileGeometryMode::Manual);
    EXPECT_EQ(ParseHardfileGeometryMode("autox"), std::nullopt);
    // 9 is outside the enum and falls back to a word that the parser accepts.
    EXPECT_STREQ(HardfileGeometryModeId(static_cast<HardfileGeometryMode>(9)), "auto");
    for (auto mode : {HardfileGeometryMode::Auto, HardfileGeometryMode::Rdb, HardfileGeometryMode::Manual}) {
        EXPECT_EQ(ParseHardfileGeometryMode(HardfileGeometryModeId(mode)), mode);
    }
}

TEST(HostDirectoryMount, NamesOfOutOfRangeValues)
{
    // The id falls back to a usable word, while the display name admits it is unknown.
    EXPECT_STREQ(HardDriveControllerId(static_cast<HardDriveController>(7)), "uae");
    EXPECT_STREQ(HardDriveControllerName(static_cast<HardDriveController>(7)), "unknown");
    // 5 is named DH1 as well, so the name cannot reveal a bad device value.
    EXPECT_STREQ(HostMountDeviceName(static_cast<HostMountDevice>(5)), "DH1");
    EXPECT_STREQ(HostMountDeviceName(HostMountDevice::DH0), "DH0");
    for (auto c :
         {HardDriveController::Uae, HardDriveController::Ide, HardDriveController::A2091, HardDriveController::A4091}) {
        EXPECT_EQ(ParseHardDriveController(HardDriveControllerId(c)), c);
    }
}

}  // namespace
}  // namespace vsl::core
