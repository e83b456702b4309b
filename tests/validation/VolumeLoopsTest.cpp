// Volumes whose pointers close a cycle, with every checksum right: a hash chain that comes back to
// its header, a two-header loop, two chains that meet, a header listed in two directories, an
// extension chain that loops, a directory inside itself (and inside its own subdirectory), the root
// inside itself and inside a directory, an OFS data chain, a directory-cache chain and a bitmap
// extension chain that loop. Each is built here from a fresh floppy, judged by a parse of its blocks written for this
// test (and by unadf, under a time and memory limit, which shows the cycles a blind reader falls
// into), then: the validator names it as an error, and the file list, the disk tools, import, export,
// search and repair all finish on it.

#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/validation/DiskValidationCommand.h"
#include "core/validation/DiskValidator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/disk/TestImages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

using Json = nlohmann::json;

constexpr uint32_t kBlocks = 1760;
constexpr uint32_t kRoot = 880;

// ---- The parse of the blocks, written for this test alone ----

uint32_t Long(const std::vector<uint8_t>& image, uint32_t block, uint32_t offset)
{
    const uint8_t* p = image.data() + size_t{block} * 512 + offset;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void SetLong(std::vector<uint8_t>& image, uint32_t block, uint32_t offset, uint32_t value)
{
    uint8_t* p = image.data() + size_t{block} * 512 + offset;
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

// The AmigaDOS block sum: every long of the block adds to 0.
bool SumsToZero(const std::vector<uint8_t>& image, uint32_t block)
{
    uint32_t sum = 0;
    for (uint32_t off = 0; off < 512; off += 4) sum += Long(image, block, off);
    return sum == 0;
}

void Reseal(std::vector<uint8_t>& image, uint32_t block)
{
    SetLong(image, block, 20, 0);
    uint32_t sum = 0;
    for (uint32_t off = 0; off < 512; off += 4) sum += Long(image, block, off);
    SetLong(image, block, 20, 0u - sum);
}

uint32_t HashOf(const std::string& name)
{
    uint32_t hash = static_cast<uint32_t>(name.size());
    for (const unsigned char c : name) {
        const uint32_t upper = (c >= 'a' && c <= 'z') ? c - 32u : c;
        hash = (hash * 13 + upper) & 0x7FF;
    }
    return hash % 72;
}

// The first pointer a blind reader of the volume would follow for ever (or that gives it one entry
// twice): the bitmap extension chain, every directory from the root down with its cache chain, every
// hash chain, every file's extension chain and OFS data chain, each pointer checked against the blocks already passed on its way. Empty when there is
// none.
std::string FirstCycle(const std::vector<uint8_t>& image)
{
    std::vector<std::vector<uint32_t>> paths{{kRoot}};
    std::set<uint32_t> entered;
    std::map<uint32_t, uint32_t> placed;  // header -> the directory it was first listed in
    std::set<uint32_t> extensions;
    for (uint32_t e = Long(image, kRoot, 416); e != 0 && e < kBlocks; e = Long(image, e, 508))
        if (!extensions.insert(e).second) return fmt::format("bitmap extension chain loops at {}", e);
    const bool cached = image[3] >= 4;
    while (!paths.empty()) {
        const std::vector<uint32_t> path = paths.back();
        paths.pop_back();
        const uint32_t dir = path.back();
        if (!entered.insert(dir).second) continue;
        std::set<uint32_t> caches;
        for (uint32_t c = cached ? Long(image, dir, 504) : 0; c != 0 && c < kBlocks; c = Long(image, c, 16))
            if (!caches.insert(c).second) return fmt::format("cache chain of directory {} loops at {}", dir, c);
        std::set<uint32_t> listed;
        for (uint32_t slot = 0; slot < 72; ++slot) {
            for (uint32_t b = Long(image, dir, 24 + slot * 4); b != 0; b = Long(image, b, 496)) {
                if (b >= kBlocks) break;
                if (!listed.insert(b).second) return fmt::format("hash chain of directory {} reaches {} again", dir, b);
                if (std::find(path.begin(), path.end(), b) != path.end())
                    return fmt::format("directory {} lies inside directory {}", b, dir);
                if (const auto [at, first] = placed.emplace(b, dir); !first)
                    return fmt::format("header {} is listed in directories {} and {}", b, at->second, dir);
                const auto secondary = static_cast<int32_t>(Long(image, b, 508));
                if (secondary == 2) {
                    std::vector<uint32_t> deeper = path;
                    deeper.push_back(b);
                    paths.push_back(deeper);
                } else if (secondary == -3) {
                    std::set<uint32_t> ext;
                    for (uint32_t e = Long(image, b, 504); e != 0 && e < kBlocks; e = Long(image, e, 504))
                        if (!ext.insert(e).second) return fmt::format("extension chain of file {} loops at {}", b, e);
                    std::set<uint32_t> data;
                    for (uint32_t d = Long(image, b, 16); d != 0 && d < kBlocks; d = Long(image, d, 16))
                        if (!data.insert(d).second) return fmt::format("data chain of file {} loops at {}", b, d);
                }
            }
        }
    }
    return {};
}

// What unadf does with the image within five seconds and 256 MiB of memory: "ends" when it exits
// well, "falls in" when it is still running, still printing after 1 MiB, or dies (out of memory or
// stack on its way round the cycle).
std::string UnadfOutcome(const std::filesystem::path& image, const std::string& option, const std::string& file = "")
{
    std::vector<std::string> command{"bash", "-c",
                                     "ulimit -v 262144; timeout 5 unadf \"$@\" | head -c 1048576 | wc -c; "
                                     "echo \"${PIPESTATUS[0]}\"",
                                     "unadf"};
    command.push_back(option);
    command.push_back(image.string());
    if (!file.empty()) command.push_back(file);
    const std::string out = test::RunProgram(command);
    const size_t bytes = std::strtoul(out.c_str(), nullptr, 10);
    const int status = std::atoi(out.c_str() + out.find('\n') + 1);
    if (status == 0 && bytes < 1048576) return "ends";
    return fmt::format("falls in ({})", status == 124 ? "still running" : bytes >= 1048576 ? "floods" : "dies");
}

// ---- The fixtures ----

struct Volume {
    std::vector<uint8_t> image;
    uint32_t alpha = 0;  // files in the root: five data blocks, one, and 80 (with an extension block)
    uint32_t beta = 0;
    uint32_t big = 0;
    uint32_t dir = 0;  // a directory in the root holding a file and a directory
    uint32_t inner = 0;
    uint32_t sub = 0;
};

// An OFS floppy, or (cached) an international FFS one with directory caches (DOS\\5).
Volume Fresh(bool cached = false)
{
    std::vector<uint8_t> blank;
    {
        AdfHandler formatting;
        EXPECT_TRUE(formatting.Mount(std::vector<uint8_t>(kBlocks * 512, 0)));
        formatting.SetWriteProtected(false);
        EXPECT_TRUE(formatting.Format("Loops", true));
        std::string error;
        if (cached) {
            EXPECT_TRUE(amigafs::Formatter::FormatFloppy(formatting.GetVolume()->GetDevice(), "Loops", 5, 0, error))
                << error;
        }
        blank = formatting.GetImageContent();
    }
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(blank));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.ImportFile(0, "Alpha", std::vector<uint8_t>(2000, 'a')));
    EXPECT_TRUE(handler.ImportFile(0, "Beta", std::vector<uint8_t>(100, 'b')));
    EXPECT_TRUE(handler.ImportFile(0, "Big", std::vector<uint8_t>(80 * 488, 'g')));
    EXPECT_TRUE(handler.CreateDirectory(0, "Dir"));
    Volume v;
    v.alpha = handler.FindFile(0, "Alpha");
    v.beta = handler.FindFile(0, "Beta");
    v.big = handler.FindFile(0, "Big");
    v.dir = handler.FindFile(0, "Dir");
    EXPECT_TRUE(handler.ImportFile(v.dir, "Inner", std::vector<uint8_t>(700, 'i')));
    EXPECT_TRUE(handler.CreateDirectory(v.dir, "Sub"));
    v.inner = handler.FindFile(v.dir, "Inner");
    v.sub = handler.FindFile(v.dir, "Sub");
    v.image = handler.GetImageContent();
    return v;
}

// An empty slot of a directory's hash table.
uint32_t EmptySlot(const std::vector<uint8_t>& image, uint32_t dir)
{
    uint32_t slot = 0;
    while (slot < 72 && Long(image, dir, 24 + slot * 4) != 0) ++slot;
    return slot;
}

// The pointer that closes the cycle, and the block the validator's finding names.
struct Damage {
    uint32_t block = 0;
    uint32_t offset = 0;
    uint32_t finding = 0;
    bool checksummed = true;  // false for a bitmap extension block, which has no checksum
};

struct Case {
    const char* name;
    bool cached;  // on the floppy with directory caches
    std::function<Damage(Volume&)> damage;
    const char* finding;       // the validator's error for it
    const char* unadfOutcome;  // what unadf does with the image: listing it, then reading readFile
    const char* readFile = nullptr;
};

const Case kCases[] = {
    {"self-looping hash chain", false,
     [](Volume& v) {
         SetLong(v.image, v.alpha, 496, v.alpha);
         return Damage{v.alpha, 496, v.alpha};
     },
     "Hash chain loops", "falls in"},
    {"two-header hash loop", false,
     [](Volume& v) {
         // Beta joins Alpha's slot after it, and points back at it.
         SetLong(v.image, v.alpha, 496, v.beta);
         SetLong(v.image, v.beta, 496, v.alpha);
         SetLong(v.image, kRoot, 24 + HashOf("Beta") * 4, 0);
         return Damage{v.beta, 496, v.beta};
     },
     "Hash chain loops", "falls in"},
    {"chains reaching a header twice", false,
     [](Volume& v) {
         // Beta heads a slot of its own and is also Alpha's next.
         SetLong(v.image, v.alpha, 496, v.beta);
         return Damage{v.alpha, 496, v.alpha};
     },
     "Hash chains meet", "ends"},
    {"a header in two directories", false,
     [](Volume& v) {
         // Alpha, in the root, is also the next of Inner in Dir.
         SetLong(v.image, v.inner, 496, v.alpha);
         return Damage{v.inner, 496, v.alpha};
     },
     "Duplicate file header reference", "ends"},
    {"extension chain loop", false,
     [](Volume& v) {
         const uint32_t ext = Long(v.image, v.big, 504);
         SetLong(v.image, ext, 504, ext);
         // The size asks for more blocks than the header and its one extension block name.
         SetLong(v.image, v.big, 324, 200 * 488);
         return Damage{ext, 504, v.big};
     },
     "Extension chain too long or circular", "ends; reading ends", "Big"},
    {"directory inside itself", false,
     [](Volume& v) {
         const uint32_t slot = EmptySlot(v.image, v.dir);
         SetLong(v.image, v.dir, 24 + slot * 4, v.dir);
         return Damage{v.dir, 24 + slot * 4, v.dir};
     },
     "Directory inside itself", "falls in"},
    {"directory inside its subdirectory", false,
     [](Volume& v) {
         const uint32_t slot = EmptySlot(v.image, v.sub);
         SetLong(v.image, v.sub, 24 + slot * 4, v.dir);
         return Damage{v.sub, 24 + slot * 4, v.sub};
     },
     "Directory inside itself", "falls in"},
    {"root inside itself", false,
     [](Volume& v) {
         const uint32_t slot = EmptySlot(v.image, kRoot);
         SetLong(v.image, kRoot, 24 + slot * 4, kRoot);
         return Damage{kRoot, 24 + slot * 4, kRoot};
     },
     "Directory inside itself", "ends"},
    {"root inside a directory", false,
     [](Volume& v) {
         const uint32_t slot = EmptySlot(v.image, v.dir);
         SetLong(v.image, v.dir, 24 + slot * 4, kRoot);
         return Damage{v.dir, 24 + slot * 4, v.dir};
     },
     // unadf takes a root block for no directory.
     "Directory inside itself", "ends"},
    {"OFS data chain loop", false,
     [](Volume& v) {
         const uint32_t first = Long(v.image, v.alpha, 16);
         const uint32_t last = Long(v.image, v.alpha, 308 - 4 * 4);  // the fifth data block
         SetLong(v.image, last, 16, first);
         return Damage{last, 16, first};
     },
     "Circular block chain detected", "ends; reading ends", "Alpha"},
    {"directory cache chain loop", true,
     [](Volume& v) {
         const uint32_t cache = Long(v.image, kRoot, 504);
         SetLong(v.image, cache, 16, cache);
         return Damage{cache, 16, cache};
     },
     "Directory cache chain loops", "ends"},
    {"bitmap extension chain loop", false,
     [](Volume& v) {
         // A bitmap extension block (it has no checksum) that names itself as the next one.
         constexpr uint32_t kExtension = 1700;
         SetLong(v.image, kRoot, 416, kExtension);
         SetLong(v.image, kExtension, 508, kExtension);
         return Damage{kExtension, 508, kExtension, false};
     },
     // unadf follows the chain as it mounts the volume.
     "Bitmap extension chain loops", "falls in"},
};

// Every block the damage touched, resealed, so each checksum is right.
std::set<uint32_t> Changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    std::set<uint32_t> blocks;
    for (uint32_t b = 0; b < kBlocks; ++b)
        if (!std::equal(before.begin() + b * 512, before.begin() + (b + 1) * 512, after.begin() + b * 512))
            blocks.insert(b);
    return blocks;
}

size_t CountNodes(const FileNode& node)
{
    size_t count = 1;
    for (const FileNode& child : node.children) count += CountNodes(child);
    return count;
}

std::vector<const ValidationIssue*> ErrorsNamed(const ValidationResult& result, const std::string& message)
{
    std::vector<const ValidationIssue*> found;
    for (const ValidationIssue& issue : result.issues)
        if (issue.severity == ValidationSeverity::Error && issue.message == message) found.push_back(&issue);
    return found;
}

// The validator's errors that concern a cycle.
bool NamesACycle(const ValidationResult& result)
{
    for (const char* message :
         {"Hash chain loops", "Hash chains meet", "Duplicate file header reference",
          "Extension chain too long or circular", "Directory inside itself", "Circular block chain detected"})
        if (!ErrorsNamed(result, message).empty()) return true;
    return false;
}

TEST(VolumeLoops, TheFreshVolumesHaveNoCycleAndNoError)
{
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "with directory caches" : "OFS");
        const Volume v = Fresh(cached);
        EXPECT_EQ(v.image[3], cached ? 5 : 0);
        EXPECT_EQ(FirstCycle(v.image), "");
        if (test::HaveProgram("unadf")) {
            test::TempDir temp;
            test::WriteFileBytes(temp.Path() / "sound.adf", v.image);
            EXPECT_EQ(UnadfOutcome(temp.Path() / "sound.adf", "-r"), "ends");
            EXPECT_EQ(UnadfOutcome(temp.Path() / "sound.adf", "-p", "Big"), "ends");
        }
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(v.image));
        const ValidationResult result = DiskValidator::Validate(handler);
        EXPECT_EQ(result.errorCount, 0);
        EXPECT_FALSE(NamesACycle(result));
    }
}

TEST(VolumeLoops, EveryCycleIsAnErrorAndEveryReaderFinishesOnIt)
{
    const bool unadf = test::HaveProgram("unadf");
    test::TempDir temp;
    for (const Case& tc : kCases) {
        SCOPED_TRACE(tc.name);
        Volume v = Fresh(tc.cached);
        const std::vector<uint8_t> sound = v.image;
        const Damage damage = tc.damage(v);
        std::set<uint32_t> sealed = Changed(sound, v.image);
        if (!damage.checksummed) sealed.erase(damage.block);
        for (const uint32_t b : sealed) Reseal(v.image, b);

        // The fixture: every block sums right, and a reader following its pointers meets a cycle.
        for (const uint32_t b : sealed) EXPECT_TRUE(SumsToZero(v.image, b)) << b;
        const std::string cycle = FirstCycle(v.image);
        EXPECT_NE(cycle, "");
        const std::filesystem::path path = temp.Path() / (std::string(tc.name) + ".adf");
        test::WriteFileBytes(path, v.image);
        if (unadf) {
            // unadf lists the tree, and reads the file whose data the damage concerns.
            std::string outcome = UnadfOutcome(path, "-r");
            if (tc.readFile != nullptr) outcome += "; reading " + UnadfOutcome(path, "-p", tc.readFile);
            std::printf("%-34s %-48s unadf: %s\n", tc.name, cycle.c_str(), outcome.c_str());
            EXPECT_EQ(outcome.substr(0, outcome.find(" (")), tc.unadfOutcome) << outcome;
        }

        // The validator: an error that names the cycle, at the block holding the pointer that closes
        // it (a directory's own table for a directory inside it), and no "No issues found".
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(v.image));
        ValidationResult result;
        {
            test::LogCapture log;
            std::string refusal;
            ASSERT_TRUE(DiskValidationCommand::Run(&handler, BootBlockInfo{}, result, refusal)) << refusal;
            EXPECT_FALSE(log.Contains("No issues found"));
            EXPECT_TRUE(log.Contains(fmt::format("Disk validation complete: {} errors", result.errorCount)));
        }
        const auto errors = ErrorsNamed(result, tc.finding);
        ASSERT_FALSE(errors.empty()) << tc.finding;
        EXPECT_GT(result.errorCount, 0);
        EXPECT_EQ(errors.front()->block, damage.finding) << errors.front()->details;
        EXPECT_EQ(handler.GetImageContent(), v.image);

        // The file list: every entry at most once per directory it is listed in.
        const FileNode tree = handler.GetFileTree();
        EXPECT_LE(CountNodes(tree), 12u);

        // The disk tools.
        McpHost host;
        host.diskDocumentAccess = [&] {
            DiskDocumentAccess access;
            access.handler = &handler;
            access.imagePath = path.string();
            access.volumeName = "Loops";
            return access;
        };
        McpToolHandler tools{std::move(host)};
        const Json listing = tools.Handle("list_disk_files", Json{{"limit", 0}, {"includeDeleted", true}});
        ASSERT_TRUE(listing.value("available", false)) << listing;
        EXPECT_LE(listing["files"].size(), 12u);
        for (const Json& file : listing["files"]) {
            if (file.value("isDirectory", false)) continue;
            const Json read = tools.Handle("read_disk_file", Json{{"path", file["path"]}});
            EXPECT_TRUE(read.is_object()) << read;
        }
        const Json found = tools.Handle("find_disk_bytes", Json{{"text", "aaaa"}, {"limit", 0}});
        EXPECT_TRUE(found.is_object()) << found;

        // Export of every entry.
        const std::filesystem::path out = temp.Path() / (std::string(tc.name) + " export");
        std::filesystem::create_directories(out);
        handler.ExportNodes(tree.children, out.string(), true);

        // Import, into the root and into the directory: done, or refused with the volume as it was.
        handler.SetWriteProtected(false);
        for (const uint32_t parent : {0u, v.dir}) {
            for (const char* name : {"Alpha2", "Zeta", "Inner2"}) {
                const std::vector<uint8_t> before = handler.GetImageContent();
                std::string reason;
                if (!handler.ImportFile(parent, name, std::vector<uint8_t>(600, 'n'), &reason)) {
                    EXPECT_FALSE(reason.empty()) << name;
                    EXPECT_EQ(handler.GetImageContent(), before) << name << ": " << reason;
                }
            }
        }
        EXPECT_LE(CountNodes(handler.GetFileTree()), 20u);
        DiskValidator::Validate(handler);
        handler.GetDeletedFiles();

        // Repair: deleting the damaged entry is done or refused with the volume as it was; the block
        // editor's road (the pointer that closes the cycle cleared, the checksum fixed, the block
        // written) takes the finding away.
        AdfHandler mended;
        ASSERT_TRUE(mended.Mount(v.image));
        mended.SetWriteProtected(false);
        for (const char* name : {"Alpha", "Beta", "Big", "Dir"}) {
            AdfHandler deleting;
            ASSERT_TRUE(deleting.Mount(v.image));
            deleting.SetWriteProtected(false);
            std::string reason;
            if (!deleting.DeleteFile(0, name, &reason)) {
                EXPECT_EQ(deleting.GetImageContent(), v.image) << reason;
            }
            EXPECT_LE(CountNodes(deleting.GetFileTree()), 12u);
        }
        std::vector<uint8_t> block = mended.ReadBlock(damage.block);
        ASSERT_EQ(block.size(), 512u);
        std::fill(block.begin() + damage.offset, block.begin() + damage.offset + 4, 0);
        if (damage.checksummed) {
            const uint32_t sum = BlockAnalyzer::CalculateChecksum(block, 20);
            for (int i = 0; i < 4; ++i) block[20 + i] = uint8_t(sum >> (24 - 8 * i));
        }
        ASSERT_TRUE(mended.WriteBlock(damage.block, block));
        EXPECT_FALSE(NamesACycle(DiskValidator::Validate(mended)));
        EXPECT_EQ(FirstCycle(mended.GetImageContent()), "");
    }
}

}  // namespace
}  // namespace vsl::core
