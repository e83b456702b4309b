/*
 * Decodes the emulated machine's accesses to the IDE port, passes them to up to two attached
 * drives and derives the port's interrupt from the drives' lines. The four access methods share
 * one order: Advance ends a step that is due, the interrupt's state is noted, the access is made,
 * and Follow schedules new work and reports a rise. The drives share a single due time, so one
 * step's end is offered to both. For save states, Prepare checks everything without touching the
 * port, and Apply then copies the result in.
 */
#include "amigacore/expansion/IdePort.h"

#include "amigacore/chips/ChipFields.h"

namespace vsl::builtin {

// Each block spans 32 bytes, so clearing the low five bits finds the block and bits 2-4 give the
// register: $DA1018 on Gayle becomes $DA1000 with register 6. `reg` is set even when the answer is
// None, so callers must test the block first.
IdePort::Block IdePort::BlockOf(uint32_t address, int& reg) const
{
    reg = static_cast<int>((address >> 2) & 7);
    const bool gayle = layout_ == Layout::Gayle;
    if ((address & ~0x1Fu) == (gayle ? kGayleTaskFile : kTaskFile)) return Block::TaskFile;
    if ((address & ~0x1Fu) == (gayle ? kGayleControlBlock : kControlBlock)) return Block::Control;
    return Block::None;
}

bool IdePort::Claims(uint32_t address) const
{
    return layout_ == Layout::Gayle ? address >= kGayleFirst && address <= kGayleLast
                                    : address >= kFirst && address <= kLast;
}

void IdePort::Attach(unsigned position, AtaDrive* drive)
{
    // Only the low bit counts, so position 2 would replace the drive at 0.
    drives_[position & 1] = drive;
    if (drive) drive->Reset();
}

void IdePort::Reset()
{
    // The layout and the attached drives stay. Forgetting the last seen line matters, as the next
    // interrupt must again count as a rise for Gayle's latch. interruptRaised is not called here.
    for (AtaDrive* drive : drives_)
        if (drive) drive->Reset();
    due_ = kNever;
    driveLine_ = false;
    gayleIrq_ = gayleEnable_ = gayleConfig_ = 0;
}

void IdePort::Advance(uint64_t now)
{
    // An idle port leaves here at once, kNever being the largest clock value.
    if (now < due_) return;
    // This has to be cleared before Follow, which sets a new time only when none is pending; a
    // drive with more work after this step would otherwise keep a due time already past.
    due_ = kNever;
    const bool before = InterruptActive();
    for (AtaDrive* drive : drives_)
        if (drive) drive->Complete();
    Follow(before, now);
}

// Null when no attached drive is selected; reads then give 0 and data words written are dropped.
AtaDrive* IdePort::Answering() const
{
    for (AtaDrive* drive : drives_)
        if (drive && drive->Selected()) return drive;
    return nullptr;
}

bool IdePort::DriveLine() const
{
    const AtaDrive* drive = Answering();
    return drive && drive->Interrupt();
}

bool IdePort::InterruptActive() const
{
    // The enable bit masks the latch without clearing it. An interrupt latched while disabled
    // therefore becomes active when the guest writes $80 to the enable register, and Follow
    // reports it as a rise.
    if (layout_ == Layout::Gayle) return (gayleIrq_ & gayleEnable_ & kGayleIde) != 0;
    return DriveLine();
}

void IdePort::Follow(bool before, uint64_t now)
{
    bool working = false;
    for (AtaDrive* drive : drives_)
        if (drive && drive->Working()) working = true;
    // A pending time is never moved, so polling can't delay the end of a step: work begun at clock
    // 1000 is due at 1227, and a status read at 1100 leaves that as it is.
    if (working && due_ == kNever) due_ = now + kBusyClocks;
    if (!working) due_ = kNever;
    // Gayle latches the drive line's rise in its interrupt register until the host clears it.
    const bool line = DriveLine();
    // Only the change from low to high latches. Testing the level instead would set the bit again
    // straight after the guest cleared it while the drive still held its line. The latch is also
    // kept up on the A4000 layout, where InterruptActive ignores it.
    if (line && !driveLine_) gayleIrq_ |= kGayleIde;
    driveLine_ = line;
    // `before` must come from ahead of the access, or a rise caused by the access itself would be
    // missed.
    if (!before && InterruptActive() && interruptRaised) interruptRaised();
}

uint8_t IdePort::ReadRegister(uint32_t address)
{
    int reg = 0;
    const Block block = BlockOf(address, reg);
    AtaDrive* drive = Answering();
    if (layout_ == Layout::Gayle) {
        // Gayle's own registers each answer throughout a 4 KiB page. The pages of the task file
        // and the control block match no case and go on to the drive below.
        switch (address & 0xFFF000) {
        case kGayleStatus: return DriveLine() ? kGayleIde : 0;
        // Reading leaves the latch as it is; only a write clears it.
        case kGayleInterrupt: return gayleIrq_;
        case kGayleEnable: return gayleEnable_;
        case kGayleConfig: return gayleConfig_;
        default: break;
        }
    } else if (block == Block::Control && reg == 0) {
        return DriveLine() ? 0x80 : 0x00;
    }
    if (!drive || block == Block::None) return 0;
    if (block == Block::Control) return reg == AtaDrive::kDeviceHead ? drive->AlternateStatus() : 0;
    // The data register doesn't come this way: Read8 and Read16 take it first, since it is 16 bits
    // wide.
    return drive->Read(reg);
}

void IdePort::WriteRegister(uint32_t address, uint8_t value)
{
    int reg = 0;
    const Block block = BlockOf(address, reg);
    if (layout_ == Layout::Gayle) {
        switch (address & 0xFFF000) {
        // With $80 latched, writing $03 leaves $03 and writing $FC leaves $80. A 1 in the upper
        // six bits can't set a bit that was clear.
        case kGayleInterrupt:
            // A 0 clears a latched bit, a 1 leaves it; the two low bits are settings, taken as written.
            gayleIrq_ = static_cast<uint8_t>((gayleIrq_ & value & 0xFC) | (value & 0x03));
            return;
        case kGayleEnable: gayleEnable_ = value; return;
        case kGayleConfig: gayleConfig_ = value; return;
        case kGayleStatus: return;
        default: break;
        }
    }
    if (block == Block::Control) {
        if (reg != AtaDrive::kDeviceHead) return;
        // Device control reaches both drives, whichever is selected.
        for (AtaDrive* drive : drives_)
            if (drive) drive->WriteControl(value);
        return;
    }
    if (block != Block::TaskFile) return;
    // Every drive on the bus takes the task file's writes; a command goes to the selected one.
    for (AtaDrive* drive : drives_)
        if (drive) drive->Write(reg, value);
}

uint8_t IdePort::Read8(uint32_t address, uint64_t now)
{
    Advance(now);
    const bool before = InterruptActive();
    int reg = 0;
    uint8_t value = 0;
    if (BlockOf(address, reg) == Block::TaskFile && reg == AtaDrive::kData) {
        AtaDrive* drive = Answering();
        const uint16_t word = drive ? drive->ReadData() : 0;
        // An even address takes the high byte and an odd one the low: of the word $1234, $12 or
        // $34.
        value = static_cast<uint8_t>((address & 1) ? word : word >> 8);
    } else {
        value = ReadRegister(address);
    }
    Follow(before, now);
    return value;
}

uint16_t IdePort::Read16(uint32_t address, uint64_t now)
{
    Advance(now);
    const bool before = InterruptActive();
    int reg = 0;
    uint16_t value = 0;
    if (BlockOf(address, reg) == Block::TaskFile && reg == AtaDrive::kData) {
        AtaDrive* drive = Answering();
        value = drive ? drive->ReadData() : 0;
    } else {
        const uint8_t byte = ReadRegister(address);
        // The byte is repeated on both lanes, so a status of $50 reads as $5050.
        value = static_cast<uint16_t>(byte << 8 | byte);
    }
    Follow(before, now);
    return value;
}

void IdePort::Write8(uint32_t address, uint8_t value, uint64_t now)
{
    Advance(now);
    const bool before = InterruptActive();
    int reg = 0;
    if (BlockOf(address, reg) == Block::TaskFile && reg == AtaDrive::kData) {
        if (AtaDrive* drive = Answering()) drive->WriteData(static_cast<uint16_t>(value << 8 | value));
    } else {
        WriteRegister(address, value);
    }
    Follow(before, now);
}

void IdePort::Write16(uint32_t address, uint16_t value, uint64_t now)
{
    Advance(now);
    const bool before = InterruptActive();
    int reg = 0;
    if (BlockOf(address, reg) == Block::TaskFile && reg == AtaDrive::kData) {
        if (AtaDrive* drive = Answering()) drive->WriteData(value);
    } else {
        // Only the high lane carries a register's value: $A055 writes $A0, and the low byte is
        // ignored.
        WriteRegister(address, static_cast<uint8_t>(value >> 8));
    }
    Follow(before, now);
}

void IdePort::SaveState(ChunkWriter& out) const
{
    for (AtaDrive* drive : drives_) {
        out.U8(drive ? 1 : 0);
        if (!drive) continue;
        HardfileUnit::Identity identity;
        drive->Image().CurrentIdentity(identity, false);
        out.U64(identity.size);
        out.U64(identity.hash);
        // The fields are gathered first because their length has to precede them in the chunk.
        std::vector<uint8_t> fields;
        drive->VisitFields(chipfields::Saver{fields});
        out.U32(static_cast<uint32_t>(fields.size()));
        out.Bytes(fields.data(), fields.size());
        out.U32(static_cast<uint32_t>(drive->Block().size()));
        out.Bytes(drive->Block().data(), drive->Block().size());
    }
    out.U64(due_);
    // This order is the index order of Restore::gayle, which Apply relies on.
    for (uint8_t v : {static_cast<uint8_t>(driveLine_), gayleIrq_, gayleEnable_, gayleConfig_}) out.U8(v);
}

// The reader is taken by value, so the caller's reading position doesn't move. On failure
// `restore` may be partly filled and must not be applied.
bool IdePort::Prepare(ChunkReader in, Restore& restore, std::string& error) const
{
    for (unsigned position = 0; position < 2; ++position) {
        const AtaDrive* drive = drives_[position];
        const bool saved = in.U8() != 0;
        const std::string place = "IDE unit " + std::to_string(position);
        // Leaving the loop with `ok` false leads to the damage message at the end, as do the other
        // breaks.
        if (!in.ok) break;
        if (saved != (drive != nullptr)) {
            error = saved ? "The save state was taken with a hard drive on " + place + ", which this machine has not."
                          : "The save state was taken without a hard drive on " + place + "; this machine has " +
                                drive->Spec().device + " (" + drive->Spec().path + ") there.";
            return false;
        }
        if (!drive) continue;
        HardfileUnit::Identity then;
        then.size = in.U64();
        then.hash = in.U64();
        // Each length is weighed against the bytes the part still holds before room is made for it.
        std::vector<uint8_t>& fields = restore.fields[position];
        const uint32_t fieldBytes = in.U32();
        if (!in.ok || fieldBytes > in.Remaining()) {
            in.ok = false;
            break;
        }
        fields.resize(fieldBytes);
        if (!in.Bytes(fields.data(), fields.size())) break;
        std::vector<uint8_t>& block = restore.blocks[position];
        const uint32_t blockBytes = in.U32();
        if (!in.ok || blockBytes != AtaDrive::kMaxMultiple * AtaDrive::kSectorBytes || blockBytes > in.Remaining()) {
            in.ok = false;
            break;
        }
        block.resize(blockBytes);
        if (!in.Bytes(block.data(), block.size())) break;
        HardfileUnit::Identity now;
        if (!drive->Image().CurrentIdentity(now, true) || !(now == then)) {
            error = "The hard-disk image of " + drive->Spec().device + " on " + place + " (" + drive->Spec().path +
                    ") has changed since the save state was taken; loading it would show the machine other "
                    "blocks than the ones it had read.";
            return false;
        }
        // The registers of a drive of this build: the same list as the saved one, with the data phase
        // inside the drive's block.
        AtaDrive probe;
        std::vector<uint8_t> current;
        probe.VisitFields(chipfields::Saver{current});
        if (current.size() != fields.size()) {
            in.ok = false;
            break;
        }
        // The saved registers are tried on a spare drive, so a data phase that doesn't fit is
        // refused while the real drive is still untouched.
        probe.VisitFields(chipfields::Loader{fields.data(), fields.size()});
        if (!probe.DataPhaseFits()) {
            in.ok = false;
            break;
        }
    }
    restore.due = in.U64();
    for (uint8_t& v : restore.gayle) v = in.U8();
    // Bytes left over count as damage too, since they mean the layout isn't the one SaveState
    // writes.
    if (!in.ok || in.Remaining() != 0) {
        error = "The save state's IDE part is damaged.";
        return false;
    }
    return true;
}

void IdePort::Apply(const Restore& restore)
{
    for (unsigned position = 0; position < 2; ++position) {
        AtaDrive* drive = drives_[position];
        // A default Restore has empty fields, so the drives are passed over while the due time and
        // Gayle's registers still take their idle values.
        if (!drive || restore.fields[position].empty()) continue;
        drive->VisitFields(chipfields::Loader{restore.fields[position].data(), restore.fields[position].size()});
        drive->Block() = restore.blocks[position];
    }
    due_ = restore.due;
    driveLine_ = restore.gayle[0] != 0;
    gayleIrq_ = restore.gayle[1];
    gayleEnable_ = restore.gayle[2];
    gayleConfig_ = restore.gayle[3];
}

}  // namespace vsl::builtin
