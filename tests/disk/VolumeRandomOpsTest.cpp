// Thousands of random changes (import, make directory, rename, move, delete, scrub, restore) on OFS and
// FFS volumes with and without directory caches, some nearly full with caches of many blocks, some
// with damaged hash chains, some with hard links. After every change the independent volume checker
// must find nothing new, and every refused change must leave the image byte for byte as it was.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestVolumes.h"
#include "tests/disk/VolumeChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;
using namespace core::amigafs;

// The order matters in two places: the value indexes kSetups in ScenarioName, and times 31 it goes
// into the random seed. An enumerator inserted in the middle would mix up the test names and
// change the runs of those behind it.
enum class Setup { Plain, FullCaches, DamagedChains, HardLinks };

struct Scenario {
    uint8_t dosType;
    Setup setup;
};

std::string ScenarioName(const testing::TestParamInfo<Scenario>& info)
{
    static const char* const kSetups[] = {"Plain", "FullCaches", "DamagedChains", "HardLinks"};
    return std::string(kSetups[static_cast<int>(info.param.setup)]) + "DosType" + std::to_string(info.param.dosType);
}

// Names that collide, differ only in case, run to the 30-byte limit, or are not valid at all.
const std::vector<std::string> kNames = {"a",
                                         "A",
                                         "b",
                                         "readme",
                                         "ReadMe",
                                         "c.info",
                                         "Data",
                                         "data.bak",
                                         "x",
                                         "yy",
                                         "deep",
                                         "s",
                                         "zz.top",
                                         "Startup",
                                         std::string(30, 'L'),
                                         std::string(29, 'l') + "M",
                                         "bad/name",
                                         ""};

// One live entry as the tree showed it at the start of a step. An accepted change can make its
// block number stale, so entries are not kept from one step to the next.
struct Entry {
    uint32_t parent;  // header block of the directory, the root's real block for the root
    std::string name;
    uint32_t block;
    bool isDirectory;
};

// Walks the tree parent first. The directory's own block is added before its children, so dirs
// holds at least the root even on an empty volume, and a random choice from it is always possible.
void Collect(const FileNode& node, uint32_t self, std::vector<Entry>& entries, std::vector<uint32_t>& dirs)
{
    dirs.push_back(self);
    for (const FileNode& child : node.children) {
        entries.push_back({self, child.name, child.headerBlock, child.isDirectory});
        if (child.isDirectory) Collect(child, child.headerBlock, entries, dirs);
    }
}

class VolumeRandomOps : public testing::TestWithParam<Scenario> {
protected:
    void SetUp() override
    {
        handler_ = Fresh(GetParam().dosType);
        root_ = handler_.GetVolume()->RootBlock();
        switch (GetParam().setup) {
        case Setup::Plain: break;
        case Setup::FullCaches: {
            // Directories whose caches span several blocks, on a disk with a handful of blocks left.
            ASSERT_TRUE(handler_.CreateDirectory(0, "crowded"));
            const uint32_t crowded = handler_.FindFile(0, "crowded");
            for (int i = 0; i < 40; ++i) {
                // 26 letters and 4 digits make 30 characters, the longest name allowed. The
                // letters repeat after 26 files but the number keeps the names apart: i = 0 ends
                // in 1000, i = 26 in 1026. Odd i go to crowded and even ones to the root, 20 files
                // each.
                const std::string name = std::string(26, static_cast<char>('a' + i % 26)) + std::to_string(1000 + i);
                ASSERT_TRUE(handler_.ImportFile(i % 2 ? crowded : 0, name, {}));
            }
            const uint32_t free = handler_.GetVolume()->CountFreeBlocks();
            // Sized to leave only about 12 blocks free, so later imports and growing caches soon
            // meet a full disk.
            ASSERT_TRUE(
                handler_.ImportFile(0, "filler", std::vector<uint8_t>(SizeForBlocks(handler_, free - 12), 'f')));
            break;
        }
        case Setup::DamagedChains: {
            ASSERT_TRUE(handler_.CreateDirectory(0, "damaged"));
            const uint32_t dir = handler_.FindFile(0, "damaged");
            for (const char* name : {"one", "two", "three", "four", "five"})
                ASSERT_TRUE(handler_.ImportFile(dir, name, std::vector<uint8_t>(700, 'd')));
            // One chain runs off the volume, another loops back on itself.
            const uint32_t one = handler_.FindFile(dir, "one");
            std::vector<uint8_t> h = handler_.ReadBlock(one);
            PutBE32(h.data() + kOffHashChain, 0x7FFFFFF0u);
            PutBlock(handler_, one, h);
            const uint32_t two = handler_.FindFile(dir, "two");
            h = handler_.ReadBlock(two);
            PutBE32(h.data() + kOffHashChain, two);
            PutBlock(handler_, two, h);
            break;
        }
        case Setup::HardLinks: {
            ASSERT_TRUE(handler_.CreateDirectory(0, "targets"));
            const uint32_t dir = handler_.FindFile(0, "targets");
            ASSERT_TRUE(handler_.ImportFile(dir, "t1", std::vector<uint8_t>(1200, '1')));
            ASSERT_TRUE(handler_.ImportFile(dir, "t2", std::vector<uint8_t>(300, '2')));
            ASSERT_TRUE(handler_.CreateDirectory(0, "links"));
            const uint32_t links = handler_.FindFile(0, "links");
            MakeHardLink(handler_, root_, "l1", handler_.FindFile(dir, "t1"));
            MakeHardLink(handler_, links, "l1b", handler_.FindFile(dir, "t1"));
            MakeHardLink(handler_, links, "l2", handler_.FindFile(dir, "t2"));
            break;
        }
        }
        const auto findings = CheckVolume(handler_.GetImageContent()).findings;
        baseline_.insert(findings.begin(), findings.end());
        // Only the damaged setup may start with findings. Elsewhere the baseline is empty, so a
        // single finding later fails the test. The message reads the first element only when the
        // assertion fails, which is when there is one.
        if (GetParam().setup != Setup::DamagedChains) {
            ASSERT_TRUE(baseline_.empty()) << *baseline_.begin();
        }
    }

    // One random change; true when the handler accepted it.
    bool Step(std::mt19937& rng, std::string& what)
    {
        std::vector<Entry> entries;
        std::vector<uint32_t> dirs;
        Collect(handler_.GetFileTree(), root_, entries, dirs);
        // Picks an index from 0 to n - 1; n must not be 0, since n - 1 would wrap to the largest
        // size_t. All choices come from the one generator, so an added, removed or reordered draw
        // changes the rest of the run for a given seed.
        auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
        const std::string name = kNames[pick(kNames.size())];
        const uint32_t dir = dirs[pick(dirs.size())];
        // Out of 100: 30 imports, 10 new directories, 12 renames, 13 moves, 15 deletions, 10
        // scrubs and 10 restores. With no entries every step is an import, so the choice of an
        // entry further down never draws from an empty list.
        const int op = static_cast<int>(pick(100));
        if (op < 30 || entries.empty()) {
            // A quarter of the imports go up to 59999 bytes and the others up to 2999, 0 included.
            // One in 50 is then set to 300000, more than a nearly full disk can hold.
            size_t size = pick(4) == 0 ? pick(60000) : pick(3000);
            if (pick(50) == 0) size = 300000;
            std::vector<uint8_t> data(size);
            // The size shifts the pattern: with 300 bytes, byte 2 is 14 + 300 = 314, stored as 58.
            for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + size);
            what = "import " + name + " (" + std::to_string(size) + " bytes) into " + std::to_string(dir);
            const bool ok = handler_.ImportFile(dir, name, data);
            if (ok) {
                EXPECT_EQ(handler_.ReadFileContent(handler_.FindFile(dir, name)), std::string(data.begin(), data.end()))
                    << what;
            }
            return ok;
        }
        if (op < 40) {
            what = "mkdir " + name + " in " + std::to_string(dir);
            return handler_.CreateDirectory(dir, name);
        }
        const Entry& e = entries[pick(entries.size())];
        if (op < 52) {
            what = "rename " + e.name + " to " + name;
            return handler_.RenameFile(e.parent, e.block, e.name, name);
        }
        if (op < 65) {
            what = "move " + e.name + " into " + std::to_string(dir) + " as " + name;
            // The target comes from the whole tree, so a directory may be asked to move into
            // itself or into one of its own subdirectories. Half of the calls pass an empty new
            // name.
            return handler_.MoveFile(e.parent, e.name, dir, pick(2) ? name : "");
        }
        if (op < 80) {
            what = "delete " + e.name + " from " + std::to_string(e.parent);
            return handler_.DeleteFile(e.parent, e.name);
        }
        const auto deleted = handler_.GetDeletedFiles();
        if (op < 90) {
            // One time in five, or when nothing is deleted, the block of a live entry is offered,
            // so scrubbing is also tried on something in use.
            const uint32_t block =
                deleted.empty() || pick(5) == 0 ? e.block : deleted[pick(deleted.size())].headerBlock;
            what = "scrub " + std::to_string(block);
            return handler_.ScrubFile(block);
        }
        // The handler was not asked to change anything, so this counts as a refusal and the image
        // comparison holds.
        if (deleted.empty()) return false;
        const uint32_t block = deleted[pick(deleted.size())].headerBlock;
        what = "restore " + std::to_string(block);
        return handler_.RestoreDeletedFile(block);
    }

    AdfHandler handler_;
    uint32_t root_ = 0;
    std::set<std::string> baseline_;
};

TEST_P(VolumeRandomOps, CheckerFindsNothingNewAndRefusalsChangeNothing)
{
    // CI runs one fixed seed; a longer hunt sets another seed and more steps through the environment.
    const char* seedText = std::getenv("VSL_RANDOM_OPS_SEED");
    const char* stepsText = std::getenv("VSL_RANDOM_OPS_STEPS");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 1234u;
    const int steps = stepsText ? std::atoi(stepsText) : 400;
    // Each listed scenario gets its own sequence from the same base seed: DOS type 5 with
    // HardLinks starts from 1234 + 35 + 93 = 1362.
    std::mt19937 rng(seed + GetParam().dosType * 7u + static_cast<unsigned>(GetParam().setup) * 31u);
    // Must end above a quarter of the steps: 400 steps need at least 101 accepted changes. A step
    // count of 0 fails, as 0 is not greater than 0.
    size_t accepted = 0;
    for (int i = 0; i < steps; ++i) {
        const std::vector<uint8_t> before = handler_.GetImageContent();
        std::string what;
        const bool ok = Step(rng, what);
        // Printed before the checks, so the last line shows the change that failed them. Setting
        // the variable is enough; its value is not read.
        if (std::getenv("VSL_TRACE_OPS")) std::fprintf(stderr, "OP %d %s -> %d\n", i, what.c_str(), ok);
        if (ok) {
            ++accepted;
        } else {
            ASSERT_TRUE(handler_.GetImageContent() == before)
                << "step " << i << ": refused " << what << " changed the image";
        }
        for (const std::string& finding : CheckVolume(handler_.GetImageContent()).findings)
            ASSERT_TRUE(baseline_.count(finding)) << "step " << i << ", after " << what << ": " << finding;
    }
    // Enough of the changes must go through for the run to mean anything.
    EXPECT_GT(accepted, static_cast<size_t>(steps) / 4);
}

// FullCaches is paired only with DOS types 4 and 5, the ones with directory caches.
INSTANTIATE_TEST_SUITE_P(Volumes, VolumeRandomOps,
                         testing::Values(Scenario{0, Setup::Plain}, Scenario{1, Setup::Plain},
                                         Scenario{2, Setup::Plain}, Scenario{4, Setup::Plain},
                                         Scenario{5, Setup::Plain}, Scenario{4, Setup::FullCaches},
                                         Scenario{5, Setup::FullCaches}, Scenario{0, Setup::DamagedChains},
                                         Scenario{1, Setup::DamagedChains}, Scenario{5, Setup::DamagedChains},
                                         Scenario{0, Setup::HardLinks}, Scenario{1, Setup::HardLinks},
                                         Scenario{5, Setup::HardLinks}),
                         ScenarioName);

}  // namespace
}  // namespace vsl::test
