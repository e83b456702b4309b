// The host program launcher: which files it refuses (and that a refusal creates nothing), the boot
// folder and startup-sequence it writes, the launch it describes, and the UAE configuration lines
// that launch becomes.

#include "core/launch/HostExecutableLauncher.h"
#include "core/launch/UaeConfigBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::HostExecutableLauncher;

namespace {

// The folder is named by process id and deleted before use as well as after, so files from an
// aborted run under the same id cannot spoil the checks that compare the whole tree.
class HostExecutableLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vsl_host_launcher_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "build");
    }
    // The refusal test makes root the working directory. Step out of it before the removal, or the
    // process would be left in a folder that no longer exists and later tests would inherit that.
    void TearDown() override
    {
        ::chdir(fs::temp_directory_path().c_str());
        fs::remove_all(root);
    }

    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = root / "build" / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the launcher reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every file and folder under root, for "nothing was created" checks.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path().string());
        // Directory iteration has no fixed order, so two listings can be compared only once
        // sorted. They hold paths alone: a file whose contents changed would not show.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    fs::path root;
    // The explicit length matters: built from the literal alone, the string would stop at the
    // first zero byte and be empty. The text after the four magic bytes is no real hunk data, yet
    // Prepare accepts the file, so a good start is enough.
    const std::string hunk = std::string("\x00\x00\x03\xF3", 4) + "rest of the program";
};

TEST_F(HostExecutableLauncherTest, RefusesWhatCannotBeLaunchedAndCreatesNothing)
{
    const fs::path good = Write("demo", hunk);
    Write("short", std::string("\x00\x00\x03", 3));
    // Split because E is a hex digit and would otherwise be taken into the \x7F escape.
    Write("elf", "\x7F"
                 "ELF and more");
    // These four hold good program bytes, so only the name can refuse them. The startup-sequence
    // puts the name in quotes after DH1:, where a quote would end it early, a colon would clash
    // with the device separator and a line break would split the command.
    Write("quote\"d", hunk);
    Write("co:lon", hunk);
    Write("line\nfeed", hunk);
    Write("carriage\rreturn", hunk);
    fs::create_directories(root / "build" / "folder");
    fs::create_symlink(good, root / "build" / "link");
    ::chdir(root.c_str());
    struct Case {
        fs::path program;
        fs::path workspace;
        std::string error;
    };
    const fs::path workspace = root / "run";
    // The first case does exist as seen from the working directory, which is root here, so it is
    // refused for being relative and not for being missing.
    const std::vector<Case> cases = {
        {"build/demo", workspace, "program path must be absolute"},
        {root / "build" / "missing", workspace, "program does not exist or is not a regular file"},
        {root / "build" / "folder", workspace, "program does not exist or is not a regular file"},
        {root / "build" / "short", workspace, "program is too small to be an Amiga HUNK executable"},
        {root / "build" / "elf", workspace, "program does not begin with the HUNK_HEADER magic"},
        {root / "build" / "quote\"d", workspace,
         "program filename contains a character that AmigaDOS cannot launch safely"},
        {root / "build" / "co:lon", workspace,
         "program filename contains a character that AmigaDOS cannot launch safely"},
        {root / "build" / "line\nfeed", workspace,
         "program filename contains a character that AmigaDOS cannot launch safely"},
        {root / "build" / "carriage\rreturn", workspace,
         "program filename contains a character that AmigaDOS cannot launch safely"},
        // The program is tested before the folder: a bad program wins over a relative folder.
        {root / "build" / "short", "relative/run", "program is too small to be an Amiga HUNK executable"},
        {good, "relative/run", "launcher workspace path must be absolute"},
    };
    // Taken once the test's own files exist. As root is the working directory, a folder made for
    // the relative workspace would land in this tree as well.
    const std::vector<std::string> before = Tree();
    for (const Case& c : cases) {
        // Starts with old text to show that the error is replaced, not appended to.
        std::string error = "left over";
        EXPECT_FALSE(HostExecutableLauncher::Prepare(c.program, c.workspace, error)) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
        EXPECT_EQ(Tree(), before) << "a refused launch created something: " << c.program;
    }
    EXPECT_FALSE(fs::exists(root / "relative"));
    // A link to a program is followed, and the validation alone clears the error.
    std::string error = "left over";
    EXPECT_TRUE(HostExecutableLauncher::ValidateHunk(root / "build" / "link", error));
    EXPECT_EQ(error, "");
}

TEST_F(HostExecutableLauncherTest, PreparesTheBootFolderAndALaunchOfTheProgramsFolder)
{
    const fs::path program = Write("my game", hunk);
    const fs::path workspace = root / "run";
    std::string error;
    const auto files = HostExecutableLauncher::Prepare(root / "build" / "." / "my game", workspace, error);
    ASSERT_TRUE(files) << error;
    EXPECT_EQ(files->program, fs::weakly_canonical(program));
    EXPECT_EQ(files->programFolder, fs::weakly_canonical(root / "build"));
    EXPECT_EQ(files->workspace, workspace);
    EXPECT_EQ(files->bootFolder, workspace / "dh0");
    EXPECT_EQ(files->startupSequence, workspace / "dh0" / "S" / "startup-sequence");
    EXPECT_EQ(Read(files->startupSequence), "\"DH1:my game\"\nCD DH1:\n");

    const vsl::core::EmulatorLaunchProfile& profile = files->profile;
    EXPECT_TRUE(profile.modelId.empty());
    EXPECT_FALSE(profile.baseConfig);
    EXPECT_TRUE(profile.transientOverride);
    EXPECT_TRUE(profile.minimalBootRom);
    EXPECT_TRUE(profile.extraVolumesBefore.empty() && profile.extraVolumesAfter.empty() && profile.cdImage.empty());
    // DH0 has priority 0 and DH1 has -128, which AmigaOS takes as not bootable, so the machine
    // starts from DH0 and runs the startup-sequence there. The guest may write to DH0, but the
    // build folder on DH1 is read-only.
    const auto& dh0 = profile.mounts[0];
    EXPECT_TRUE(dh0.enabled);
    EXPECT_EQ(dh0.path, workspace / "dh0");
    EXPECT_EQ(dh0.volumeLabel, "VislantoBoot");
    EXPECT_FALSE(dh0.readOnly);
    EXPECT_EQ(dh0.bootPriority, 0);
    EXPECT_EQ(dh0.source, vsl::core::HostMountSource::OrlimarOverride);
    const auto& dh1 = profile.mounts[1];
    EXPECT_EQ(dh1.device, vsl::core::HostMountDevice::DH1);
    EXPECT_TRUE(dh1.enabled);
    EXPECT_EQ(dh1.path, files->programFolder);
    EXPECT_EQ(dh1.volumeLabel, "VislantoBuild");
    EXPECT_TRUE(dh1.readOnly);
    EXPECT_EQ(dh1.bootPriority, -128);

    // The launch as the configuration builder writes it.
    vsl::core::EmulatorLaunchProfile withModel = profile;
    withModel.modelId = "A1200";
    const std::optional<std::string> text = vsl::core::UaeConfigBuilder::Build(withModel, error);
    ASSERT_TRUE(text) << error;
    EXPECT_NE(text->find("boot_rom_uae=min\n"), std::string::npos) << *text;
    // Built from the DH0 mount: rw from readOnly false, then device, label, quoted folder and boot
    // priority.
    EXPECT_NE(text->find("filesystem2=rw,DH0:VislantoBoot:\"" + (workspace / "dh0").generic_string() + "\",0\n"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("filesystem2=ro,DH1:VislantoBuild:\"" + files->programFolder.generic_string() + "\",-128\n"),
              std::string::npos)
        << *text;

    // A second launch into the same folder rewrites the line and keeps what the guest left on DH0.
    std::ofstream(workspace / "dh0" / "Made") << "guest file";
    const fs::path other = Write("other", hunk);
    ASSERT_TRUE(HostExecutableLauncher::Prepare(other, workspace, error)) << error;
    // The new line is shorter than the one for my game, so an overwrite without truncation would
    // leave a tail that this exact comparison catches.
    EXPECT_EQ(Read(workspace / "dh0" / "S" / "startup-sequence"), "\"DH1:other\"\nCD DH1:\n");
    EXPECT_EQ(Read(workspace / "dh0" / "Made"), "guest file");
    EXPECT_EQ(HostExecutableLauncher::BuildStartupSequence("d\xC3\xA9mo"), "\"DH1:d\xC3\xA9mo\"\nCD DH1:\n");
}

// A launch folder the file system cannot give: a file where the folder should be, and a folder
// where the startup-sequence should be written. Each says why; nothing of the file is changed.
TEST_F(HostExecutableLauncherTest, ALaunchFolderThatCannotBeMadeSaysWhy)
{
    const fs::path program = Write("demo", hunk);
    std::ofstream(root / "blocker") << "a file";
    // The workspace and its folders already exist here, so the failure comes only at opening the
    // file, whose name is taken by a folder.
    fs::create_directories(root / "taken" / "dh0" / "S" / "startup-sequence");
    // The program is valid in both cases, so the refusal must come from the workspace. "Not a
    // directory" is the system's own text for a path that runs through a regular file.
    const struct {
        fs::path workspace;
        std::string error;
    } cases[] = {
        {root / "blocker" / "run", "unable to create launcher workspace: Not a directory"},
        {root / "taken", "unable to write " + (root / "taken" / "dh0" / "S" / "startup-sequence").string()},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(HostExecutableLauncher::Prepare(program, c.workspace, error)) << c.workspace;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Read(root / "blocker"), "a file");
    EXPECT_TRUE(fs::is_directory(root / "taken" / "dh0" / "S" / "startup-sequence"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "taken" / "dh0" / "S"), fs::directory_iterator()), 1)
        << "a refused write left a file behind";
}

}  // namespace
