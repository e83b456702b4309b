#include "amigacore/expansion/AtaDrive.h"

#include "amigacore/expansion/DeviceRequest.h"
#include "amigacore/expansion/GuestMemory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vsl::builtin {

namespace {

constexpr uint8_t kReady = AtaDrive::kDrdy | AtaDrive::kDsc;
constexpr uint32_t kMaxLba28 = 0x0FFFFFFF;
constexpr uint16_t kMaxCylinders = 16383;

enum Command : uint8_t {
    kReadSectors = 0x20,
    kReadSectorsNoRetry = 0x21,
    kWriteSectors = 0x30,
    kWriteSectorsNoRetry = 0x31,
    kReadVerify = 0x40,
    kReadVerifyNoRetry = 0x41,
    kExecuteDiagnostic = 0x90,
    kInitializeParameters = 0x91,
    kStandbyImmediate = 0x94,
    kIdleImmediate = 0x95,
    kStandby = 0x96,
    kIdle = 0x97,
    kCheckPowerModeOld = 0x98,
    kSleepOld = 0x99,
    kReadMultiple = 0xC4,
    kWriteMultiple = 0xC5,
    kSetMultiple = 0xC6,
    kStandbyImmediateNew = 0xE0,
    kIdleImmediateNew = 0xE1,
    kStandbyNew = 0xE2,
    kIdleNew = 0xE3,
    kCheckPowerMode = 0xE5,
    kSleep = 0xE6,
    kFlushCache = 0xE7,
    kIdentify = 0xEC,
    kSetFeatures = 0xEF,
};

// Puts an ATA string into IDENTIFY's words: two characters a word, the first in bits 15-8, padded
// with spaces.
void PutString(std::array<uint16_t, 256>& words, size_t first, size_t count, const std::string& text)
{
    for (size_t i = 0; i < count; ++i) {
        const auto at = [&text](size_t n) { return static_cast<uint8_t>(n < text.size() ? text[n] : ' '); };
        words[first + i] = static_cast<uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
    }
}

}  // namespace

bool AtaDrive::Open(const DriveSpec& spec, unsigned position, std::string& error)
{
    spec_ = spec;
    position_ = position & 1;
    if (!image_.Open(spec, position_, error)) return false;
    sectors_ = static_cast<uint32_t>(std::min<uint64_t>(image_.Size() / kSectorBytes, kMaxLba28));
    // The image's own geometry when the configuration gives one that fits the task file (16 heads
    // at most), else the usual translation of 16 heads of 63 sectors.
    if (spec.sectors >= 1 && spec.sectors <= 255 && spec.surfaces >= 1 && spec.surfaces <= 16) {
        sectorsPerTrack_ = static_cast<uint16_t>(spec.sectors);
        heads_ = static_cast<uint16_t>(spec.surfaces);
    } else {
        sectorsPerTrack_ = 63;
        heads_ = 16;
        while (heads_ > 1 && sectors_ < static_cast<uint32_t>(heads_) * sectorsPerTrack_) heads_ /= 2;
        if (sectors_ < sectorsPerTrack_) sectorsPerTrack_ = static_cast<uint16_t>(std::max<uint32_t>(sectors_, 1));
    }
    cylinders_ = static_cast<uint16_t>(
        std::clamp<uint32_t>(sectors_ / (static_cast<uint32_t>(heads_) * sectorsPerTrack_), 1, kMaxCylinders));
    Reset();
    return true;
}

void AtaDrive::Reset()
{
    Signature();
    error_ = 0x01;  // diagnostics passed
    status_ = kReady;
    features_ = 0;
    control_ = 0;
    command_ = 0;
    interruptPending_ = false;
    multiple_ = 0;
    currentHeads_ = static_cast<uint8_t>(heads_);
    currentSectors_ = static_cast<uint8_t>(sectorsPerTrack_);
    next_ = left_ = blockBytes_ = dataAt_ = 0;
    perBlock_ = 1;
    writing_ = false;
    working_ = afterInterrupt_ = false;
    after_ = 0;
}

void AtaDrive::Signature()
{
    sectorCount_ = 1;
    sectorNumber_ = 1;
    cylinderLow_ = 0;
    cylinderHigh_ = 0;
    deviceHead_ = 0;
}

uint8_t AtaDrive::Read(int reg)
{
    switch (reg & 7) {
    case kError: return error_;
    case kSectorCount: return sectorCount_;
    case kSectorNumber: return sectorNumber_;
    case kCylinderLow: return cylinderLow_;
    case kCylinderHigh: return cylinderHigh_;
    case kDeviceHead: return deviceHead_;
    case kStatus:
        if (!(status_ & kBsy)) interruptPending_ = false;
        return status_;
    default: return static_cast<uint8_t>(ReadData() >> 8);
    }
}

void AtaDrive::Write(int reg, uint8_t value)
{
    // A busy drive (held in reset) takes no writes.
    if (status_ & kBsy) return;
    switch (reg & 7) {
    case kError: features_ = value; return;
    case kSectorCount: sectorCount_ = value; return;
    case kSectorNumber: sectorNumber_ = value; return;
    case kCylinderLow: cylinderLow_ = value; return;
    case kCylinderHigh: cylinderHigh_ = value; return;
    case kDeviceHead: deviceHead_ = value; return;
    case kStatus:
        if (!Selected()) return;
        interruptPending_ = false;
        command_ = value;
        blockBytes_ = 0;
        Execute(value);
        return;
    default: WriteData(static_cast<uint16_t>(value << 8 | value)); return;
    }
}

void AtaDrive::WriteControl(uint8_t value)
{
    const bool wasReset = (control_ & kSrst) != 0;
    control_ = value;
    if (value & kSrst) {
        status_ = kBsy;
        working_ = false;
        blockBytes_ = 0;
        interruptPending_ = false;
        return;
    }
    if (!wasReset) return;
    // The soft reset ends: the signature and the power-on state, without an interrupt.
    const uint8_t control = control_;
    Reset();
    control_ = control;
}

void AtaDrive::Later(uint8_t status, bool interrupt)
{
    status_ = kBsy;
    after_ = status;
    afterInterrupt_ = interrupt;
    working_ = true;
}

void AtaDrive::Complete()
{
    if (!working_) return;
    working_ = false;
    status_ = after_;
    if (afterInterrupt_) interruptPending_ = true;
}

void AtaDrive::Finish(uint8_t error)
{
    blockBytes_ = 0;
    left_ = 0;
    error_ = error;
    Later(static_cast<uint8_t>(kReady | (error ? kErr : 0)), true);
}

bool AtaDrive::Address(uint32_t& lba) const
{
    if (deviceHead_ & kLba) {
        lba =
            static_cast<uint32_t>((deviceHead_ & 0x0F) << 24 | cylinderHigh_ << 16 | cylinderLow_ << 8 | sectorNumber_);
        return true;
    }
    const uint32_t cylinder = static_cast<uint32_t>(cylinderHigh_ << 8 | cylinderLow_);
    const uint32_t head = deviceHead_ & 0x0Fu;
    if (currentSectors_ == 0 || head >= currentHeads_ || sectorNumber_ == 0 || sectorNumber_ > currentSectors_)
        return false;
    lba = (cylinder * currentHeads_ + head) * currentSectors_ + sectorNumber_ - 1;
    return true;
}

void AtaDrive::SetAddress(uint32_t lba)
{
    if (deviceHead_ & kLba) {
        sectorNumber_ = static_cast<uint8_t>(lba);
        cylinderLow_ = static_cast<uint8_t>(lba >> 8);
        cylinderHigh_ = static_cast<uint8_t>(lba >> 16);
        deviceHead_ = static_cast<uint8_t>((deviceHead_ & 0xF0) | ((lba >> 24) & 0x0F));
        return;
    }
    if (currentSectors_ == 0 || currentHeads_ == 0) return;
    const uint32_t track = lba / currentSectors_;
    sectorNumber_ = static_cast<uint8_t>(lba % currentSectors_ + 1);
    deviceHead_ = static_cast<uint8_t>((deviceHead_ & 0xF0) | (track % currentHeads_));
    const uint32_t cylinder = track / currentHeads_;
    cylinderLow_ = static_cast<uint8_t>(cylinder);
    cylinderHigh_ = static_cast<uint8_t>(cylinder >> 8);
}

void AtaDrive::Execute(uint8_t command)
{
    switch (command) {
    case kReadSectors:
    case kReadSectorsNoRetry: StartTransfer(false, 1); return;
    case kWriteSectors:
    case kWriteSectorsNoRetry: StartTransfer(true, 1); return;
    case kReadMultiple:
    case kWriteMultiple:
        if (multiple_ == 0) {
            Abort();
            return;
        }
        StartTransfer(command == kWriteMultiple, multiple_);
        return;
    case kSetMultiple: {
        const unsigned n = sectorCount_;
        if (n > kMaxMultiple || (n & (n - 1)) != 0) {
            Abort();
            return;
        }
        multiple_ = static_cast<uint8_t>(n);
        Finish(0);
        return;
    }
    case kIdentify:
        FillIdentify();
        writing_ = false;
        left_ = 0;
        blockBytes_ = kSectorBytes;
        dataAt_ = 0;
        error_ = 0;
        Later(kReady | kDrq, true);
        return;
    case kInitializeParameters:
        if (sectorCount_ == 0) {
            Abort();
            return;
        }
        currentSectors_ = sectorCount_;
        currentHeads_ = static_cast<uint8_t>((deviceHead_ & 0x0F) + 1);
        Finish(0);
        return;
    case kSetFeatures:
        switch (features_) {
        case 0x03: {
            // The transfer mode: PIO (default, or flow control up to mode 4); this drive has no DMA.
            const uint8_t mode = sectorCount_;
            if (mode <= 0x01 || (mode >= 0x08 && mode <= 0x0C))
                Finish(0);
            else
                Abort();
            return;
        }
        case 0x02:
        case 0x82:
        case 0x55:
        case 0xAA:
        case 0x66:
        case 0xCC: Finish(0); return;
        default: Abort(); return;
        }
    case kReadVerify:
    case kReadVerifyNoRetry: {
        uint32_t lba = 0;
        const uint32_t count = sectorCount_ ? sectorCount_ : 256;
        if (!Address(lba) || lba >= sectors_ || count > sectors_ - lba) {
            Finish(kIdnf);
            return;
        }
        SetAddress(lba + count - 1);
        sectorCount_ = 0;
        Finish(0);
        return;
    }
    case kExecuteDiagnostic:
        Signature();
        Finish(0);
        error_ = 0x01;
        return;
    case kCheckPowerMode:
    case kCheckPowerModeOld:
        sectorCount_ = 0xFF;  // active or idle
        Finish(0);
        return;
    case kStandbyImmediate:
    case kIdleImmediate:
    case kStandby:
    case kIdle:
    case kSleepOld:
    case kStandbyImmediateNew:
    case kIdleImmediateNew:
    case kStandbyNew:
    case kIdleNew:
    case kSleep:
    case kFlushCache: Finish(0); return;
    default:
        if ((command & 0xF0) == 0x10) {  // RECALIBRATE
            Finish(0);
            return;
        }
        if ((command & 0xF0) == 0x70) {  // SEEK
            uint32_t lba = 0;
            Finish(Address(lba) && lba < sectors_ ? 0 : kIdnf);
            return;
        }
        Abort();
        return;
    }
}

void AtaDrive::StartTransfer(bool write, uint32_t perBlock)
{
    uint32_t lba = 0;
    const uint32_t count = sectorCount_ ? sectorCount_ : 256;
    if (write && image_.ReadOnly()) {
        Finish(kAbrt | kWp);
        return;
    }
    if (!Address(lba) || lba >= sectors_ || count > sectors_ - lba) {
        Finish(kIdnf);
        return;
    }
    writing_ = write;
    perBlock_ = perBlock;
    next_ = lba;
    left_ = count;
    error_ = 0;
    if (!write) {
        LoadBlock();
        return;
    }
    const uint32_t n = std::min(perBlock_, left_);
    left_ -= n;
    blockBytes_ = n * kSectorBytes;
    dataAt_ = 0;
    Later(kReady | kDrq, false);  // the first block is asked for without an interrupt
}

bool AtaDrive::Move(bool write, uint32_t lba, uint32_t count)
{
    const GuestMemory buffer(
        [this](uint32_t address) -> uint8_t* { return address < block_.size() ? &block_[address] : nullptr; });
    const HardfileUnit::Result result =
        image_.Perform(write ? device::kCmdWrite : device::kCmdRead, static_cast<uint64_t>(lba) * kSectorBytes,
                       count * kSectorBytes, 0, buffer);
    return result.error == 0;
}

void AtaDrive::LoadBlock()
{
    const uint32_t n = std::min(perBlock_, left_);
    if (!Move(false, next_, n)) {
        SetAddress(next_);
        Finish(kUnc);
        return;
    }
    left_ -= n;
    next_ += n;
    SetAddress(next_ - 1);
    sectorCount_ = static_cast<uint8_t>(sectorCount_ - n);
    blockBytes_ = n * kSectorBytes;
    dataAt_ = 0;
    Later(kReady | kDrq, true);
}

void AtaDrive::StoreBlock()
{
    const uint32_t n = blockBytes_ / kSectorBytes;
    if (!Move(true, next_, n)) {
        SetAddress(next_);
        Finish(image_.ReadOnly() ? kAbrt | kWp : kAbrt);
        return;
    }
    next_ += n;
    SetAddress(next_ - 1);
    sectorCount_ = static_cast<uint8_t>(sectorCount_ - n);
    if (left_ == 0) {
        Finish(0);
        return;
    }
    const uint32_t next = std::min(perBlock_, left_);
    left_ -= next;
    blockBytes_ = next * kSectorBytes;
    dataAt_ = 0;
    Later(kReady | kDrq, true);
}

uint16_t AtaDrive::ReadData()
{
    if (writing_ || !(status_ & kDrq) || dataAt_ >= blockBytes_) return 0;
    const uint16_t word = static_cast<uint16_t>(block_[dataAt_] << 8 | block_[dataAt_ + 1]);
    dataAt_ += 2;
    if (dataAt_ < blockBytes_) return word;
    blockBytes_ = 0;
    if (left_ > 0) {
        LoadBlock();
    } else {
        status_ = kReady;  // the last block is out: the command is done, without an interrupt
    }
    return word;
}

void AtaDrive::WriteData(uint16_t value)
{
    if (!writing_ || !(status_ & kDrq) || dataAt_ >= blockBytes_) return;
    block_[dataAt_] = static_cast<uint8_t>(value >> 8);
    block_[dataAt_ + 1] = static_cast<uint8_t>(value);
    dataAt_ += 2;
    if (dataAt_ >= blockBytes_) StoreBlock();
}

void AtaDrive::FillIdentify()
{
    std::array<uint16_t, 256> w{};
    const uint32_t perCylinder =
        static_cast<uint32_t>(std::max<uint8_t>(currentHeads_, 1)) * std::max<uint8_t>(currentSectors_, 1);
    const uint32_t currentCylinders = std::min<uint32_t>(sectors_ / perCylinder, 0xFFFF);
    const uint32_t currentCapacity = currentCylinders * perCylinder;
    w[0] = 0x0040;  // a fixed disk
    w[1] = cylinders_;
    w[3] = heads_;
    w[6] = sectorsPerTrack_;
    PutString(w, 10, 10, "VSL" + spec_.device + "-" + std::to_string(position_));
    PutString(w, 23, 4, "1.0");
    PutString(w, 27, 20, kModel);
    w[47] = static_cast<uint16_t>(0x8000 | kMaxMultiple);
    w[49] = 0x0200;  // LBA; no DMA
    w[50] = 0x4000;
    w[51] = 0x0200;  // PIO mode 2 timing
    w[53] = 0x0003;  // words 54-58 and 64-70 are valid
    w[54] = static_cast<uint16_t>(currentCylinders);
    w[55] = currentHeads_;
    w[56] = currentSectors_;
    w[57] = static_cast<uint16_t>(currentCapacity);
    w[58] = static_cast<uint16_t>(currentCapacity >> 16);
    w[59] = static_cast<uint16_t>(multiple_ ? 0x0100 | multiple_ : 0);
    w[60] = static_cast<uint16_t>(sectors_);
    w[61] = static_cast<uint16_t>(sectors_ >> 16);
    w[64] = 0x0003;  // PIO modes 3 and 4
    w[65] = w[66] = w[67] = w[68] = 120;
    w[80] = 0x003E;  // ATA-1 to ATA-5
    w[82] = 0x4060;  // write cache, look-ahead
    w[83] = 0x5000;  // FLUSH CACHE
    w[84] = 0x4000;
    w[85] = 0x4060;
    w[86] = 0x1000;
    w[87] = 0x4000;
    // The integrity word: the signature $A5 and a checksum that makes the 512 bytes add up to 0.
    w[255] = 0x00A5;
    uint8_t sum = 0;
    for (size_t i = 0; i < 255; ++i) sum = static_cast<uint8_t>(sum + (w[i] & 0xFF) + (w[i] >> 8));
    sum = static_cast<uint8_t>(sum + 0xA5);
    w[255] = static_cast<uint16_t>(static_cast<uint8_t>(-sum) << 8 | 0xA5);
    // The drive sends each word with bits 7-0 on DD0-DD7, which the Amiga's port hands to the 68000
    // in bits 15-8: as a sector's bytes, each word low byte first.
    for (size_t i = 0; i < w.size(); ++i) {
        block_[2 * i] = static_cast<uint8_t>(w[i]);
        block_[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
}

}  // namespace vsl::builtin
