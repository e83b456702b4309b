// The floppy that runs one program: the name the program gets on the disk, the disk made from the
// run template or from nothing (read back by unadf, not by our own disk library), and the image a
// boot-block preview boots.

#include "core/bootblock/BootableDiskBuilder.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::BootableDiskBuilder;

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

class BootableDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vsl_bootable_disk_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path Save(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = root / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // unadf's listing of the whole disk, and one file's bytes as unadf extracts it.
    static std::string List(const fs::path& image) { return Shell("unadf -r -l '" + image.string() + "' 2>&1"); }
    static std::string Extract(const fs::path& image, const std::string& file)
    {
        return Shell("unadf -c -p '" + image.string() + "' '" + file + "' 2>/dev/null");
    }

    fs::path root;
};

TEST(BootableDiskNames, TheProgramGetsAnAmigaDosNameOfAtMostThirtyCharacters)
{
    const std::string forty = std::string(35, 'a') + ".abcd";  // 40 characters, a four-letter extension
    const std::string sixLetters = std::string(33, 'b') + ".sixsix";
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"demo", "demo"},
        {"C:\\Projects\\build\\demo.exe", "demo.exe"},
        {"/home/user/build/intro", "intro"},
        {"folder/", "Program"},
        {"", "Program"},
        {"   ", "Program"},
        {"a:b\tc\"d", "a-b-c-d"},
        {"trailing  ", "trailing"},
        // Host names are UTF-8, Amiga names Latin-1; what Latin-1 lacks is a '-', stray bytes stay.
        {"caf\xC3\xA9", "caf\xE9"},
        {"Stra\xC3\x9F"
         "e/na\xC3\xAFve",
         "na\xEFve"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.exe", "--.exe"},
        {"\xE2\x82\xACuro", "-uro"},
        {"caf\xE9", "caf\xE9"},
        {forty, std::string(25, 'a') + ".abcd"},
        {std::string(36, 'e') + ".exe", std::string(26, 'e') + ".exe"},
        {sixLetters, std::string(30, 'b')},
        {std::string(28, 'c') + "   x", std::string(28, 'c')},
        {".hiddenfile-with-a-very-long-name-here", ".hiddenfile-with-a-very-long-n"},
    };
    for (const auto& c : cases) EXPECT_EQ(BootableDiskBuilder::ProgramName(c.name), c.expected) << c.name;
}

TEST_F(BootableDiskTest, WithoutATemplateTheProgramGoesOnABlankBootableFloppy)
{
    const std::vector<uint8_t> program = {0x00, 0x00, 0x03, 0xF3, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> image =
        BootableDiskBuilder::Create(program, "C:\\work\\my:prog", {(root / "missing.adf").string()});
    ASSERT_EQ(image.size(), BootableDiskBuilder::kFloppyBytes);
    const fs::path path = Save("run.adf", image);
    const std::string listing = List(path);
    EXPECT_NE(listing.find("InstantRun"), std::string::npos) << listing;
    EXPECT_NE(listing.find("my-prog"), std::string::npos) << listing;
    EXPECT_NE(listing.find("S/startup-sequence"), std::string::npos) << listing;
    EXPECT_EQ(Extract(path, "S/startup-sequence"), "\"my-prog\"\n");
    EXPECT_EQ(Extract(path, "my-prog"), std::string(program.begin(), program.end()));
    // A host name in UTF-8 is stored as the Latin-1 name it spells, and the script calls that name.
    const fs::path accented = Save("accented.adf", BootableDiskBuilder::Create(program, "/home/user/caf\xC3\xA9",
                                                                               {(root / "missing.adf").string()}));
    EXPECT_NE(List(accented).find("caf\xE9"), std::string::npos) << List(accented);
    EXPECT_EQ(List(accented).find("caf\xC3"), std::string::npos) << List(accented);
    EXPECT_EQ(Extract(accented, "S/startup-sequence"), "\"caf\xE9\"\n");
    // It boots: blocks 0 and 1 are the standard boot block for this disk.
    const std::vector<uint8_t> block0(image.begin(), image.begin() + 512);
    const std::vector<uint8_t> boot = vsl::core::StandardBootBlockFor(block0, 880);
    ASSERT_EQ(boot.size(), 1024u);
    EXPECT_TRUE(std::equal(boot.begin(), boot.end(), image.begin()));
}

// A host file imported onto a disk and the same file made into a bootable floppy get the same Amiga
// name, byte for byte, as unadf lists both disks; a name ISO 8859-1 cannot spell is refused by the
// import and gets a '-' for each such character on the bootable floppy.
TEST_F(BootableDiskTest, ImportAndTheBootableFloppyGiveAHostNameTheSameAmigaName)
{
    const std::vector<uint8_t> program = {0x00, 0x00, 0x03, 0xF3, 1, 2, 3, 4};
    const struct {
        const char* host;   // UTF-8
        const char* amiga;  // ISO 8859-1, as unadf prints it; empty: the import refuses it
    } cases[] = {
        {"caf\xC3\xA9.txt", "caf\xE9.txt"},
        {"Stra\xC3\x9F"
         "e \xC3\x9C"
         "ber",
         "Stra\xDF"
         "e \xDC"
         "ber"},
        {"na\xC3\xAFve\xC2\xA9", "na\xEFve\xA9"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.exe", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const fs::path host = root / c.host;
        Save(c.host, program);
        vsl::core::AdfHandler imported;
        ASSERT_TRUE(imported.Mount(std::vector<uint8_t>(BootableDiskBuilder::kFloppyBytes, 0)));
        imported.SetWriteProtected(false);
        ASSERT_TRUE(imported.Format("Import", true));
        const bool accepted = imported.ImportFile(0, host.string());
        const fs::path bootable = Save(
            "bootable.adf", BootableDiskBuilder::Create(program, host.string(), {(root / "missing.adf").string()}));
        const std::string bootList = List(bootable);
        if (*c.amiga == 0) {
            EXPECT_FALSE(accepted);
            EXPECT_NE(bootList.find("  --.exe\n"), std::string::npos) << bootList;
            continue;
        }
        ASSERT_TRUE(accepted);
        const std::string importList = List(Save("imported.adf", imported.GetImageContent()));
        const std::string line = std::string("  ") + c.amiga + "\n";
        EXPECT_NE(importList.find(line), std::string::npos) << importList;
        EXPECT_NE(bootList.find(line), std::string::npos) << bootList;
        EXPECT_EQ(Extract(bootable, "S/startup-sequence"), std::string("\"") + c.amiga + "\"\n");
    }
}

TEST_F(BootableDiskTest, ATemplatesStartupSequenceIsReplacedAndAnUnusableTemplateGivesTheBlankDisk)
{
    // A template: a formatted floppy that already has S/startup-sequence and another file.
    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(BootableDiskBuilder::kFloppyBytes, 0)));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.Format("RunTemplate", false));
    ASSERT_TRUE(handler.CreateDirectory(0, "S"));
    const uint32_t folder = handler.FindFile(0, "S");
    const std::string old = "echo old\n";
    ASSERT_TRUE(handler.ImportFile(folder, "startup-sequence", std::vector<uint8_t>(old.begin(), old.end())));
    ASSERT_TRUE(handler.ImportFile(0, "Keep", std::vector<uint8_t>{'k'}));
    const fs::path templatePath = Save("template.adf", handler.GetImageContent());

    const std::vector<uint8_t> program = {0x00, 0x00, 0x03, 0xF3, 9, 9};
    const fs::path made = Save("made.adf", BootableDiskBuilder::Create(program, "tool", {templatePath.string()}));
    const std::string listing = List(made);
    EXPECT_NE(listing.find("RunTemplate"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Keep"), std::string::npos) << listing;
    EXPECT_EQ(Extract(made, "S/startup-sequence"), "\"tool\"\n");
    size_t count = 0;
    for (size_t at = listing.find("startup-sequence"); at != std::string::npos;
         at = listing.find("startup-sequence", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << "the startup-sequence was duplicated: " << listing;

    // A template that is no AmigaDOS disk, and an empty one: the blank disk instead.
    const fs::path garbage = Save("garbage.adf", std::vector<uint8_t>(4096, 0x5A));
    const fs::path empty = Save("empty.adf", {});
    for (const fs::path& bad : {garbage, empty}) {
        const fs::path out =
            Save("from_" + bad.stem().string() + ".adf", BootableDiskBuilder::Create(program, "tool", {bad.string()}));
        EXPECT_NE(List(out).find("InstantRun"), std::string::npos) << bad;
        EXPECT_EQ(Extract(out, "tool"), std::string(program.begin(), program.end())) << bad;
    }
}

TEST_F(BootableDiskTest, ABootBlockPreviewUsesAWholeTemplateOrZerosAndOnlyTheFirst512BytesOfEachBlock)
{
    std::vector<uint8_t> block0(1024, 0x11);  // only its first half counts
    const std::vector<uint8_t> block1(512, 0x22);
    const fs::path shortTemplate = Save("short.adf", std::vector<uint8_t>(BootableDiskBuilder::kFloppyBytes - 1, 0x77));
    const fs::path wholeTemplate = Save("whole.adf", std::vector<uint8_t>(BootableDiskBuilder::kFloppyBytes, 0x66));

    const std::vector<uint8_t> overZeros =
        BootableDiskBuilder::BootBlockImage(block0, block1, {shortTemplate.string()});
    ASSERT_EQ(overZeros.size(), BootableDiskBuilder::kFloppyBytes);
    EXPECT_EQ(overZeros[0], 0x11);
    EXPECT_EQ(overZeros[511], 0x11);
    EXPECT_EQ(overZeros[512], 0x22);
    EXPECT_EQ(overZeros[1024], 0x00) << "the short template's bytes were used";

    const std::vector<uint8_t> overTemplate = BootableDiskBuilder::BootBlockImage(block0, {}, {wholeTemplate.string()});
    EXPECT_EQ(overTemplate[0], 0x11);
    EXPECT_EQ(overTemplate[512], 0x66) << "an empty block keeps the template's bytes";
    EXPECT_EQ(overTemplate.back(), 0x66);
}

}  // namespace
