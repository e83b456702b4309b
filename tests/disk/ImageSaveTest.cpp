// Saving an image back to the host: links planted beside it or standing for it, the file's mode,
// write-protected files, files another program changed since they were read, temporary files left
// by a save that died, and pipes given as images. Every refusal is checked against a snapshot of
// the whole folder taken before (bytes, modes, link targets).

#include "core/disk/AdfHandler.h"
#include "core/disk/MemoryDevice.h"
#include "tests/PipeReleaser.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vsl::test {
namespace {

namespace fs = std::filesystem;
using core::MemoryDevice;
using core::SafeWriteStatus;

// What a folder holds, entry by entry: kind, permission bits, bytes or link target.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
        std::string what = std::to_string(info.st_mode) + ":";
        if (S_ISLNK(info.st_mode)) {
            what += "->" + fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(info.st_mode)) {
            const auto bytes = ReadFileBytes(entry.path());
            what += std::string(bytes.begin(), bytes.end());
        }
        state[entry.path().filename().string()] = what;
    }
    return state;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A floppy image copied into the folder, opened, with block 5 changed in memory.
std::vector<uint8_t> OpenAndChange(MemoryDevice& dev, const fs::path& image, const fs::path& openAs)
{
    if (!fs::exists(image)) WriteFileBytes(image, ReadFileBytes(AdfDir() / "blank.adf"));
    EXPECT_NE(dev.Open(openAs.string()), nullptr) << openAs;
    std::vector<uint8_t> block(512, 0xA5);
    EXPECT_TRUE(dev.WriteSector(5, 1, block.data()));
    return dev.GetData();
}

// A process number no process has: the highest the kernel hands out is below 2^22.
constexpr const char* kDeadPid = "99999999";

TEST(ImageSave, LinksPlantedUnderAnyTemporaryNameAreNeverWrittenThrough)
{
    TempDir dir;
    const fs::path image = dir.Path() / "work.adf";
    const fs::path victim = dir.Path() / "victim.txt";
    WriteFileBytes(victim, {'k', 'e', 'e', 'p'});
    MemoryDevice dev;
    const auto changed = OpenAndChange(dev, image, image);
    // Links under every name a writer might pick: the old fixed name, names of our own pattern.
    const std::string pid = std::to_string(::getpid());
    for (const std::string& name : {"work.adf.vsltmp" + pid, ".work.adf.vsltmp-" + pid + "-0000000000000000",
                                    ".work.adf.vsltmp-" + std::string(kDeadPid) + "-0", std::string("work.adf.tmp")}) {
        fs::create_symlink(victim, dir.Path() / name);
    }
    auto before = Snapshot(dir.Path());
    ASSERT_TRUE(dev.Save()) << dev.LastSaveError();
    EXPECT_EQ(ReadFileBytes(image), changed);
    auto after = Snapshot(dir.Path());
    before.erase("work.adf");
    after.erase("work.adf");
    EXPECT_EQ(after, before) << "the victim and every planted link are as they were";
}

TEST(ImageSave, TheFileKeepsItsModeAndALinkKeepsPointingAtTheSavedFile)
{
    struct Case {
        const char* name;
        mode_t mode;
        int links;  // 0: opened by its own name; n: through a chain of n links
    };
    for (const Case& c : {Case{"private.adf", 0600, 0}, Case{"shared.adf", 0664, 0}, Case{"odd.adf", 0751, 0},
                          Case{"linked.adf", 0640, 1}, Case{"chained.adf", 0600, 2}}) {
        TempDir dir;
        const fs::path real = dir.Path() / "real" / c.name;
        fs::create_directories(real.parent_path());
        WriteFileBytes(real, ReadFileBytes(AdfDir() / "blank.adf"));
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        fs::path openAs = real;
        for (int i = 0; i < c.links; ++i) {
            const fs::path link = dir.Path() / ("link" + std::to_string(i) + ".adf");
            fs::create_symlink(openAs, link);
            openAs = link;
        }
        MemoryDevice dev;
        const auto changed = OpenAndChange(dev, real, openAs);
        ASSERT_TRUE(dev.Save()) << c.name << ": " << dev.LastSaveError();
        EXPECT_EQ(ReadFileBytes(real), changed) << c.name;
        EXPECT_EQ(ModeOf(real), c.mode) << c.name;
        if (c.links > 0) {
            EXPECT_TRUE(fs::is_symlink(openAs)) << c.name << ": the link stays a link";
            EXPECT_TRUE(fs::equivalent(openAs, real)) << c.name;
        }
        // Nothing else appeared beside the saved file.
        EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1) << c.name;
    }
}

TEST(ImageSave, AWriteProtectedFileOpensProtectedAndIsNeverReplaced)
{
    TempDir dir;
    const fs::path image = dir.Path() / "locked.adf";
    WriteFileBytes(image, ReadFileBytes(AdfDir() / "blank.adf"));
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    core::AdfHandler adf;
    ASSERT_TRUE(adf.Mount(image.string()));
    EXPECT_TRUE(adf.IsHostFileWriteProtected());
    adf.SetWriteProtected(false);  // the user lifts the program's own protection; the host's stays
    ASSERT_TRUE(adf.CreateDirectory(0, "NEWDIR"));
    const auto before = Snapshot(dir.Path());
    for (bool overwrite : {false, true}) {
        EXPECT_FALSE(overwrite ? adf.SaveOverwritingChanges(image.string()) : adf.Save());
        EXPECT_EQ(adf.LastSaveStatus(), SafeWriteStatus::ReadOnly);
        EXPECT_NE(adf.LastSaveError().find("write-protected"), std::string::npos) << adf.LastSaveError();
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
    EXPECT_TRUE(adf.HasUnsavedChanges());
    // Save As elsewhere keeps the changes.
    const fs::path copy = dir.Path() / "copy.adf";
    ASSERT_TRUE(adf.SaveAs(copy.string())) << adf.LastSaveError();
    EXPECT_EQ(ReadFileBytes(copy), adf.GetImageContent());
    EXPECT_FALSE(adf.IsHostFileWriteProtected());
}

TEST(ImageSave, AFileChangedByAnotherProgramIsNotOverwrittenUnlessAskedTo)
{
    // How another program may change the file: a new file renamed over it, or a rewrite in place.
    enum class Change { Replaced, Rewritten, Deleted };
    for (Change change : {Change::Replaced, Change::Rewritten, Change::Deleted}) {
        TempDir dir;
        const fs::path image = dir.Path() / "work.adf";
        MemoryDevice dev;
        const auto ours = OpenAndChange(dev, image, image);
        std::vector<uint8_t> theirs = ReadFileBytes(image);
        theirs[100] ^= 0xFF;
        if (change == Change::Replaced) {
            WriteFileBytes(dir.Path() / "other", theirs);
            fs::rename(dir.Path() / "other", image);
        } else if (change == Change::Rewritten) {
            WriteFileBytes(image, theirs);
            // A rewrite inside the same clock tick still counts: make the time differ for sure.
            const auto later = fs::last_write_time(image) + std::chrono::seconds(2);
            fs::last_write_time(image, later);
        } else {
            fs::remove(image);
        }
        const auto before = Snapshot(dir.Path());
        EXPECT_FALSE(dev.Save()) << static_cast<int>(change);
        EXPECT_EQ(dev.LastSaveStatus(), SafeWriteStatus::Changed) << dev.LastSaveError();
        EXPECT_EQ(Snapshot(dir.Path()), before) << static_cast<int>(change);
        // On the user's word the save writes over it; later saves in place then work as usual.
        ASSERT_TRUE(dev.WriteImage(image.string(), true)) << dev.LastSaveError();
        EXPECT_EQ(ReadFileBytes(image), ours);
        std::vector<uint8_t> block(512, 0x5A);
        ASSERT_TRUE(dev.WriteSector(6, 1, block.data()));
        ASSERT_TRUE(dev.Save()) << dev.LastSaveError();
        EXPECT_EQ(ReadFileBytes(image), dev.GetData());
    }
}

TEST(ImageSave, TemporaryFilesOfADeadSaveAreRemovedByTheNextOneAndNothingElseIs)
{
    TempDir dir;
    const fs::path image = dir.Path() / "work.adf";
    MemoryDevice dev;
    OpenAndChange(dev, image, image);
    const std::string ours = ".work.adf.vsltmp-";
    const std::string dead = ours + kDeadPid + "-0123456789abcdef";
    WriteFileBytes(dir.Path() / dead, {1, 2, 3});
    // Kept: a live writer's file (ours), another image's, a user's file, a link and a folder of that form.
    const std::vector<std::string> kept = {ours + std::to_string(::getppid()) + "-1",
                                           ".other.adf.vsltmp-" + std::string(kDeadPid) + "-2", "work.adf.vsltmp-notes",
                                           ours + kDeadPid + "-link", ours + kDeadPid + "-dir"};
    WriteFileBytes(dir.Path() / kept[0], {4});
    WriteFileBytes(dir.Path() / kept[1], {5});
    WriteFileBytes(dir.Path() / kept[2], {6});
    fs::create_symlink(dir.Path() / kept[2], dir.Path() / kept[3]);
    fs::create_directory(dir.Path() / kept[4]);
    ASSERT_TRUE(dev.Save()) << dev.LastSaveError();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / dead)));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir.Path() / name))) << name;
}

TEST(ImageSave, PipesAndFoldersAreRefusedWithoutBlocking)
{
    TempDir dir;
    const fs::path fifo = dir.Path() / "pipe.adf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.Path() / "folder.adf");
    fs::create_symlink(fifo, dir.Path() / "link-to-pipe.adf");
    for (const char* name : {"pipe.adf", "folder.adf", "link-to-pipe.adf"}) {
        const fs::path path = dir.Path() / name;
        LogCapture log;
        PipeReleaser releaser(fifo);
        core::AdfHandler adf;
        const bool opened = adf.Mount(path.string());
        EXPECT_FALSE(releaser.Finish()) << name << " waited on the pipe";
        EXPECT_FALSE(opened) << name;
        EXPECT_TRUE(log.Contains("cannot be opened as a disk image")) << name;
    }
    // Saving onto a pipe or a folder of the image's name replaces neither.
    MemoryDevice dev;
    ASSERT_NE(dev.Open(ReadFileBytes(AdfDir() / "blank.adf")), nullptr);
    const auto before = Snapshot(dir.Path());
    for (const char* name : {"pipe.adf", "folder.adf"}) {
        EXPECT_FALSE(dev.SaveAs((dir.Path() / name).string())) << name;
        EXPECT_EQ(dev.LastSaveStatus(), SafeWriteStatus::NotAFile) << name;
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

}  // namespace
}  // namespace vsl::test
