#include "amigacore/expansion/DriveBoard.h"

#include <array>

namespace vsl::builtin {

extern const uint8_t kDriveRomImage[];
extern const size_t kDriveRomImageSize;

namespace {

enum : uint32_t { kRegIo = 0x80, kRegOpen = 0x84, kRegMount = 0x88, kRegPacket = 0x8C };

// The autoconfig bytes: type (Zorro II, DiagArea valid, 64 KiB), product, flags, reserved,
// manufacturer (2), serial number (4), DiagArea offset (2).
constexpr std::array<uint8_t, 12> kAutoconfig = {0xD1,
                                                 DriveBoard::kProduct,
                                                 0x00,
                                                 0x00,
                                                 DriveBoard::kManufacturer >> 8,
                                                 DriveBoard::kManufacturer & 0xFF,
                                                 0x00,
                                                 0x00,
                                                 0x00,
                                                 0x01,
                                                 DriveBoard::kRomOffset >> 8,
                                                 DriveBoard::kRomOffset & 0xFF};

// Offsets in a DOS packet, an IORequest and the ROM's request blocks.
enum : uint32_t {
    kIoUnit = 24,
    kIoCommand = 28,
    kIoError = 31,
    kIoActual = 32,
    kIoLength = 36,
    kIoData = 40,
    kIoOffset = 44,
    kMountKind = 96,
    kMountBootPriority = 100,
    kMountStack = 104,
    kMountDosName = 128,
    kMountExecName = 160,
};

}  // namespace

DriveBoard::DriveBoard(const std::vector<DriveSpec>& drives, GuestMemory memory, std::vector<std::string>& problems)
    : memory_(std::move(memory))
{
    for (const DriveSpec& spec : drives) {
        Drive drive;
        drive.spec = spec;
        const uint32_t unit = static_cast<uint32_t>(drives_.size());
        std::string error;
        if (spec.kind == DriveSpec::Kind::Image) {
            drive.image = std::make_unique<HardfileUnit>();
            if (!drive.image->Open(spec, unit, error)) {
                refusals_.push_back({spec.device, error});
                problems.push_back(error);
                continue;
            }
            for (const MountEntry& entry : drive.image->Entries()) entries_.push_back(entry);
        } else {
            drive.folder = std::make_unique<HostFolderUnit>();
            if (!drive.folder->Open(spec, error)) {
                refusals_.push_back({spec.device, error});
                problems.push_back(error);
                continue;
            }
            MountEntry entry;
            entry.kind = MountEntry::kHostFolder;
            entry.dosName = spec.device;
            entry.unit = unit;
            entry.bootPriority = spec.bootPriority;
            entry.environment = {
                16,        128, 0, 1,  1, 32,         2,          0,
                0,         0,   0, 10, 1, 0x00FFFE00, 0xFFFFFFFE, static_cast<uint32_t>(spec.bootPriority),
                0x444F5300};
            entries_.push_back(entry);
        }
        drives_.push_back(std::move(drive));
    }
}

DriveBoard::~DriveBoard() = default;

void DriveBoard::FitCdDrive(const std::string& image, std::vector<std::string>& problems)
{
    cd_ = std::make_unique<CdUnit>();
    std::string error;
    if (!image.empty() && !cd_->Insert(image, error)) problems.push_back("CD0 is left empty: " + error);
    // AROS's own CD file system (its DOS type "CDFS") reads the unit; the ROM gives the node its
    // segment list from FileSystem.resource, as for a partition.
    MountEntry entry;
    entry.kind = MountEntry::kCdDrive;
    entry.dosName = "CD0";
    entry.unit = kCdUnit;
    entry.bootPriority = kCdBootPriority;
    entry.environment = {16,         CdUnit::kSectorBytes / 4,
                         0,          1,
                         1,          1,
                         0,          0,
                         0,          0,
                         0x7FFFFFFF, 8,
                         1,          0x00FFFE00,
                         0x7FFFFFFE, static_cast<uint32_t>(kCdBootPriority),
                         0x43444653};
    entries_.push_back(entry);
}

void DriveBoard::Reset()
{
    configured_ = false;
    shutUp_ = false;
    base_ = 0;
    latch_ = 0;
    replyFlag_ = 0;
    for (Drive& drive : drives_) {
        if (drive.folder) drive.folder->Reset();
    }
}

bool DriveBoard::Claims(uint32_t address) const
{
    if (shutUp_ || entries_.empty()) return false;
    const uint32_t base = configured_ ? base_ : kConfigBase;
    return address - base < kSize;
}

uint8_t DriveBoard::AutoconfigNibble(uint32_t offset) const
{
    // Each byte sits in the high nibbles of two words; every byte but the type reads inverted.
    const uint32_t index = offset / 4;
    if (index >= 16) return 0;
    const uint8_t byte = index < kAutoconfig.size() ? kAutoconfig[index] : 0;
    const uint8_t value = index == 0 ? byte : static_cast<uint8_t>(~byte);
    const uint8_t nibble = (offset & 2) ? (value & 0x0F) : (value >> 4);
    return static_cast<uint8_t>(nibble << 4);
}

uint8_t DriveBoard::Read8(uint32_t address)
{
    const uint32_t offset = address - Base();
    if (offset >= kRomOffset) {
        const uint32_t at = offset - kRomOffset;
        return at < kDriveRomImageSize ? kDriveRomImage[at] : 0;
    }
    if (offset < 0x40) return (offset & 1) ? 0 : AutoconfigNibble(offset & ~1u);
    if ((offset & ~3u) == kRegIo) return (offset & 3) == 3 ? static_cast<uint8_t>(replyFlag_) : 0;
    return 0;
}

uint16_t DriveBoard::Read16(uint32_t address)
{
    address &= ~1u;
    return static_cast<uint16_t>((Read8(address) << 8) | Read8(address + 1));
}

void DriveBoard::Write8(uint32_t address, uint8_t value)
{
    const uint32_t offset = address - Base();
    if (configured_) return;
    if (offset == 0x4A) {
        baseLow_ = static_cast<uint8_t>(value >> 4);
    } else if (offset == 0x48) {
        // The write of the high nibble places the board; an address outside the Zorro II spaces
        // (over RAM, the chips or the ROMs) takes it off the bus instead.
        base_ = static_cast<uint32_t>((value & 0xF0) | baseLow_) << 16;
        const bool ioSpace = base_ >= 0xE90000 && base_ < 0xF00000;
        const bool memorySpace = base_ >= 0x200000 && base_ < 0xA00000;
        configured_ = ioSpace || memorySpace;
        shutUp_ = !configured_;
    } else if (offset == 0x4C) {
        shutUp_ = true;
    }
}

void DriveBoard::Write16(uint32_t address, uint16_t value)
{
    const uint32_t offset = (address - Base()) & ~1u;
    if (!configured_) {
        Write8(address & ~1u, static_cast<uint8_t>(value >> 8));
        return;
    }
    if (offset >= kRegIo && offset < kRegPacket + 4) {
        if ((offset & 2) == 0) {
            latch_ = value;
        } else {
            Command(offset & ~3u, (static_cast<uint32_t>(latch_) << 16) | value);
        }
    }
}

void DriveBoard::Command(uint32_t reg, uint32_t address)
{
    switch (reg) {
    case kRegIo: PerformIo(address); break;
    case kRegOpen: OpenUnit(address); break;
    case kRegMount: FillMount(address); break;
    case kRegPacket: AnswerPacket(address); break;
    default: break;
    }
}

void DriveBoard::OpenUnit(uint32_t request)
{
    if (!memory_.Range(request, 48)) return;
    const uint32_t unit = memory_.Long(request + kIoUnit);
    const bool known = (unit < drives_.size() && drives_[unit].image) || (unit == kCdUnit && cd_);
    memory_.SetByte(request + kIoError, known ? 0 : 0xFF);  // IOERR_OPENFAIL
}

void DriveBoard::PerformIo(uint32_t request)
{
    replyFlag_ = 1;
    if (!memory_.Range(request, 48)) return;
    const uint32_t unit = memory_.Long(request + kIoUnit);
    const uint16_t command = memory_.Word(request + kIoCommand);
    if (unit == kCdUnit && cd_) {
        // A disc's offsets fit 32 bits (a CD holds at most some 900 MB): the 64-bit commands' high half is 0.
        const CdUnit::Result result =
            cd_->Perform(command, memory_.Long(request + kIoOffset), memory_.Long(request + kIoLength),
                         memory_.Long(request + kIoData), memory_);
        memory_.SetByte(request + kIoError, static_cast<uint8_t>(result.error));
        memory_.SetLong(request + kIoActual, result.actual);
        replyFlag_ = result.reply ? 1 : 0;
        return;
    }
    if (unit >= drives_.size() || !drives_[unit].image) {
        memory_.SetByte(request + kIoError, static_cast<uint8_t>(HardfileUnit::kNotSpecified));
        memory_.SetLong(request + kIoActual, 0);
        return;
    }
    // The 64-bit commands carry the offset's high half in io_Actual.
    const bool wide = command == 24 || command == 25 || command == 26 || command == 27 || (command & 0xC000) == 0xC000;
    const uint64_t offset =
        (wide ? static_cast<uint64_t>(memory_.Long(request + kIoActual)) << 32 : 0) | memory_.Long(request + kIoOffset);
    const HardfileUnit::Result result = drives_[unit].image->Perform(command, offset, memory_.Long(request + kIoLength),
                                                                     memory_.Long(request + kIoData), memory_);
    memory_.SetByte(request + kIoError, static_cast<uint8_t>(result.error));
    memory_.SetLong(request + kIoActual, result.actual);
    replyFlag_ = result.reply ? 1 : 0;
}

void DriveBoard::FillMount(uint32_t buffer)
{
    if (!memory_.Range(buffer, 192)) return;
    const uint32_t index = memory_.Long(buffer + kMountKind);
    if (index >= entries_.size()) {
        memory_.SetLong(buffer + kMountKind, 0);
        return;
    }
    const MountEntry& entry = entries_[index];
    memory_.SetLong(buffer + 0, buffer + kMountDosName);
    memory_.SetLong(buffer + 4, buffer + kMountExecName);
    memory_.SetLong(buffer + 8, entry.unit);
    memory_.SetLong(buffer + 12, 0);
    for (size_t i = 0; i < entry.environment.size(); ++i) {
        memory_.SetLong(buffer + 16 + 4 * static_cast<uint32_t>(i), entry.environment[i]);
    }
    memory_.SetCString(buffer + kMountDosName, entry.dosName, 32);
    memory_.SetCString(buffer + kMountExecName, "vslhd.device", 32);
    memory_.SetLong(buffer + kMountBootPriority, static_cast<uint32_t>(entry.bootPriority));
    // A CD file system walks drawers and Rock Ridge entries with a deeper stack than a disk's needs.
    memory_.SetLong(buffer + kMountStack, entry.kind == MountEntry::kCdDrive ? 16384 : 8192);
    memory_.SetLong(buffer + kMountKind, entry.kind);
}

void DriveBoard::AnswerPacket(uint32_t block)
{
    if (!memory_.Range(block, HostFolderUnit::kRequestSize)) return;
    HostFolderUnit* folder = nullptr;
    uint32_t unit = memory_.Long(block);
    if (unit == 0xFFFFFFFF) {
        // The handler's first packet (the start-up) names its unit in the FileSysStartupMsg.
        const uint32_t packet = memory_.Long(block + 4);
        const uint32_t startup = memory_.Long(packet + 24) << 2;
        unit = memory_.Long(startup);
    }
    if (unit < drives_.size()) folder = drives_[unit].folder.get();
    if (!folder) {
        const uint32_t packet = memory_.Long(block + 4);
        memory_.SetLong(packet + 12, 0);
        memory_.SetLong(packet + 16, 209);  // ERROR_ACTION_NOT_KNOWN
        return;
    }
    folder->Answer(block, unit, memory_);
}

std::vector<DriveBoard::Activity> DriveBoard::DriveActivity() const
{
    std::vector<Activity> list;
    for (const Drive& drive : drives_) {
        Activity activity;
        activity.device = drive.spec.device;
        activity.folder = drive.folder != nullptr;
        if (drive.image) {
            activity.bytesRead = drive.image->BytesRead();
            activity.bytesWritten = drive.image->BytesWritten();
        } else if (drive.folder) {
            activity.mounted = drive.folder->MountedByGuest();
            activity.bytesRead = drive.folder->BytesRead();
            activity.bytesWritten = drive.folder->BytesWritten();
            activity.refusedChanges = drive.folder->RefusedChanges();
        }
        list.push_back(activity);
    }
    return list;
}

}  // namespace vsl::builtin

namespace vsl::builtin {

namespace {

constexpr uint32_t kMaxSavedDrives = 64;

void SaveSpec(const DriveSpec& spec, ChunkWriter& out)
{
    out.U8(spec.kind == DriveSpec::Kind::Folder ? 1 : 0);
    out.Text(spec.device);
    out.Text(spec.volume);
    out.Text(spec.path);
    out.U8(spec.readOnly ? 1 : 0);
    out.U32(static_cast<uint32_t>(spec.bootPriority));
    out.U32(spec.sectors);
    out.U32(spec.surfaces);
    out.U32(spec.reserved);
    out.U32(spec.blockSize);
}

DriveSpec ReadSpec(ChunkReader& in)
{
    DriveSpec spec;
    spec.kind = in.U8() ? DriveSpec::Kind::Folder : DriveSpec::Kind::Image;
    spec.device = in.Text();
    spec.volume = in.Text();
    spec.path = in.Text();
    spec.readOnly = in.U8() != 0;
    spec.bootPriority = static_cast<int32_t>(in.U32());
    spec.sectors = in.U32();
    spec.surfaces = in.U32();
    spec.reserved = in.U32();
    spec.blockSize = in.U32();
    return spec;
}

// Whether the guest may write is not part of what it knows of a drive: every request it makes is
// answered by the drive as it is now, so a state saved over a writable drive goes on over the same
// drive read-only (its writes then get the write-protect error), and the other way round.
bool SameDrive(const DriveSpec& a, const DriveSpec& b, bool foldersMayHaveMoved)
{
    const bool samePlace = a.path == b.path || (foldersMayHaveMoved && a.kind == DriveSpec::Kind::Folder);
    return a.kind == b.kind && a.device == b.device && a.volume == b.volume && samePlace &&
           a.bootPriority == b.bootPriority && a.sectors == b.sectors && a.surfaces == b.surfaces &&
           a.reserved == b.reserved && a.blockSize == b.blockSize;
}

std::string DriveList(const std::vector<DriveSpec>& drives)
{
    if (drives.empty()) return "no hard drives";
    std::string text;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (i > 0) text += i + 1 == drives.size() ? " and " : ", ";
        text += DriveBoard::Describe(drives[i]);
    }
    return text;
}

// The guest's view of a disk (its file system's caches, bitmaps and buffers) was made from the
// image's contents at the save: over other contents its next write would corrupt the disk.
bool CheckImage(const HardfileUnit& image, const DriveSpec& spec, ChunkReader& in, bool withIdentity,
                std::string& error)
{
    const std::string refused = "The save state cannot be loaded: ";
    if (!withIdentity) {
        error = refused + "it comes from an earlier version of this core's states, which did not record what the " +
                "hard-disk image " + spec.path + " on " + spec.device +
                " held, so the machine's view of the disk might not match what it holds now.";
        return false;
    }
    HardfileUnit::Identity saved;
    saved.size = in.U64();
    saved.hash = in.U64();
    if (!in.ok) return false;
    HardfileUnit::Identity now;
    if (!image.CurrentIdentity(now, true)) {
        error = refused + "the hard-disk image " + spec.path + " on " + spec.device + " cannot be read.";
        return false;
    }
    if (now == saved) return true;
    const std::string how = now.size != saved.size ? "it was " + std::to_string(saved.size) + " bytes and is now " +
                                                         std::to_string(now.size)
                                                   : std::string("its contents differ");
    error = refused + "the hard-disk image " + spec.path + " on " + spec.device +
            " has changed since the state was saved (" + how + "); the machine's view of the disk would overwrite it.";
    return false;
}

}  // namespace

std::string DriveBoard::Describe(const DriveSpec& spec)
{
    const bool folder = spec.kind == DriveSpec::Kind::Folder;
    return spec.device + " (" + (folder ? "host folder " : "hard-disk image ") + spec.path + ", " +
           (spec.readOnly ? "read-only" : "read-write") + ", boot priority " + std::to_string(spec.bootPriority) + ")";
}

void DriveBoard::SaveState(const DriveBoard* board, ChunkWriter& out)
{
    if (!board) {
        out.U32(0);
        return;
    }
    out.U32(static_cast<uint32_t>(board->drives_.size()));
    for (const Drive& drive : board->drives_) SaveSpec(drive.spec, out);
    out.U8(board->configured_ ? 1 : 0);
    out.U8(board->shutUp_ ? 1 : 0);
    out.U32(board->base_);
    out.U8(board->baseLow_);
    out.U16(board->latch_);
    out.U16(board->replyFlag_);
    for (const Drive& drive : board->drives_) {
        out.U8(drive.folder ? 1 : 0);
        if (drive.folder) drive.folder->SaveState(out);
        if (drive.image) {
            // An image that cannot be read now is saved as no image at all, which nothing matches.
            HardfileUnit::Identity identity;
            if (!drive.image->CurrentIdentity(identity, false)) identity = {};
            out.U64(identity.size);
            out.U64(identity.hash);
        }
    }
}

bool DriveBoard::Prepare(const DriveBoard* board, ChunkReader in, bool withImageIdentities, Restore& restore,
                         std::string& error, bool foldersMayHaveMoved)
{
    const auto damaged = [&] {
        error = "The save state's hard-drive board part is damaged.";
        return false;
    };
    const uint32_t count = in.U32();
    if (!in.ok || count > kMaxSavedDrives) return damaged();
    std::vector<DriveSpec> saved;
    for (uint32_t i = 0; i < count && in.ok; ++i) saved.push_back(ReadSpec(in));
    if (!in.ok) return damaged();
    std::vector<DriveSpec> current;
    if (board) {
        for (const Drive& drive : board->drives_) current.push_back(drive.spec);
    }
    bool same = saved.size() == current.size();
    for (size_t i = 0; same && i < saved.size(); ++i) same = SameDrive(saved[i], current[i], foldersMayHaveMoved);
    if (!same) {
        error = "The save state was made with " + DriveList(saved) + ", but this machine has " + DriveList(current) +
                "; start the machine with the same hard drives to load it.";
        return false;
    }
    restore = Restore{};
    if (count == 0) return in.Remaining() == 0 ? true : damaged();
    restore.configured = in.U8() != 0;
    restore.shutUp = in.U8() != 0;
    restore.base = in.U32();
    restore.baseLow = in.U8();
    restore.latch = in.U16();
    restore.replyFlag = in.U16();
    if (!in.ok || (restore.configured && (restore.base & 0xFFFF) != 0)) return damaged();
    restore.folders.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const bool folder = in.U8() != 0;
        if (!in.ok || folder != (board->drives_[i].folder != nullptr)) return damaged();
        if (board->drives_[i].image &&
            !CheckImage(*board->drives_[i].image, board->drives_[i].spec, in, withImageIdentities, error)) {
            return in.ok ? false : damaged();
        }
        if (!folder) continue;
        if (!HostFolderUnit::ReadRestore(in, restore.folders[i])) return damaged();
        std::string why;
        if (!board->drives_[i].folder->PrepareRestore(restore.folders[i], why)) {
            error = "The save state cannot be loaded: on " + board->drives_[i].spec.device + ", " + why + ".";
            return false;
        }
    }
    return in.Remaining() == 0 ? true : damaged();
}

void DriveBoard::Apply(Restore&& restore)
{
    configured_ = restore.configured;
    shutUp_ = restore.shutUp;
    base_ = restore.base;
    baseLow_ = restore.baseLow;
    latch_ = restore.latch;
    replyFlag_ = restore.replyFlag;
    for (size_t i = 0; i < drives_.size() && i < restore.folders.size(); ++i) {
        if (drives_[i].folder) drives_[i].folder->ApplyRestore(std::move(restore.folders[i]));
    }
}

}  // namespace vsl::builtin
