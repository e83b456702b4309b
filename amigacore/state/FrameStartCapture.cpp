/*
 * Keeps a serialized machine state and brings it up to date at each capture, copying only what
 * changed where it can. `Take` has the machine split into a head of small parts and holes, the
 * large blocks that are copied straight from the machine's memory. It then either rebuilds the
 * kept state or patches it in place, listing the patched byte ranges in `changes_` against the
 * capture numbered `baseSerial_`. Patching relies on the machine's record of written pages, which
 * is cleared after each capture, so one record can serve only one such sequence of captures. An
 * optional check compares the result with a state saved in full.
 */
#include "amigacore/state/FrameStartCapture.h"

#include "amigacore/Machine.h"
#include "amigacore/state/MachineState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vsl::builtin {

namespace {

// The piece equals the span of one written flag, so a flag that is set stands for exactly one
// piece to copy.
constexpr size_t kPiece = size_t{1} << M68000::kWrittenBits;

// Tells whether every block still lies at the same offset with the same size. For blocks other
// than pictures the source address must match too: a block that moved in memory fails the test and
// forces a whole capture.
bool SameLayout(const std::vector<ChunkWriter::Hole>& a, const std::vector<ChunkWriter::Hole>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // A picture is compared whole wherever it lies (the two pictures trade places every frame);
        // the written pages of the other blocks are those of their own bytes.
        const bool sameBytes = a[i].data == b[i].data || MachineState::IsPicture(a[i].block);
        if (a[i].offset != b[i].offset || a[i].size != b[i].size || !sameBytes || a[i].block != b[i].block)
            return false;
    }
    return true;
}

// The Amiga address a RAM block starts at, and how far its mirrors reach (its own size when it has none).
bool RamBlockPlace(Machine& machine, int block, uint32_t& start, uint32_t& window)
{
    // An unknown block returns false with `start` and `window` left untouched, so the caller must
    // test the result before using them.
    Machine::Bank bank;
    switch (block) {
    case MachineState::kBlockChip: bank = machine.ChipBank(); break;
    case MachineState::kBlockSlow: bank = machine.SlowBank(); break;
    case MachineState::kBlockFast: bank = machine.FastBank(); break;
    case MachineState::kBlockRanger: bank = machine.RangerBank(); break;
    default: return false;
    }
    start = bank.start;
    window = block == MachineState::kBlockChip ? Machine::kChipWindow : bank.size;
    return true;
}

const char* RamBlockName(int block)
{
    switch (block) {
    case MachineState::kBlockChip: return "chip RAM";
    case MachineState::kBlockSlow: return "slow RAM";
    case MachineState::kBlockFast: return "fast RAM";
    case MachineState::kBlockRanger: return "the RAM at $A80000";
    default: return "RAM";
    }
}

}  // namespace

// Captures the machine into `state_`. `padded` turns the real length into the length to keep and
// must not return less. `shownKept` is the caller's word that the shown picture equals the one
// last captured; it matters only when patching in place.
void FrameStartCapture::Take(Machine& machine, const std::string& coreVersion,
                             const std::function<size_t(size_t)>& padded, bool shownKept)
{
    MachineState::SaveHead(machine, coreVersion, head_, holes_);
    size_t total = head_.size();
    for (const ChunkWriter::Hole& hole : holes_) total += hole.size;
    const size_t size = padded(total);
    const bool all = record_ == Record::Marks ? machine.AllMarked() : machine.AllWritten();
    // Patching needs a kept state of the same machine, length and layout. With every page flagged
    // it would save nothing, so the state is rebuilt. The size of `imageChanges_` is tested
    // because `CopyPages` indexes it by drive.
    const bool inPlace = serial_ != 0 && lastMachine_ == &machine && !all && size == state_.size() &&
                         total == lastTotal_ && SameLayout(holes_, lastHoles_) &&
                         imageChanges_.size() == static_cast<size_t>(Machine::kDrives);
    changes_.clear();
    const uint64_t previous = serial_;
    if (inPlace) {
        TakeInPlace(machine, shownKept);
    } else {
        TakeWhole(size);
    }
    // A base of 0 says that `changes_` describes nothing and the state has to be taken whole.
    // After capture 7 patched in place, capture 8 has base 7.
    baseSerial_ = inPlace ? previous : 0;
    ++serial_;
    lastHoles_ = holes_;
    lastTotal_ = total;
    lastMachine_ = &machine;
    imageChanges_.resize(Machine::kDrives);
    // Noted after the copy, as the flags are cleared after it: both then tell only of writes made
    // since this capture. Clearing earlier would lose the pages still to be copied.
    for (int i = 0; i < Machine::kDrives; ++i) imageChanges_[static_cast<size_t>(i)] = machine.Drive(i).ImageChanges();
    if (record_ == Record::Marks)
        machine.ClearMarks();
    else
        machine.ClearWritten();
    if (check_) Verify(machine, coreVersion, size);
}

void FrameStartCapture::Forget()
{
    // Assigning an empty vector gives the memory back, where `clear` would keep the capacity.
    state_ = std::vector<uint8_t>();
    whole_ = std::vector<uint8_t>();
    lastHoles_.clear();
    lastTotal_ = 0;
    lastMachine_ = nullptr;
    imageChanges_.clear();
    changes_.clear();
    baseSerial_ = 0;
    // The serial goes on, so that nothing taken before can pass for a base of what comes.
}

// Does nothing while a capture is held, since growing the buffer would move the kept bytes.
void FrameStartCapture::Reserve(size_t size)
{
    // Capacity only: the pages are touched when a capture is first taken into them, so that room
    // made for a state that is never kept costs address space and no resident memory.
    if (serial_ == 0 || lastMachine_ == nullptr) state_.reserve(std::max(state_.capacity(), size));
}

// Weaves head and blocks together; the holes must come in ascending offset. With a head of 130
// bytes and one hole of 50 at offset 100, head bytes 0-99 go first, the block fills 100-149, the
// last 30 head bytes end at 180, and zeros fill the rest.
void FrameStartCapture::TakeWhole(size_t padded)
{
    state_.resize(padded);
    size_t from = 0, at = 0;
    for (const ChunkWriter::Hole& hole : holes_) {
        const size_t run = hole.offset - at;
        std::memcpy(state_.data() + at, head_.data() + from, run);
        from += run;
        std::memcpy(state_.data() + hole.offset, hole.data, hole.size);
        at = hole.offset + hole.size;
    }
    std::memcpy(state_.data() + at, head_.data() + from, head_.size() - from);
    at += head_.size() - from;
    std::memset(state_.data() + at, 0, padded - at);
}

// The padding needs no work here: total and padded size are unchanged, so the zeros of the last
// whole capture still stand.
void FrameStartCapture::TakeInPlace(Machine& machine, bool shownKept)
{
    CopyHead();
    const uint8_t* written = record_ == Record::Marks ? machine.MarkedBlocks() : machine.WrittenBlocks();
    for (const ChunkWriter::Hole& hole : holes_) {
        if (shownKept && hole.block == MachineState::kBlockShownPicture) continue;
        CopyPages(machine, hole, written);
    }
    // The head's ranges were all added before those of the blocks, so they are out of order until
    // sorted. Head and blocks never overlap, so testing for ranges that touch is enough.
    std::sort(changes_.begin(), changes_.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    // Pieces of the head and pages of a block that meet are one range.
    std::vector<Range> merged;
    for (const Range& range : changes_) {
        if (!merged.empty() && merged.back().offset + merged.back().length == range.offset) {
            merged.back().length += range.length;
        } else {
            merged.push_back(range);
        }
    }
    changes_ = std::move(merged);
}

void FrameStartCapture::CopyHead()
{
    // The head's runs lie between the holes; each is compared piece by piece with the kept state.
    size_t from = 0, at = 0;
    auto copyRun = [&](size_t run) {
        for (size_t done = 0; done < run;) {
            const size_t piece = std::min(kPiece, run - done);
            uint8_t* kept = state_.data() + at + done;
            const uint8_t* fresh = head_.data() + from + done;
            // One differing byte copies and reports its whole piece. Pieces count from the start
            // of the run, not of the state, and the last one may be shorter.
            if (std::memcmp(kept, fresh, piece) != 0) {
                std::memcpy(kept, fresh, piece);
                AddRange(at + done, piece);
            }
            done += piece;
        }
        from += run;
        at += run;
    };
    for (const ChunkWriter::Hole& hole : holes_) {
        copyRun(hole.offset - at);
        at = hole.offset + hole.size;
    }
    copyRun(head_.size() - from);
}

// Chooses how to find changes by the kind of block: pictures by comparison, disk images by their
// change counter, RAM by the written flags. A block that fits none of these is copied in full.
void FrameStartCapture::CopyPages(Machine& machine, const ChunkWriter::Hole& hole, const uint8_t* written)
{
    if (MachineState::IsPicture(hole.block)) {
        // No record of its writes: compared piece by piece, as the small parts are.
        for (size_t done = 0; done < hole.size;) {
            const size_t piece = std::min(kPiece, hole.size - done);
            uint8_t* kept = state_.data() + hole.offset + done;
            if (std::memcmp(kept, hole.data + done, piece) != 0) {
                std::memcpy(kept, hole.data + done, piece);
                AddRange(hole.offset + done, piece);
            }
            done += piece;
        }
        return;
    }
    if (hole.block >= MachineState::kBlockDrive0) {
        const int drive = hole.block - MachineState::kBlockDrive0;
        // The counter says that the image changed but not where, so one change copies the whole
        // image.
        if (machine.Drive(drive).ImageChanges() != imageChanges_[static_cast<size_t>(drive)]) {
            std::memcpy(state_.data() + hole.offset, hole.data, hole.size);
            AddRange(hole.offset, hole.size);
        }
        return;
    }
    uint32_t start = 0, window = 0;
    if (!RamBlockPlace(machine, hole.block, start, window) || hole.size == 0) {
        // A block of no known place: taken whole every time.
        std::memcpy(state_.data() + hole.offset, hole.data, hole.size);
        AddRange(hole.offset, hole.size);
        return;
    }
    const size_t pages = (hole.size + kPiece - 1) / kPiece;
    for (size_t page = 0; page < pages;) {
        bool any = false;
        // The flags go by Amiga address, and a write through a mirror flags the mirror's page.
        // With a window four times the block's size, up to four flags are tested for each page.
        // This holds only while block start and size are multiples of `kPiece`; otherwise a page
        // would straddle two flags.
        for (uint64_t mirror = 0; mirror < window && !any; mirror += hole.size)
            any = written[((start + mirror + page * kPiece) & M68000::kAddressMask) >> M68000::kWrittenBits] != 0;
        if (!any) {
            ++page;
            continue;
        }
        const size_t offset = page * kPiece;
        const size_t length = std::min(kPiece, hole.size - offset);
        std::memcpy(state_.data() + hole.offset + offset, hole.data + offset, length);
        AddRange(hole.offset + offset, length);
        ++page;
    }
}

// Joins a range only to the one added last: {0, 64} followed by offset 64, length 64 becomes {0,
// 128}. Ranges that meet but were added apart are joined later in `TakeInPlace`.
void FrameStartCapture::AddRange(uint64_t offset, uint64_t length)
{
    if (!changes_.empty() && changes_.back().offset + changes_.back().length == offset) {
        changes_.back().length += length;
        return;
    }
    changes_.push_back({offset, length});
}

void FrameStartCapture::Verify(Machine& machine, const std::string& coreVersion, size_t padded)
{
    MachineState::Save(machine, coreVersion, whole_);
    // Takes the larger length so that nothing is cut off; a state longer than expected then shows
    // up as a difference.
    whole_.resize(std::max(padded, whole_.size()), 0);
    ++report_.captures;
    if (whole_.size() == state_.size() && std::memcmp(whole_.data(), state_.data(), state_.size()) == 0) return;
    ++report_.failures;
    // Only the first failure is described, later ones are just counted. If one state is merely a
    // prefix of the other, `at` ends at the shorter length.
    if (report_.first.empty()) {
        size_t at = 0;
        const size_t common = std::min(whole_.size(), state_.size());
        while (at < common && whole_[at] == state_[at]) ++at;
        report_.first = "Capture " + std::to_string(serial_) + " built from the written pages differs from the whole " +
                        "state at byte " + std::to_string(at) + " (" + Describe(at) +
                        "): a write there was not recorded.";
    }
    // The full save replaces the patched state, and without a base nobody applies the ranges that
    // proved incomplete.
    state_ = whole_;
    changes_.clear();
    baseSerial_ = 0;
}

// Turns a state offset into words using the holes of the current capture. Byte 1010 in a slow RAM
// block at offset 1000 is named as `kSlowBase` + 10; an offset outside every hole falls to the
// last line.
std::string FrameStartCapture::Describe(size_t offset) const
{
    for (const ChunkWriter::Hole& hole : holes_) {
        if (offset < hole.offset || offset - hole.offset >= hole.size) continue;
        const size_t inside = offset - hole.offset;
        if (MachineState::IsPicture(hole.block)) return "the picture's bitplane bits";
        char text[96];
        if (hole.block >= MachineState::kBlockDrive0) {
            std::snprintf(text, sizeof text, "DF%d's disk image, byte %zu", hole.block - MachineState::kBlockDrive0,
                          inside);
            return text;
        }
        uint32_t start = 0;
        switch (hole.block) {
        case MachineState::kBlockSlow: start = Machine::kSlowBase; break;
        case MachineState::kBlockFast: start = Machine::kFastBase; break;
        case MachineState::kBlockRanger: start = Machine::kRangerBase; break;
        default: break;
        }
        std::snprintf(text, sizeof text, "%s at $%06X", RamBlockName(hole.block),
                      static_cast<unsigned>(start + inside));
        return text;
    }
    return "the machine's registers and picture";
}

}  // namespace vsl::builtin
