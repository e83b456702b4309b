#include "amigacore/Machine.h"

#include "amigacore/BookingSearch.h"
#include "amigacore/BootRom.h"
#include "amigacore/expansion/DriveBoard.h"
#include "amigacore/floppy/LiveTrackSource.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

namespace {

constexpr uint32_t kPage = M68000::kPageSize;
constexpr uint64_t kNever = ~0ull;
constexpr int kClocksPerTick = 5;  // colour clocks per CIA E-clock tick
// Keyboard: the wait for the CPU's handshake before the keyboard goes on regardless, and the pause
// after a handshake before the next byte.
constexpr uint64_t kKeyAckTimeout = Machine::kClocksPerFrame * 8;
constexpr uint64_t kKeyGap = Machine::kClocksPerLine * 4;

constexpr uint32_t PageFloor(uint32_t bytes)
{
    return bytes & ~(kPage - 1);
}

// Which CIA a byte access reaches: CIA-A (0) sits on the odd byte lane and answers when A12 is low,
// CIA-B (1) on the even lane when A13 is low; -1 for neither.
int CiaSelected(uint32_t address)
{
    if (address & 1) return (address & 0x1000) ? -1 : 0;
    return (address & 0x2000) ? -1 : 1;
}

// The byte the keyboard shifts out for a key: the code rotated left by one, sent active low.
uint8_t KeyboardByte(uint8_t code)
{
    return static_cast<uint8_t>(~((code << 1) | (code >> 7)));
}

}  // namespace

Machine::Machine(const MachineConfig& config, CustomStorageEntry* customShadow) : shadow_(customShadow)
{
    config_.chipset = config.chipset;
    config_.a4000 = config.a4000;
    if (A4000()) config_.chipset = Chipset::Aga;
    config_.cpu = config.cpu != M68000Model::MC68000 ? config.cpu
                  : A4000()                          ? M68000Model::MC68030
                  : Aga()                            ? M68000Model::MC68EC020
                                                     : M68000Model::MC68000;
    const uint32_t chip = PageFloor(config.chipBytes);
    config_.chipBytes = chip >= 0x200000 ? 0x200000 : chip >= 0x100000 ? 0x100000 : 0x80000;
    config_.slowBytes = std::min<uint32_t>(PageFloor(config.slowBytes), 0x180000);
    config_.fastBytes = std::min<uint32_t>(PageFloor(config.fastBytes), A4000() ? kA4000FastMax : 0x800000);
    chipMask_ = config_.chipBytes - 1;
    chip_.assign(config_.chipBytes, 0);
    slow_.assign(config_.slowBytes, 0);
    config_.rangerBytes = std::min<uint32_t>(PageFloor(config.rangerBytes), kRangerSize);
    ranger_.assign(config_.rangerBytes, 0);
    fast_.assign(config_.fastBytes, 0);
    fastBoard_.SetSize(A4000() ? 0 : config_.fastBytes);  // the A4000's is on the motherboard
    rom_.assign(kRomSize, 0);
    if (config.kickstart.size() == kRomSize || config.kickstart.size() == kRomSize / 2) {
        config_.kickstart = config.kickstart;
        // A 256 KiB Kickstart answers at $F80000 and at $FC0000 alike.
        for (uint32_t at = 0; at < kRomSize; at += static_cast<uint32_t>(config.kickstart.size())) {
            std::memcpy(rom_.data() + at, config.kickstart.data(), config.kickstart.size());
        }
        if (config.extended.size() == kExtendedSize) {
            config_.extended = config.extended;
            extended_ = config.extended;
        }
    } else {
        std::memcpy(rom_.data(), kBootRomImage, std::min<size_t>(kBootRomImageSize, kRomSize));
    }
    picture_.assign(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0);

    M68000Bus bus;
    bus.context = this;
    bus.read8 = &Machine::BusRead8;
    bus.read16 = &Machine::BusRead16;
    bus.write8 = &Machine::BusWrite8;
    bus.write16 = &Machine::BusWrite16;
    bus.resetDevices = &Machine::BusReset;
    bus.chipWait = &Machine::ChipBusWait;
    cpu_.SetBus(bus);
    cpu_.SetModel(config_.cpu);
    debug_.SetAddressLimit(AddressMask());
    resources_.SetAddressMask(AddressMask());
    // Chip RAM, slow RAM (and the RAM at $A80000, which sits where the slow RAM does on the bus) and
    // the chip registers share Agnus' bus with the DMA channels.
    cpu_.SetChipBus(0, kChipWindow, true);
    cpu_.SetChipBus(kSlowBase, 0x200000, true);
    cpu_.SetChipBus(kRangerBase, kRangerSize, true);
    cpu_.SetChipBus(kCustomBase & ~(kPage - 1), kPage, true);
    cpu_.SetLineAHook(&Machine::LineAHook, this);
    WireChips();
    HardReset();
}

void Machine::WireChips()
{
    blitter_.SetEcs(Ecs());
    denise_.SetEcs(Ecs());
    denise_.SetAga(Aga());
    agnus_.SetAga(Aga());
    compositor_.SetAga(Aga());
    // The DMA channels read chip RAM directly; the chip RAM is never reallocated after this.
    const ChipRam chipRam(chip_.data(), config_.chipBytes);
    agnus_.chipRam = chipRam;
    copper_.chipRam = chipRam;
    copper_.alice = Aga();
    blitter_.chipRam = chipRam;
    blitter_.writeChip = &Machine::BlitterWrite;
    blitter_.writeChipContext = this;
    blitter_.writeMask = chipMask_ & ~1u;
    blitter_.rowWritten = &Machine::BlitterRowWritten;
    paula_.readChip = [this](uint32_t address) { return ReadChipWord(address); };
    copper_.hostContext = this;
    copper_.writeRegister = &Machine::CopperWrite;
    copper_.blitterDoneClock = &Machine::CopperBlitterDone;
    copper_.busSlot = &Machine::CopperBusSlot;
    copper_.bookSlot = &Machine::CopperBookSlot;
    copper_.fetchBreak = &Machine::CopperFetchBreak;
    copper_.fetchBreakContext = this;
    paula_.levelChanged = [this](int level) { cpu_.SetInterruptLevel(level); };
    ciaA_.interruptChanged = [this]() {
        if (ciaA_.InterruptActive()) paula_.Request(Paula::kIntPorts);
    };
    ciaB_.interruptChanged = [this]() {
        if (ciaB_.InterruptActive()) paula_.Request(Paula::kIntExter);
    };
    ide_.SetLayout(A4000() ? IdePort::Layout::A4000 : IdePort::Layout::Gayle);
    ide_.interruptRaised = [this]() { paula_.Request(Paula::kIntPorts); };
    ciaA_.readPortA = [this]() { return CiaAPortInput(); };
    ciaA_.readPortB = []() { return static_cast<uint8_t>(0xFF); };
    // CIA-B port A bits 0-2 are the printer's BUSY, POUT and SEL.
    ciaB_.readPortA = [this]() { return static_cast<uint8_t>(parallelCapture_ ? 0xFC : 0xFF); };
    ciaB_.readPortB = []() { return static_cast<uint8_t>(0xFF); };
    ciaA_.portChanged = [this]() { FollowCiaPorts(); };
    ciaB_.portChanged = [this]() { FollowCiaPorts(); };
}

uint16_t Machine::ReadChipWord(uint32_t address) const
{
    const uint8_t* p = &chip_[address & chipMask_ & ~1u];
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void Machine::CopperWrite(void* context, uint32_t offset, uint16_t value)
{
    Machine& m = *static_cast<Machine*>(context);
    // A held register keeps its value against copper MOVEs too.
    if (!m.debug_.FilterRegisterWrite(offset, value)) return;
    if (m.displayOptions_.DropsCopperWrite(offset, m.Line())) return;
    m.shadow_[offset / 2].value = value;
    m.copperWriting_ = true;
    m.WriteRegister(offset, value, m.copper_.alice ? std::max(m.clock_, m.copper_.WriteTime()) : m.clock_);
    m.copperWriting_ = false;
}

uint64_t Machine::CopperBlitterDone(void* context)
{
    Machine& m = *static_cast<Machine*>(context);
    return m.blitBusy_ ? m.BlitDoneClock() : 0;
}

uint64_t Machine::CopperBusSlot(void* context, uint64_t from)
{
    return static_cast<Machine*>(context)->CopperSlot(from);
}

void Machine::CopperBookSlot(void* context, uint64_t slot, uint32_t address, bool first)
{
    Machine& m = *static_cast<Machine*>(context);
    // The copper goes before the blitter: a slot the blit wanted pushes the blit back.
    m.AdvanceBlit(slot);
    if (m.BlitterWants(slot)) ++m.blitEnd_;
    m.Book(slot, kSlotCopper, address, first);
}

void Machine::BlitterWrite(void* context, uint32_t address, uint16_t value)
{
    Machine& m = *static_cast<Machine*>(context);
    if (m.displayOptions_.blitterWrites) m.WriteChipWord(address, value);
    if (m.blitVis_.On() && m.displayOptions_.blitterWrites) m.blitVis_.Written(address & m.chipMask_);
    if (m.events_ && m.events_->blitData) m.RecordBlitWord(address, value);
}

void Machine::BlitterRowWritten(void* context, uint32_t address, uint32_t bytes)
{
    static_cast<Machine*>(context)->cpu_.NoteWritten(address, bytes);
}

void Machine::WriteChipWord(uint32_t address, uint16_t value)
{
    const uint32_t at = address & chipMask_ & ~1u;
    cpu_.NoteWritten(at, 2);
    uint8_t* p = &chip_[at];
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void Machine::HardReset()
{
    std::fill(chip_.begin(), chip_.end(), 0);
    std::fill(slow_.begin(), slow_.end(), 0);
    std::fill(ranger_.begin(), ranger_.end(), 0);
    std::fill(fast_.begin(), fast_.end(), 0);
    NoteAllWritten();
    uint8_t discard[256];
    while (paula_.DrainSerial(discard, sizeof discard) > 0) {}
    CancelOneShot();
    for (int i = 0; i < kCustomRegisterCount; ++i) shadow_[i] = {};
    ResetChips();
    keyQueue_.clear();
    keyAwaitingAck_ = false;
    overlay_ = true;
    fastBoard_.Reset();
    gayle_.Reset();
    ide_.Reset();
    if (driveBoard_) driveBoard_->Reset();
    resources_.Clear();
    MapMemory();
    cpu_.Reset();
    cpuCycleOffset_ = static_cast<int64_t>(cpu_.Cycles()) - static_cast<int64_t>(clock_ * 2);
    // The frame starts over at the top of the picture.
    frameStart_ = clock_;
    ciaTicks_ = clock_ / kClocksPerTick;
    ciaShownAt_ = clock_;
    ciaEventStale_ = true;
    StartFrame();
}

void Machine::WarmReset()
{
    fastBoard_.Reset();
    gayle_.Reset();
    ide_.Reset();
    if (driveBoard_) driveBoard_->Reset();
    resources_.Clear();
    keyQueue_.clear();
    keyAwaitingAck_ = false;
    ResetChips();
    SetOverlay(true);
    cpu_.Reset();
}

void Machine::ResetChips()
{
    CatchUpCias();
    ciaEventStale_ = true;
    ciaA_.Reset();
    ciaB_.Reset();
    paula_.Reset();
    agnus_.Reset();
    // DMACON is clear now: no line keeps the slots its display DMA took.
    ++slotsVersion_;
    NoteUnseenSlotChange();
    copper_.Reset();
    blitter_.Reset();
    denise_.Reset();
    blitBusy_ = false;
    blitCycles_ = blitTotal_ = 0;
    blitRecord_ = -1;
    disk_.Reset();
    for (FloppyDrive& drive : drives_) drive.Reset();
    indexMemo_.valid = false;
    lastPrb_ = 0xFF;
    lastSerialOut_ = false;
}

void Machine::MapMemory()
{
    cpu_.HoldMapRebuild(true);
    cpu_.UnmapMemory(0, 0x1000000);
    for (uint32_t mirror = 0; mirror < kChipWindow; mirror += config_.chipBytes) {
        cpu_.MapMemory(mirror, config_.chipBytes, chip_.data(), true);
    }
    if (!fast_.empty() && A4000()) {
        cpu_.MapHighMemory(FastBase(), config_.fastBytes, fast_.data(), true);
    } else if (!fast_.empty()) {
        cpu_.MapMemory(kFastBase, config_.fastBytes, fast_.data(), true);
    }
    if (!slow_.empty()) cpu_.MapMemory(kSlowBase, config_.slowBytes, slow_.data(), true);
    if (!ranger_.empty()) cpu_.MapMemory(kRangerBase, config_.rangerBytes, ranger_.data(), true);
    if (!extended_.empty()) cpu_.MapMemory(kExtendedBase, kExtendedSize, extended_.data(), false);
    cpu_.MapMemory(kRomBase, kRomSize, rom_.data(), false);
    if (!debugRom_.empty()) cpu_.MapMemory(DebugResources::kRomBase, DebugResources::kRomSize, debugRom_.data(), false);
    // Nothing answers from the debug ROM's place up to the ROM: the bus reads 0 there (BusRead8 and
    // BusRead16). The 68000 reads those pages straight from one page of zeros instead, its writes still
    // going to the bus, so that the ROM's search for resident tags, which looks through them word by
    // word, asks the bus for none of them.
    if (cpu_.Model() == M68000Model::MC68000) {
        const uint32_t first = DebugResources::kRomBase + (debugRom_.empty() ? 0 : DebugResources::kRomSize);
        for (uint32_t page = first; page < kRomBase; page += M68000::kPageSize) {
            cpu_.MapMemory(page, M68000::kPageSize, openBus_.data(), false);
        }
    }
    // Read-only pages send writes to the bus, where the overlay passes them on to chip RAM.
    if (overlay_) cpu_.MapMemory(0, kRomSize, rom_.data(), false);
    cpu_.HoldMapRebuild(false);
}

void Machine::SetOverlay(bool on)
{
    if (on == overlay_) return;
    overlay_ = on;
    MapMemory();
}

// --- Time ---------------------------------------------------------------------------------------

uint64_t Machine::Now() const
{
    if (!inCpu_) return clock_;
    const int64_t cpuClock = (static_cast<int64_t>(cpu_.Cycles()) - cpuCycleOffset_) / 2;
    return std::max<uint64_t>(clock_, static_cast<uint64_t>(std::max<int64_t>(cpuClock, 0)));
}

void Machine::Reschedule()
{
    if (!inCpu_) return;
    internalStop_ = true;
    cpu_.RequestStop();
}

uint64_t Machine::CiaUnderflowClock() const
{
    uint64_t next = kNever;
    auto consider = [&](const Cia& cia) {
        const uint32_t ticks = cia.TicksToNextUnderflow();
        if (ticks == Cia::kNever) return;
        next = std::min(next, (ciaTicks_ + ticks) * kClocksPerTick);
    };
    consider(ciaA_);
    consider(ciaB_);
    return next;
}

uint64_t Machine::NextEvent() const
{
    uint64_t next = lineEvent_;
    next = std::min(next, copper_.NextTime());
    if (blitBusy_) next = std::min(next, blitEnd_);
    next = std::min(next, CiaEvent());
    if (!keyQueue_.empty() || keyAwaitingAck_) next = std::min(next, keyNext_);
    next = std::min(next, paula_.NextAudioEvent());
    next = std::min(next, disk_.NextEvent());
    next = std::min(next, NextIndexPulse());
    return next;
}

void Machine::SyncCias(uint64_t now)
{
    // Whatever comes next (an underflow here, or the access to a CIA that brought the timers up to
    // date) may move the next underflow: it is found again when next asked for.
    ciaEventStale_ = true;
    const uint64_t ticks = now / kClocksPerTick;
    if (ticks <= ciaTicks_) return;
    uint64_t delta = ticks - ciaTicks_;
    ciaTicks_ = ticks;
    while (delta > 0) {
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(delta, 0x40000000));
        ciaA_.Tick(step);
        ciaB_.Tick(step);
        delta -= step;
    }
}

bool Machine::RunFrame()
{
    serialLineStopped_ = false;
    indexMemo_.valid = false;  // the host may have changed the drives since the last frame
    const uint64_t frameEnd = frameStart_ + kClocksPerFrame;
    // The next event as each pass over the events leaves it (the host may have changed them since the
    // last call: found anew at the first pass).
    uint64_t next = clock_ < frameEnd ? NextEvent() : kNever;
    while (clock_ < frameEnd) {
        const uint64_t beam = BeamBreakClock();
        const uint64_t target = std::min(std::min(frameEnd, beam), std::max(next, clock_));
        if (target > clock_ && !RunCpuUntil(target)) return false;
        next = ProcessEvents();
        if (clock_ >= beam) {
            beamDone_ = beam;
            debug_.BeamReached();
            return false;
        }
        if (debugStopRequested_) {
            debugStopRequested_ = false;
            return false;
        }
    }
    // Steps keeping their places end with the frame's instructions; its end runs at the next call.
    if (debug_.HoldsFrameEnd()) return false;
    // The blit's slots of this frame are decided before its log closes.
    AdvanceBlit(frameEnd);
    SyncCias(clock_);
    paula_.RenderAudio(clock_);
    compositor_.FinishFrame(denise_.Bplcon0() & 4, longFrame_);
    blitVis_.FrameDone();
    pictureBehind_ = true;
    frameStart_ = frameEnd;
    longFrame_ = (denise_.Bplcon0() & 4) ? !longFrame_ : true;
    if (events_) events_->EndFrame(frameStart_);
    StartFrame();
    paula_.Request(Paula::kIntVertb);
    ciaA_.TodPulse();
    return true;
}

void Machine::StartFrame()
{
    copper_.VerticalBlank(frameStart_);
    copperList_ = 1;
    copper_.SetEnabled(agnus_.DmaEnabled(Agnus::kDmaCopper), clock_);
    agnus_.StartFrame();
    NoteUnseenSlotChange();
    if (Aga()) {
        compositor_.StartFrameAga(denise_.AgaColors());
    } else {
        compositor_.StartFrame(denise_.Colors());
    }
    lineEventLine_ = 0;
    lineEvent_ = frameStart_ + 0x18;
}

uint64_t Machine::ProcessEvents()
{
    const uint64_t now = clock_;
    if (now >= lineEvent_) {
        if (diskAwaitingTrack_) RetryAwaitingDisk(now);
        // A busy IDE drive's step ends at the first line after it is due.
        if (now >= ide_.Due()) ide_.Advance(now);
        RenderLine(lineEventLine_);
        ciaB_.TodPulse();
        ++lineEventLine_;
        if (lineEventLine_ >= kLinesPerFrame) {
            lineEvent_ = kNever;  // the next frame schedules its own lines
        } else {
            const int start = std::clamp<int>(agnus_.Ddfstrt() & 0xF8, 0x18, 0x38);
            lineEvent_ = frameStart_ + static_cast<uint64_t>(lineEventLine_) * kClocksPerLine + start;
        }
    }
    // Each of the others is looked at once, after the line's: while none of them is due, nothing has
    // changed them since, and the times looked at are what NextEvent would find. One that is taken may
    // move any of them: NextEvent looks at them all again then.
    bool taken = false;
    const uint64_t copperNext = copper_.NextTime();
    if (copperNext <= now) {
        copper_.Run(now);
        taken = true;
    }
    if (blitBusy_ && now >= blitEnd_) {
        taken = true;
        AdvanceBlit(now);
        if (BlitFinished() && blitEnd_ <= now) {
            blitBusy_ = false;
            BlitEnded(blitEnd_);
            paula_.Request(Paula::kIntBlit);
        } else {
            // Others took slots it wanted: it ends later.
            blitEnd_ = PredictBlitEnd();
        }
    }
    // The timers only count down (their next underflow staying where it was) until one is due, and a
    // CIA access brings them up to date first: they are counted when due or looked at.
    ciaShownAt_ = now;
    uint64_t ciaNext = kNever;
    if (!lazyCias_ || now >= (ciaNext = CiaEvent())) {
        SyncCias(now);
        taken = true;
    }
    const bool keys = !keyQueue_.empty() || keyAwaitingAck_;
    if (keys && now >= keyNext_) {
        SendNextKey(now);
        taken = true;
    }
    const uint64_t audioNext = paula_.NextAudioEvent();
    if (audioNext <= now) {
        paula_.RenderAudio(now);
        paula_.RunAudio(now);
        taken = true;
    }
    const uint64_t diskNext = disk_.NextEvent();
    if (diskNext <= now) {
        RunDisk(now);
        taken = true;
    }
    const uint64_t index = NextIndexPulse();
    if (index <= now) {
        indexDone_ = index;
        SyncCias(now);
        ciaB_.FlagPulse();
        taken = true;
    }
    if (taken) return NextEvent();
    uint64_t next = std::min(lineEvent_, copperNext);
    if (blitBusy_) next = std::min(next, blitEnd_);
    next = std::min(next, ciaNext);
    if (keys) next = std::min(next, keyNext_);
    next = std::min(next, audioNext);
    next = std::min(next, diskNext);
    return std::min(next, index);
}

void Machine::RenderLine(int line)
{
    const uint16_t bplcon0 = denise_.Bplcon0();
    if (events_ && events_->slotRecord) RecordSlotsOfLine(line);
    const bool spritesMoved = agnus_.FetchSprites(line, denise_);
    Denise::RawSource* source = nullptr;
    Denise::LineLayers* layers = nullptr;
    uint8_t* raw = compositor_.LineToDraw(line, source, layers);
    if (spritesMoved) unseenSlotChange_ = true;
    // The sprites have moved on: the lines' slots built before follow them again. (While they stay
    // where they were, and nothing else the slots follow changed unseen, the slots built are theirs.)
    if (agnus_.DmaEnabled(Agnus::kDmaSprite) && unseenSlotChange_) {
        ++slotsVersion_;
        unseenSlotChange_ = false;
    }
    const bool inside = line >= Agnus::kFirstDisplayLine && line >= agnus_.VStart() && line < agnus_.VStop();
    // Outside the vertical window bitplane DMA fetches nothing, and a line that holds no words already
    // stays as it is but for its layers' mark (most of a frame's lines are such, on the original chips).
    // So does a line inside it that fetches no planes (a blank screen's, or the border's below a short
    // window): only its layers and the sprites' collisions are its own.
    if (!Aga() && Denise::HoldsNoWords(source) && (!inside || agnus_.BitplaneFetch(line, bplcon0).planes == 0)) {
        fetch_->planes = fetch_->words = 0;
        fetch_->sameAsLast = false;
        if (inside) {
            denise_.RenderEmptyLine(agnus_.HStart(), agnus_.HStop(), raw, *layers);
        } else {
            layers->inside = false;
        }
        return;
    }
    // The words' addresses for the blit map; the words compared with those the line was drawn from.
    agnus_.FetchBitplanes(line, bplcon0, *fetch_, blitVis_.On(), source->valid ? source->data.data() : nullptr,
                          source->planes, source->words);
    const uint64_t sourceId = source->id;
    if (Aga()) {
        denise_.RenderLineAga(*fetch_, inside, agnus_.HStart(), agnus_.HStop(), raw, *layers, compositor_.Wide(line),
                              source);
    } else {
        denise_.RenderLine(*fetch_, inside, agnus_.HStart(), agnus_.HStop(), raw, *layers, source);
    }
    if (source->id != sourceId) compositor_.SourceTaken(line);
    if (blitVis_.On() && inside) MapFetchedWords(line);
}

void Machine::RecordSlotsOfLine(int line)
{
    RecordLineSlots(line, LineSlots(line));
}

void Machine::MapFetchedWords(int line)
{
    const int row = (line - Compositor::kFirstLine) * 2;
    if (row < 0 || row >= Compositor::kHeight) return;
    for (int p = 0; p < fetch_->planes; ++p) {
        for (int w = 0; w < fetch_->words; ++w) {
            int x0 = 0, x1 = 0;
            if (denise_.WordColumns(*fetch_, p, w, agnus_.HStart(), agnus_.HStop(), x0, x1))
                blitVis_.Fetched(row, x0, x1, fetch_->address[p][w] & chipMask_);
        }
    }
}

bool Machine::RunCpuUntil(uint64_t clock)
{
    const int64_t target = static_cast<int64_t>(clock * 2) + cpuCycleOffset_;
    inCpu_ = true;
    while (static_cast<int64_t>(cpu_.Cycles()) < target) {
        const uint64_t before = cpu_.Cycles();
        // (A CPU behind the colour clock stands at its first.)
        const int64_t twice = std::max<int64_t>(static_cast<int64_t>(before) - cpuCycleOffset_, 0);
        const uint64_t at = static_cast<uint64_t>(twice + 1) / 2;
        if (lookAheadLine_ >= 0) FollowCpuOntoLookAhead(at);
        OpenChipView(at);
        cpu_.Execute(target - static_cast<int64_t>(before));
        cpu_.CloseChipView();
        if (events_) FollowIdle(before);
        const M68000StopReason reason = cpu_.LastStopReason();
        if (reason == M68000StopReason::Requested && internalStop_) {
            // A register write changed what happens next: the caller looks at the events again.
            internalStop_ = false;
            const uint64_t reached = Now();
            inCpu_ = false;
            clock_ = std::clamp<uint64_t>(reached, clock_, clock);
            return true;
        }
        switch (reason) {
        case M68000StopReason::InstructionHook:
        case M68000StopReason::MemoryHook:
        case M68000StopReason::ExceptionHook:
        case M68000StopReason::Requested: {
            const uint64_t reached = Now();
            inCpu_ = false;
            internalStop_ = false;
            clock_ = std::clamp<uint64_t>(reached, clock_, clock);
            return false;
        }
        default: break;
        }
        if (cpu_.Cycles() == before) break;  // halted: the CPU no longer uses time
    }
    inCpu_ = false;
    internalStop_ = false;
    // A CPU that fell behind (halted) does not catch up later.
    if (static_cast<int64_t>(cpu_.Cycles()) < target) {
        cpuCycleOffset_ = static_cast<int64_t>(cpu_.Cycles()) - static_cast<int64_t>(clock * 2);
    }
    clock_ = clock;
    return true;
}

// --- Blitter ------------------------------------------------------------------------------------

void Machine::StartBlit(uint64_t now)
{
    if (!blitter_.StartPending() || !agnus_.DmaEnabled(Agnus::kDmaBlitter)) return;
    // A blit started while one runs (which software must not do) takes over the bus from it.
    AdvanceBlit(now);
    BlitRecord record{};
    if (events_) record = BlitStarting(now);
    const DmaSlots::BlitterCycle cycle = DmaSlots::BlitterCycleOf(blitter_.Con0(), blitter_.LineMode());
    const uint32_t words = blitter_.Words();
    if (blitVis_.On()) blitVis_.BlitStarted();
    // Channel D's words go straight to chip RAM while nothing but the 68000's written blocks follows them.
    const bool direct = displayOptions_.blitterWrites && !blitVis_.On() && !(events_ && events_->blitData);
    blitter_.writeBytes = direct ? chip_.data() : nullptr;
    blitter_.Run();
    blitBusy_ = true;
    blitPos_ = now;
    blitCycles_ = 0;
    // The cycles of the blitter's cycle table per word, and two more for the end of its pipeline.
    blitTotal_ = words * cycle.length + kBlitTail;
    blitCycleLength_ = cycle.length;
    blitCycleBus_ = cycle.bus;
    blitEnd_ = PredictBlitEnd();
    if (events_) BlitRecorded(record, now, blitEnd_);
    Reschedule();
}

void Machine::AdvanceBlit(uint64_t to)
{
    if (!blitBusy_ || BlitFinished() || to <= blitPos_) return;
    // With its DMA (or all DMA) off the blit holds where it is: time passes, none of its cycles do.
    if (!agnus_.DmaEnabled(Agnus::kDmaBlitter)) {
        blitPos_ = to;
        return;
    }
    if (plainContention_) {
        AdvanceBlitPlain(to);
        return;
    }
    uint64_t t = blitPos_;
    if (CopperFetchesFrom() >= to) {
        // No slot before `to` is the copper's (as while the 68000 waits behind a nasty blit, before
        // the copper's wake): one line walk goes there, with nothing of its list read ahead.
        blitPos_ = WalkBlit(t, to, false);
        if (BlitFinished()) blitEnd_ = blitPos_;
        return;
    }
    CopperForecast copper = StartCopperForecast();
    while (t < to && !BlitFinished()) {
        // Up to the copper's next fetch no slot is the copper's: the line walk goes there in one step.
        // The slot of that fetch is decided as the plain walk decides it, which moves the forecast on.
        t = WalkBlit(t, std::min(to, copper.next), false);
        if (t >= to || BlitFinished()) break;
        if (BlitCycleUsesBus(blitCycles_)) {
            if (DisplaySlot(t) != kSlotFree) {
                t = NextDisplayFree(t, to);
                continue;
            }
            if (CopperTakes(copper, t) || Booked(t) != kSlotFree) {
                ++t;
                continue;
            }
            Book(t, kSlotBlitter, 0, false);
        }
        ++blitCycles_;
        ++t;
    }
    blitPos_ = t;
    if (BlitFinished()) blitEnd_ = t;
}

void Machine::AdvanceBlitPlain(uint64_t to)
{
    CopperForecast copper = StartCopperForecast();
    uint64_t t = blitPos_;
    while (t < to && !BlitFinished()) {
        if (BlitCycleUsesBus(blitCycles_)) {
            // The slots the display takes hold the cycle back: it waits for the next one the display
            // leaves free (the copper never fetches in those).
            if (DisplaySlot(t) != kSlotFree) {
                t = NextDisplayFree(t, to);
                continue;
            }
            // (With no copper fetch to come, as while it waits, there is nothing to read ahead.)
            if ((copper.next != Copper::kNever && CopperTakes(copper, t)) || Booked(t) != kSlotFree) {
                ++t;
                continue;
            }
            Book(t, kSlotBlitter, 0, false);
        }
        ++blitCycles_;
        ++t;
    }
    blitPos_ = t;
    if (BlitFinished()) blitEnd_ = t;
}

uint64_t Machine::WalkBlit(uint64_t t, uint64_t to, bool yieldToCpu)
{
    const uint32_t onBus = blitTotal_ > kBlitTail ? blitTotal_ - kBlitTail : 0;
    const uint32_t length = blitCycleLength_;
    const uint8_t bus = blitCycleBus_;
    uint32_t phase = blitCycles_ % length;
    const bool record = events_ && events_->slotRecord;  // as Book asks (recording changes nothing of it)
    while (t < to && blitCycles_ < blitTotal_) {
        if (blitCycles_ >= onBus) {
            // The end of the pipeline passes without the bus, a cycle a clock.
            if (yieldToCpu) {
                const uint8_t booked = Booked(t);
                if (DisplaySlot(t) == kSlotFree && (booked == kSlotFree || booked == kSlotCpu)) break;
                ++blitCycles_;
                ++t;
                continue;
            }
            const uint64_t cycles = std::min<uint64_t>(blitTotal_ - blitCycles_, to - t);
            blitCycles_ += static_cast<uint32_t>(cycles);
            t += cycles;
            continue;
        }
        DisplaySlot(t);  // the clock's line, as DisplaySlot keeps it
        const uint64_t lineStart = slotLineStart_;
        const DmaSlots::Line& slots = lineSlots_[static_cast<size_t>(slotLine_)];
        const uint8_t* ahead = FreeAheadOf(slotLine_);
        const uint64_t lineEnd = std::min<uint64_t>(kClocksPerLine, to - lineStart);
        uint64_t inLine = t - lineStart;
        bool yielded = false;
        // The cycle count kept in a register through the line (stored before anything else sees it).
        uint32_t cycles = blitCycles_;
        while (inLine < lineEnd && cycles < onBus) {
            if ((bus >> phase) & 1) {
                if (slots[static_cast<size_t>(inLine)] != kSlotFree) {
                    inLine += ahead[static_cast<size_t>(inLine)];
                    if (inLine >= lineEnd) break;
                }
                const uint64_t clock = lineStart + inLine;
                // Book and Booked on the one entry of the ring: another user's booking of this clock
                // lies just above the clock's number in its place (kSlotFree is 0).
                uint64_t& entry = bookings_[clock % kBookingRing];
                const uint64_t mine = clock << 4;
                if (entry - mine - 1 < 15) {
                    ++inLine;
                    continue;
                }
                entry = mine | kSlotBlitter;
                if (record) [[unlikely]] {
                    blitCycles_ = cycles;
                    events_->UseSlot(clock, kSlotBlitter, 0, false);
                }
            } else if (yieldToCpu && slots[static_cast<size_t>(inLine)] == kSlotFree) {
                const uint8_t booked = Booked(lineStart + inLine);
                if (booked == kSlotFree || booked == kSlotCpu) {
                    yielded = true;
                    break;
                }
            }
            ++cycles;
            if (++phase == length) phase = 0;
            ++inLine;
        }
        blitCycles_ = cycles;
        t = lineStart + std::min(inLine, lineEnd);
        if (yielded) break;
    }
    return t;
}

bool Machine::BlitterWants(uint64_t clock) const
{
    return blitBusy_ && !BlitFinished() && blitPos_ == clock && BlitCycleUsesBus(blitCycles_) &&
           agnus_.DmaEnabled(Agnus::kDmaBlitter);
}

uint64_t Machine::PredictBlitEnd()
{
    if (BlitFinished()) return blitPos_;
    if (!agnus_.DmaEnabled(Agnus::kDmaBlitter)) return Copper::kNever;  // held until DMACON lets it on
    // A cycle on the bus waits for the next slot the display leaves free that nobody booked; the
    // others, and the end of the pipeline, pass without the bus. The slots are walked a line at a
    // time, the cycle's place in its word kept as it goes.
    const uint32_t onBus = blitTotal_ > kBlitTail ? blitTotal_ - kBlitTail : 0;
    const uint32_t length = blitCycleLength_;
    const uint8_t bus = blitCycleBus_;
    uint32_t phase = blitCycles_ % length;
    uint32_t cycles = blitCycles_;
    uint64_t t = blitPos_;
    // A whole line from its first slot, none of its slots booked, passes as the kind of line it is
    // did before (when the blit does not reach the end of its words on it).
    bool atLineStart = false;
    uint64_t lastBooked = 0;
    bool lastBookedKnown = false;
    while (cycles < onBus) {
        if (atLineStart) {
            DisplaySlot(t);  // the line, as DisplaySlot keeps it (t is its first clock)
            if (!lastBookedKnown) {
                lastBooked = LastBookedClock();
                lastBookedKnown = true;
            }
            if (t > lastBooked) {
                uint32_t across = 0, after = phase;
                BlitAcrossLine(lineSlots_[static_cast<size_t>(slotLine_)], after, across);
                if (cycles + across < onBus) {
                    cycles += across;
                    phase = after;
                    t += kClocksPerLine;
                    continue;
                }
            }
            atLineStart = false;
        }
        if (!((bus >> phase) & 1)) {
            ++cycles;
            if (++phase == length) phase = 0;
            ++t;
            continue;
        }
        DisplaySlot(t);  // the line of a cycle on the bus, as DisplaySlot keeps it
        const uint64_t lineStart = slotLineStart_;
        const DmaSlots::Line& slots = lineSlots_[static_cast<size_t>(slotLine_)];
        const uint8_t* ahead = FreeAheadOf(slotLine_);
        uint64_t inLine = t - lineStart;
        for (; inLine < static_cast<uint64_t>(kClocksPerLine) && cycles < onBus; ++inLine) {
            if ((bus >> phase) & 1) {
                if (slots[static_cast<size_t>(inLine)] != kSlotFree) {
                    inLine += ahead[static_cast<size_t>(inLine)];
                    if (inLine >= static_cast<uint64_t>(kClocksPerLine)) break;  // none left on the line
                }
                if (Booked(lineStart + inLine) != kSlotFree) continue;
            }
            ++cycles;
            if (++phase == length) phase = 0;
        }
        t = lineStart + std::min<uint64_t>(inLine, kClocksPerLine);
        atLineStart = true;  // (or the blit is off the bus, which ends the walk)
    }
    return t + (blitTotal_ - cycles);
}

void Machine::BlitAcrossLine(const DmaSlots::Line& slots, uint32_t& phase, uint32_t& cycles)
{
    const uint8_t length = blitCycleLength_;
    const uint8_t bus = blitCycleBus_;
    const auto matches = [&](const BlitLineRun& run) {
        return run.length == length && run.bus == bus && run.slots == slots;
    };
    int found = blitLineRunLast_;
    if (blitLineRunCount_ == 0 || !matches(blitLineRuns_[static_cast<size_t>(found)])) {
        found = -1;
        for (int i = 0; i < blitLineRunCount_; ++i) {
            if (matches(blitLineRuns_[static_cast<size_t>(i)])) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            found = oldestBlitLineRun_;
            oldestBlitLineRun_ = (oldestBlitLineRun_ + 1) % kBlitLineRuns;
            blitLineRunCount_ = std::min(blitLineRunCount_ + 1, kBlitLineRuns);
            BlitLineRun& run = blitLineRuns_[static_cast<size_t>(found)];
            run.slots = slots;
            run.length = length;
            run.bus = bus;
            run.known = 0;
        }
        blitLineRunLast_ = found;
    }
    BlitLineRun& run = blitLineRuns_[static_cast<size_t>(found)];
    const uint32_t from = phase;
    if (!((run.known >> from) & 1)) {
        // A cycle on the bus waits for a slot the display leaves free; the others pass a slot each.
        uint32_t passed = 0, at = from;
        for (int i = 0; i < kClocksPerLine; ++i) {
            if (((bus >> at) & 1) && slots[static_cast<size_t>(i)] != kSlotFree) continue;
            ++passed;
            if (++at == length) at = 0;
        }
        run.cycles[from] = static_cast<uint8_t>(passed);
        run.phase[from] = static_cast<uint8_t>(at);
        run.known = static_cast<uint8_t>(run.known | 1u << from);
    }
    cycles = run.cycles[from];
    phase = run.phase[from];
}

uint64_t Machine::LastBookedClock() const
{
    uint64_t last = 0;
    for (const uint64_t entry : bookings_) last = std::max(last, entry);
    return last >> 4;
}

uint64_t Machine::PredictBlitEndPlain()
{
    if (BlitFinished()) return blitPos_;
    if (!agnus_.DmaEnabled(Agnus::kDmaBlitter)) return Copper::kNever;  // held until DMACON lets it on
    uint64_t t = blitPos_;
    for (uint32_t cycles = blitCycles_; cycles < blitTotal_; ++t) {
        if (BlitCycleUsesBus(cycles)) {
            // A cycle on the bus waits for the next slot the display leaves free that nobody booked.
            if (DisplaySlot(t) != kSlotFree) t = NextDisplayFree(t, Copper::kNever);
            if (Booked(t) != kSlotFree) continue;
        }
        ++cycles;
    }
    return t;
}

uint64_t Machine::BlitDoneClock()
{
    AdvanceBlit(clock_);
    if (!BlitFinished() && blitEnd_ <= clock_) blitEnd_ = PredictBlitEnd();
    return blitEnd_;
}

// --- The chip bus ------------------------------------------------------------------------------

const DmaSlots::Line& Machine::LineSlots(int line)
{
    DmaSlots::Line& slots = lineSlots_[static_cast<size_t>(line)];
    if (lineSlotsVersion_[static_cast<size_t>(line)] == slotsVersion_) return slots;
    lineSlotsVersion_[static_cast<size_t>(line)] = slotsVersion_;
    if (plainLineSlots_) [[unlikely]] {
        FindPlainLineSlots(line);
        return slots;
    }
    // The line's DMA is the shared part on its side of the window with its own sprites: while those
    // stay, so do its slots (most changes leave them as they were).
    const SharedLineDma& shared = SharedDma();
    const uint8_t sprites = agnus_.SpriteFetches(line);
    const bool inside = line >= shared.firstInside && line < shared.stopInside;
    const uint64_t key = uint64_t{shared.serial} << 9 | (inside ? 0x100u : 0u) | sprites;
    uint64_t& built = lineKey_[static_cast<size_t>(line)];
    if (key == built) return slots;
    built = key;
    DmaSlots::LineDma dma = inside ? shared.inside : shared.outside;
    dma.sprites = sprites;
    TakeLineKind(dma, slots, FreeAheadOf(line));
    return slots;
}

void Machine::FindPlainLineSlots(int line)
{
    const DmaSlots::LineDma dma = LineDmaOf(line);
    // Most changes leave a line's DMA as it was.
    if (dma == lineDma_[static_cast<size_t>(line)]) return;
    lineDma_[static_cast<size_t>(line)] = dma;
    DmaSlots::Line& slots = lineSlots_[static_cast<size_t>(line)];
    DmaSlots::Build(dma, slots);
    DmaSlots::Line ahead;
    DmaSlots::FreeAhead(slots, ahead);
    std::copy_n(ahead.begin(), kClocksPerLine, FreeAheadOf(line));
}

DmaSlots::LineDma Machine::LineDmaOf(int line)
{
    DmaSlots::LineDma dma;
    dma.disk = agnus_.DmaEnabled(Agnus::kDmaDisk) && disk_.CurrentPhase() == DiskController::Phase::Transfer;
    dma.audio = static_cast<uint8_t>(agnus_.DmaEnabled(Agnus::kDmaMaster) ? agnus_.Dmacon() & Agnus::kDmaAudio : 0);
    dma.sprites = agnus_.SpriteFetches(line);
    const Agnus::FetchGeometry fetch = agnus_.BitplaneFetch(line, denise_.Bplcon0());
    // Super-hires planes take the slots of twice as many hires ones, each for half the words.
    dma.planes = fetch.shres ? 2 * fetch.planes : fetch.planes;
    dma.hires = fetch.hires;
    // Alice's bitplane slots come two colour clocks later than the original Agnus' from the same
    // DDFSTRT, in every fetch width (the pixels stay where they are), as the copper finds them on
    // fs-uae's A1200.
    dma.fetchStart = fetch.start + (Aga() ? 2 : 0);
    dma.fetchWords = fetch.shres ? (fetch.words + 1) / 2 : fetch.words;
    dma.fetchWidth = fetch.width;
    return dma;
}

void Machine::FindSharedDma(bool transfer)
{
    const uint16_t bplcon0 = denise_.Bplcon0();
    sharedDmaWrites_ = agnus_.SlotRegisterWrites();
    sharedDmaBplcon0_ = bplcon0;
    sharedDmaTransfer_ = transfer;
    const Agnus::SlotRegisters registers = agnus_.SlotRegistersOf(bplcon0);
    for (int i = 0; i < kSharedLineDmas; ++i) {
        const SharedLineDma& kept = sharedDma_[static_cast<size_t>(i)];
        if (kept.serial != 0 && kept.registers == registers && kept.diskTransfer == transfer) {
            sharedDmaNow_ = i;
            return;
        }
    }
    sharedDmaNow_ = oldestSharedDma_;
    oldestSharedDma_ = (oldestSharedDma_ + 1) % kSharedLineDmas;
    SharedLineDma& shared = sharedDma_[static_cast<size_t>(sharedDmaNow_)];
    shared.registers = registers;
    shared.diskTransfer = transfer;
    shared.serial = ++sharedDmaSerial_;
    // Bitplane DMA fetches on the lines of the window after the vertical blank; the first line has no
    // bitplanes and no sprites.
    shared.firstInside = std::max(Agnus::kFirstDisplayLine, agnus_.VStart());
    shared.stopInside = agnus_.DmaEnabled(Agnus::kDmaBitplane) ? agnus_.VStop() : 0;
    shared.outside = LineDmaOf(0);
    shared.inside = shared.outside;
    if (shared.firstInside < shared.stopInside) {
        shared.inside = LineDmaOf(shared.firstInside);
        shared.inside.sprites = 0;
    }
}

void Machine::TakeLineKind(const DmaSlots::LineDma& dma, DmaSlots::Line& slots, uint8_t* freeAhead)
{
    for (int i = 0; i < lineKindCount_; ++i) {
        const LineKind& kind = lineKinds_[static_cast<size_t>(i)];
        if (kind.dma == dma) {
            slots = kind.slots;
            std::copy_n(kind.freeAhead.begin(), kClocksPerLine, freeAhead);
            return;
        }
    }
    LineKind& kind = lineKinds_[static_cast<size_t>(oldestLineKind_)];
    oldestLineKind_ = (oldestLineKind_ + 1) % kLineKinds;
    lineKindCount_ = std::min(lineKindCount_ + 1, kLineKinds);
    kind.dma = dma;
    DmaSlots::Build(dma, kind.slots);
    DmaSlots::FreeAhead(kind.slots, kind.freeAhead);
    slots = kind.slots;
    std::copy_n(kind.freeAhead.begin(), kClocksPerLine, freeAhead);
}

void Machine::SetPlainLineSlots(bool on)
{
    plainLineSlots_ = on;
    // What either road noted of the lines' slots built before means nothing to the other: each line
    // is built again when next found again.
    std::fill(lineKey_.begin(), lineKey_.end(), kNoLineKey);
    std::fill(lineDma_.begin(), lineDma_.end(), DmaSlots::LineDma{.planes = -1});
}

uint32_t Machine::ChipBusWait(void* context, uint64_t cycle)
{
    return static_cast<Machine*>(context)->ChipBusWaitOf(cycle);
}

void Machine::OpenChipView(uint64_t clock)
{
    // The view answers as ChipBusWaitOf's first road would: while nothing but the display's slots
    // and the bookings can keep the 68000 off, on the line asked about last. Nothing that changes
    // that runs while the CPU does but the bus callbacks, which close the view (and this one opens
    // it again); RunCpuUntil opens it before each run and closes it after, and the CPU run in any other
    // way (a test's Step) always calls.
    if (!cpuChipView_ || !inCpu_ || blitBusy_ || events_ || copper_.PendingFetch() != Copper::kNever ||
        slotLineFrame_ != frameStart_ || slotLineVersion_ != slotsVersion_ || slotLineStart_ == 0 ||
        slotLineStart_ == ~0ull) {
        cpu_.CloseChipView();
        return;
    }
    // A waiting copper may take the slots from its wake on: the view ends there.
    const uint64_t copperNext = copper_.NextTime();
    if (copperNext <= slotLineStart_) {
        cpu_.CloseChipView();
        return;
    }
    SetLineView(copperNext, clock);
}

uint32_t Machine::ChipBusWaitOf(uint64_t cycle)
{
    // Most bus cycles of the 68000: no blit, no copper fetch due, and the first slot from the one the
    // cycle would start in that the display leaves free, on the cycle's line, before a waiting copper's
    // wake, booked by neither the copper nor the blitter. That slot is the one CpuSlotWait would give;
    // anything else goes there.
    const int64_t twice = static_cast<int64_t>(cycle) - cpuCycleOffset_;
    if (twice >= 0 && !blitBusy_ && !events_ && copper_.PendingFetch() == Copper::kNever) [[likely]] {
        uint64_t clock = static_cast<uint64_t>(twice + 1) / 2;
        // On another line than the one asked about last: that line's slots, as DisplaySlot would look.
        if (clock - slotLineStart_ >= static_cast<uint64_t>(kClocksPerLine) || slotLineFrame_ != frameStart_ ||
            slotLineVersion_ != slotsVersion_) {
            LookAtLine(clock);
        }
        uint64_t inLine = clock - slotLineStart_;
        uint64_t ahead = slotLineFreeAhead_[inLine];
        // (A slot from the copper's next act on may be its own: a waiting copper wakes there.)
        const uint64_t copperNext = copper_.NextTime();
        if (inLine + ahead >= static_cast<uint64_t>(kClocksPerLine) && slotLineStart_ + kClocksPerLine < copperNext) {
            // None left on the line (its last slot is the refresh's): the next line's first free one,
            // that line looked at as CpuSlotWait's walk would look at it (only before the copper's wake).
            clock = slotLineStart_ + kClocksPerLine;
            LookAtLine(clock);
            inLine = 0;
            ahead = slotLineFreeAhead_[0];
        }
        if (inLine + ahead < static_cast<uint64_t>(kClocksPerLine) && clock + ahead < copperNext) [[likely]] {
            clock += ahead;
            uint64_t& entry = bookings_[clock % kBookingRing];
            if ((entry >> 4) != clock || (entry & 15) == kSlotFree || (entry & 15) == kSlotCpu) [[likely]] {
                entry = clock << 4 | kSlotCpu;
                // The view as OpenChipView opens it: all it asks for holds here but these.
                if (cpuChipView_ && inCpu_ && slotLineStart_ != 0 && slotLineStart_ != ~0ull) {
                    SetLineView(copperNext, clock);
                } else {
                    cpu_.CloseChipView();
                }
                return static_cast<uint32_t>(static_cast<int64_t>(clock * 2) - twice);
            }
        }
    }
    const uint32_t wait = CpuSlotWait(cycle);
    // (The slot it took: the CPU stands there.)
    OpenChipView(static_cast<uint64_t>(std::max<int64_t>(twice + wait, 0)) / 2);
    return wait;
}

uint32_t Machine::CpuSlotWait(uint64_t cycle)
{
    const int64_t twice = static_cast<int64_t>(cycle) - cpuCycleOffset_;
    if (twice < 0) return 0;
    // The bus cycle starts with the next whole colour clock.
    uint64_t clock = static_cast<uint64_t>(twice + 1) / 2;
    if ((!blitBusy_ || BlitFinished()) && (!plainContention_ || copper_.PendingFetch() == Copper::kNever)) {
        // Most bus cycles: no blit to hold back, so only the display's DMA and the slots booked already
        // can keep the 68000 off (ContendedCpuSlot's loop, shortened): the first slot the display leaves
        // free that nobody but the 68000 booked, before the first slot the copper's next fetch may take
        // (a due fetch's slot comes no earlier than where it is due). From there on its slots are
        // forecast. (The plain walk forecasts every due fetch, as the reference.)
        const uint64_t copperNext = plainContention_ ? copper_.NextTime() : CopperFetchesFrom();
        const uint64_t free = FirstCpuFree(clock, std::min(clock + 2 * kClocksPerFrame, copperNext));
        clock = free < copperNext ? free : ContendedCpuSlot(clock);
    } else {
        clock = ContendedCpuSlot(clock);
    }
    Book(clock, kSlotCpu, 0, false);
    return static_cast<uint32_t>(static_cast<int64_t>(clock * 2) - twice);
}

uint64_t Machine::NextDisplayFree(uint64_t clock, uint64_t limit)
{
    while (clock < limit) {
        DisplaySlot(clock);  // the clock's line, as DisplaySlot keeps it
        const uint64_t inLine = clock - slotLineStart_;
        const uint64_t free = inLine + FreeAheadOf(slotLine_)[inLine];
        if (free < static_cast<uint64_t>(kClocksPerLine)) return std::min(slotLineStart_ + free, limit);
        clock = slotLineStart_ + kClocksPerLine;  // none left on the line: the next one's first
    }
    return limit;
}

uint64_t Machine::ContendedCpuSlot(uint64_t clock)
{
    const bool nasty = agnus_.Dmacon() & Agnus::kDmaBlitterNasty;
    if (nasty && !plainContention_ && copper_.PendingFetch() == Copper::kNever && clock < copper_.NextTime()) {
        // Before a waiting copper's wake no slot is the copper's; from there the loop below goes on.
        const uint64_t wake = copper_.NextTime();
        clock = CpuSlotBehindNastyBlit(clock, wake);
        if (clock < wake) return clock;
    }
    CopperForecast copper = StartCopperForecast();
    int denied = 0;
    const uint64_t limit = clock + 2 * kClocksPerFrame;
    for (; clock < limit; ++clock) {
        AdvanceBlit(clock);
        // The 68000's own bookings do not keep it off: the bus cycle that ends an instruction is
        // asked for from where it began, which may be a slot an access before it took.
        const uint8_t booked = Booked(clock);
        const bool copperTakes = CopperTakes(copper, clock);
        if (!copperTakes && DisplaySlot(clock) != kSlotFree) {
            // Every slot up to the next one the display leaves free keeps the 68000 off; the blit
            // goes on through them (the copper fetches in none of them).
            const uint64_t free = NextDisplayFree(clock, limit);
            denied += static_cast<int>(free - clock);
            clock = free - 1;
            continue;
        }
        if (copperTakes || (booked != kSlotFree && booked != kSlotCpu)) {
            ++denied;
            continue;
        }
        if (BlitterWants(clock)) {
            if (nasty || denied < DmaSlots::kCpuPatience) {
                AdvanceBlit(clock + 1);  // the blitter takes this slot
                ++denied;
                continue;
            }
            // The blitter lets the waiting 68000 have this slot and carries on a slot later.
            ++blitEnd_;
        }
        break;
    }
    return clock;
}

uint64_t Machine::CpuSlotBehindNastyBlit(uint64_t clock, uint64_t until)
{
    // ContendedCpuSlot's loop without a copper fetch to come, when the blitter never gives way: the
    // 68000 gets no slot the blit's cycle on the bus wants, so it gets the first one the display leaves
    // free, nobody else booked and the blit (advanced to it) does not want. The blit's walk stops there.
    const uint64_t limit = std::min(clock + 2 * kClocksPerFrame, until);
    AdvanceBlit(clock);
    for (;;) {
        const bool blitting = blitBusy_ && !BlitFinished() && agnus_.DmaEnabled(Agnus::kDmaBlitter);
        // The slots before the blit's position are decided already: it wants none of them.
        const uint64_t decided = blitting ? std::min(blitPos_, limit) : limit;
        clock = FirstCpuFree(clock, decided);
        if (clock < decided || !blitting || clock >= limit) break;
        clock = WalkBlit(clock, limit, true);
        blitPos_ = clock;
        if (!BlitFinished()) break;
        blitEnd_ = clock;
    }
    if (clock < limit) AdvanceBlit(clock);
    return clock;
}

uint64_t Machine::FirstCpuFree(uint64_t clock, uint64_t limit)
{
    for (clock = NextDisplayFree(clock, limit); clock < limit; clock = NextDisplayFree(clock + 1, limit)) {
        const uint8_t booked = Booked(clock);
        if (booked == kSlotFree || booked == kSlotCpu) break;
    }
    return clock;
}

uint8_t Machine::DisplaySlotOfLine(uint64_t clock)
{
    return LookAtLine(clock);
}

uint8_t Machine::LookAtLine(uint64_t clock)
{
    int line = 0;
    uint64_t lineStart = 0;
    const uint64_t afterLast = clock - slotLineStart_ - kClocksPerLine;
    if (afterLast < static_cast<uint64_t>(kClocksPerLine) && slotLineFrame_ == frameStart_ &&
        slotLine_ + 1 < kLinesPerFrame) {
        // The line after the last one asked about, as most often.
        line = slotLine_ + 1;
        lineStart = slotLineStart_ + kClocksPerLine;
    } else {
        const int64_t position = static_cast<int64_t>(clock) - static_cast<int64_t>(frameStart_);
        constexpr int64_t kFrame = kClocksPerFrame;
        const int64_t inFrame = ((position % kFrame) + kFrame) % kFrame;
        line = static_cast<int>(inFrame / kClocksPerLine);
        lineStart = clock - static_cast<uint64_t>(inFrame % kClocksPerLine);
    }
    if (lookAheadLine_ >= 0) [[unlikely]] {
        // The look ahead's line asked about: its slots count as found from here. Any other line: the
        // view's second line is left behind.
        if (line == lookAheadLine_ && lineStart == lookAheadStart_) {
            lookAheadLine_ = -1;
        } else {
            ResolveLookAhead();
        }
    }
    const DmaSlots::Line& slots = LineSlots(line);
    slotLine_ = line;
    slotLineStart_ = lineStart;
    slotLineFrame_ = frameStart_;
    // (The slots of a line that were built under this version stay as they are until it moves on.)
    slotLineVersion_ = slotsVersion_;
    slotLineFreeAhead_ = FreeAheadOf(line);
    return slots[static_cast<size_t>(clock - lineStart)];
}

void Machine::LookAhead(int line)
{
    if (lookAheadLine_ >= 0) ResolveLookAhead();
    lookAheadWas_ = lineSlotsVersion_[static_cast<size_t>(line)];
    LineSlots(line);
    lookAheadLine_ = line;
    lookAheadStart_ = slotLineStart_ + kClocksPerLine;
    lookAheadVersion_ = slotsVersion_;
    lookAheadOffset_ = cpuCycleOffset_;
}

void Machine::ResolveLookAhead()
{
    const size_t line = static_cast<size_t>(lookAheadLine_);
    lookAheadLine_ = -1;
    // Under a version moved on since, the line is found again either way.
    if (lookAheadVersion_ != slotsVersion_ || lineSlotsVersion_[line] != lookAheadVersion_) return;
    if (!CpuBookedIn(lookAheadStart_, lookAheadStart_ + kClocksPerLine)) lineSlotsVersion_[line] = lookAheadWas_;
}

bool Machine::CpuBookedIn(uint64_t from, uint64_t to) const
{
    // (The ring holds the slots of the last lines whole: the 68000 runs on no further than an
    // instruction ahead of where the line asked about last ends.) Its entries are looked at in the
    // order of their clocks a stretch between two wraps at a time, the CPU's booking of each clock one
    // step of 16 past the one before: most looks go over a whole line and find none.
    for (uint64_t clock = from; clock < to;) {
        const size_t start = clock % kBookingRing;
        const uint64_t count = std::min<uint64_t>(to - clock, kBookingRing - start);
        if (HoldsBooking(&bookings_[start], count, clock << 4 | kSlotCpu)) return true;
        clock += count;
    }
    return false;
}

void Machine::FollowCpuOntoLookAhead(uint64_t clock)
{
    if (lookAheadVersion_ != slotsVersion_ || slotLineFrame_ != frameStart_ ||
        lookAheadStart_ != slotLineStart_ + kClocksPerLine || clock < lookAheadStart_) {
        return;
    }
    if (clock - lookAheadStart_ >= static_cast<uint64_t>(kClocksPerLine)) {
        // Gone past it without a call (no bus cycle there, or none since): settled while the ring still
        // holds the line's slots (a run ends within a line).
        ResolveLookAhead();
        return;
    }
    // A bus cycle it noted on the line took a slot there; else the ring says whether one did.
    const bool noted = cpuCycleOffset_ == lookAheadOffset_ &&
                       cpu_.NotedChipEnd() >= static_cast<uint64_t>(cpuCycleOffset_) + 2 * lookAheadStart_ + 4;
    if (!noted && !CpuBookedIn(lookAheadStart_, clock + 1)) return;
    // The line after the one asked about last, its slots found under this version: LookAtLine's
    // answer for it, without the look for a line it needs.
    const int line = slotLine_ + 1;
    if (line != lookAheadLine_ || lineSlotsVersion_[static_cast<size_t>(line)] != slotsVersion_) [[unlikely]] {
        DisplaySlotOfLine(lookAheadStart_);
        return;
    }
    lookAheadLine_ = -1;
    slotLine_ = line;
    slotLineStart_ = lookAheadStart_;
    slotLineVersion_ = slotsVersion_;
    slotLineFreeAhead_ = FreeAheadOf(line);
}

uint8_t Machine::Booked(uint64_t clock) const
{
    const uint64_t entry = bookings_[clock % kBookingRing];
    return (entry >> 4) == clock ? static_cast<uint8_t>(entry & 15) : static_cast<uint8_t>(kSlotFree);
}

void Machine::Book(uint64_t clock, uint8_t user, uint32_t address, bool event)
{
    bookings_[clock % kBookingRing] = clock << 4 | user;
    if (events_ && events_->slotRecord) events_->UseSlot(clock, user, address, event);
}

void Machine::ForgetPastBookings()
{
    const uint64_t from = blitBusy_ && !BlitFinished() ? std::min(clock_, blitPos_) : clock_;
    constexpr uint64_t kMargin = 16;
    const uint64_t keep = from > kMargin ? from - kMargin : 0;
    for (uint64_t& entry : bookings_) {
        if ((entry >> 4) < keep) entry = 0;
    }
}

uint64_t Machine::CopperSlotFrom(uint64_t from)
{
    uint64_t t = from;
    for (int guard = 0; guard < 2 * kClocksPerLine; ++guard, ++t) {
        const int64_t position = static_cast<int64_t>(t) - static_cast<int64_t>(frameStart_);
        const bool even = position < 0 || ((position % kClocksPerLine) & 1) == 0;
        if (even && SlotFree(t)) break;
    }
    return t;
}

Machine::CopperForecast Machine::StartCopperForecast()
{
    CopperForecast forecast;
    forecast.address = copper_.Pc();
    if (const uint64_t from = copper_.PendingFetch(); from != Copper::kNever) {
        forecast.next = CopperSlot(from);
        return forecast;
    }
    // A waiting copper (NextTime is where its wait ends) fetches from two clocks after its wake.
    const uint64_t wake = copper_.NextTime();
    if (wake == Copper::kNever) return forecast;
    forecast.waking = copper_.alice;
    forecast.next = CopperSlot(copper_.alice ? wake : wake + 2);
    return forecast;
}

bool Machine::CopperTakes(CopperForecast& forecast, uint64_t clock)
{
    constexpr int kInstructionsAhead = 64;
    while (forecast.next != Copper::kNever && forecast.next < clock) {
        if (forecast.waking) {
            forecast.waking = false;
        } else if (!forecast.second) {
            forecast.second = true;
        } else {
            // A MOVE to a register of its own range goes on to the next instruction; a WAIT or SKIP,
            // a jump, a DMACON write or a MOVE that would stop it ends what can be read ahead.
            const uint16_t first = ReadChipWord(forecast.address);
            const uint32_t reg = first & 0x1FE;
            const bool goesOn = !(first & 1) && reg >= 0x80 && reg != 0x088 && reg != 0x08A && reg != 0x096 &&
                                ++forecast.instructions < kInstructionsAhead;
            if (!goesOn) {
                forecast.next = Copper::kNever;
                break;
            }
            forecast.second = false;
            forecast.address = (forecast.address + 4) & 0x1FFFFE;
        }
        forecast.next = CopperSlot(forecast.next + 2);
    }
    return forecast.next == clock;
}

// --- CIA ports, drives and keyboard -------------------------------------------------------------

uint8_t Machine::CiaAPortInput() const
{
    uint8_t value = 0xFF;
    // The selected drives pull their change, protect, track 0 and ready lines low.
    for (const FloppyDrive& drive : drives_) value &= static_cast<uint8_t>(~drive.LinesLow());
    if (fire_[0]) value &= static_cast<uint8_t>(~0x40);
    if (fire_[1]) value &= static_cast<uint8_t>(~0x80);
    return value;
}

void Machine::FollowCiaPorts()
{
    indexMemo_.valid = false;
    const uint8_t pra = ciaA_.PortAOutput();
    // OVL is CIA-A port A bit 0; as an input the line is pulled up, which keeps the overlay on.
    SetOverlay(pra & 1);
    // The power LED's line (bit 1, low = bright) also switches the audio low-pass filter.
    paula_.SetLedFilter(!(pra & 0x02));

    const uint8_t prb = ciaB_.PortBOutput();
    const bool stepPulse = (lastPrb_ & 0x01) && !(prb & 0x01);
    for (int i = 0; i < kDrives; ++i) {
        FloppyDrive& drive = drives_[static_cast<size_t>(i)];
        if (!drive.Present()) continue;
        const bool selected = !(prb & (0x08 << i));
        // The motor line is latched when the drive is selected.
        drive.Select(selected, !(prb & 0x80));
        drive.SetSide((prb & 0x04) ? 0 : 1);
        // A step pulse: direction high moves outwards, towards track 0.
        if (selected && stepPulse) drive.Step(prb & 0x02);
    }
    // A drive selected or its motor switched changes when the next index pulse comes.
    if (prb != lastPrb_) Reschedule();
    lastPrb_ = prb;

    // The keyboard's handshake: the CPU drives the serial line (output mode) and lets it go again.
    const bool serialOut = ciaA_.Cra() & 0x40;
    if (lastSerialOut_ && !serialOut && keyAwaitingAck_) {
        keyAwaitingAck_ = false;
        keyNext_ = Now() + kKeyGap;
        Reschedule();
    }
    lastSerialOut_ = serialOut;
}

void Machine::KeyEvent(int rawKey, bool down)
{
    if (rawKey < 0 || rawKey > 0x7F) return;
    // Ctrl with both Amiga keys: the keyboard resets the machine, as an Amiga 500's does.
    constexpr int kCtrl = 0x63, kLeftAmiga = 0x66, kRightAmiga = 0x67;
    if (rawKey == kCtrl || rawKey == kLeftAmiga || rawKey == kRightAmiga) {
        const int bit = rawKey == kCtrl ? 1 : rawKey == kLeftAmiga ? 2 : 4;
        resetKeys_ = down ? (resetKeys_ | bit) : (resetKeys_ & ~bit);
        if (resetKeys_ == 7) {
            resetKeys_ = 0;
            WarmReset();
            return;
        }
    }
    if (keyQueue_.size() >= 64) return;  // the keyboard's own buffer is small too
    if (keyQueue_.empty() && !keyAwaitingAck_) keyNext_ = std::max(keyNext_, Now());
    keyQueue_.push_back(static_cast<uint8_t>(rawKey | (down ? 0 : 0x80)));
}

void Machine::SendNextKey(uint64_t now)
{
    if (keyAwaitingAck_) {
        // No handshake came: the keyboard goes on as after its own time-out.
        keyAwaitingAck_ = false;
    }
    if (keyQueue_.empty()) return;
    SyncCias(now);
    ciaA_.SerialInput(KeyboardByte(keyQueue_.front()));
    keyQueue_.pop_front();
    keyAwaitingAck_ = true;
    keyNext_ = now + kKeyAckTimeout;
}

// --- Disk DMA -----------------------------------------------------------------------------------

FloppyDrive* Machine::SelectedDrive()
{
    const uint8_t prb = ciaB_.PortBOutput();
    for (int i = 0; i < kDrives; ++i) {
        if (drives_[static_cast<size_t>(i)].Present() && !(prb & (0x08 << i))) return &drives_[static_cast<size_t>(i)];
    }
    return nullptr;
}

uint64_t Machine::SelectedIndexPulse() const
{
    IndexMemo& memo = indexMemo_;
    memo = {.valid = true, .from = clock_, .indexDone = indexDone_, .due = kNever, .next = kNever};
    const uint8_t prb = ciaB_.PortBOutput();
    for (int i = 0; i < kDrives; ++i) {
        const FloppyDrive& drive = drives_[static_cast<size_t>(i)];
        if (!drive.Present() || (prb & (0x08 << i))) continue;
        if (!drive.Motor() || !drive.HasDisk()) return kNever;
        // The hole passes as the track's first word comes under the head, once a revolution.
        const uint64_t revolution = static_cast<uint64_t>(drive.TrackWords()) * DiskController::kClocksPerWord;
        memo.due = (clock_ + revolution - 1) / revolution * revolution;
        memo.next = memo.due <= indexDone_ ? (indexDone_ / revolution + 1) * revolution : memo.due;
        return memo.next;
    }
    return kNever;
}

bool Machine::TakeWriteActivity(int drive)
{
    const size_t i = static_cast<size_t>(drive & 3);
    const bool active = writeActivity_[i] || (disk_.CurrentPhase() != DiskController::Phase::Idle && disk_.Writing() &&
                                              SelectedDrive() == &drives_[i]);
    writeActivity_[i] = false;
    return active;
}

void Machine::StartDiskDma(uint64_t now)
{
    FloppyDrive* drive = SelectedDrive();
    static const std::vector<uint16_t> kNoTrack, kBlankTrack(1, 0);
    const bool spinning = drive && drive->Motor() && drive->HasDisk();
    const bool dma = agnus_.DmaEnabled(Agnus::kDmaDisk);
    diskAwaitingTrack_ = false;
    if (spinning && dma && drive->Live() && !disk_.Writing() && !drive->TrackReady()) {
        LiveTrackSource& live = *drive->Live();
        // Stalling: the whole machine waits for the device, so that the guest sees no time pass.
        if (live.Settings().mode == LiveTrackSource::Mode::Stalling) live.WaitForTrack(drive->Track(), kStallMs);
        // Otherwise the read waits, armed, until the device has read the track (checked once a line).
        diskAwaitingTrack_ = !drive->TrackReady();
    }
    if (diskAwaitingTrack_) {
        disk_.Stop();
    } else {
        // Without a spinning disk no sync word ever comes; a write still runs (it goes nowhere).
        const std::vector<uint16_t>& track = spinning ? drive->TrackStream() : disk_.Writing() ? kBlankTrack : kNoTrack;
        PlanDiskTransfer(now, track, drive, dma);
    }
    diskArmed_ = now;
    diskArmedPc_ = copperWriting_ ? copperAddress_ : cpu_.InstructionPc();
    diskArmedByCopper_ = copperWriting_;
    diskArmedDrive_ = static_cast<uint8_t>(drive ? drive - drives_.data() : 0);
    Reschedule();
    if (debug_.DiskArmed() && dma) {
        DiskDmaRecord transfer{};
        transfer.sequence = ++diskSequence_;
        transfer.armedCycle = static_cast<uint32_t>(now);
        transfer.pc = cpu_.InstructionPc();
        transfer.byCopper = inCpu_ ? 0 : 1;
        transfer.direction = disk_.Writing() ? 3 : 1;
        for (int i = 0; i < kDrives; ++i) {
            if (&drives_[static_cast<size_t>(i)] == drive) transfer.drive = static_cast<uint8_t>(i);
        }
        transfer.cylinder = static_cast<uint8_t>(drive ? drive->Cylinder() : 0);
        transfer.side = static_cast<uint8_t>(drive ? drive->Side() : 0);
        transfer.startPointer = disk_.Pointer();
        transfer.words = static_cast<uint16_t>(disk_.Words());
        transfer.endPointer = disk_.Pointer() + 2 * disk_.Words();
        transfer.dsklen = static_cast<uint16_t>(disk_.Words() | (disk_.Writing() ? 0xC000 : 0x8000));
        if (debug_.OnDiskDma(transfer)) debugStopRequested_ = true;
    }
}

void Machine::PlanDiskTransfer(uint64_t now, const std::vector<uint16_t>& track, FloppyDrive* drive, bool dma)
{
    NoteUnseenSlotChange();  // the transfer may take its slots from now on
    uint64_t clocksPerWord = DiskController::kClocksPerWord;
    bool onDemand = false;
    if (drive && drive->Live()) {
        const LiveTrackSource::Options& options = drive->Live()->Settings();
        // The first cylinders, where loaders measure the drive, always turn at the real speed.
        const bool smart = options.smartSpeed && drive->Cylinder() >= 4;
        switch (options.mode) {
        case LiveTrackSource::Mode::Compatible: break;
        case LiveTrackSource::Mode::TurboAmigaDos:
            onDemand = true;
            clocksPerWord = DiskController::kClocksPerWord / kSmartSpeedFactor;
            break;
        default:
            if (smart) clocksPerWord = DiskController::kClocksPerWord / kSmartSpeedFactor;
            break;
        }
    }
    disk_.Plan(now, track, paula_.Adkcon() & 0x0400, dma, clocksPerWord, onDemand);
}

void Machine::RetryAwaitingDisk(uint64_t now)
{
    FloppyDrive* drive = SelectedDrive();
    if (!drive || !drive->Live() || !drive->Motor() || !drive->HasDisk() || !agnus_.DmaEnabled(Agnus::kDmaDisk)) {
        return;  // the read stays armed until the drive spins again with its disk
    }
    if (!drive->TrackReady()) return;
    diskAwaitingTrack_ = false;
    PlanDiskTransfer(now, drive->TrackStream(), drive, true);
    Reschedule();
}

void Machine::RunDisk(uint64_t now)
{
    if (disk_.SyncReached(now)) {
        NoteUnseenSlotChange();  // the transfer takes its slots from here
        paula_.Request(Paula::kIntDskSyn);
        if (disk_.NextEvent() > now) return;
    }
    if (disk_.CurrentPhase() != DiskController::Phase::Transfer || now < disk_.NextEvent()) return;
    FloppyDrive* drive = SelectedDrive();
    const uint32_t words = disk_.Words();
    uint32_t address = disk_.Pointer();
    const uint32_t startPointer = address;
    if (!disk_.Writing()) {
        const bool spinning = drive && drive->Motor() && drive->HasDisk();
        if (spinning) {
            const std::vector<uint16_t>& track = drive->TrackStream();
            size_t at = disk_.StartWord() % track.size();
            const uint32_t first = address & chipMask_ & ~1u;  // as WriteChipWord takes it
            if (first + uint64_t{words} * 2 <= uint64_t{chipMask_} + 1) {
                // The block lies in chip RAM without wrapping round its end: written as one.
                cpu_.NoteWritten(first, words * 2);
                uint8_t* p = &chip_[first];
                for (uint32_t i = 0; i < words; ++i, p += 2) {
                    const uint16_t word = track[at];
                    p[0] = static_cast<uint8_t>(word >> 8);
                    p[1] = static_cast<uint8_t>(word);
                    at = at + 1 == track.size() ? 0 : at + 1;
                }
                address += words * 2;
            } else {
                for (uint32_t i = 0; i < words; ++i) {
                    WriteChipWord(address, track[at]);
                    address += 2;
                    at = at + 1 == track.size() ? 0 : at + 1;
                }
            }
        }
    } else if (drive && drive->Motor() && drive->HasDisk()) {
        writeActivity_[static_cast<size_t>(drive - drives_.data())] = true;
        std::vector<uint16_t> written(words);
        for (uint32_t i = 0; i < words; ++i) {
            written[i] = ReadChipWord(address);
            address += 2;
        }
        const std::vector<int> sectors = drive->WriteTrack(written);
        if (!sectors.empty() && diskWritten) {
            diskWritten(static_cast<int>(drive - drives_.data()), drive->Track(), sectors);
        }
    }
    if (events_) RecordDiskTransfer(now, startPointer, words, disk_.Writing(), drive);
    disk_.Finish();
    ++slotsVersion_;
    paula_.Request(Paula::kIntDskBlk);
}

void Machine::MouseMoved(int port, int dx, int dy)
{
    if (port < 0 || port > 1) return;
    mouseMode_[port] = true;
    const uint8_t x = static_cast<uint8_t>((joyCounter_[port] & 0xFF) + dx);
    const uint8_t y = static_cast<uint8_t>((joyCounter_[port] >> 8) + dy);
    joyCounter_[port] = static_cast<uint16_t>((y << 8) | x);
}

void Machine::SetButtons(int port, bool fire, bool second)
{
    if (port < 0 || port > 1) return;
    fire_[port] = fire;
    second_[port] = second;
}

void Machine::SetJoystick(int port, bool up, bool down, bool left, bool right)
{
    if (port < 0 || port > 1) return;
    mouseMode_[port] = false;
    // Right and left drive bits 1 and 9; down and up are those XOR bits 0 and 8.
    uint16_t value = 0;
    if (right) value |= 0x0002;
    if (left) value |= 0x0200;
    if (down != right) value |= 0x0001;
    if (up != left) value |= 0x0100;
    joyDirections_[port] = value;
}

// --- Registers ----------------------------------------------------------------------------------

uint16_t Machine::PeekCustom(uint32_t address) const
{
    const uint32_t offset = address & 0x1FE;
    const uint64_t position = Now() - frameStart_;
    const uint32_t line = static_cast<uint32_t>(position / kClocksPerLine);
    switch (offset) {
    case 0x000: return blitter_.LastD();
    case 0x002: {
        uint16_t value = agnus_.Dmacon();
        if (blitBusy_ && (!BlitFinished() || Now() < blitEnd_)) value |= 0x4000;
        if (blitter_.Zero()) value |= 0x2000;
        return value;
    }
    case 0x004: return static_cast<uint16_t>((longFrame_ ? 0x8000 : 0) | AgnusId() << 8 | ((line >> 8) & 1));
    case 0x006: return static_cast<uint16_t>(((line & 0xFF) << 8) | (position % kClocksPerLine));
    case 0x00A: return mouseMode_[0] ? joyCounter_[0] : joyDirections_[0];
    case 0x00C: return mouseMode_[1] ? joyCounter_[1] : joyDirections_[1];
    case 0x00E: return denise_.PeekClxdat();
    case 0x010: return paula_.Adkcon();
    case 0x01A: {
        FloppyDrive* drive = const_cast<Machine*>(this)->SelectedDrive();
        static const std::vector<uint16_t> kNoTrack;
        const bool spinning = drive && drive->Motor() && drive->HasDisk();
        return disk_.Dskbytr(Now(), spinning ? drive->TrackStream() : kNoTrack);
    }
    case 0x016: return paula_.Potgor(second_[0], second_[1]);
    case 0x018: return paula_.Serdatr();
    case 0x01C: return paula_.Intena();
    case 0x01E: return paula_.Intreq();
    case 0x07C: return denise_.DeniseId();
    default: {
        // Lisa's colour table reads back while BPLCON2's RDRAM is set.
        uint16_t colour = 0;
        if (offset >= 0x180 && offset < 0x1C0 && denise_.ReadAgaColour(static_cast<int>((offset - 0x180) / 2), colour))
            return colour;
        return 0;
    }
    }
}

uint16_t Machine::ReadCustom(uint32_t address)
{
    const uint32_t offset = address & 0x1FE;
    switch (offset) {
    case 0x00E: return denise_.ReadClxdat();
    case 0x002:
        // BLTBUSY as the blit stands now.
        AdvanceBlit(Now());
        return PeekCustom(address);
    case 0x088:
    case 0x08A:
        // Reading a strobe address strobes it too.
        copper_.WriteRegister(offset, 0, Now());
        Reschedule();
        return 0;
    default: return PeekCustom(address);
    }
}

bool Machine::CopperFetchBreak(void* context, uint32_t address)
{
    auto* machine = static_cast<Machine*>(context);
    if (!machine->debug_.WatchesCopper() || !machine->debug_.OnCopperFetch(address)) return false;
    machine->debugStopRequested_ = true;
    return true;
}

void Machine::WriteCustom(uint32_t address, uint16_t value)
{
    const uint32_t offset = address & 0x1FE;
    shadow_[offset / 2].value = value;
    WriteRegister(offset, value, Now());
}

void Machine::WriteRegister(uint32_t offset, uint16_t value, uint64_t now)
{
    // Registers that change which slots the DMA channels take.
    if (offset == 0x024 || (offset >= 0x08E && offset <= 0x096) || offset == 0x100 || offset == 0x1FC) ++slotsVersion_;
    if (events_) RecordRegisterWrite(offset, value, now);
    if (offset >= 0x180 && offset < 0x1C0) {
        if (Aga()) {
            int index = 0;
            bool low = false;
            if (!denise_.WriteAgaColour(static_cast<int>((offset - 0x180) / 2), value, index, low)) return;
            const uint64_t position = now - frameStart_;
            compositor_.AgaColourWritten(static_cast<int>(position / kClocksPerLine),
                                         static_cast<int>(position % kClocksPerLine), index, low, value);
            return;
        }
        denise_.WriteRegister(offset, value);
        const uint64_t position = now - frameStart_;
        compositor_.ColourWritten(static_cast<int>(position / kClocksPerLine),
                                  static_cast<int>(position % kClocksPerLine), static_cast<int>((offset - 0x180) / 2),
                                  value);
        return;
    }
    if (offset >= 0x0A0 && offset < 0x0E0) {
        paula_.WriteAudio(offset, value, now);
        Reschedule();
        return;
    }
    if (offset >= 0x040 && offset < 0x076) {
        if (blitter_.WriteRegister(offset, value) && (offset == 0x058 || offset == 0x05E)) StartBlit(now);
        return;
    }
    switch (offset) {
    case 0x02E:
    case 0x080:
    case 0x082:
    case 0x084:
    case 0x086:
    case 0x088:
    case 0x08A:
        copper_.WriteRegister(offset, value, now);
        Reschedule();
        return;
    case 0x030:
        paula_.WriteSerdat(value);
        if (serialLineStop_ && (value & 0xFF) == '\n') {
            serialLineStopped_ = true;
            if (inCpu_) {
                cpu_.RequestStop();
            } else {
                debugStopRequested_ = true;
            }
        }
        return;
    case 0x032: paula_.WriteSerper(value); return;
    case 0x034: paula_.WritePotgo(value); return;
    case 0x036: joyCounter_[0] = joyCounter_[1] = value; return;
    case 0x096:
        // A running blit takes its cycles up to the write under the DMA it had; after it, it holds
        // while its DMA is off and goes on where it stopped when the DMA is on again.
        AdvanceBlit(now);
        agnus_.WriteDmacon(value);
        if (blitBusy_ && !BlitFinished()) blitEnd_ = PredictBlitEnd();
        copper_.SetEnabled(agnus_.DmaEnabled(Agnus::kDmaCopper), now);
        paula_.SetAudioDma((agnus_.Dmacon() & Agnus::kDmaMaster) ? agnus_.Dmacon() & Agnus::kDmaAudio : 0, now);
        StartBlit(now);
        Reschedule();
        return;
    case 0x09A: paula_.WriteIntena(value); return;
    case 0x09C:
        paula_.WriteIntreq(value);
        // The CIAs and the IDE drive hold their lines while their own requests are pending.
        if (ciaA_.InterruptActive() || (HasIdePort() && ide_.InterruptActive())) paula_.Request(Paula::kIntPorts);
        if (ciaB_.InterruptActive()) paula_.Request(Paula::kIntExter);
        return;
    case 0x09E:
        paula_.WriteAdkcon(value, now);
        Reschedule();
        return;
    case 0x020: disk_.WritePointerHigh(value); return;
    case 0x022: disk_.WritePointerLow(value); return;
    case 0x024:
        diskAwaitingTrack_ = false;
        if (disk_.WriteLength(value)) {
            StartDiskDma(now);
        } else if (!(value & 0x8000)) {
            Reschedule();
        }
        return;
    case 0x07E: disk_.WriteSync(value); return;
    case 0x10C:
        // BPLCON4 changes the colours of the line from where Lisa takes it, as a colour write does.
        if (!denise_.WriteRegister(offset, value)) return;
        if (Aga()) {
            const uint64_t position = now - frameStart_;
            compositor_.AgaBplcon4Written(static_cast<int>(position / kClocksPerLine),
                                          static_cast<int>(position % kClocksPerLine), value);
        }
        return;
    case 0x1FC:
        // FMODE: Alice's fetch widths and Lisa's sprite and plane widths alike.
        agnus_.WriteRegister(offset, value);
        denise_.WriteRegister(offset, value);
        return;
    default: break;
    }
    if (agnus_.WriteRegister(offset, value)) return;
    denise_.WriteRegister(offset, value);
}

uint8_t Machine::PeekCia(uint32_t address) const
{
    const int chip = CiaSelected(address);
    if (chip < 0) return 0xFF;
    CatchUpCias();
    return (chip == 0 ? ciaA_ : ciaB_).Peek(static_cast<int>((address >> 8) & 0xF));
}

uint8_t Machine::ReadCia(uint32_t address)
{
    const int chip = CiaSelected(address);
    if (chip < 0) return 0xFF;
    SyncCias(Now());
    return (chip == 0 ? ciaA_ : ciaB_).Read(static_cast<int>((address >> 8) & 0xF));
}

void Machine::WriteCia(uint32_t address, uint8_t value)
{
    const int chip = CiaSelected(address);
    if (chip < 0) return;
    SyncCias(Now());
    const int reg = static_cast<int>((address >> 8) & 0xF);
    (chip == 0 ? ciaA_ : ciaB_).Write(reg, value);
    if ((reg >= 4 && reg <= 7) || reg >= 13) Reschedule();
    // A write of port B strobes the printer, which takes the byte and acknowledges it at once.
    if (chip == 0 && reg == 1 && parallelCapture_ && ciaA_.PortBDirection() == 0xFF) {
        constexpr size_t kParallelBuffer = 1 << 20;  // the host takes the bytes every frame
        if (parallelOut_.size() < kParallelBuffer) parallelOut_.push_back(ciaA_.PortBOutput());
        ciaA_.FlagPulse();
    }
}

size_t Machine::DrainParallel(uint8_t* out, size_t capacity)
{
    const size_t count = std::min(capacity, parallelOut_.size());
    std::copy_n(parallelOut_.begin(), count, out);
    parallelOut_.erase(parallelOut_.begin(), parallelOut_.begin() + static_cast<long>(count));
    return count;
}

// --- Chip state for the debugger -----------------------------------------------------------------

std::vector<ChipField> Machine::DescribeChip(const char* name)
{
    const std::string which = name ? name : "";
    CatchUpCias();
    if (which == "CIA-A") return vsl::builtin::DescribeChip(ciaA_);
    if (which == "CIA-B") return vsl::builtin::DescribeChip(ciaB_);
    if (which == "Agnus") return vsl::builtin::DescribeChip(agnus_);
    if (which == "Copper") return vsl::builtin::DescribeChip(copper_);
    if (which == "Blitter") return vsl::builtin::DescribeChip(blitter_);
    if (which == "Denise") return vsl::builtin::DescribeChip(denise_);
    if (which == "Paula") return vsl::builtin::DescribeChip(paula_);
    if (which == "Disk") return vsl::builtin::DescribeChip(disk_);
    return {};
}

std::vector<uint8_t> Machine::SaveChips()
{
    CatchUpCias();
    std::vector<uint8_t> bytes;
    SaveChip(ciaA_, bytes);
    SaveChip(ciaB_, bytes);
    SaveChip(agnus_, bytes);
    SaveChip(copper_, bytes);
    SaveChip(blitter_, bytes);
    SaveChip(denise_, bytes);
    SaveChip(paula_, bytes);
    SaveChip(disk_, bytes);
    return bytes;
}

size_t Machine::SavedChipsSize()
{
    CatchUpCias();
    chipfields::Sizer sizer;
    ciaA_.VisitFields(sizer);
    ciaB_.VisitFields(sizer);
    agnus_.VisitFields(sizer);
    copper_.VisitFields(sizer);
    blitter_.VisitFields(sizer);
    denise_.VisitFields(sizer);
    paula_.VisitFields(sizer);
    disk_.VisitFields(sizer);
    return sizer.bytes;
}

bool Machine::LoadChips(const uint8_t* bytes, size_t size)
{
    size_t offset = 0;
    auto load = [&](auto& chip) {
        size_t used = 0;
        const bool ok = LoadChip(chip, bytes + offset, size - offset, &used);
        offset += used;
        return ok;
    };
    ++slotsVersion_;
    NoteUnseenSlotChange();
    // The CIAs come as they were at the state's last pass over the events, with the clock they were
    // counted to (the machine's fields, loaded after).
    ciaShownAt_ = 0;
    ciaEventStale_ = true;
    return load(ciaA_) && load(ciaB_) && load(agnus_) && load(copper_) && load(blitter_) && load(denise_) &&
           load(paula_) && load(disk_) && offset == size;
}

// --- Memory -------------------------------------------------------------------------------------

uint8_t* Machine::HostByte(uint32_t address)
{
    cpu_.NoteWritten(address & 0xFFFFFF, 1);
    return HostByteUnmarked(address);
}

uint8_t* Machine::HostByteUnmarked(uint32_t address)
{
    if (A4000() && !fast_.empty() && address - FastBase() < fast_.size()) return &fast_[address - FastBase()];
    if (A4000() && address > 0xFFFFFF) return nullptr;
    address &= 0xFFFFFF;
    if (address < kChipWindow) return &chip_[address % config_.chipBytes];
    if (!A4000() && address >= kFastBase && address - kFastBase < fast_.size()) return &fast_[address - kFastBase];
    if (address >= kSlowBase && address - kSlowBase < slow_.size()) return &slow_[address - kSlowBase];
    if (address >= kRangerBase && address - kRangerBase < ranger_.size()) return &ranger_[address - kRangerBase];
    if (address >= kExtendedBase && address - kExtendedBase < extended_.size())
        return &extended_[address - kExtendedBase];
    if (address >= kRomBase) return &rom_[address - kRomBase];
    if (address - DebugResources::kRomBase < debugRom_.size()) return &debugRom_[address - DebugResources::kRomBase];
    return nullptr;
}

uint16_t Machine::PeekWord(uint32_t address) const
{
    address &= A4000() ? 0xFFFFFFFE : 0xFFFFFE;
    const uint8_t* p = nullptr;
    if (overlay_ && address < kRomSize) {
        p = &rom_[address];
    } else {
        p = const_cast<Machine*>(this)->HostByteUnmarked(address);
    }
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

void Machine::AttachDriveBoard(DriveBoard* board)
{
    driveBoard_ = board;
    if (driveBoard_) driveBoard_->Reset();
}

uint8_t Machine::BusRead8(void* context, uint32_t address)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();  // what it does may change what the chip view answers
    // Above 16 MiB (a 32-bit CPU's), nothing answers but the memory the CPU maps itself: Zorro III
    // space without boards reads 0, as the A4000's does.
    if (address > 0xFFFFFF) return 0;
    address &= 0xFFFFFF;
    if (machine->fastBoard_.Claims(address)) return machine->fastBoard_.Read8(address);
    if (machine->HasGayle() && Gayle::Claims(address)) return machine->gayle_.ReadId();
    if (machine->driveBoard_ && machine->driveBoard_->Claims(address)) return machine->driveBoard_->Read8(address);
    if ((address & 0xFF0000) == 0xBF0000) return machine->ReadCia(address);
    if ((address & 0xFFF000) == kCustomBase) {
        const uint16_t word = machine->ReadCustom(address & ~1u);
        return static_cast<uint8_t>((address & 1) ? word : word >> 8);
    }
    if (machine->HasIdePort() && machine->ide_.Claims(address)) return machine->ide_.Read8(address, machine->Now());
    return 0;
}

uint16_t Machine::BusRead16(void* context, uint32_t address)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    if (address > 0xFFFFFF) return 0;
    address &= 0xFFFFFF;
    if (machine->fastBoard_.Claims(address)) {
        return static_cast<uint16_t>(machine->fastBoard_.Read8(address & ~1u) << 8 |
                                     machine->fastBoard_.Read8(address | 1));
    }
    if (machine->HasGayle() && Gayle::Claims(address)) {
        const uint8_t bit = machine->gayle_.ReadId();
        return static_cast<uint16_t>(bit << 8 | bit);
    }
    if (machine->driveBoard_ && machine->driveBoard_->Claims(address)) return machine->driveBoard_->Read16(address);
    if ((address & 0xFF0000) == 0xBF0000) {
        return static_cast<uint16_t>((machine->ReadCia(address) << 8) | machine->ReadCia(address | 1));
    }
    if ((address & 0xFFF000) == kCustomBase) return machine->ReadCustom(address);
    if (machine->HasIdePort() && machine->ide_.Claims(address)) return machine->ide_.Read16(address, machine->Now());
    return 0;
}

void Machine::BusWrite8(void* context, uint32_t address, uint8_t value)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    if (address > 0xFFFFFF) return;
    address &= 0xFFFFFF;
    if (machine->fastBoard_.Claims(address)) {
        machine->fastBoard_.Write8(address, value);
    } else if (machine->HasGayle() && Gayle::Claims(address)) {
        machine->gayle_.WriteId();
    } else if (machine->driveBoard_ && machine->driveBoard_->Claims(address)) {
        machine->driveBoard_->Write8(address, value);
    } else if (machine->overlay_ && address < kRomSize) {
        machine->cpu_.NoteWritten(address % machine->config_.chipBytes, 1);
        machine->chip_[address % machine->config_.chipBytes] = value;
    } else if ((address & 0xFF0000) == 0xBF0000) {
        machine->WriteCia(address, value);
    } else if ((address & 0xFFF000) == kCustomBase) {
        // A byte write reaches both halves of the register.
        machine->WriteCustom(address & ~1u, static_cast<uint16_t>((value << 8) | value));
    } else if (machine->HasIdePort() && machine->ide_.Claims(address)) {
        machine->ide_.Write8(address, value, machine->Now());
    }
}

void Machine::BusWrite16(void* context, uint32_t address, uint16_t value)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    if (address > 0xFFFFFF) return;
    address &= 0xFFFFFF;
    if (machine->fastBoard_.Claims(address)) {
        machine->fastBoard_.Write8(address & ~1u, static_cast<uint8_t>(value >> 8));
    } else if (machine->HasGayle() && Gayle::Claims(address)) {
        machine->gayle_.WriteId();
    } else if (machine->driveBoard_ && machine->driveBoard_->Claims(address)) {
        machine->driveBoard_->Write16(address, value);
        // A CD read at the drive's speed holds the processor (two cycles a colour clock).
        if (const uint64_t busy = machine->driveBoard_->TakeBusyClocks())
            machine->cpu_.AddCycles(static_cast<int>(std::min<uint64_t>(busy * 2, 1u << 30)));
    } else if (machine->overlay_ && address < kRomSize) {
        machine->cpu_.NoteWritten(address % machine->config_.chipBytes, 2);
        uint8_t* p = &machine->chip_[address % machine->config_.chipBytes];
        p[0] = static_cast<uint8_t>(value >> 8);
        p[1] = static_cast<uint8_t>(value);
    } else if ((address & 0xFF0000) == 0xBF0000) {
        machine->WriteCia(address, static_cast<uint8_t>(value >> 8));
        machine->WriteCia(address | 1, static_cast<uint8_t>(value));
    } else if ((address & 0xFFF000) == kCustomBase) {
        machine->WriteCustom(address, value);
    } else if (machine->HasIdePort() && machine->ide_.Claims(address)) {
        machine->ide_.Write16(address, value, machine->Now());
    }
}

void Machine::BusReset(void* context)
{
    auto* machine = static_cast<Machine*>(context);
    ++machine->busResets_;
    machine->cpu_.CloseChipView();
    machine->ResetChips();
    machine->SetOverlay(true);
    machine->fastBoard_.Reset();
    machine->gayle_.Reset();
    machine->ide_.Reset();
    if (machine->driveBoard_) machine->driveBoard_->Reset();
}

// --- One-shot breakpoint ------------------------------------------------------------------------

bool Machine::ArmOneShot(uint32_t address, uint32_t budget)
{
    if (budget == 0) return false;
    oneShot_ = {kOneShotArmed, address & AddressMask(), budget, 0, 0};
    RefreshCpuHooks();
    return true;
}

void Machine::CancelOneShot()
{
    oneShot_ = {};
    RefreshCpuHooks();
}

int Machine::OneShotStatus(uint32_t* stopAddress, uint32_t* progress) const
{
    if (stopAddress) *stopAddress = oneShot_.stopAddress;
    if (progress) *progress = oneShot_.progress;
    return oneShot_.status;
}

bool Machine::InstructionHook(void* context, M68000&, uint32_t pc)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    if (machine->cpuTrace_) machine->TraceInstruction(pc);
    OneShot& shot = machine->oneShot_;
    if (shot.status == kOneShotArmed) {
        const bool hit = (pc & machine->AddressMask()) == shot.address;
        if (hit || ++shot.progress >= shot.budget) {
            shot.status = hit ? kOneShotHit : kOneShotBudgetSpent;
            shot.stopAddress = pc;
            machine->debug_.OneShotReached();
            machine->RefreshCpuHooks();
            return true;
        }
    }
    if (!machine->debug_.OnInstruction(*machine, pc)) return false;
    machine->RefreshCpuHooks();
    return true;
}

uint32_t Machine::MemoryHook(void* context, M68000&, const M68000MemoryAccess& access)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    return machine->debug_.OnMemory(*machine, access);
}

bool Machine::ExceptionHook(void* context, M68000& cpu, int vector, uint32_t pc)
{
    // The frame starts with the stacked SR at the handler's stack pointer; its size is the
    // processor's (on a 68020 its format word says it: an interrupt taken on the master stack leaves
    // a throwaway frame on the interrupt stack, where the handler runs and its RTE returns).
    auto* machine = static_cast<Machine*>(context);
    const M68000Registers regs = cpu.Registers();
    machine->cpu_.CloseChipView();
    const uint32_t at = regs.a[7];
    const bool fromUser = (machine->PeekWord(at) & 0x2000) == 0;
    const uint32_t frame = M68000::FrameBytes(cpu.Model(), machine->PeekWord(at + 6));
    return machine->debug_.OnException(vector, pc, at + frame, fromUser, regs.usp);
}

bool Machine::LineAHook(void* context, M68000& cpu, uint32_t pc, uint16_t opcode)
{
    auto* machine = static_cast<Machine*>(context);
    machine->cpu_.CloseChipView();
    if (machine->debugRom_.empty() || pc != DebugResources::kGateAddress || opcode != DebugResources::kGateOpcode)
        return false;
    M68000Registers regs = cpu.Registers();
    regs.d[0] = machine->resources_.Call(regs.d[0], regs.a[0], [machine](uint32_t address) {
        return static_cast<uint8_t>(machine->PeekWord(address) >> ((address & 1) ? 0 : 8));
    });
    cpu.SetRegisters(regs);
    return true;
}

void Machine::SetBlitVis(bool on)
{
    if (on != blitVis_.On()) blitVis_.Enable(on, chipMask_ + 1);
}

void Machine::RestartBlitVis()
{
    if (blitVis_.On()) blitVis_.Enable(true, chipMask_ + 1);
}

void Machine::SetDisplayOptions(const DisplayOptions& options)
{
    displayOptions_ = options;
    compositor_.SetPaletteVis(options.paletteVis);
    denise_.SetFineScroll(options.fineScroll);
}

void Machine::SetDebugBootRom(bool on)
{
    if (on == DebugBootRom()) return;
    if (on) {
        debugRom_ = DebugResources::RomImage();
    } else {
        debugRom_.clear();
        debugRom_.shrink_to_fit();
    }
    MapMemory();
}

void Machine::RefreshCpuHooks()
{
    const bool every = cpuTrace_ || oneShot_.status == kOneShotArmed || debug_.EveryInstruction();
    const std::vector<uint32_t> code = every ? std::vector<uint32_t>() : debug_.CodeAddresses();
    cpu_.SetInstructionHookAddresses(code.data(), code.size());
    const bool instructions = every || !code.empty();
    cpu_.SetInstructionHook(instructions ? &Machine::InstructionHook : nullptr, instructions ? this : nullptr);
    const std::vector<M68000::AddressRange> ranges = debug_.DataRanges();
    cpu_.SetMemoryHookRanges(ranges.data(), ranges.size());
    cpu_.SetMemoryHook(ranges.empty() ? nullptr : &Machine::MemoryHook, ranges.empty() ? nullptr : this);
    cpu_.SetExceptionHook(debug_.WantsExceptions() ? &Machine::ExceptionHook : nullptr, this);
}

bool Machine::DebugCommand(const std::string& text, std::string& out)
{
    const bool ok = debug_.Command(*this, text, out);
    RefreshCpuHooks();
    return ok;
}

uint64_t Machine::BeamBreakClock() const
{
    if (debug_.BeamLine() < 0 || debug_.ChipBreaksHeld()) return kNever;
    uint64_t at = frameStart_ + static_cast<uint64_t>(debug_.BeamLine()) * kClocksPerLine +
                  static_cast<uint64_t>(debug_.BeamCycle());
    if (at < clock_ || at == beamDone_) at += kClocksPerFrame;
    return at;
}

}  // namespace vsl::builtin
