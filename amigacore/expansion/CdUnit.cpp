#include "amigacore/expansion/CdUnit.h"

#include "core/launch/DiscImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vsl::builtin {

namespace {

using namespace device;

// SCSI sense keys and status.
enum : uint8_t {
    kStatusGood = 0,
    kStatusCheck = 2,
    kKeyNone = 0,
    kKeyNotReady = 2,
    kKeyIllegalRequest = 5,
    kKeyUnitAttention = 6,
    kKeyDataProtect = 7,
};

// Offsets in a SCSICmd.
enum : uint32_t {
    kScsiData = 0,
    kScsiLength = 4,
    kScsiActual = 8,
    kScsiCommand = 12,
    kScsiCmdLength = 16,
    kScsiCmdActual = 18,
    kScsiFlags = 20,
    kScsiStatus = 21,
    kScsiSenseData = 22,
    kScsiSenseLength = 26,
    kScsiSenseActual = 28,
    kScsiCmdSize = 30,
};
constexpr uint8_t kScsiAutoSense = 2;

void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value >> 16);
    Put16(at + 2, value);
}

// A block address as the TOC gives it: a logical block, or minutes, seconds and frames from the
// disc's very start (two seconds before block 0).
void PutAddress(uint8_t* at, uint32_t lba, bool msf)
{
    if (!msf) {
        Put32(at, lba);
        return;
    }
    const uint32_t frames = lba + 150;
    at[0] = 0;
    at[1] = static_cast<uint8_t>(frames / (75 * 60));
    at[2] = static_cast<uint8_t>(frames / 75 % 60);
    at[3] = static_cast<uint8_t>(frames % 75);
}

}  // namespace

CdUnit::CdUnit() = default;
CdUnit::~CdUnit() = default;

bool CdUnit::Insert(const std::string& path, std::string& error)
{
    std::unique_ptr<core::DiscImage> disc = core::DiscImage::Open(path, error);
    if (!disc) return false;
    Insert(std::move(disc), path);
    return true;
}

void CdUnit::Insert(std::unique_ptr<core::DiscImage> disc, const std::string& path)
{
    // AROS's CD file system (the ROM pair's cdfs.handler) mounts a disc that comes into a drive it
    // has seen empty only when the change count is back at the one it last read under: it keeps
    // that count from its last mount and, seeing another with a disc in, waits for a volume it has
    // already let go. So a disc that follows an empty drive the file system looked at answers that
    // count; a swap it did not see (out and in between two of its looks) counts on, and the file
    // system drops the old volume and mounts the new one as for any change.
    const bool intoSeenEmptyDrive = !disc_ && emptySeen_ && readUnder_ != 0;
    disc_ = std::move(disc);
    path_ = disc_ ? path : std::string();
    changes_ = intoSeenEmptyDrive && disc_ ? readUnder_ : changes_ + 1;
    emptySeen_ = false;
    attention_ = true;
}

void CdUnit::Eject()
{
    if (!disc_) return;
    disc_.reset();
    path_.clear();
    ++changes_;
    emptySeen_ = false;
    attention_ = true;
}

bool CdUnit::HasSystemUseEntries()
{
    std::array<uint8_t, kSectorBytes> sector{};
    std::string ignored;
    // The primary volume descriptor at sector 16 holds the root's directory record at byte 156.
    if (!disc_ || !disc_->ReadSector(16, sector.data(), ignored)) return false;
    if (sector[0] != 1 || std::memcmp(sector.data() + 1, "CD001", 5) != 0) return false;
    const uint32_t root = static_cast<uint32_t>(sector[158] | sector[159] << 8 | sector[160] << 16 | sector[161] << 24);
    if (!disc_->ReadSector(root, sector.data(), ignored)) return false;
    // The root's first record ("."): its System Use area follows its one-byte name, padded to even.
    const uint32_t length = sector[0];
    const uint32_t use = 33 + sector[32] + ((sector[32] & 1) ? 0 : 1);
    static constexpr uint8_t kMark[6] = {'S', 'P', 7, 1, 0xBE, 0xEF};
    return length >= use + sizeof kMark && std::memcmp(sector.data() + use, kMark, sizeof kMark) == 0;
}

uint64_t CdUnit::TakeBusyClocks()
{
    const uint64_t bytes = bytesRead_ - bytesTimed_;
    bytesTimed_ = bytesRead_;
    if (speedPercent_ == 0 || bytes == 0) return 0;
    const uint64_t bytesPerSecond = static_cast<uint64_t>(kRealBytesPerSecond) * speedPercent_ / 100;
    return bytes * kColourClocksPerSecond / std::max<uint64_t>(bytesPerSecond, 1);
}

bool CdUnit::ReadSector(uint32_t lba, uint8_t* out)
{
    std::string ignored;
    if (!disc_ || !disc_->ReadSector(lba, out, ignored)) return false;
    bytesRead_ += kSectorBytes;
    readUnder_ = changes_;
    return true;
}

CdUnit::Result CdUnit::ReadBytes(uint64_t offset, uint32_t length, uint32_t data, const GuestMemory& memory)
{
    Result result;
    if (!disc_) {
        emptySeen_ = true;
        result.error = kNoDisk;
        return result;
    }
    if ((offset & 511) != 0 || (length & 511) != 0) {
        result.error = kBadLength;
        return result;
    }
    const uint64_t size = static_cast<uint64_t>(disc_->SectorCount()) * kSectorBytes;
    if (offset > size || length > size - offset) {
        result.error = kBadAddress;
        return result;
    }
    uint8_t* buffer = memory.Range(data, length);
    if (!buffer && length > 0) {
        result.error = kBadAddress;
        return result;
    }
    std::array<uint8_t, kSectorBytes> sector{};
    uint32_t done = 0;
    while (done < length) {
        const uint64_t at = offset + done;
        const uint32_t within = static_cast<uint32_t>(at % kSectorBytes);
        const uint32_t take = std::min(length - done, kSectorBytes - within);
        uint8_t* target = buffer + done;
        if (within == 0 && take == kSectorBytes) {
            if (!ReadSector(static_cast<uint32_t>(at / kSectorBytes), target)) break;
        } else {
            if (!ReadSector(static_cast<uint32_t>(at / kSectorBytes), sector.data())) break;
            std::memcpy(target, sector.data() + within, take);
        }
        done += take;
    }
    result.actual = done;
    if (done != length) result.error = kNotSpecified;
    return result;
}

CdUnit::Result CdUnit::Perform(uint16_t command, uint64_t offset, uint32_t length, uint32_t data,
                               const GuestMemory& memory)
{
    Result result;
    switch (command) {
    case kCmdRead:
    case kTdRead64:
    case kNsdRead64: return ReadBytes(offset, length, data, memory);
    case kCmdWrite:
    case kTdFormat:
    case kTdWrite64:
    case kTdFormat64:
    case kNsdWrite64:
    case kNsdFormat64: result.error = kWriteProtected; return result;
    case kHdScsiCmd: return Scsi(data, memory);
    case kCmdReset:
    case kCmdUpdate:
    case kCmdClear:
    case kCmdStop:
    case kCmdStart:
    case kCmdFlush:
    case kTdMotor:
    case kTdSeek:
    case kTdSeek64:
    case kNsdSeek64:
    case kTdRemove:
    case kTdRemChangeInt:
    case kTdEject: return result;
    case kTdChangeNum: result.actual = changes_; return result;
    case kTdChangeState:
        emptySeen_ = emptySeen_ || !disc_;
        result.actual = disc_ ? 0 : 1;
        return result;
    case kTdProtStatus: result.actual = 1; return result;
    case kTdGetDriveType: result.actual = 5; return result;  // DG_CDROM
    case kTdGetNumTracks: result.actual = disc_ ? disc_->SectorCount() : 0; return result;
    case kTdAddChangeInt: result.reply = false; return result;  // kept until the file system removes it
    case kTdGetGeometry: {
        if (!memory.Range(data, 32) || length < 32) {
            result.error = kBadLength;
            return result;
        }
        const uint32_t blocks = disc_ ? disc_->SectorCount() : 0;
        const uint32_t values[6] = {kSectorBytes, blocks, blocks, 1, 1, 1};
        for (int i = 0; i < 6; ++i) memory.SetLong(data + 4 * static_cast<uint32_t>(i), values[i]);
        memory.SetLong(data + 24, 1);  // buffers in any public memory
        memory.SetByte(data + 28, 5);  // DG_CDROM
        memory.SetByte(data + 29, 1);  // DGF_REMOVABLE
        memory.SetWord(data + 30, 0);
        result.actual = 32;
        return result;
    }
    default: result.error = kNoCommand; return result;
    }
}

void CdUnit::Sense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    sense_.fill(0);
    sense_[0] = 0x70;  // current error, fixed format
    sense_[2] = key;
    sense_[7] = 10;  // additional length
    sense_[12] = asc;
    sense_[13] = ascq;
}

CdUnit::Result CdUnit::Scsi(uint32_t command, const GuestMemory& memory)
{
    Result result;
    if (!memory.Range(command, kScsiCmdSize)) {
        result.error = kBadAddress;
        return result;
    }
    const uint32_t cdbAddress = memory.Long(command + kScsiCommand);
    const uint16_t cdbLength = memory.Word(command + kScsiCmdLength);
    const uint8_t* cdb = memory.Range(cdbAddress, cdbLength);
    const uint32_t dataAddress = memory.Long(command + kScsiData);
    const uint32_t dataLength = memory.Long(command + kScsiLength);
    uint8_t* data = dataLength > 0 ? memory.Range(dataAddress, dataLength) : nullptr;
    memory.SetLong(command + kScsiActual, 0);
    memory.SetWord(command + kScsiCmdActual, 0);
    memory.SetWord(command + kScsiSenseActual, 0);
    if (!cdb || cdbLength < 6 || cdbLength > 16 || (dataLength > 0 && !data)) {
        result.error = kBadAddress;
        return result;
    }
    uint32_t moved = 0;
    const uint8_t status = ScsiCommand(cdb, cdbLength, data, dataLength, moved);
    memory.SetLong(command + kScsiActual, moved);
    memory.SetWord(command + kScsiCmdActual, cdbLength);
    memory.SetByte(command + kScsiStatus, status);
    if (status == kStatusGood) return result;
    result.error = kBadStatus;
    const uint16_t senseRoom = memory.Word(command + kScsiSenseLength);
    const uint32_t senseAddress = memory.Long(command + kScsiSenseData);
    if ((memory.Byte(command + kScsiFlags) & kScsiAutoSense) && senseRoom > 0) {
        const uint32_t take = std::min<uint32_t>(senseRoom, static_cast<uint32_t>(sense_.size()));
        if (uint8_t* sense = memory.Range(senseAddress, take)) {
            std::memcpy(sense, sense_.data(), take);
            memory.SetWord(command + kScsiSenseActual, static_cast<uint16_t>(take));
        }
    }
    return result;
}

uint32_t CdUnit::Toc(bool msf, uint8_t format, uint8_t track, uint8_t* out, uint32_t room) const
{
    std::vector<uint8_t> toc(4);
    const auto& tracks = disc_->Tracks();
    const auto descriptor = [&](uint8_t number, bool audio, uint32_t lba) {
        uint8_t entry[8] = {0, static_cast<uint8_t>(audio ? 0x10 : 0x14), number, 0, 0, 0, 0, 0};
        PutAddress(entry + 4, lba, msf);
        toc.insert(toc.end(), entry, entry + 8);
    };
    const uint8_t first = tracks.empty() ? 1 : static_cast<uint8_t>(tracks.front().number);
    const uint8_t last = tracks.empty() ? 1 : static_cast<uint8_t>(tracks.back().number);
    if (format == 1) {
        // Session information: one session, starting with the first track.
        toc[2] = 1;
        toc[3] = 1;
        descriptor(first, !tracks.empty() && tracks.front().audio, tracks.empty() ? 0 : tracks.front().firstSector);
    } else {
        toc[2] = first;
        toc[3] = last;
        for (const core::DiscTrack& entry : tracks) {
            if (entry.number >= track || track == 0) {
                descriptor(static_cast<uint8_t>(entry.number), entry.audio, entry.firstSector);
            }
        }
        descriptor(0xAA, false, disc_->SectorCount());
    }
    Put16(toc.data(), static_cast<uint32_t>(toc.size() - 2));
    const uint32_t take = std::min<uint32_t>(room, static_cast<uint32_t>(toc.size()));
    if (out) std::memcpy(out, toc.data(), take);
    return take;
}

uint8_t CdUnit::ScsiCommand(const uint8_t* cdb, size_t cdbLength, uint8_t* out, uint32_t room, uint32_t& moved)
{
    const uint8_t opcode = cdb[0];
    const auto reply = [&](const uint8_t* bytes, uint32_t count, uint32_t allocation) {
        moved = std::min({count, allocation, room});
        if (out && moved > 0) std::memcpy(out, bytes, moved);
        return kStatusGood;
    };
    const auto check = [&](uint8_t key, uint8_t asc, uint8_t ascq = 0) {
        Sense(key, asc, ascq);
        return kStatusCheck;
    };
    // INQUIRY and REQUEST SENSE answer whatever the medium does.
    if (opcode == 0x12) {
        uint8_t inquiry[36] = {0x05, 0x80, 0x02, 0x02, 31};
        std::memcpy(inquiry + 8, "VISLANTOCD-ROM          1.0 ", 28);
        return reply(inquiry, sizeof inquiry, cdb[4]);
    }
    if (opcode == 0x03) {
        std::array<uint8_t, 18> sense = sense_;
        if (attention_) {
            Sense(kKeyUnitAttention, 0x28);
            sense = sense_;
            attention_ = false;
        } else if (!disc_ && sense[2] == kKeyNone) {
            Sense(kKeyNotReady, 0x3A);
            sense = sense_;
        }
        Sense(kKeyNone, 0);
        return reply(sense.data(), static_cast<uint32_t>(sense.size()), cdb[4]);
    }
    if (attention_) {
        attention_ = false;
        return check(kKeyUnitAttention, 0x28);  // not ready to ready change, medium may have changed
    }
    switch (opcode) {
    case 0x00:  // TEST UNIT READY
        if (!disc_) return check(kKeyNotReady, 0x3A);
        Sense(kKeyNone, 0);
        return kStatusGood;
    case 0x1B:  // START STOP UNIT: the host keeps the disc in the drive
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
    case 0x15:  // MODE SELECT(6)
    case 0x55:  // MODE SELECT(10)
    case 0x2B:  // SEEK(10)
        Sense(kKeyNone, 0);
        return kStatusGood;
    case 0x0A:                                // WRITE(6)
    case 0x2A:                                // WRITE(10)
    case 0xAA:                                // WRITE(12)
    case 0x2E:                                // WRITE AND VERIFY(10)
    case 0x04:                                // FORMAT UNIT
        return check(kKeyDataProtect, 0x27);  // write protected
    default: break;
    }
    if (!disc_) return check(kKeyNotReady, 0x3A);
    switch (opcode) {
    case 0x25: {  // READ CAPACITY
        uint8_t capacity[8];
        Put32(capacity, disc_->SectorCount() > 0 ? disc_->SectorCount() - 1 : 0);
        Put32(capacity + 4, kSectorBytes);
        return reply(capacity, sizeof capacity, sizeof capacity);
    }
    case 0x08:    // READ(6)
    case 0x28:    // READ(10)
    case 0xA8: {  // READ(12)
        uint32_t lba = 0, count = 0;
        if (opcode == 0x08) {
            lba = static_cast<uint32_t>((cdb[1] & 0x1F) << 16 | cdb[2] << 8 | cdb[3]);
            count = cdb[4] == 0 ? 256 : cdb[4];
        } else if (opcode == 0x28 && cdbLength >= 10) {
            lba = static_cast<uint32_t>(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
            count = static_cast<uint32_t>(cdb[7] << 8 | cdb[8]);
        } else if (cdbLength >= 12) {
            lba = static_cast<uint32_t>(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
            count = static_cast<uint32_t>(cdb[6] << 24 | cdb[7] << 16 | cdb[8] << 8 | cdb[9]);
        } else {
            return check(kKeyIllegalRequest, 0x24);  // invalid field in the command
        }
        if (lba > disc_->SectorCount() || count > disc_->SectorCount() - lba)
            return check(kKeyIllegalRequest, 0x21);  // block address out of range
        if (static_cast<uint64_t>(count) * kSectorBytes > room) return check(kKeyIllegalRequest, 0x24);
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadSector(lba + i, out + static_cast<size_t>(i) * kSectorBytes)) {
                moved = i * kSectorBytes;
                return check(0x03, 0x11);  // medium error: unrecovered read error
            }
        }
        moved = count * kSectorBytes;
        Sense(kKeyNone, 0);
        return kStatusGood;
    }
    case 0x43: {  // READ TOC
        if (cdbLength < 10) return check(kKeyIllegalRequest, 0x24);
        const uint32_t allocation = static_cast<uint32_t>(cdb[7] << 8 | cdb[8]);
        const uint8_t format = cdb[2] & 0x0F ? cdb[2] & 0x0F : static_cast<uint8_t>(cdb[9] >> 6);
        if (format > 1) return check(kKeyIllegalRequest, 0x24);
        moved = Toc((cdb[1] & 2) != 0, format, cdb[6], out, std::min(allocation, room));
        Sense(kKeyNone, 0);
        return kStatusGood;
    }
    case 0x1A:    // MODE SENSE(6)
    case 0x5A: {  // MODE SENSE(10)
        // A header that says the medium is write-protected, and one block descriptor of 2048-byte blocks.
        const bool ten = opcode == 0x5A;
        std::vector<uint8_t> page(ten ? 8 : 4);
        if (ten) {
            page[3] = 0x80;
            page[7] = 8;
        } else {
            page[2] = 0x80;
            page[3] = 8;
        }
        uint8_t block[8] = {0};
        const uint32_t blocks = std::min<uint32_t>(disc_->SectorCount(), 0xFFFFFF);
        block[1] = static_cast<uint8_t>(blocks >> 16);
        block[2] = static_cast<uint8_t>(blocks >> 8);
        block[3] = static_cast<uint8_t>(blocks);
        block[5] = static_cast<uint8_t>(kSectorBytes >> 16);
        block[6] = static_cast<uint8_t>(kSectorBytes >> 8);
        block[7] = static_cast<uint8_t>(kSectorBytes);
        page.insert(page.end(), block, block + 8);
        if (ten) {
            Put16(page.data(), static_cast<uint32_t>(page.size() - 2));
        } else {
            page[0] = static_cast<uint8_t>(page.size() - 1);
        }
        const uint32_t allocation = ten ? static_cast<uint32_t>(cdb[7] << 8 | cdb[8]) : cdb[4];
        Sense(kKeyNone, 0);
        return reply(page.data(), static_cast<uint32_t>(page.size()), allocation);
    }
    default: return check(kKeyIllegalRequest, 0x20);  // invalid command operation code
    }
}

}  // namespace vsl::builtin
