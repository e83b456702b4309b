// Export to host folders: safe names that never leave the chosen folder, numbered names instead of
// overwriting, merging into existing folders.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;
using core::SanitizeFilename;
using namespace core::amigafs;

TEST(Export, SanitizedNames)
{
    struct Case {
        std::string in, out;
    };
    // Separators, reserved characters and control codes become "_". A device name gets a leading
    // "_" in any letter case, but only as the whole name, so "COM10" and "CON.txt" pass. The same
    // goes for "." and "..": "../up" loses its slash, and the resulting ".._up" is an ordinary
    // name. Byte 0x7F, Latin-1 letters and a trailing space are kept.
    for (const Case& c :
         {Case{"", "_unnamed_"}, Case{"a:b?", "a_b_"}, Case{"AUX", "_AUX"}, Case{"con", "_con"}, Case{"COM1", "_COM1"},
          Case{"LPT9", "_LPT9"}, Case{"COM10", "COM10"}, Case{"Aux.doc", "Aux.doc"}, Case{"CON.txt", "CON.txt"},
          Case{".", "_."}, Case{"..", "_.."}, Case{"../up", ".._up"}, Case{"tab\there", "tab_here"},
          Case{"caf\xe9 ", "caf\xe9 "}, Case{"x\x7f", "x\x7f"}}) {
        EXPECT_EQ(SanitizeFilename(c.in), c.out) << c.in;
    }
}

// Gives the header of `from` the raw name `to` (names our writer would refuse).
void RenameRaw(AdfHandler& handler, uint32_t block, const std::string& to)
{
    std::vector<uint8_t> data = handler.ReadBlock(block);
    // The new name must fit into kMaxNameLen bytes, as its length is not checked here.
    data[kOffNameLen] = static_cast<uint8_t>(to.size());
    // Clears the whole field first, so no tail of a longer old name stays behind the new one.
    std::memset(data.data() + kOffName, 0, kMaxNameLen);
    std::memcpy(data.data() + kOffName, to.data(), to.size());
    // The checksum covers the name, so it must be made again or the header would count as damaged.
    // The header also stays in the hash chain of its old name, so it should be reached through the
    // file tree from now on, not by looking up the new name.
    PutBE32(data.data() + kOffChecksum, NormalChecksum(data.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(block, data));
}

TEST(Export, HostileNamesStayInsideTheChosenFolder)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.Format("Names", false));
    // Each pair holds the raw name on the image and the name expected on the host. "readme" is
    // harmless in itself, but a host file of that name already exists, so it must get a number.
    const std::vector<std::pair<std::string, std::string>> names = {
        {".", "_."},           {"../../escape", ".._.._escape"},
        {"/abs", "_abs"},      {"ctl\x01", "ctl_"},
        {"a:b?", "a_b_"},      {"AUX", "_AUX"},
        {"readme", "readme_1"}};
    int i = 0;
    for (const auto& [amiga, host] : names) {
        const std::string temp = "n" + std::to_string(i++);
        // The content of each file is its own raw name. After the export the bytes show which file
        // arrived under which host name.
        ASSERT_TRUE(handler.ImportFile(0, temp, std::vector<uint8_t>(amiga.begin(), amiga.end())));
        RenameRaw(handler, handler.FindFile(0, temp), amiga);
    }
    ASSERT_TRUE(handler.CreateDirectory(0, "sub"));
    // The inner file has to be imported before the rename, while its folder can still be found as
    // "sub".
    ASSERT_TRUE(handler.ImportFile(handler.FindFile(0, "sub"), "inner", std::vector<uint8_t>(600, 'i')));
    RenameRaw(handler, handler.FindFile(0, "sub"), "..");  // a directory named ".." too

    TempDir dir;
    const auto out = dir.Path() / "out";
    std::filesystem::create_directories(out);
    WriteFileBytes(out / "readme", {'o', 'l', 'd'});
    const auto result = handler.ExportNode(handler.GetFileTree(), out.string(), true);
    EXPECT_EQ(result.errors, 0) << (result.messages.empty() ? "" : result.messages[0]);
    // The seven renamed files and "inner" make eight. The root node gets no folder of its own, so
    // the renamed directory is the only one created.
    EXPECT_EQ(result.filesExported, static_cast<int32_t>(names.size()) + 1);
    EXPECT_EQ(result.directoriesCreated, 1);
    for (const auto& [amiga, host] : names) {
        const auto bytes = ReadFileBytes(out / host);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), amiga) << host;
    }
    EXPECT_EQ(ReadFileBytes(out / "readme"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFileBytes(out / "_.." / "inner").size(), 600u);
    // Nothing was written outside the chosen folder.
    size_t outside = 0;
    // The temporary folder should hold "out" and nothing else; a name that climbed one level up
    // would appear beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) outside += entry.path() != out ? 1 : 0;
    EXPECT_EQ(outside, 0u);
}

TEST(Export, NumberedNamesMergingAndFlatExport)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.Format("Clash", true));
    for (const char* name : {"pic.iff", ".info", "archive.tar.gz"})
        ASSERT_TRUE(handler.ImportFile(0, name, std::vector<uint8_t>(10, 'n')));
    ASSERT_TRUE(handler.CreateDirectory(0, "dir"));
    ASSERT_TRUE(handler.ImportFile(handler.FindFile(0, "dir"), "pic.iff", std::vector<uint8_t>(3, 'd')));
    const FileNode tree = handler.GetFileTree();

    TempDir dir;
    const auto out = dir.Path();
    // Empty host files take the top-level names, while the existing "dir" stays empty, so the file
    // inside it needs no number.
    for (const char* name : {"pic.iff", ".info", "archive.tar.gz"}) WriteFileBytes(out / name, {});
    std::filesystem::create_directory(out / "dir");
    const auto result = handler.ExportNodes(tree.children, out.string(), true);
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.directoriesCreated, 0);  // merged into the existing folder
    EXPECT_EQ(result.filesExported, 4);
    // The number goes before the last dot only, so "archive.tar.gz" becomes "archive.tar_1.gz",
    // and ".info" counts as a name without extension.
    for (const char* name : {"pic_1.iff", ".info_1", "archive.tar_1.gz", "dir/pic.iff"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;

    TempDir flatDir;
    // Without folders both files named "pic.iff" land in one place, and the second is numbered
    // against the first of the same export.
    const auto flat = handler.ExportNode(tree, flatDir.Path().string(), false);
    EXPECT_EQ(flat.filesExported, 4);
    EXPECT_EQ(flat.directoriesCreated, 0);
    EXPECT_TRUE(std::filesystem::exists(flatDir.Path() / "pic_1.iff"));

    // 999 numbered variants taken: that one file fails, the others still go out.
    TempDir full;
    WriteFileBytes(full.Path() / "pic.iff", {});
    // Together with the plain name this uses up all the names the export tries for "pic.iff". Both
    // files of that name fail, and ".info" and "archive.tar.gz" remain as the two exported ones.
    for (int n = 1; n <= 999; ++n) WriteFileBytes(full.Path() / ("pic_" + std::to_string(n) + ".iff"), {});
    const auto crowded = handler.ExportNodes(tree.children, full.Path().string(), false);
    EXPECT_EQ(crowded.errors, 2);  // the top-level and the directory's pic.iff
    EXPECT_EQ(crowded.filesExported, 2);
    EXPECT_EQ(crowded.messages[0],
              "Could not find a unique name to export 'pic.iff' into '" + full.Path().string() + "'");
}

// Every entry of a folder below `root`, with its kind, mode, bytes or link target.
std::vector<std::string> TreeState(const std::filesystem::path& root)
{
    std::vector<std::string> state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Looks at the link itself and not at its target, so replacing a file or folder by a link
        // changes the state. The directory iterator does not descend into linked folders by
        // default either.
        const auto status = std::filesystem::symlink_status(entry.path());
        std::string line = entry.path().string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
                           std::to_string(static_cast<int>(status.permissions()));
        if (std::filesystem::is_symlink(status)) line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        if (std::filesystem::is_regular_file(status)) {
            const auto bytes = ReadFileBytes(entry.path());
            line += " " + std::string(bytes.begin(), bytes.end());
        }
        state.push_back(line);
    }
    // The order of directory iteration is unspecified, so two states are comparable only after
    // sorting.
    std::sort(state.begin(), state.end());
    return state;
}

// An image with the folder "Docs" (holding "note") and the file "top", exported into "out" beside
// a folder "victim" that no export may touch.
struct LinkScene {
    AdfHandler handler;
    FileNode tree;
    // Must stay above the two paths: members are initialised in the order of their declaration,
    // and both initialisers use this folder.
    TempDir dir;
    std::filesystem::path victim = dir.Path() / "victim";
    std::filesystem::path out = dir.Path() / "out";

    // The checks are EXPECT because a fatal gtest assertion cannot be used in a constructor.
    LinkScene()
    {
        EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
        handler.SetWriteProtected(false);
        EXPECT_TRUE(handler.Format("Links", true));
        EXPECT_TRUE(handler.CreateDirectory(0, "Docs"));
        EXPECT_TRUE(handler.ImportFile(handler.FindFile(0, "Docs"), "note", std::vector<uint8_t>(700, 'n')));
        EXPECT_TRUE(handler.ImportFile(0, "top", std::vector<uint8_t>(5, 't')));
        tree = handler.GetFileTree();
        std::filesystem::create_directories(victim);
        std::filesystem::create_directories(out);
    }
    // Passes the children and not the root node, so "Docs" and "top" land directly in "out". The
    // tree was read once the image was complete, and exporting leaves the image alone, so it can
    // be exported repeatedly.
    AdfHandler::ExportResult Export() const { return handler.ExportNodes(tree.children, out.string(), true); }
};

// A link named like an exported folder or file (planted before the export) is never followed: the
// folder it names stays as it was, and the link stays a link.
TEST(Export, ALinkNamedLikeAnExportedFolderOrFileIsNeverFollowed)
{
    LinkScene scene;
    const auto& victim = scene.victim;
    const auto& out = scene.out;
    // The files bear the same names as the exported ones, so a write through either link would
    // replace their content or add a numbered file beside them. Both would change the recorded
    // state.
    WriteFileBytes(victim / "note", {'m', 'i', 'n', 'e'});
    WriteFileBytes(victim / "top", {'m', 'i', 'n', 'e'});
    std::filesystem::create_directory_symlink(victim, out / "Docs");
    std::filesystem::create_symlink(victim / "top", out / "top");
    const auto victimBefore = TreeState(victim);

    const auto result = scene.Export();
    EXPECT_EQ(TreeState(victim), victimBefore);
    EXPECT_TRUE(std::filesystem::is_symlink(out / "Docs"));
    EXPECT_TRUE(std::filesystem::is_symlink(out / "top"));
    EXPECT_EQ(result.errors, 1) << "the folder that could not be made";
    ASSERT_FALSE(result.messages.empty());
    EXPECT_NE(result.messages[0].find("Docs"), std::string::npos) << result.messages[0];
    // Only "top" gets out. The contents of "Docs" are skipped with their folder, while the link
    // named "top" merely counts as a taken name, which leads to "top_1".
    EXPECT_EQ(result.filesExported, 1);
    EXPECT_EQ(ReadFileBytes(out / "top_1"), std::vector<uint8_t>(5, 't'));
}

// A link swapped in for an exported folder while exports run is never written through, whatever
// the timing: each export either meets the real folder or fails for that folder.
TEST(Export, ALinkSwappedInDuringTheExportIsNeverWrittenThrough)
{
    LinkScene scene;
    const auto& victim = scene.victim;
    const auto& out = scene.out;
    const auto& dir = scene.dir;
    // The real folder exists from the start, so the swapper has something to move aside and an
    // export can merge into it.
    std::filesystem::create_directories(out / "Docs");
    const auto victimBefore = TreeState(victim);
    std::atomic<bool> stop{false};
    // Each round moves the real folder away, puts a link to "victim" in its place, removes the
    // link and moves the folder back. The remove call deletes the link and not its target. The
    // error_code overloads matter: a step can fail when an export gets in between, and an
    // exception leaving the thread would end the program.
    std::thread swapper([&] {
        std::error_code ec;
        while (!stop) {
            std::filesystem::rename(out / "Docs", dir.Path() / "aside", ec);
            std::filesystem::create_directory_symlink(victim, out / "Docs", ec);
            std::filesystem::remove(out / "Docs", ec);
            std::filesystem::rename(dir.Path() / "aside", out / "Docs", ec);
        }
    });
    int reachedRealFolder = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Runs at least 200 exports. If none has met the real folder by then, it goes on until one
    // does or 20 seconds have passed, so a slow machine does not make the test meaningless.
    for (int i = 0; i < 200 || (reachedRealFolder == 0 && std::chrono::steady_clock::now() < deadline); ++i) {
        const auto result = scene.Export();
        // Two exported files mean that "note" was written as well as "top", which needs a real
        // "Docs" folder at that moment.
        reachedRealFolder += result.filesExported == 2 ? 1 : 0;
    }
    stop = true;
    // The swapper must have ended before the folder is inspected, and destroying a thread that was
    // not joined would terminate the program. So no fatal assertion may leave the test between its
    // start and this line.
    swapper.join();
    EXPECT_EQ(TreeState(victim), victimBefore);
    EXPECT_GT(reachedRealFolder, 0) << "no export ever met the real folder, so the race was not run";
}

TEST(Export, UnreadableContentIsAnError)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.Format("Bad", false));
    ASSERT_TRUE(handler.ImportFile(0, "empty", {}));
    // Both files are created empty. Only the header of this one is then changed to claim 100
    // bytes, with no data block behind them.
    ASSERT_TRUE(handler.ImportFile(0, "liar", {}));
    const uint32_t liar = handler.FindFile(0, "liar");
    std::vector<uint8_t> header = handler.ReadBlock(liar);
    PutBE32(header.data() + kOffByteSize, 100);
    // With a matching checksum the header still counts as intact, so the error comes from the
    // missing content and not from a damaged block.
    PutBE32(header.data() + kOffChecksum, NormalChecksum(header.data(), kOffChecksum));
    ASSERT_TRUE(handler.WriteBlock(liar, header));

    LogCapture log;
    TempDir dir;
    const auto result = handler.ExportNode(handler.GetFileTree(), dir.Path().string(), true);
    EXPECT_EQ(result.filesExported, 1);
    EXPECT_EQ(result.errors, 1);
    EXPECT_TRUE(log.Contains("Export failed: file at block " + std::to_string(liar) +
                             " claims 100 bytes but no content is readable"));
    // A file that is truly empty is no error and still has to appear on the host.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "empty"));
    // The root block is a valid block but a directory, so exporting it as a single file must fail
    // with a message of its own.
    EXPECT_FALSE(handler.ExportFile(handler.GetVolume()->RootBlock(), (dir.Path() / "x").string()));
    EXPECT_TRUE(log.Contains("is not a file"));
}

}  // namespace
}  // namespace vsl::test
