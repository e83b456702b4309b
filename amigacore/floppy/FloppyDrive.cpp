#include "amigacore/floppy/FloppyDrive.h"

#include "amigacore/floppy/LiveTrackSource.h"

#include <algorithm>

namespace vsl::builtin {

namespace {

// Adds the clock bits to 16 data bits carried in the odd positions: a clock bit is 1 between two
// data bits that are both 0. `previous` is the last bit written before this word.
uint16_t AddClock(uint16_t data, int& previous)
{
    // All eight at once: the data bit before each one is the next higher (for the top one, `previous`).
    const uint32_t bits = data & 0x5555u;
    const uint32_t before = (bits >> 2) | (static_cast<uint32_t>(previous & 1) << 14);
    previous = static_cast<int>(bits & 1);
    return static_cast<uint16_t>(bits | ((~(bits | before) & 0x5555u) << 1));
}

uint32_t ReadLong(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Writes longs split into their odd bits (first) and even bits, as AmigaDOS sectors carry them.
class TrackWriter {
public:
    explicit TrackWriter(std::vector<uint16_t>& out) : out_(out) {}

    void Raw(uint16_t word)
    {
        out_.push_back(word);
        previous_ = word & 1;
    }
    void Data(uint16_t bits) { out_.push_back(AddClock(bits & 0x5555, previous_)); }
    void Long(uint32_t bits)
    {
        Data(static_cast<uint16_t>(bits >> 16));
        Data(static_cast<uint16_t>(bits));
    }
    // A block of longs: all their odd halves, then all their even halves.
    void Block(const uint32_t* longs, int count)
    {
        for (int i = 0; i < count; ++i) Long((longs[i] >> 1) & 0x55555555);
        for (int i = 0; i < count; ++i) Long(longs[i] & 0x55555555);
    }

private:
    std::vector<uint16_t>& out_;
    int previous_ = 0;
};

uint32_t Checksum(const uint32_t* longs, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum ^= ((longs[i] >> 1) ^ longs[i]) & 0x55555555;
    return sum;
}

uint32_t DecodeLong(const uint16_t* words, int count, int index)
{
    // words holds `count` odd longs then `count` even longs (two words each).
    const uint32_t odd = (uint32_t{words[index * 2]} << 16) | words[index * 2 + 1];
    const uint32_t even = (uint32_t{words[(count + index) * 2]} << 16) | words[(count + index) * 2 + 1];
    return ((odd & 0x55555555) << 1) | (even & 0x55555555);
}

}  // namespace

bool FloppyDrive::Insert(std::vector<uint8_t> image, bool writeProtected, std::string& error)
{
    if (image.size() != kDdBytes && image.size() != kHdBytes) {
        error = "The disk image is " + std::to_string(image.size()) +
                " bytes long; a floppy image holds 901120 (double density) or 1802240 (high density) bytes.";
        return false;
    }
    image_ = std::move(image);
    ++imageChanges_;
    writeProtected_ = writeProtected;
    // A disk swapped for another without an eject in between is a change all the same.
    changed_ = true;
    trackBuiltFor_ = -1;
    dirty_ = false;
    return true;
}

void FloppyDrive::Eject()
{
    image_.clear();
    ++imageChanges_;
    changed_ = true;
    trackBuiltFor_ = -1;
}

void FloppyDrive::Reset()
{
    motor_ = false;
    selected_ = false;
    idBit_ = 0;
}

void FloppyDrive::Select(bool selected, bool motorLine)
{
    if (selected && !selected_) {
        if (motor_ && !motorLine)
            idBit_ = 0;  // switching the motor off restarts the identification
        else if (!motor_ && !motorLine)
            idBit_ = (idBit_ + 1) & 31;
        motor_ = motorLine;
    }
    selected_ = selected;
}

void FloppyDrive::Step(bool outwards)
{
    cylinder_ = outwards ? std::max(0, cylinder_ - 1) : std::min(kMaxCylinder, cylinder_ + 1);
    if (HasDisk()) changed_ = false;
}

uint8_t FloppyDrive::LinesLow() const
{
    if (!present_ || !selected_) return 0;
    uint8_t low = 0;
    if (changed_) low |= 0x04;
    if (!HasDisk() || WriteProtected()) low |= 0x08;
    if (cylinder_ == 0) low |= 0x10;
    if (motor_) {
        low |= 0x20;  // spinning: ready
    } else {
        // The identification: a double-density drive answers all ones; a high-density disk
        // alternates (ones on even bits).
        const bool one = !HighDensity() || (idBit_ & 1) == 0;
        if (one) low |= 0x20;
    }
    return low;
}

void FloppyDrive::SetLive(LiveTrackSource* source)
{
    if (source == live_) return;
    live_ = source;
    changed_ = true;
    trackBuiltFor_ = -1;
    liveReady_ = false;
    if (live_) {
        liveDiskChanges_ = live_->DiskChanges();
        liveHighDensity_ = live_->Settings().highDensity;
    }
    RefreshLive();
}

void FloppyDrive::RefreshLive()
{
    if (!live_) return;
    const bool present = live_->DiskPresent();
    const uint32_t changes = live_->DiskChanges();
    if (present != livePresent_ || changes != liveDiskChanges_) {
        changed_ = true;
        trackBuiltFor_ = -1;
    }
    livePresent_ = present;
    liveDiskChanges_ = changes;
    liveProtected_ = live_->GuestWriteProtected();
    live_->SetCylinder(cylinder_);
}

bool FloppyDrive::TrackReady()
{
    TrackStream();
    return !live_ || liveReady_;
}

const std::vector<uint16_t>& FloppyDrive::TrackStream()
{
    const int wanted = HasDisk() ? Track() : -2;
    if (live_) {
        const uint32_t generation = live_->Generation();
        if (trackBuiltFor_ != wanted || !liveReady_ || generation != liveGeneration_) {
            liveGeneration_ = generation;
            trackBuiltFor_ = wanted;
            liveReady_ = wanted >= 0 && live_->Fetch(wanted, track_);
            if (!liveReady_) {
                // Gap only: no sync word comes by until the device has read the track.
                track_.assign(static_cast<size_t>(TrackWords()), 0xAAAA);
            }
        }
        return track_;
    }
    if (trackBuiltFor_ != wanted) {
        BuildTrack();
        trackBuiltFor_ = wanted;
    }
    return track_;
}

void FloppyDrive::BuildTrack()
{
    track_.clear();
    const int words = TrackWords();
    track_.reserve(static_cast<size_t>(words));
    TrackWriter out(track_);
    const int sectors = SectorsPerTrack();
    const int track = Track();
    if (HasDisk() && cylinder_ < kCylinders) {
        for (int sector = 0; sector < sectors; ++sector) {
            out.Data(0);
            out.Data(0);
            out.Raw(kSyncWord);
            out.Raw(kSyncWord);
            uint32_t header[5] = {0xFF000000u | (uint32_t(track) << 16) | (uint32_t(sector) << 8) |
                                      uint32_t(sectors - sector),
                                  0, 0, 0, 0};
            out.Block(header, 1);
            out.Block(header + 1, 4);
            const uint32_t headerSum = Checksum(header, 5);
            const uint8_t* bytes = image_.data() + (static_cast<size_t>(track) * sectors + sector) * kSectorBytes;
            uint32_t data[kSectorBytes / 4];
            for (int i = 0; i < kSectorBytes / 4; ++i) data[i] = ReadLong(bytes + i * 4);
            out.Block(&headerSum, 1);
            const uint32_t dataSum = Checksum(data, kSectorBytes / 4);
            out.Block(&dataSum, 1);
            out.Block(data, kSectorBytes / 4);
        }
    }
    while (static_cast<int>(track_.size()) < words) out.Data(0);
}

std::vector<int> FloppyDrive::WriteTrack(const std::vector<uint16_t>& words)
{
    std::vector<int> taken;
    if (live_) {
        // The device takes one revolution. A write longer than a turn overwrites its own beginning
        // (trackdisk writes a gap before the sectors), so the turn is the last revolution's worth of
        // words; a shorter one leaves the rest of the turn as gap.
        const size_t turn = static_cast<size_t>(TrackWords());
        std::vector<uint16_t> revolution(words.end() - static_cast<long>(std::min(words.size(), turn)), words.end());
        revolution.resize(turn, 0xAAAA);
        live_->Write(Track(), std::move(revolution));
        trackBuiltFor_ = -1;
        return taken;
    }
    if (!HasDisk() || writeProtected_ || cylinder_ >= kCylinders) return taken;
    const int sectors = SectorsPerTrack();
    const int track = Track();
    // A sector: sync word(s), info (2 longs), label (8), header sum (2), data sum (2), data (256).
    constexpr size_t kSectorWords = 4 + 16 + 4 + 4 + 512;
    size_t at = 0;
    while (at + 1 < words.size()) {
        if (words[at] != kSyncWord) {
            ++at;
            continue;
        }
        while (at < words.size() && words[at] == kSyncWord) ++at;
        if (at + kSectorWords > words.size()) break;
        const uint16_t* p = words.data() + at;
        const uint32_t info = DecodeLong(p, 1, 0);
        uint32_t header[5] = {info, DecodeLong(p + 4, 4, 0), DecodeLong(p + 4, 4, 1), DecodeLong(p + 4, 4, 2),
                              DecodeLong(p + 4, 4, 3)};
        const uint32_t headerSum = DecodeLong(p + 20, 1, 0);
        const uint32_t dataSum = DecodeLong(p + 24, 1, 0);
        uint32_t data[kSectorBytes / 4];
        for (int i = 0; i < kSectorBytes / 4; ++i) data[i] = DecodeLong(p + 28, kSectorBytes / 4, i);
        const int sector = static_cast<int>((info >> 8) & 0xFF);
        const bool good = (info >> 24) == 0xFF && static_cast<int>((info >> 16) & 0xFF) == track && sector < sectors &&
                          Checksum(header, 5) == headerSum && Checksum(data, kSectorBytes / 4) == dataSum;
        if (good) {
            uint8_t* bytes = image_.data() + (static_cast<size_t>(track) * sectors + sector) * kSectorBytes;
            for (int i = 0; i < kSectorBytes / 4; ++i) {
                bytes[i * 4] = static_cast<uint8_t>(data[i] >> 24);
                bytes[i * 4 + 1] = static_cast<uint8_t>(data[i] >> 16);
                bytes[i * 4 + 2] = static_cast<uint8_t>(data[i] >> 8);
                bytes[i * 4 + 3] = static_cast<uint8_t>(data[i]);
            }
            if (std::find(taken.begin(), taken.end(), sector) == taken.end()) taken.push_back(sector);
            dirty_ = true;
            ++imageChanges_;
            trackBuiltFor_ = -1;
        }
        at += kSectorWords;
    }
    return taken;
}

}  // namespace vsl::builtin
