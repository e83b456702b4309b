// The drive and floppy lines of UAE configuration text as the built-in core reads them: what each
// accepted line gives, and that every unusable line is left out with a sentence instead of mounting
// something other than what it says.

#include "amigacore/expansion/UaeConfigText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsl::builtin::DriveSpec;
using vsl::builtin::UaeConfigText;

TEST(UaeConfigTextTest, DriveLinesGiveTheirDrives)
{
    const UaeConfigText config = UaeConfigText::Parse("; a comment\n"
                                                      "floppy0=disks/wb.adf\n"
                                                      "hardfile2=rw,DH0:\"/hd/a, b.hdf\",32,16,2,512,5,,uae0\n"
                                                      "filesystem2=ro,DH1:Work:\"/home/me/Work\",-128\r\n"
                                                      "hardfile2=ro,DH2:rel.hdf,0,0,0,512,-3,,uae0\n"
                                                      "use_gui=no\n",
                                                      "/configs");
    EXPECT_TRUE(config.problems.empty()) << config.problems.front();
    EXPECT_EQ(config.floppies[0], "/configs/disks/wb.adf");
    ASSERT_EQ(config.drives.size(), 3u);
    const DriveSpec& dh0 = config.drives[0];
    EXPECT_EQ(dh0.kind, DriveSpec::Kind::Image);
    EXPECT_EQ(dh0.device, "DH0");
    EXPECT_EQ(dh0.path, "/hd/a, b.hdf");
    EXPECT_FALSE(dh0.readOnly);
    EXPECT_EQ(dh0.sectors, 32u);
    EXPECT_EQ(dh0.surfaces, 16u);
    EXPECT_EQ(dh0.reserved, 2u);
    EXPECT_EQ(dh0.blockSize, 512u);
    EXPECT_EQ(dh0.bootPriority, 5);
    const DriveSpec& dh1 = config.drives[1];
    EXPECT_EQ(dh1.kind, DriveSpec::Kind::Folder);
    EXPECT_EQ(dh1.volume, "Work");
    EXPECT_EQ(dh1.path, "/home/me/Work");
    EXPECT_TRUE(dh1.readOnly);
    EXPECT_EQ(dh1.bootPriority, -128);
    EXPECT_EQ(config.drives[2].path, "/configs/rel.hdf");
    EXPECT_EQ(config.drives[2].sectors, 0u) << "0,0,0,512 leaves the geometry to the image";
}

// The controller field: the IDE port's units as the launch writes them (and without "_mainboard"),
// every other controller (the board's own, the SCSI cards', an IDE unit past 1, none) on the board.
TEST(UaeConfigTextTest, TheControllerFieldPutsAnImageOnTheIdePortOrTheBoard)
{
    struct Case {
        const char* controller;
        DriveSpec::Controller expected;
        unsigned unit;
    };
    const Case cases[] = {
        {",uae0", DriveSpec::Controller::Board, 0},           {",ide0_mainboard", DriveSpec::Controller::Ide, 0},
        {",ide1_mainboard", DriveSpec::Controller::Ide, 1},   {",ide1", DriveSpec::Controller::Ide, 1},
        {",ide2_mainboard", DriveSpec::Controller::Board, 0}, {",ide0_gayle", DriveSpec::Controller::Board, 0},
        {",scsi0_a4091", DriveSpec::Controller::Board, 0},    {"", DriveSpec::Controller::Board, 0},
    };
    for (const Case& c : cases) {
        const UaeConfigText config = UaeConfigText::Parse(
            std::string("hardfile2=rw,DH0:\"/hd/a.hdf\",0,0,0,512,0,") + c.controller + "\n", "/configs");
        ASSERT_EQ(config.drives.size(), 1u) << c.controller;
        EXPECT_EQ(config.drives[0].controller, c.expected) << c.controller;
        EXPECT_EQ(config.drives[0].controllerUnit, c.unit) << c.controller;
    }
}

TEST(UaeConfigTextTest, UnusableLinesAreLeftOutWithASentence)
{
    const char* lines[] = {
        "hardfile2=xx,DH0:\"/a.hdf\",32,1,2,512,0,,uae0",      // access
        "hardfile2=rw,DH0:\"/a.hdf\",32,1,2,768,0,,uae0",      // block size not a power of two
        "hardfile2=rw,DH0:\"/a.hdf\",32,1,2,512,128,,uae0",    // boot priority
        "hardfile2=rw,DH0:\"/a.hdf\",32,0,2,512,0,,uae0",      // half a geometry
        "hardfile2=rw,DH0:\"/a.hdf\",32,1,2",                  // too few fields
        "hardfile2=rw,:\"/a.hdf\",32,1,2,512,0,,uae0",         // no device
        "hardfile2=rw,D\x01H0:\"/a.hdf\",32,1,2,512,0,,uae0",  // control character in the device
        "filesystem2=rw,DH0:Wo,rk:\"/w\",0",                   // comma in the volume name
        "filesystem2=rw,DH0::\"/w\",0",                        // empty volume name
        "filesystem2=rw,DH0:Work:\"\",0",                      // empty path
        "filesystem2=rw,DH0:Work:\"/w\",x",                    // priority not a number
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const UaeConfigText config = UaeConfigText::Parse(line, "/");
        EXPECT_TRUE(config.drives.empty());
        ASSERT_EQ(config.problems.size(), 1u);
        EXPECT_EQ(config.problems[0], std::string("Line 1 of the configuration (") +
                                          (line[0] == 'h' ? "hardfile2" : "filesystem2") +
                                          ") cannot be used; the drive is left out.");
    }
    const UaeConfigText twice =
        UaeConfigText::Parse("filesystem2=rw,DH0:A:\"/a\",0\nfilesystem2=rw,DH0:B:\"/b\",0\n", "/");
    ASSERT_EQ(twice.drives.size(), 1u);
    EXPECT_EQ(twice.drives[0].volume, "A");
    ASSERT_EQ(twice.problems.size(), 1u);
    EXPECT_EQ(twice.problems[0], "Line 2 names the drive DH0 a second time; the drive is left out.");
}

// The lines the frontend writes for a disc ("scsi=true" and "cdimage0=" with the path quoted and a
// comma after it) fit CD0 with that disc; without "cdimage0=" the machine has no CD drive.
TEST(UaeConfigTextTest, TheCdImageLineFitsTheCdDriveWithItsDisc)
{
    const struct {
        const char* text;
        bool drive;
        const char* image;
    } cases[] = {
        {"scsi=true\ncdimage0=\"/discs/a, b.cue\",\n", true, "/discs/a, b.cue"},
        {"cdimage0=discs/game.iso\n", true, "/configs/discs/game.iso"},
        {"cdimage0=\"/d/x.iso\",delay\n", true, "/d/x.iso"},
        {"cdimage0=\n", true, ""},
        {"scsi=true\n", false, ""},
        {"floppy0=/a.adf\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UaeConfigText config = UaeConfigText::Parse(c.text, "/configs");
        EXPECT_TRUE(config.problems.empty());
        EXPECT_EQ(config.cdDrive, c.drive);
        EXPECT_EQ(config.cdImage, c.image);
        EXPECT_TRUE(config.drives.empty()) << "a CD is no hard drive";
    }
    const UaeConfigText broken = UaeConfigText::Parse("cdimage0=\"/unterminated\n", "/");
    EXPECT_TRUE(broken.cdDrive);
    EXPECT_EQ(broken.cdImage, "");
    ASSERT_EQ(broken.problems.size(), 1u);
    EXPECT_EQ(broken.problems[0], "Line 1 of the configuration (cdimage0) cannot be used; CD0 is left empty.");
}

}  // namespace
