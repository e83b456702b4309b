#pragma once
// One 3.5" floppy drive and the disk in it: the ADF image held in memory, the head (cylinder, side),
// the motor, the lines the drive answers on CIA-A (change, write protect, track 0, ready) and its
// identification, and the track under the head as the MFM bit stream a real disk carries (built on
// the fly from the image's sectors). Writes come back as MFM words and are decoded into the image.
//
// Geometry: 80 cylinders (steps up to 83 are allowed), two sides, 11 sectors of 512 bytes per track
// for a double-density disk (901120 bytes), 22 for a high-density one (1802240 bytes).
//
// A live device can back the drive instead (`SetLive`): its disk, its tab and its tracks are then the
// ones the drive shows, the image stays aside untouched and comes back when the device is unbound. A
// track the device has not read yet shows as a revolution of gap without a sync word.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class LiveTrackSource;

class FloppyDrive {
public:
    static constexpr int kCylinders = 80;
    static constexpr int kMaxCylinder = 83;
    static constexpr int kSectorBytes = 512;
    static constexpr size_t kDdBytes = 2 * kCylinders * 11 * kSectorBytes;
    static constexpr size_t kHdBytes = 2 * kCylinders * 22 * kSectorBytes;
    // MFM words of one revolution: a double-density track is 12668 bytes long; a high-density disk
    // spins at half the speed under the same bit rate, so twice that.
    static constexpr int kDdTrackWords = 6334;
    static constexpr uint16_t kSyncWord = 0x4489;

    explicit FloppyDrive(bool present = false) : present_(present) {}

    bool Present() const { return present_; }
    void SetPresent(bool present) { present_ = present; }

    // Takes an image of one of the two sizes; false and a sentence otherwise (the drive keeps its disk).
    bool Insert(std::vector<uint8_t> image, bool writeProtected, std::string& error);
    void Eject();
    bool HasDisk() const { return live_ ? livePresent_ : !image_.empty(); }
    bool HighDensity() const { return live_ ? liveHighDensity_ : image_.size() == kHdBytes; }
    const std::vector<uint8_t>& Image() const { return image_; }
    bool WriteProtected() const { return HasDisk() && (live_ ? liveProtected_ : writeProtected_); }

    // Binds a live device to the drive (null gives the drive back its image); either is a disk change.
    void SetLive(LiveTrackSource* source);
    LiveTrackSource* Live() const { return live_; }
    // Takes the device's disk and tab lines (once a frame, so that they hold still within one).
    void RefreshLive();
    // Whether the track under the head is there to be read: always for an image; for a live device
    // once it has read the track.
    bool TrackReady();
    void SetWriteProtected(bool on) { writeProtected_ = on; }

    // Power-on or reset of the lines: motor off, the head stays where it is.
    void Reset();

    // The control lines, as CIA-B drives them (active high here): selected, a step pulse, direction
    // towards track 0, upper side, motor latched at the moment of selection.
    void Select(bool selected, bool motorLine);
    void Step(bool outwards);
    void SetSide(int side) { side_ = side & 1; }

    bool Motor() const { return motor_; }
    int Cylinder() const { return cylinder_; }
    int Side() const { return side_; }
    int Track() const { return cylinder_ * 2 + side_; }

    // CIA-A port A bits 2-5 (active low) the drive pulls low while selected.
    uint8_t LinesLow() const;

    // Sectors per track of the disk (11 when there is none), and the MFM words of the track under
    // the head (a whole revolution, gap at the end).
    int SectorsPerTrack() const { return HighDensity() ? 22 : 11; }
    int TrackWords() const { return HighDensity() ? 2 * kDdTrackWords : kDdTrackWords; }
    const std::vector<uint16_t>& TrackStream();

    // Decodes the sectors found in MFM words written to the current track into the image; returns
    // the numbers of the sectors taken (each with good checksums and this track's number).
    std::vector<int> WriteTrack(const std::vector<uint16_t>& words);

    // Counts every change of the image (a disk inserted or ejected, sectors written, a state loaded),
    // so that a copy of it can tell whether it is behind.
    uint64_t ImageChanges() const { return imageChanges_; }

    // A flag set when the image changed since the last call.
    bool TakeDirty()
    {
        const bool dirty = dirty_;
        dirty_ = false;
        return dirty;
    }

private:
    friend class MachineState;  // saves and restores the whole state
    void BuildTrack();

    bool present_ = false;
    std::vector<uint8_t> image_;
    bool writeProtected_ = false;
    bool motor_ = false;
    bool selected_ = false;
    int cylinder_ = 0;
    int side_ = 0;
    // The disk-change line stays low from an eject until a step with a disk in the drive.
    bool changed_ = true;
    // Identification: after the motor is switched off, each selection shifts out one bit on the ready line.
    int idBit_ = 0;
    bool dirty_ = false;
    uint64_t imageChanges_ = 0;

    std::vector<uint16_t> track_;
    int trackBuiltFor_ = -1;

    LiveTrackSource* live_ = nullptr;
    bool livePresent_ = false;
    bool liveProtected_ = true;
    bool liveHighDensity_ = false;
    bool liveReady_ = false;
    uint32_t liveGeneration_ = 0;
    uint32_t liveDiskChanges_ = 0;
};

}  // namespace vsl::builtin
