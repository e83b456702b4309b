#pragma once
// The state kept at the start of every frame, brought up to date in place: the small parts of the
// machine are saved afresh each time and only their 4 KiB pieces that differ are copied over (the
// pictures' bitplane bits are compared where they lie, without being saved first), while of
// the RAM and disk images only the 4 KiB pages written since the last capture (Machine::WrittenBlocks,
// FloppyDrive::ImageChanges) are copied. Each capture lists the byte ranges of the state that may
// differ from the capture before it; every byte outside them is the same. A capture that cannot build
// on the one before (the first, another machine, a reset or a state load, a change of the state's
// layout) is taken whole and lists no ranges.
//
// With the check on, every capture is also taken whole the ordinary way and compared with the one
// built in place; a difference is counted, described, and repaired (that capture then counts as whole).
//
// Threading: the thread that runs the machine.

#include "amigacore/state/StateChunks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::builtin {

class Machine;

class FrameStartCapture {
public:
    // The record of written pages the capture builds on: the machine's written pages (cleared by each
    // capture), or its marks (Machine::MarkedBlocks, cleared by each capture and left alone by the
    // frame-start capture), for a capture of a moment of its own beside the frame starts.
    enum class Record { Written, Marks };
    FrameStartCapture() = default;
    explicit FrameStartCapture(Record record) : record_(record) {}

    struct Range {
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    // What the check found so far.
    struct CheckReport {
        uint64_t captures = 0;  // captures built in place and compared
        uint64_t failures = 0;  // of them, the ones that differed from the whole state
        std::string first;      // a sentence on the first difference
    };

    // Takes the machine's state at this moment; `padded` gives the size the state is handed out at
    // for its length (the rest is zero padding). Clears the machine's written pages (or its marks).
    // With `shownKept` the machine's shown picture is the one the kept state holds (its bits are not
    // compared again).
    void Take(Machine& machine, const std::string& coreVersion, const std::function<size_t(size_t)>& padded,
              bool shownKept = false);
    // Forgets the kept state: the next capture is whole.
    void Forget();
    // Makes room for a state of `size` bytes before the first capture, so that the first capture
    // does not wait for an allocation (nothing is kept by it, and no page is touched until then).
    void Reserve(size_t size);

    const std::vector<uint8_t>& State() const { return state_; }
    // The machine the last capture was taken of (null after Forget), and its drives' counts of image
    // changes then (Machine::kDrives of them).
    const Machine* Of() const { return lastMachine_; }
    const uint64_t* ImageChanges() const { return imageChanges_.data(); }
    // The number of the last capture (from 1; 0 before the first) and of the one its ranges are
    // against (0 when it is whole).
    uint64_t Serial() const { return serial_; }
    uint64_t BaseSerial() const { return baseSerial_; }
    const std::vector<Range>& Changes() const { return changes_; }

    void SetCheck(bool on) { check_ = on; }
    bool Check() const { return check_; }
    const CheckReport& Report() const { return report_; }

private:
    void TakeWhole(size_t padded);
    void TakeInPlace(Machine& machine, bool shownKept);
    void CopyHead();
    void CopyPages(Machine& machine, const ChunkWriter::Hole& hole, const uint8_t* written);
    void AddRange(uint64_t offset, uint64_t length);
    void Verify(Machine& machine, const std::string& coreVersion, size_t padded);
    std::string Describe(size_t offset) const;

    Record record_ = Record::Written;
    std::vector<uint8_t> state_;
    std::vector<uint8_t> head_;
    std::vector<ChunkWriter::Hole> holes_;
    std::vector<ChunkWriter::Hole> lastHoles_;
    size_t lastTotal_ = 0;
    const Machine* lastMachine_ = nullptr;
    std::vector<uint64_t> imageChanges_;
    std::vector<uint8_t> pages_;
    std::vector<Range> changes_;
    uint64_t serial_ = 0;
    uint64_t baseSerial_ = 0;
    bool check_ = false;
    std::vector<uint8_t> whole_;
    CheckReport report_;
};

}  // namespace vsl::builtin
