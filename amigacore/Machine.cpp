#include "amigacore/Machine.h"

#include "amigacore/BootRom.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

namespace {

constexpr uint32_t kPage = M68000::kPageSize;
constexpr size_t kSerialLimit = 1u << 20;  // bytes kept when the frontend does not drain

constexpr uint32_t PageFloor(uint32_t bytes) { return bytes & ~(kPage - 1); }

// Custom register offsets.
enum : uint32_t {
    kDmaconr = 0x002,
    kVposr = 0x004,
    kVhposr = 0x006,
    kAdkconr = 0x010,
    kPotgor = 0x016,
    kSerdatr = 0x018,
    kIntenar = 0x01C,
    kIntreqr = 0x01E,
    kSerdat = 0x030,
    kDmacon = 0x096,
    kIntena = 0x09A,
    kIntreq = 0x09C,
    kAdkcon = 0x09E,
    kColor00 = 0x180,
};
enum : uint16_t { kIntTbe = 1u << 0, kIntVertb = 1u << 5, kIntMaster = 1u << 14, kSetClear = 1u << 15 };

// Which CIA a byte access reaches: CIA-A (0) sits on the odd byte lane and answers when A12 is low,
// CIA-B (1) on the even lane when A13 is low; -1 for neither.
int CiaSelected(uint32_t address) {
    if (address & 1) return (address & 0x1000) ? -1 : 0;
    return (address & 0x2000) ? -1 : 1;
}

void SetClear(uint16_t& reg, uint16_t value, uint16_t mask) {
    if (value & kSetClear) {
        reg = static_cast<uint16_t>(reg | (value & mask));
    } else {
        reg = static_cast<uint16_t>(reg & ~(value & mask));
    }
}

}  // namespace

Machine::Machine(const MachineConfig& config, CustomStorageEntry* customShadow) : shadow_(customShadow) {
    const uint32_t chip = PageFloor(config.chipBytes);
    config_.chipBytes = chip >= 0x200000 ? 0x200000 : chip >= 0x100000 ? 0x100000 : 0x80000;
    config_.slowBytes = std::min<uint32_t>(PageFloor(config.slowBytes), 0x180000);
    config_.fastBytes = std::min<uint32_t>(PageFloor(config.fastBytes), 0x800000);
    chip_.assign(config_.chipBytes, 0);
    slow_.assign(config_.slowBytes, 0);
    fast_.assign(config_.fastBytes, 0);
    rom_.assign(kRomSize, 0);
    std::memcpy(rom_.data(), kBootRomImage, std::min<size_t>(kBootRomImageSize, kRomSize));
    picture_.assign(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0);

    M68000Bus bus;
    bus.context = this;
    bus.read8 = &Machine::BusRead8;
    bus.read16 = &Machine::BusRead16;
    bus.write8 = &Machine::BusWrite8;
    bus.write16 = &Machine::BusWrite16;
    bus.resetDevices = &Machine::BusReset;
    cpu_.SetBus(bus);
    HardReset();
}

void Machine::HardReset() {
    std::fill(chip_.begin(), chip_.end(), 0);
    std::fill(slow_.begin(), slow_.end(), 0);
    std::fill(fast_.begin(), fast_.end(), 0);
    serial_.clear();
    CancelOneShot();
    ResetChips();
    for (int i = 0; i < kCustomRegisterCount; ++i) shadow_[i] = {};
    overlay_ = true;
    MapMemory();
    cpu_.Reset();
    cpuCycleOffset_ = static_cast<int64_t>(cpu_.Cycles()) - static_cast<int64_t>(clock_ * 2);
}

void Machine::ResetChips() {
    dmacon_ = 0;
    intena_ = 0;
    intreq_ = 0;
    adkcon_ = 0;
    cia_ = {};
    UpdateInterruptLevel();
}

void Machine::MapMemory() {
    cpu_.UnmapMemory(0, 0x1000000);
    for (uint32_t mirror = 0; mirror < kChipWindow; mirror += config_.chipBytes) {
        cpu_.MapMemory(mirror, config_.chipBytes, chip_.data(), true);
    }
    if (!fast_.empty()) cpu_.MapMemory(kFastBase, config_.fastBytes, fast_.data(), true);
    if (!slow_.empty()) cpu_.MapMemory(kSlowBase, config_.slowBytes, slow_.data(), true);
    cpu_.MapMemory(kRomBase, kRomSize, rom_.data(), false);
    // Read-only pages send writes to the bus, where the overlay passes them on to chip RAM.
    if (overlay_) cpu_.MapMemory(0, kRomSize, rom_.data(), false);
}

void Machine::SetOverlay(bool on) {
    if (on == overlay_) return;
    overlay_ = on;
    MapMemory();
}

bool Machine::RunFrame() {
    const uint64_t frameEnd = frameStart_ + kClocksPerFrame;
    while (clock_ < frameEnd) {
        const uint64_t lineEnd = frameStart_ + static_cast<uint64_t>(Line() + 1) * kClocksPerLine;
        if (!RunCpuUntil(lineEnd)) return false;
        clock_ = lineEnd;
    }
    frameStart_ = frameEnd;
    intreq_ |= kIntVertb;
    UpdateInterruptLevel();
    RenderPicture();
    return true;
}

bool Machine::RunCpuUntil(uint64_t clock) {
    const int64_t target = static_cast<int64_t>(clock * 2) + cpuCycleOffset_;
    while (static_cast<int64_t>(cpu_.Cycles()) < target) {
        const uint64_t before = cpu_.Cycles();
        cpu_.Execute(target - static_cast<int64_t>(before));
        switch (cpu_.LastStopReason()) {
        case M68000StopReason::InstructionHook:
        case M68000StopReason::MemoryHook:
        case M68000StopReason::ExceptionHook:
        case M68000StopReason::Requested: {
            const int64_t reached = (static_cast<int64_t>(cpu_.Cycles()) - cpuCycleOffset_) / 2;
            clock_ = std::clamp<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(reached, 0)), clock_, clock);
            return false;
        }
        default: break;
        }
        if (cpu_.Cycles() == before) break;  // halted: the CPU no longer uses time
    }
    // A CPU that fell behind (halted) does not catch up later.
    if (static_cast<int64_t>(cpu_.Cycles()) < target) {
        cpuCycleOffset_ = static_cast<int64_t>(cpu_.Cycles()) - static_cast<int64_t>(clock * 2);
    }
    return true;
}

void Machine::RenderPicture() {
    const uint16_t color = Register(kColor00);
    const uint32_t r = ((color >> 8) & 0xF) * 0x11;
    const uint32_t g = ((color >> 4) & 0xF) * 0x11;
    const uint32_t b = (color & 0xF) * 0x11;
    std::fill(picture_.begin(), picture_.end(), (r << 16) | (g << 8) | b);
}

void Machine::UpdateInterruptLevel() {
    static constexpr uint8_t kLevelOfBit[14] = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6};
    int level = 0;
    if (intena_ & kIntMaster) {
        const uint16_t pending = intena_ & intreq_ & 0x3FFF;
        for (int bit = 13; bit >= 0; --bit) {
            if (pending & (1u << bit)) {
                level = kLevelOfBit[bit];
                break;
            }
        }
    }
    cpu_.SetInterruptLevel(level);
}

size_t Machine::DrainSerial(uint8_t* out, size_t capacity) {
    const size_t count = std::min(capacity, serial_.size());
    if (count == 0) return 0;
    std::memcpy(out, serial_.data(), count);
    serial_.erase(serial_.begin(), serial_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

uint8_t* Machine::HostByte(uint32_t address) {
    address &= 0xFFFFFF;
    if (address < kChipWindow) return &chip_[address % config_.chipBytes];
    if (address >= kFastBase && address - kFastBase < fast_.size()) return &fast_[address - kFastBase];
    if (address >= kSlowBase && address - kSlowBase < slow_.size()) return &slow_[address - kSlowBase];
    if (address >= kRomBase) return &rom_[address - kRomBase];
    return nullptr;
}

uint16_t Machine::PeekWord(uint32_t address) const {
    address &= 0xFFFFFE;
    const uint8_t* p = nullptr;
    if (overlay_ && address < kRomSize) {
        p = &rom_[address];
    } else {
        p = const_cast<Machine*>(this)->HostByte(address);
    }
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint16_t Machine::ReadCustom(uint32_t address) {
    const uint32_t offset = address & 0x1FE;
    const uint32_t position = static_cast<uint32_t>(clock_ - frameStart_);
    const uint32_t line = position / kClocksPerLine;
    switch (offset) {
    case kDmaconr: return dmacon_ & 0x07FF;
    case kVposr: return static_cast<uint16_t>(0x8000 | ((line >> 8) & 1));  // long frames, OCS Agnus
    case kVhposr: return static_cast<uint16_t>(((line & 0xFF) << 8) | (position % kClocksPerLine));
    case kAdkconr: return adkcon_;
    case kPotgor: return 0xFF00;
    case kSerdatr: return 0x3800;  // transmitter idle and empty, receive line high
    case kIntenar: return intena_;
    case kIntreqr: return intreq_;
    case 0x07C: return 0xFFFF;  // OCS Denise has no id register
    default: return 0;
    }
}

void Machine::WriteCustom(uint32_t address, uint16_t value) {
    const uint32_t offset = address & 0x1FE;
    shadow_[offset / 2].value = value;
    switch (offset) {
    case kSerdat:
        if (serial_.size() < kSerialLimit) serial_.push_back(static_cast<uint8_t>(value));
        intreq_ |= kIntTbe;
        UpdateInterruptLevel();
        break;
    case kDmacon: SetClear(dmacon_, value, 0x07FF); break;
    case kIntena:
        SetClear(intena_, value, 0x7FFF);
        UpdateInterruptLevel();
        break;
    case kIntreq:
        SetClear(intreq_, value, 0x7FFF);
        UpdateInterruptLevel();
        break;
    case kAdkcon: SetClear(adkcon_, value, 0x7FFF); break;
    default: break;
    }
}

uint8_t Machine::ReadCia(uint32_t address) {
    const int chip = CiaSelected(address);
    if (chip < 0) return 0xFF;
    CiaRegisters& cia = cia_[chip];
    switch ((address >> 8) & 0xF) {
    case 0: return static_cast<uint8_t>((cia.pra & cia.dra) | (0xFF & ~cia.dra));
    case 1: return static_cast<uint8_t>((cia.prb & cia.drb) | (0xFF & ~cia.drb));
    case 2: return cia.dra;
    case 3: return cia.drb;
    case 4: return cia.talo;
    case 5: return cia.tahi;
    case 6: return cia.tblo;
    case 7: return cia.tbhi;
    case 8: return cia.todlo;
    case 9: return cia.todmid;
    case 10: return cia.todhi;
    case 12: return cia.sdr;
    case 13: {
        const uint8_t icr = cia.icr;
        cia.icr = 0;
        return icr;
    }
    case 14: return cia.cra;
    case 15: return cia.crb;
    default: return 0xFF;
    }
}

void Machine::WriteCia(uint32_t address, uint8_t value) {
    const int chip = CiaSelected(address);
    if (chip < 0) return;
    CiaRegisters& cia = cia_[chip];
    switch ((address >> 8) & 0xF) {
    case 0: cia.pra = value; break;
    case 1: cia.prb = value; break;
    case 2: cia.dra = value; break;
    case 3: cia.drb = value; break;
    case 4: cia.talo = value; break;
    case 5: cia.tahi = value; break;
    case 6: cia.tblo = value; break;
    case 7: cia.tbhi = value; break;
    case 12: cia.sdr = value; break;
    case 13:
        if (value & 0x80) {
            cia.imask = static_cast<uint8_t>(cia.imask | (value & 0x1F));
        } else {
            cia.imask = static_cast<uint8_t>(cia.imask & ~(value & 0x1F));
        }
        break;
    case 14: cia.cra = value; break;
    case 15: cia.crb = value; break;
    default: break;
    }
    // OVL is CIA-A port A bit 0; as an input the line is pulled up, which keeps the overlay on.
    if (chip == 0) SetOverlay(!(cia.dra & 1) || (cia.pra & 1));
}

uint8_t Machine::BusRead8(void* context, uint32_t address) {
    auto* machine = static_cast<Machine*>(context);
    address &= 0xFFFFFF;
    if ((address & 0xFF0000) == 0xBF0000) return machine->ReadCia(address);
    if ((address & 0xFFF000) == kCustomBase) {
        const uint16_t word = machine->ReadCustom(address & ~1u);
        return static_cast<uint8_t>((address & 1) ? word : word >> 8);
    }
    return 0;
}

uint16_t Machine::BusRead16(void* context, uint32_t address) {
    auto* machine = static_cast<Machine*>(context);
    address &= 0xFFFFFF;
    if ((address & 0xFF0000) == 0xBF0000) {
        return static_cast<uint16_t>((machine->ReadCia(address) << 8) | machine->ReadCia(address | 1));
    }
    if ((address & 0xFFF000) == kCustomBase) return machine->ReadCustom(address);
    return 0;
}

void Machine::BusWrite8(void* context, uint32_t address, uint8_t value) {
    auto* machine = static_cast<Machine*>(context);
    address &= 0xFFFFFF;
    if (machine->overlay_ && address < kRomSize) {
        machine->chip_[address % machine->config_.chipBytes] = value;
    } else if ((address & 0xFF0000) == 0xBF0000) {
        machine->WriteCia(address, value);
    } else if ((address & 0xFFF000) == kCustomBase) {
        // A byte write reaches both halves of the register.
        machine->WriteCustom(address & ~1u, static_cast<uint16_t>((value << 8) | value));
    }
}

void Machine::BusWrite16(void* context, uint32_t address, uint16_t value) {
    auto* machine = static_cast<Machine*>(context);
    address &= 0xFFFFFF;
    if (machine->overlay_ && address < kRomSize) {
        uint8_t* p = &machine->chip_[address % machine->config_.chipBytes];
        p[0] = static_cast<uint8_t>(value >> 8);
        p[1] = static_cast<uint8_t>(value);
    } else if ((address & 0xFF0000) == 0xBF0000) {
        machine->WriteCia(address, static_cast<uint8_t>(value >> 8));
        machine->WriteCia(address | 1, static_cast<uint8_t>(value));
    } else if ((address & 0xFFF000) == kCustomBase) {
        machine->WriteCustom(address, value);
    }
}

void Machine::BusReset(void* context) {
    auto* machine = static_cast<Machine*>(context);
    machine->ResetChips();
    machine->SetOverlay(true);
}

bool Machine::ArmOneShot(uint32_t address, uint32_t budget) {
    if (budget == 0) return false;
    oneShot_ = {kOneShotArmed, address & 0xFFFFFF, budget, 0, 0};
    cpu_.SetInstructionHook(&Machine::InstructionHook, this);
    return true;
}

void Machine::CancelOneShot() {
    oneShot_ = {};
    cpu_.SetInstructionHook(nullptr, nullptr);
}

int Machine::OneShotStatus(uint32_t* stopAddress, uint32_t* progress) const {
    if (stopAddress) *stopAddress = oneShot_.stopAddress;
    if (progress) *progress = oneShot_.progress;
    return oneShot_.status;
}

bool Machine::InstructionHook(void* context, M68000& cpu, uint32_t pc) {
    auto* machine = static_cast<Machine*>(context);
    OneShot& shot = machine->oneShot_;
    if (shot.status != kOneShotArmed) return false;
    const bool hit = (pc & 0xFFFFFF) == shot.address;
    if (!hit && ++shot.progress < shot.budget) return false;
    shot.status = hit ? kOneShotHit : kOneShotBudgetSpent;
    shot.stopAddress = pc;
    cpu.SetInstructionHook(nullptr, nullptr);
    return true;
}

}  // namespace vsl::builtin
