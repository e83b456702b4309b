// File operations of the mounted handler: names, rename, move, delete, import and space figures,
// with the result read back by unadf.

#include "core/disk/AdfHandler.h"
#include "core/disk/FileOperations.h"
#include "core/disk/VolumeDamage.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/disk/amigafs/NameHash.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace vsl::test {
namespace {

using core::AdfHandler;

AdfHandler FreshFloppy(bool ofs)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Work", ofs));
    return handler;
}

TEST(AdfHandlerFiles, RequiredBlocks)
{
    AdfHandler ofs = FreshFloppy(true);
    AdfHandler ffs = FreshFloppy(false);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(0), 1u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(1), 2u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(488), 2u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(489), 3u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(72 * 512), 73u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(73 * 512), 75u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(144 * 512), 146u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(145 * 512), 148u);
    EXPECT_EQ(AdfHandler().CalculateRequiredBlocks(100), 0u);

    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "folder");
    WriteFileBytes(dir.Path() / "folder" / "empty", {});
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "folder" / "loop");
    EXPECT_EQ(ffs.CalculateRequiredBlocks(std::vector<std::string>{(dir.Path() / "folder").string(), "/nonexistent"}),
              2u);
    EXPECT_EQ(AdfHandler::InsufficientSpaceMessage("Import", 10, 3),
              "Not enough space on disk.\n\nRequired: 10 blocks\nFree: 3 blocks\n\nImport cancelled.");
}

TEST(AdfHandlerFiles, NamesAreCheckedBeforeAnythingIsWritten)
{
    AdfHandler handler = FreshFloppy(false);
    ASSERT_TRUE(handler.ImportFile(0, "file", std::vector<uint8_t>(10, 1)));
    handler.ClearModifiedState();
    LogCapture log;
    const uint32_t file = handler.FindFile(0, "file");
    ASSERT_NE(file, 0u);
    EXPECT_FALSE(handler.RenameFile(0, file, "file", std::string(31, 'x')));
    EXPECT_TRUE(log.Contains("Error: Filename '" + std::string(31, 'x') + "' exceeds 30 characters."));
    EXPECT_FALSE(handler.RenameFile(0, file, "file", "a:b"));
    EXPECT_TRUE(log.Contains("Error: Filename 'a:b' contains invalid characters."));
    EXPECT_FALSE(handler.MoveFile(0, "file", 0, "tab\there"));
    EXPECT_TRUE(log.Contains("contains control characters."));
    EXPECT_FALSE(handler.RenameFile(0, file, "file", ""));
    EXPECT_TRUE(log.Contains("Error: Filename is empty."));
    EXPECT_FALSE(handler.HasUnsavedChanges());
    EXPECT_EQ(handler.FindFile(0, "FILE"), 0u);  // exact bytes only
}

TEST(AdfHandlerFiles, TreeOperationsReadBackThroughUnadf)
{
    AdfHandler handler = FreshFloppy(true);
    LogCapture log;
    ASSERT_TRUE(handler.CreateDirectory(0, "A"));
    const uint32_t a = handler.FindFile(0, "A");
    ASSERT_TRUE(handler.CreateDirectory(a, "B"));
    const uint32_t b = handler.FindFile(a, "B");
    ASSERT_TRUE(handler.CreateDirectory(b, "C"));
    ASSERT_TRUE(handler.ImportFile(b, "deep.txt", std::vector<uint8_t>(3000, 'd')));
    ASSERT_TRUE(handler.ImportFile(0, "empty", {}));
    ASSERT_TRUE(handler.ImportFile(0, "keep.bin", std::vector<uint8_t>(700, 'k')));
    EXPECT_FALSE(handler.ImportFile(0, "keep.bin", std::vector<uint8_t>(5, 'x')));
    EXPECT_TRUE(log.Contains("Error: 'keep.bin' already exists in the destination directory."));

    EXPECT_FALSE(handler.MoveFile(0, "A", b, ""));
    EXPECT_TRUE(log.Contains("Error: cannot move directory 'A' into itself or a subdirectory."));
    EXPECT_FALSE(handler.MoveFile(0, "A", a, ""));
    ASSERT_TRUE(handler.MoveFile(0, "keep.bin", a, ""));
    ASSERT_TRUE(handler.MoveFile(a, "B", 0, "B moved"));
    EXPECT_FALSE(handler.MoveFile(a, "keep.bin", a, ""));
    EXPECT_TRUE(log.Contains("Error: 'keep.bin' already exists in the destination directory."));
    ASSERT_TRUE(handler.RenameFile(0, handler.FindFile(0, "empty"), "empty", "now named"));
    ASSERT_TRUE(handler.SetPermissions(handler.FindFile(0, "now named"), 0x05));
    ASSERT_TRUE(handler.SetVolumeName(std::string(40, 'v')));
    EXPECT_EQ(handler.GetDiskInfo().volumeName, std::string(30, 'v'));

    EXPECT_FALSE(handler.DeleteFile(0, "nothing"));
    EXPECT_TRUE(log.Contains("Check failed: 'nothing' not found in sector 880"));

    TempDir dir;
    const auto image = dir.Path() / "ops.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    CompareWithUnadf(handler, image);
    EXPECT_EQ(RunProgram({"unadf", "-p", image.string(), "B moved/deep.txt"}), std::string(3000, 'd'));
    EXPECT_EQ(RunProgram({"unadf", "-p", image.string(), "A/keep.bin"}), std::string(700, 'k'));

    // Deleting a directory removes its whole tree, and every block comes back.
    const uint32_t freeBefore = handler.GetFreeBlocks();
    ASSERT_TRUE(handler.DeleteFile(0, "B moved"));
    EXPECT_EQ(handler.FindFile(0, "B moved"), 0u);
    EXPECT_EQ(handler.GetFreeBlocks(), freeBefore + 1 + 1 + 1 + 7);  // B, C, deep.txt header and 7 data blocks
}

TEST(AdfHandlerFiles, HostImportsUpToTwoMebibytes)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(HardDiskImage()));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.SelectPartition(5));
    TempDir dir;
    const auto fits = dir.Path() / "fits.bin";
    const auto tooBig = dir.Path() / "too big.bin";
    WriteFileBytes(fits, std::vector<uint8_t>(AdfHandler::kMaxImportBytes, 7));
    WriteFileBytes(tooBig, std::vector<uint8_t>(AdfHandler::kMaxImportBytes + 1, 7));
    LogCapture log;
    EXPECT_FALSE(handler.ImportFile(0, tooBig.string()));
    EXPECT_TRUE(log.Contains("File too large: 2097153 bytes (max 2097152 bytes)"));
    ASSERT_TRUE(handler.ImportFile(0, fits.string()));
    EXPECT_EQ(handler.ReadFileContent(handler.FindFile(0, "fits.bin")).size(), AdfHandler::kMaxImportBytes);
    EXPECT_FALSE(handler.ImportFile(0, (dir.Path() / "missing").string()));
    EXPECT_TRUE(log.Contains("Error getting file size: "));
}

TEST(AdfHandlerFiles, WriteProtectedImagesRefuseEveryOperation)
{
    AdfHandler handler = FreshFloppy(false);
    handler.SetWriteProtected(true);
    handler.ClearModifiedState();
    LogCapture log;
    EXPECT_FALSE(handler.CreateDirectory(0, "x"));
    EXPECT_FALSE(handler.ImportFile(0, "x", {}));
    EXPECT_FALSE(handler.SetVolumeName("x"));
    EXPECT_FALSE(handler.MoveFile(0, "x", 0, "y"));
    EXPECT_FALSE(handler.DeleteFile(0, "x"));
    EXPECT_FALSE(handler.SetPermissions(880, 0));
    EXPECT_FALSE(handler.RenameFile(0, 0, "x", "y"));
    for (const char* op :
         {"create directory", "import", "set volume name", "move", "delete", "set permissions", "rename"})
        EXPECT_TRUE(log.Contains(std::string("Blocked ") + op + " on write-protected image")) << op;
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test

namespace vsl::test {
namespace {

void CollectLinks(const core::FileNode& node, std::vector<const core::FileNode*>& links)
{
    if (node.linkTarget != 0) links.push_back(&node);
    for (const core::FileNode& child : node.children) CollectLinks(child, links);
}

uint32_t Get32(const std::vector<uint8_t>& image, size_t at)
{
    return (uint32_t{image[at]} << 24) | (uint32_t{image[at + 1]} << 16) | (uint32_t{image[at + 2]} << 8) |
           image[at + 3];
}

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Hard links to files (links.adf) stand for the file they name: its size, and its bytes when read. A
// link whose target is no file (its real-entry field pointed at the root) reads as nothing, and is
// still listed.
TEST(AdfHandlerFiles, HardLinksShowAndReadTheirTarget)
{
    std::ifstream in(std::string(VSL_TESTDATA_DIR) + "/adf/links.adf", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 901120u);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const core::FileNode tree = handler.GetFileTree();
    std::vector<const core::FileNode*> links;
    CollectLinks(tree, links);
    ASSERT_FALSE(links.empty()) << "links.adf lists no hard link to a file";
    for (const core::FileNode* link : links) {
        SCOPED_TRACE(link->name);
        const core::FileNode* target = core::FileOperations::FindNode(tree, link->linkTarget);
        ASSERT_NE(target, nullptr);
        EXPECT_NE(link->headerBlock, target->headerBlock);
        EXPECT_EQ(link->size, target->size);
        EXPECT_GT(link->size, 0u);
        const std::string bytes = handler.ReadFileContent(link->headerBlock);
        EXPECT_EQ(bytes.size(), link->size);
        EXPECT_EQ(bytes, handler.ReadFileContent(target->headerBlock));
    }

    // The first link made to point at the root block, its header checksum put right.
    const size_t at = static_cast<size_t>(links.front()->headerBlock) * 512;
    const uint32_t name = links.front()->headerBlock;
    Put32(image, at + 468, 880);
    Put32(image, at + 20, 0);
    Put32(image, at + 20, core::amigafs::NormalChecksum(image.data() + at, 20));
    ASSERT_NE(Get32(image, at + 20), 0u);
    AdfHandler broken;
    ASSERT_TRUE(broken.Mount(image));
    const core::FileNode brokenTree = broken.GetFileTree();
    const core::FileNode* listed = core::FileOperations::FindNode(brokenTree, name);
    ASSERT_NE(listed, nullptr) << "a link to no file is still listed";
    EXPECT_EQ(listed->linkTarget, 0u);
    EXPECT_EQ(listed->size, 0u);
    EXPECT_TRUE(broken.ReadFileContent(name).empty());
}

}  // namespace
}  // namespace vsl::test

namespace vsl::test {
namespace {

const core::FileNode* Named(const core::FileNode& node, const std::string& name)
{
    for (const core::FileNode& child : node.children) {
        if (child.name == name) return &child;
        if (const core::FileNode* found = Named(child, name)) return found;
    }
    return nullptr;
}

// Damage a user meets: each fault of a table of faults made in a copy of testofs.adf is named on the
// file it hurts (and only there), and the volume's summary counts it; a sound disk has no summary.
TEST(AdfHandlerFiles, DamagedFilesAndVolumesAreNamedWithTheirReason)
{
    std::ifstream in(std::string(VSL_TESTDATA_DIR) + "/adf/testofs.adf", std::ios::binary);
    const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(original.size(), 901120u);
    AdfHandler sound;
    ASSERT_TRUE(sound.Mount(original));
    const core::FileNode tree = sound.GetFileTree();
    const core::FileNode* moon = Named(tree, "MOON.GIF");
    ASSERT_NE(moon, nullptr);
    const std::vector<uint32_t> blocks = core::FileOperations::GetFileBlocks(sound.GetVolume(), moon->headerBlock);
    ASSERT_GT(blocks.size(), 4u);
    const uint32_t header = moon->headerBlock;
    const uint32_t third = blocks[3];  // blocks[0] is the header, then the data blocks in order
    const std::string of = std::to_string((moon->size + 487) / 488);
    EXPECT_TRUE(moon->damage.empty()) << moon->damage;
    EXPECT_EQ(core::VolumeDamage::Summary(*sound.GetVolume(), tree), "");

    struct Fault {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> make;
        std::string fileReason;  // empty: no file is damaged
        std::string volumeReason;
    };
    const auto flip = [](uint32_t block, size_t offset) {
        return [block, offset](std::vector<uint8_t>& image) { image[block * 512 + offset] ^= 0x40; };
    };
    const std::vector<Fault> faults = {
        {"a header byte changed", flip(header, 400),
         "Its header block (" + std::to_string(header) + ") has a wrong checksum.", ""},
        {"a data block taken by another file", flip(third, 7),
         "Data block " + std::to_string(third) + " (3 of " + of + ") does not belong to this file.", ""},
        {"a data byte changed", flip(third, 100),
         "Data block " + std::to_string(third) + " (3 of " + of + ") has a wrong checksum.", ""},
        {"the root's name changed", flip(880, 433), "", "The root block (880) has a wrong checksum."},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        std::vector<uint8_t> image = original;
        fault.make(image);
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        const core::FileNode damagedTree = handler.GetFileTree();
        const core::FileNode* file = Named(damagedTree, "MOON.GIF");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->damage, fault.fileReason);
        const core::FileNode* other = Named(damagedTree, "fran\xe7"
                                                         "ais");
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->damage.empty()) << other->damage;
        const std::string summary = core::VolumeDamage::Summary(*handler.GetVolume(), damagedTree);
        if (!fault.fileReason.empty()) {
            EXPECT_EQ(summary, "This disk has problems: 1 file is damaged.");
        }
        if (!fault.volumeReason.empty()) {
            EXPECT_EQ(summary, "This disk has problems: " + fault.volumeReason);
        }
        EXPECT_EQ(handler.GetImageContent(), image) << "looking changed the image";
    }
}

// Names that share one hash slot, found by trying candidates.
std::vector<std::string> CollidingNames(size_t count)
{
    std::vector<std::string> names;
    const uint32_t slot = core::amigafs::HashName("crowd0", false);
    for (int i = 0; names.size() < count; ++i) {
        std::string name = "crowd" + std::to_string(i);
        if (core::amigafs::HashName(name, false) == slot) names.push_back(name);
    }
    return names;
}

std::map<std::string, uint32_t> Listing(const AdfHandler& handler, uint32_t dir)
{
    std::map<std::string, uint32_t> listing;
    for (const core::DirEntry& e : core::FileOperations::EnumerateDir(handler.GetVolume(), dir))
        listing[e.name] = e.block;
    return listing;
}

TEST(AdfHandlerFiles, NamesAreFoundAndDeletedInACrowdedHashChain)
{
    AdfHandler handler = FreshFloppy(false);
    const std::vector<std::string> names = CollidingNames(4);
    ASSERT_TRUE(handler.ImportFile(0, names[0], std::vector<uint8_t>(600, 'a')));
    ASSERT_TRUE(handler.CreateDirectory(0, names[1]));
    ASSERT_TRUE(handler.ImportFile(handler.FindFile(0, names[1]), "inside", std::vector<uint8_t>(100, 'i')));
    ASSERT_TRUE(handler.ImportFile(0, names[2], std::vector<uint8_t>(700, 'c')));
    ASSERT_TRUE(handler.ImportFile(0, names[3], std::vector<uint8_t>(800, 'd')));
    ASSERT_TRUE(handler.ImportFile(0, "alone", std::vector<uint8_t>(900, 'e')));
    const uint32_t freeBefore = handler.GetFreeBlocks();

    // Every name at its own header, wherever it sits in the chain.
    std::map<std::string, uint32_t> listing = Listing(handler, 880);
    ASSERT_EQ(listing.size(), 5u);
    for (const auto& [name, block] : listing) EXPECT_EQ(handler.FindFile(0, name), block) << name;

    // The same letters in other case are another name here: not found, and deleting it changes nothing.
    std::string upper = names[2];
    upper[0] = 'C';
    handler.ClearModifiedState();
    const std::vector<uint8_t> before = handler.GetImageContent();
    LogCapture log;
    EXPECT_EQ(handler.FindFile(0, upper), 0u);
    EXPECT_FALSE(handler.DeleteFile(0, upper));
    EXPECT_TRUE(log.Contains("Check failed: '" + upper + "' not found in sector 880"));
    EXPECT_EQ(handler.GetImageContent(), before);
    EXPECT_FALSE(handler.HasUnsavedChanges());

    // A directory with a file in it and a file go from the chain; the rest stay reachable.
    ASSERT_TRUE(handler.DeleteFile(0, names[1]));
    ASSERT_TRUE(handler.DeleteFile(0, names[3]));
    const std::map<std::string, uint32_t> after = Listing(handler, 880);
    EXPECT_EQ(after, (std::map<std::string, uint32_t>{
                         {names[0], listing[names[0]]}, {names[2], listing[names[2]]}, {"alone", listing["alone"]}}));
    for (const auto& [name, block] : after) EXPECT_EQ(handler.FindFile(0, name), block) << name;
    EXPECT_EQ(handler.GetFreeBlocks(), freeBefore + 2 + 1 + 1 + 2);  // directory, "inside" (header, data), file
    TempDir dir;
    const auto image = dir.Path() / "crowd.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    CompareWithUnadf(handler, image);

    // An entry filed under a slot its name does not hash to (a damaged directory) is still found by
    // its exact name, as the listing shows it; deleting it is refused, since AmigaDOS cannot reach it
    // through its chain, and changes nothing.
    std::vector<uint8_t> root = handler.ReadBlock(880);
    const uint32_t home = core::amigafs::HashName("alone", false);
    const uint32_t elsewhere = (home + 1) % 72;
    ASSERT_EQ(core::amigafs::GetBE32(root.data() + 24 + elsewhere * 4), 0u);
    ASSERT_EQ(core::amigafs::GetBE32(root.data() + 24 + home * 4), listing["alone"]);
    core::amigafs::PutBE32(root.data() + 24 + elsewhere * 4, listing["alone"]);
    core::amigafs::PutBE32(root.data() + 24 + home * 4, 0);
    core::amigafs::PutBE32(root.data() + 20, core::amigafs::NormalChecksum(root.data(), 20));
    ASSERT_TRUE(handler.WriteBlock(880, root));
    handler.ClearModifiedState();
    const std::vector<uint8_t> misfiled = handler.GetImageContent();
    EXPECT_EQ(handler.FindFile(0, "alone"), listing["alone"]);
    EXPECT_FALSE(handler.DeleteFile(0, "alone"));
    EXPECT_EQ(handler.GetImageContent(), misfiled);
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test

namespace vsl::test {
namespace {

// unadf's own map of every file and directory to its header block (`unadf -lrs`; directories end in
// "/"); unadf lists no links, so a link's target is looked up in it, never the link itself.
std::map<uint32_t, std::string> UnadfBlocks(const std::string& image)
{
    std::map<uint32_t, std::string> paths;
    for (const std::string& line : UnadfEntryLines({"unadf", "-lrs", image})) {
        // "<size>  yyyy/mm/dd  hh:mm:ss  <block>  <path>[, comment]"
        const size_t time = line.find(':', 18);
        if (time == std::string::npos || line.size() < time + 16) continue;
        const size_t blockAt = line.find_first_not_of(' ', time + 6);
        const size_t blockEnd = line.find(' ', blockAt);
        const std::string path = line.substr(line.find_first_not_of(' ', blockEnd));
        paths[static_cast<uint32_t>(std::stoul(line.substr(blockAt, blockEnd - blockAt)))] = path;
    }
    return paths;
}

void CollectAllLinks(const core::FileNode& node, const std::string& prefix,
                     std::map<std::string, const core::FileNode*>& out)
{
    for (const core::FileNode& child : node.children) {
        if (child.link != core::LinkKind::None) out[prefix + child.name] = &child;
        if (child.isDirectory) CollectAllLinks(child, prefix + child.name + "/", out);
    }
}

// Every link is listed as a link: its kind from its block's secondary type, a soft link's path as
// its block holds it (read here from byte 24), and the entry it leads to — a hard link's real entry,
// a soft link's chain followed as AmigaDOS does ("/" goes up, a link to a link is followed) — is the
// entry unadf lists under that block. Nothing a link names is read as the link's own bytes.
TEST(AdfHandlerFiles, LinksAreListedAsLinksLeadingWhereUnadfFindsTheirTargets)
{
    struct Link {
        const char* path;
        core::LinkKind kind;
        const char* leadsTo;  // unadf's path of the target
    };
    struct Image {
        const char* file;
        std::vector<Link> links;
    };
    using core::LinkKind;
    const Image images[] = {
        {"links.adf",
         {{"linkfile2", LinkKind::HardFile, "dir1/dir11/file2"},
          {"dir1/dir12/dir121/linkfile1", LinkKind::HardFile, "file1"}}},
        {"test_link_chains.adf",
         {{"dir1/dir1_1/sl2testfile1samedir", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"dir1/dir1_1/sl2sl2testfile1samedir", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"dir1/dir1_1/sl2sl2sl2testfile1samedir", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"softlinks_file/sl2testfile1", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"softlinks_file/sl2sl2testfile1", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"softlinks_file/sl2sl2sl2testfile1", LinkKind::Soft, "dir1/dir1_1/testfile1.txt"},
          {"softlinks_dir/sl2dir1_1", LinkKind::Soft, "dir1/dir1_1/"},
          {"softlinks_dir/sl2sl2dir1_1", LinkKind::Soft, "dir1/dir1_1/"},
          {"softlinks_dir/sl2sl2sl2dir1_1", LinkKind::Soft, "dir1/dir1_1/"},
          {"hardlinks_dir/hl2dir1", LinkKind::HardDirectory, "dir1/"},
          {"hardlinks_dir/hl2hl2dir1", LinkKind::HardDirectory, "dir1/"},
          {"hardlinks_dir/hl2hl2hl2dir1", LinkKind::HardDirectory, "dir1/"},
          {"hardlinks_file/hl2testfile1", LinkKind::HardFile, "hardlinks_file/hl2hl2hl2testfile1"},
          {"hardlinks_file/hl2hl2testfile1", LinkKind::HardFile, "hardlinks_file/hl2hl2hl2testfile1"}}},
    };
    for (const Image& image : images) {
        SCOPED_TRACE(image.file);
        const std::string path = (AdfDir() / image.file).string();
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(bytes));
        const core::FileNode tree = handler.GetFileTree();
        std::map<std::string, const core::FileNode*> listed;
        CollectAllLinks(tree, "", listed);
        const std::map<uint32_t, std::string> unadf = UnadfBlocks(path);
        ASSERT_FALSE(unadf.empty());
        EXPECT_EQ(listed.size(), image.links.size());
        for (const Link& expected : image.links) {
            SCOPED_TRACE(expected.path);
            ASSERT_EQ(listed.count(expected.path), 1u);
            const core::FileNode& node = *listed.at(expected.path);
            EXPECT_EQ(node.link, expected.kind);
            EXPECT_FALSE(node.isDirectory);
            const size_t at = static_cast<size_t>(node.headerBlock) * 512;
            const auto secType = static_cast<int32_t>(Get32(bytes, at + 508));
            EXPECT_EQ(secType, expected.kind == LinkKind::Soft ? 3 : expected.kind == LinkKind::HardDirectory ? 4 : -4);
            ASSERT_EQ(unadf.count(node.linkTarget), 1u) << "leads to block " << node.linkTarget;
            EXPECT_EQ(unadf.at(node.linkTarget), expected.leadsTo);
            const bool toDirectory = std::string(expected.leadsTo).back() == '/';
            EXPECT_EQ(node.linkToDirectory, toDirectory);
            if (expected.kind == LinkKind::Soft) {
                EXPECT_EQ(node.linkPath, std::string(reinterpret_cast<const char*>(bytes.data() + at + 24)));
                EXPECT_EQ(node.size, 0u);
            } else {
                EXPECT_EQ(node.linkTarget, Get32(bytes, at + 468));
                EXPECT_EQ(node.linkPath + (toDirectory ? "/" : ""), expected.leadsTo);
            }
            // Only a hard link to a file reads as its file; the others have no bytes of their own.
            if (expected.kind == LinkKind::HardFile)
                EXPECT_EQ(handler.ReadFileContent(node.headerBlock), handler.ReadFileContent(node.linkTarget));
            else
                EXPECT_TRUE(handler.ReadFileContent(node.headerBlock).empty());
        }
    }
}

// A soft link whose path names nothing, and a chain of soft links made into a loop, lead nowhere:
// listed as links naming no entry, with no hang; the image is not changed by listing it.
TEST(AdfHandlerFiles, SoftLinksThatLeadNowhereOrLoopNameNothing)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "test_link_chains.adf");
    const auto setPath = [&image](uint32_t block, const std::string& path) {
        const size_t at = static_cast<size_t>(block) * 512;
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(at + 24),
                  image.begin() + static_cast<std::ptrdiff_t>(at + 312), 0);
        std::copy(path.begin(), path.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 24));
        Put32(image, at + 20, 0);
        Put32(image, at + 20, core::amigafs::NormalChecksum(image.data() + at, 20));
    };
    // sl2testfile1samedir (907) now names the last of its own chain; sl2dir1_1 (901) a missing folder.
    setPath(907, "sl2sl2sl2testfile1samedir");
    setPath(901, "/dir1/nothing_here");
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const core::FileNode tree = handler.GetFileTree();
    for (const uint32_t block : {907u, 908u, 909u, 901u, 902u, 903u}) {
        SCOPED_TRACE(block);
        const core::FileNode* node = core::FileOperations::FindNode(tree, block);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->link, core::LinkKind::Soft);
        EXPECT_EQ(node->linkTarget, 0u);
    }
    EXPECT_EQ(core::FileOperations::FindNode(tree, 901)->linkPath, "/dir1/nothing_here");
    EXPECT_TRUE(handler.GetImageContent() == image);
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test

namespace vsl::test {
namespace {

// Every change the volume refuses hands its caller a sentence to show and leaves the image byte for
// byte as it was, with unadf listing the same tree from the file written afterwards.
TEST(AdfHandlerFiles, RefusedChangesSayWhyAndLeaveTheImageAsItWas)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    handler.SetWriteProtected(false);
    const uint32_t dir2 = handler.FindFile(0, "dir_2");
    const uint32_t dir21 = handler.FindFile(dir2, "dir_21");
    const uint32_t secret = handler.FindFile(0, "secret.S");
    ASSERT_NE(dir21, 0u);
    ASSERT_NE(secret, 0u);
    TempDir dir;
    const std::filesystem::path before = dir.Path() / "before.adf";
    WriteFileBytes(before, handler.GetImageContent());
    const std::vector<std::string> listed = UnadfEntryLines({"unadf", "-r", "-l", before.string()});
    ASSERT_FALSE(listed.empty());

    struct Refusal {
        const char* what;
        std::function<bool(std::string*)> change;
        std::string sentence;
    };
    const std::vector<Refusal> refusals = {
        {"delete a name that is not there", [&](std::string* r) { return handler.DeleteFile(0, "nope", r); },
         "'nope' was not deleted: it is no longer in its folder."},
        {"move onto a taken name", [&](std::string* r) { return handler.MoveFile(0, "secret.S", 0, "dir_2", r); },
         "'dir_2' already exists in the destination folder."},
        {"move a folder into itself", [&](std::string* r) { return handler.MoveFile(0, "dir_2", dir21, "", r); },
         "The folder 'dir_2' cannot go into itself or a folder inside it."},
        {"move to a name AmigaDOS refuses",
         [&](std::string* r) { return handler.MoveFile(0, "secret.S", 0, "a/b", r); },
         "'a/b' is not a valid Amiga file name."},
        {"import over a file",
         [&](std::string* r) {
             return handler.ImportFile(0, "secret.S", {1, 2, 3}, r);
         },
         "'secret.S' already exists in the destination folder."},
        {"restore a live file", [&](std::string* r) { return handler.RestoreDeletedFile(secret, r); },
         "'secret.S' is not deleted: it is a file on the disk."},
        {"restore a block that holds no file", [&](std::string* r) { return handler.RestoreDeletedFile(2, r); },
         "Block 2 holds no deleted file."},
        {"scrub a block that holds no entry", [&](std::string* r) { return handler.ScrubFile(2, r); },
         "Block 2 holds no file or folder to scrub."},
        {"flags of a block that holds no entry", [&](std::string* r) { return handler.SetPermissions(2, 0, r); },
         "Block 2 holds no file or folder whose flags could change."},
    };
    for (const Refusal& refusal : refusals) {
        std::string reason;
        EXPECT_FALSE(refusal.change(&reason)) << refusal.what;
        EXPECT_EQ(reason, refusal.sentence) << refusal.what;
        EXPECT_FALSE(refusal.change(nullptr)) << refusal.what << ": without a place for the sentence";
    }
    // Write-protected, every change says so.
    handler.SetWriteProtected(true);
    for (const Refusal& refusal : refusals) {
        std::string reason;
        EXPECT_FALSE(refusal.change(&reason)) << refusal.what;
        EXPECT_EQ(reason, "The disk is write-protected.") << refusal.what;
    }
    const std::filesystem::path after = dir.Path() / "after.adf";
    WriteFileBytes(after, handler.GetImageContent());
    EXPECT_EQ(ReadFileBytes(after), ReadFileBytes(before));
    EXPECT_EQ(UnadfEntryLines({"unadf", "-r", "-l", after.string()}), listed);
}

// A floppy mounted over bytes its caller keeps reads as unadf reads the file they came from; its
// changes land in the handler's own copy (saved whole, as unadf reads it), the caller's bytes stay as
// they were, and the blocks as opened are those bytes. A refused change changes nothing, in the
// handler's image or in the caller's bytes.
TEST(AdfHandlerFiles, AMountOverBorrowedBytesNeverWritesThem)
{
    TempDir dir;
    const auto source = AdfDir() / "testffs.adf";
    const std::vector<uint8_t> original = ReadFileBytes(source);
    const std::vector<uint8_t> held = original;
    AdfHandler handler;
    ASSERT_TRUE(handler.MountBorrowed(held));
    CompareWithUnadf(handler, source);

    // Refused: write-protected, then a name AmigaDOS refuses.
    EXPECT_FALSE(handler.ImportFile(0, "refused", std::vector<uint8_t>(100, 'r')));
    handler.SetWriteProtected(false);
    EXPECT_FALSE(handler.ImportFile(0, "a/b", std::vector<uint8_t>(100, 'r')));
    EXPECT_FALSE(handler.HasUnsavedChanges());
    const auto untouched = dir.Path() / "untouched.adf";
    ASSERT_TRUE(handler.SaveAs(untouched.string()));
    EXPECT_EQ(ReadFileBytes(untouched), original);

    ASSERT_TRUE(handler.ImportFile(0, "borrowed.txt", std::vector<uint8_t>(2000, 'b')));
    EXPECT_EQ(held, original);
    const uint32_t root = handler.GetVolume()->RootBlock();
    ASSERT_TRUE(handler.IsBlockModified(root));
    EXPECT_EQ(handler.ReadBlockFromDisk(root),
              std::vector<uint8_t>(original.begin() + root * 512, original.begin() + (root + 1) * 512));
    const auto saved = dir.Path() / "saved.adf";
    ASSERT_TRUE(handler.SaveAs(saved.string()));
    EXPECT_EQ(held, original);
    CompareWithUnadf(handler, saved);
    EXPECT_EQ(RunProgram({"unadf", "-p", saved.string(), "borrowed.txt"}), std::string(2000, 'b'));

    ASSERT_TRUE(handler.RevertBlock(root));
    EXPECT_EQ(handler.ReadBlock(root),
              std::vector<uint8_t>(original.begin() + root * 512, original.begin() + (root + 1) * 512));
    EXPECT_EQ(held, original);

    LogCapture log;
    EXPECT_FALSE(handler.MountBorrowed({}));
    EXPECT_TRUE(log.Contains("MemoryDevice: Cannot open empty buffer"));
    EXPECT_FALSE(handler.IsMounted());
}

}  // namespace
}  // namespace vsl::test
