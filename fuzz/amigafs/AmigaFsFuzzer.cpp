// Mounts a disk image and walks everything a document would show (partitions, the file tree, every
// file's bytes, block summaries), then changes it the ways the file list can (create, rename, move,
// delete, restore, scrub). Must never crash, hang or allocate without bound.
//
// Two kinds of input reach the same code:
//   - 64 KiB and more: the bytes are the image itself (a whole floppy or hard-disk image, up to 4 MiB);
//     the last byte picks the optional passes.
//   - smaller: a recipe over a sound volume made or read once at start-up, so that short inputs reach
//     deep into real directories, files, links and deleted files. Byte 0 picks the volume, byte 1 the
//     optional passes, and the rest is a list of patches (at most kMaxPatches): block (2 bytes),
//     offset in the block (2 bytes), length (1 byte), bytes; one of the passes gives patched
//     file-system blocks a right checksum once all patches are in.
// The volumes: small hardfiles of every DOS type and a partitioned hard disk (built here), whole
// floppies of four DOS types (built here), and the test floppies of the shared test data, each a
// whole 880 KB (or 1.76 MB) image. A recipe over a floppy mounts and walks the whole floppy, while the
// unit libFuzzer copies, mutates and hashes stays a few bytes: a floppy given whole as the input costs
// libFuzzer copies and shifts of almost a megabyte in every run, and a SHA-1 of it for every new unit
// (done by the crypto library, fuzz/CorpusHash.cpp). A test floppy missing from the test data is
// replaced by a built floppy of the same index, so a recipe still runs. A whole image is mounted over
// the input's own bytes: only a run that changes the volume copies it (the first change does).
// Logging is off: the lines would cost more than the work.
// amigafs.args turns libFuzzer's entropic input scheduling off for this target: with the many features
// one run over a volume reaches, updating its per-feature frequencies cost more than the run itself
// (about half the executions a second); every check a run makes is unchanged. It also turns off the
// periodic re-reading of the corpus folder, which only helps when other fuzzer processes share it
// (scripts/fuzz.sh runs one) and cost a tenth of the time re-hashing units this process wrote. And it
// leaves out the names of newly reached functions: looking them up starts a symbolizer process that
// took a fifteenth of a short run's processor time; the cov: and ft: counts still show the progress.
// Left at libFuzzer's defaults though cheaper on whole floppies: -use_cmp=0 (about a tenth more runs a
// second) drops the mutations that put the values the target compared against into the input, and
// -reduce_inputs=0 (about a fifteenth) keeps a unit where a smaller one reaching the same would take
// its place; both change what the fuzzer explores. -use_value_profile=1 explores more and costs a third.

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "fuzz/LargeBlockRecycler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <vector>

namespace {

using vsl::core::AdfHandler;
using vsl::core::BlockAnalyzer;
using vsl::core::FileNode;
using namespace vsl::core::amigafs;

constexpr size_t kRecipeLimit = 65536;
// A recipe's patches past this many are left out: a whole image mutated below kRecipeLimit reads as a
// recipe of thousands of mostly empty patches, which cost more than the run they lead to.
constexpr size_t kMaxPatches = 256;
constexpr size_t kImageLimit = 4 * 1024 * 1024;

enum Pass : uint8_t { kBlockTypes = 1, kEdits = 2, kPartitions = 4, kDeepEdits = 8, kFixChecksums = 16 };

std::vector<uint8_t> Content(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31);
    return bytes;
}

// The files every editing run imports, made once: filling them byte by byte in every run cost more
// than importing them.
const std::vector<uint8_t>& EditFile()
{
    static const std::vector<uint8_t> bytes = Content(3000, 7);
    return bytes;
}

const std::vector<uint8_t>& InnerFile()
{
    static const std::vector<uint8_t> bytes = Content(600, 8);
    return bytes;
}

// A hard link as AmigaDOS writes one, so the link roads are reached without a link on the input.
void AddHardLink(AdfHandler& handler, uint32_t dir, const char* name, uint32_t target)
{
    Volume* vol = handler.GetVolume();
    VolumeEditor editor(*vol, 0);
    const auto block = editor.AllocateBlocks(1);
    if (!block || !vol->FlushBitmap()) return;
    uint8_t data[kBlockSize] = {};
    uint8_t real[kBlockSize];
    if (!vol->ReadBlock(target, real)) return;
    PutBE32(data + kOffType, kTypeHeader);
    PutBE32(data + kOffHeaderKey, (*block)[0]);
    data[kOffNameLen] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(data + kOffName, name, std::strlen(name));
    PutBE32(data + kOffRealEntry, target);
    PutBE32(data + kOffNextLink, GetBE32(real + kOffNextLink));
    PutBE32(data + kOffSecType, static_cast<uint32_t>(kSecLinkFile));
    PutBE32(data + kOffChecksum, NormalChecksum(data, kOffChecksum));
    PutBE32(real + kOffNextLink, (*block)[0]);
    PutBE32(real + kOffChecksum, NormalChecksum(real, kOffChecksum));
    std::string error;
    if (vol->WriteBlock((*block)[0], data) && vol->WriteBlock(target, real)) editor.LinkEntry(dir, (*block)[0], error);
}

// Small volumes keep every buffer of a run small enough to be reused from run to run, and every
// whole-image input short for libFuzzer to copy, mutate and hash. 165 blocks (eleven cylinders of the
// hard disk below) hold the populated tree of a hardfile (about 125 blocks) with room left for a run's
// edits, and are still above kRecipeLimit as a whole image.
constexpr uint32_t kCylinderBlocks = 15;
constexpr uint32_t kTemplateCylinders = 11;
constexpr uint32_t kTemplateBlocks = kTemplateCylinders * kCylinderBlocks;
static_assert(size_t{kTemplateBlocks} * kBlockSize >= kRecipeLimit,
              "whole seed volumes must reach the whole-image road");

void Populate(AdfHandler& handler)
{
    handler.CreateDirectory(0, "s");
    handler.CreateDirectory(0, "Devs");
    const uint32_t s = handler.FindFile(0, "s");
    const uint32_t devs = handler.FindFile(0, "Devs");
    handler.CreateDirectory(devs, "Keymaps");
    handler.ImportFile(s, "Startup-Sequence", Content(300, 1));
    handler.ImportFile(0, "big", Content(40000, 2));  // extension blocks
    handler.ImportFile(devs, "system-configuration", Content(232, 3));
    for (int i = 0; i < 12; ++i)  // a directory cache of more than one block
        handler.ImportFile(handler.FindFile(devs, "Keymaps"), "keymap_with_a_long_name_" + std::to_string(i),
                           Content(40 + i, 4));
    handler.ImportFile(0, "gone", Content(2000, 5));
    handler.DeleteFile(0, "gone");
    handler.ImportFile(s, "gone too", Content(700, 6));
    handler.DeleteFile(s, "gone too");
    AddHardLink(handler, handler.GetVolume()->RootBlock(), "linked", handler.FindFile(s, "Startup-Sequence"));
}

void PutText(uint8_t* block, uint32_t offset, const char* text)
{
    std::memcpy(block + offset, text, std::strlen(text));
}

// The volumes a recipe picks from, by index: 0 to 5 a hardfile of that DOS type, 6 a hard disk with a
// Rigid Disk Block and two partitions (FFS, and FFS with a directory cache), then the built floppies
// (one per kFloppyDosTypes entry) and the test floppies (kTestFloppies).
constexpr size_t kHardfileTemplates = 7;
constexpr std::array<uint8_t, 4> kFloppyDosTypes = {0, 1, 4, 5};
constexpr std::array<const char*, 8> kTestFloppies = {"testffs.adf",          "testofs.adf",     "links.adf",
                                                      "test_link_chains.adf", "cache_crash.adf", "win32-names.adf",
                                                      "g1a30c.adf",           "testhd.adf"};
constexpr size_t kBuiltTemplates = kHardfileTemplates + kFloppyDosTypes.size();
constexpr size_t kTemplates = kBuiltTemplates + kTestFloppies.size();
constexpr uint32_t kFloppyBlocks = 1760;
constexpr uint32_t kMaxTemplateBlocks = 2 * kFloppyBlocks;  // a high-density floppy

// A volume made here: a hardfile or hard disk of kTemplateBlocks, or a double-density floppy.
std::vector<uint8_t> MakeTemplate(size_t index)
{
    const bool floppy = index >= kHardfileTemplates;
    const uint32_t blocks = floppy ? kFloppyBlocks : kTemplateBlocks;
    std::vector<uint8_t> bytes(size_t{blocks} * kBlockSize, 0);
    std::vector<VolumeSpan> spans;
    if (floppy) {
        const uint8_t dosType = kFloppyDosTypes[(index - kHardfileTemplates) % kFloppyDosTypes.size()];
        spans.push_back({0, blocks - 1, "", {'D', 'O', 'S'}, dosType, 2});
    } else if (index < 6) {
        spans.push_back({0, blocks - 1, "", {'D', 'O', 'S'}, static_cast<uint8_t>(index), 2});
    } else {
        uint8_t* rdb = bytes.data();
        PutText(rdb, 0, "RDSK");
        PutBE32(rdb + 16, kBlockSize);
        PutBE32(rdb + 28, 1);
        PutBE32(rdb + 64, kTemplateCylinders);  // cylinders of one head and 15 sectors
        PutBE32(rdb + 68, kCylinderBlocks);
        PutBE32(rdb + 72, 1);
        const uint32_t cylinders[2][2] = {{1, 5}, {6, kTemplateCylinders - 1}};
        for (uint32_t p = 0; p < 2; ++p) {
            uint8_t* part = bytes.data() + size_t{1 + p} * kBlockSize;
            PutText(part, 0, "PART");
            PutBE32(part + 16, p == 0 ? 2 : 0xFFFFFFFFu);
            part[36] = 3;
            PutText(part, 37, p == 0 ? "DH0" : "DH1");
            PutBE32(part + 140, 1);
            PutBE32(part + 144, 1);
            PutBE32(part + 148, kCylinderBlocks);
            PutBE32(part + 152, 2);
            PutBE32(part + 164, cylinders[p][0]);
            PutBE32(part + 168, cylinders[p][1]);
            PutText(part, 192, "DOS");
            part[195] = p == 0 ? 1 : 5;
            spans.push_back({cylinders[p][0] * kCylinderBlocks,
                             (cylinders[p][1] + 1) * kCylinderBlocks - 1,
                             "",
                             {'D', 'O', 'S'},
                             part[195],
                             2});
        }
    }
    SectorIo io;
    io.read = [&bytes](uint32_t first, uint32_t count, uint8_t* dst) {
        std::memcpy(dst, bytes.data() + size_t{first} * kBlockSize, size_t{count} * kBlockSize);
        return true;
    };
    io.write = [&bytes](uint32_t first, uint32_t count, const uint8_t* src) {
        std::memcpy(bytes.data() + size_t{first} * kBlockSize, src, size_t{count} * kBlockSize);
        return true;
    };
    Device device("template", blocks, io);
    std::string error;
    for (const VolumeSpan& span : spans) Formatter::FormatVolume(device, span, "Fuzz", span.dosType, 0, error);
    AdfHandler handler;
    handler.Mount(std::move(bytes));
    handler.SetWriteProtected(false);
    for (size_t p = 0; p < spans.size(); ++p) {
        if (spans.size() > 1) handler.SelectPartition(static_cast<int>(p));
        Populate(handler);
    }
    return handler.GetImageContent();
}

// A test floppy's bytes, or empty when the file is missing or is no floppy.
std::vector<uint8_t> ReadTestFloppy(const char* name)
{
    const std::string path = std::string(VSL_TESTDATA_DIR) + "/adf/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    // Read as a double-density floppy, and only past it as a high-density one: a block as large as the
    // largest floppy for every image would have its pages made present (fuzz/LargeBlockPages.cpp) for
    // nothing, at every start.
    std::vector<uint8_t> bytes(size_t{kFloppyBlocks} * kBlockSize);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    uint8_t next = 0;
    if (got == bytes.size() && std::fread(&next, 1, 1, file) == 1) {
        bytes.resize(size_t{kMaxTemplateBlocks} * kBlockSize + 1);
        bytes[got++] = next;
        got += std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    }
    std::fclose(file);
    if (got != size_t{kFloppyBlocks} * kBlockSize && got != size_t{kMaxTemplateBlocks} * kBlockSize) return {};
    bytes.resize(got);
    return bytes;
}

const std::vector<uint8_t>& Template(size_t index)
{
    static std::array<std::vector<uint8_t>, kTemplates> templates;
    if (templates[index].empty()) {
        if (index >= kBuiltTemplates) templates[index] = ReadTestFloppy(kTestFloppies[index - kBuiltTemplates]);
        if (templates[index].empty()) templates[index] = MakeTemplate(index);
    }
    return templates[index];
}

// Every entry's blocks, and the bytes of the first few files: reading them all would cost more than
// the rest of a run, and one file's road is the same as the next one's.
void Walk(AdfHandler& handler, const FileNode& node, size_t& budget, size_t& reads)
{
    for (const auto& child : node.children) {
        if (budget == 0) return;
        --budget;
        if (!child.isDirectory && reads > 0) {
            --reads;
            handler.ReadFileContent(child.headerBlock);
        }
        handler.GetFileBlocks(child.headerBlock);
        Walk(handler, child, budget, reads);
    }
}

// The tree the list would show, walked; returned so the edits can pick their targets from it.
FileNode Walk(AdfHandler& handler)
{
    size_t budget = 128;
    size_t reads = 4;
    FileNode tree = handler.GetFileTree();
    Walk(handler, tree, budget, reads);
    return tree;
}

// A run that edits only reads the tree it picks its targets from: the walk over every file and the
// block-type map see the same volume in the runs that do not edit, so nothing is reached less often.
FileNode Exercise(AdfHandler& handler, uint8_t passes, uint32_t probe)
{
    const bool edits = (passes & (kEdits | kDeepEdits)) != 0;
    FileNode tree = edits ? handler.GetFileTree() : Walk(handler);
    handler.GetDiskInfo();
    handler.GetRootBlockInfo();
    const uint32_t total = handler.GetTotalBlocks();
    if ((passes & kBlockTypes) && !edits) {
        // The map as the block views get it. Its labels, a string a block, are made on small volumes
        // only: on a floppy they cost a tenth of a run, and they are made from the kinds the same way
        // on every volume.
        if (total <= kTemplateBlocks) {
            handler.GetAllBlockTypes();
        } else {
            const auto& kinds = handler.GetAllBlockKinds();
            if (!kinds.empty()) BlockAnalyzer::BlockKindLabel(kinds[probe % kinds.size()]);
        }
    }
    if (total != 0) {
        // A block met twice (the probe of a whole image is block 0) would be analysed again the same way.
        const std::array<uint32_t, 4> blocks = {0u, 1u, total / 2, probe % total};
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (std::find(blocks.begin(), blocks.begin() + i, blocks[i]) == blocks.begin() + i)
                handler.AnalyzeBlock(blocks[i], handler.ReadBlock(blocks[i]));
        }
    }
    return tree;
}

// The first directory and the first file below the root, 0 when there is none.
void FirstEntries(const FileNode& node, uint32_t& dir, uint32_t& file, std::string& fileName, uint32_t& fileParent)
{
    for (const auto& child : node.children) {
        if (child.isDirectory && dir == 0) dir = child.headerBlock;
        if (!child.isDirectory && file == 0) {
            file = child.headerBlock;
            fileName = child.name;
            fileParent = node.headerBlock;
        }
    }
}

// New entries made, renamed, moved and removed again; the first file found gets a comment and bits.
void EditEntries(AdfHandler& handler, Volume& vol, const FileNode& tree)
{
    handler.CreateDirectory(0, "fuzz dir");
    handler.ImportFile(0, "fuzz file", EditFile());
    handler.RenameFile(0, 0, "fuzz file", "renamed");
    uint32_t dir = 0;
    uint32_t file = 0;
    uint32_t fileParent = 0;
    std::string fileName;
    FirstEntries(tree, dir, file, fileName, fileParent);
    if (dir != 0) {
        handler.MoveFile(0, "renamed", dir, "");
        handler.ImportFile(dir, "inner", InnerFile());
    }
    std::string error;
    if (file != 0) {
        VolumeEditor(vol, 0).SetComment(file, "c", error);
        handler.SetPermissions(file, 0x0F);
    }
    handler.DeleteFile(0, "renamed");
    handler.DeleteFile(0, "fuzz dir");
}

// The changes the file list makes. Each run takes the families its pass bits name, not all of them:
// a run that does less is over sooner, and the next input takes the others.
void Edit(AdfHandler& handler, const FileNode& tree, uint8_t passes)
{
    Volume* vol = handler.GetVolume();
    if (!vol) return;
    handler.SetWriteProtected(false);
    if (passes & kEdits) EditEntries(handler, *vol, tree);
    if (passes & kDeepEdits) {
        // Whole directories go, and come back file by file.
        if (!tree.children.empty()) handler.DeleteFile(0, tree.children.front().name);
        const auto deleted = handler.GetDeletedFiles();
        for (size_t i = 0; i < deleted.size() && i < 4; ++i) {
            if (!handler.RestoreDeletedFile(deleted[i].headerBlock)) handler.ScrubFile(deleted[i].headerBlock);
        }
        if (!tree.children.empty()) handler.ScrubFile(tree.children.back().headerBlock);
    }
    handler.InvalidateBlockTypesCache();
    // What the list shows after the changes; file contents were read before them.
    handler.GetFileTree();
}

// With VSL_FUZZ_WRITE_VOLUMES=<folder>, the hardfile volumes are also written there as whole images
// ("volume_<n>.hdf", the last byte asking for every pass), and the process ends: seed.sh seeds the
// whole-image road with them. At 82.5 KiB instead of a floppy's 880 KiB, libFuzzer copies and hashes
// far less per run, while the harness walks the same kinds of structure (the floppies are reached
// through recipes).
void WriteVolumes(const char* folder)
{
    for (size_t i = 0; i < kHardfileTemplates; ++i) {
        std::vector<uint8_t> image = Template(i);
        image.back() = kBlockTypes | kEdits | kPartitions | kDeepEdits | kFixChecksums;
        const std::string path = std::string(folder) + "/volume_" + std::to_string(i) + ".hdf";
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (!file) continue;
        const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
        if (std::fclose(file) != 0 || !written) std::remove(path.c_str());  // no cut-down seed
    }
}

// With VSL_FUZZ_HARNESS_CPU=<file>, the processor time the runs spent in this harness is written there
// at exit, in seconds: bench/fuzz/fuzz_exec_rate.sh takes it off a run's time for what libFuzzer's own
// work allows, the rate a harness that cost nothing would reach with the same units and compares.
struct HarnessClock {
    const char* path = nullptr;
    double seconds = 0;
};

HarnessClock& Clock()
{
    static HarnessClock clock;
    return clock;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void WriteHarnessSeconds()
{
    std::FILE* file = std::fopen(Clock().path, "w");
    if (!file) return;
    std::fprintf(file, "%.6f\n", Clock().seconds);
    std::fclose(file);
}

// Adds its lifetime's processor time to the harness's, when asked for.
struct HarnessTimer {
    double start = Clock().path ? ThreadSeconds() : 0;
    ~HarnessTimer()
    {
        if (Clock().path) Clock().seconds += ThreadSeconds() - start;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vsl::core::Logger::SetEnabled(false);
    if (const char* path = std::getenv("VSL_FUZZ_HARNESS_CPU")) {
        Clock().path = path;
        std::atexit(WriteHarnessSeconds);
    }
    for (size_t i = 0; i < kTemplates; ++i) Template(i);
    if (const char* folder = std::getenv("VSL_FUZZ_WRITE_VOLUMES")) {
        WriteVolumes(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const HarnessTimer timer;
    if (size < 2 || size > kImageLimit) return 0;
    // The run's large blocks (images, kept originals) are kept apart from the fuzzer's own.
    const LargeBlocksRun run;
    std::vector<uint8_t> image;
    uint8_t passes = 0;
    uint32_t probe = 0;
    const bool whole = size >= kRecipeLimit;
    if (whole) {
        passes = data[size - 1];
    } else {
        image = Template(data[0] % kTemplates);
        passes = data[1];
        const uint32_t blocks = static_cast<uint32_t>(image.size() / kBlockSize);
        std::array<bool, kMaxTemplateBlocks> patched{};
        std::array<uint32_t, kMaxPatches> patchedBlocks;
        size_t patchedCount = 0;
        size_t at = 2;
        for (size_t patch = 0; patch < kMaxPatches && at + 5 <= size; ++patch) {
            const uint32_t block = ((uint32_t(data[at]) << 8) | data[at + 1]) % blocks;
            const uint32_t offset = ((uint32_t(data[at + 2]) << 8) | data[at + 3]) % kBlockSize;
            const size_t length = std::min(std::min<size_t>(data[at + 4], size - at - 5), size_t{kBlockSize - offset});
            std::memcpy(image.data() + size_t{block} * kBlockSize + offset, data + at + 5, length);
            if (!patched[block]) patchedBlocks[patchedCount++] = block;
            patched[block] = true;
            probe = block;
            at += 5 + length;
        }
        // Patched structures get a right checksum, so the change is judged by what it says: once per
        // patched block when all patches are in (the other blocks are left as they are, unread).
        for (size_t i = 0; i < patchedCount && (passes & kFixChecksums); ++i) {
            uint8_t* target = image.data() + size_t{patchedBlocks[i]} * kBlockSize;
            const int32_t type = GetBE32Signed(target + kOffType);
            if (type == kTypeHeader || type == kTypeData || type == kTypeList || type == kTypeDirCache)
                PutBE32(target + kOffChecksum, NormalChecksum(target, kOffChecksum));
        }
    }
    AdfHandler handler;
    // A whole image is mounted over the input itself, copied only by the first change a run makes.
    if (!(whole ? handler.MountBorrowed({data, size}) : handler.Mount(std::move(image)))) return 0;
    const FileNode tree = Exercise(handler, passes, probe);
    if (passes & (kEdits | kDeepEdits)) Edit(handler, tree, passes);
    if (passes & kPartitions) {
        const auto partitions = handler.GetPartitions();
        for (size_t i = 0; i < partitions.size() && i < 8; ++i) {
            if (handler.SelectPartition(partitions[i].index)) Exercise(handler, passes, probe);
        }
    }
    return 0;
}
