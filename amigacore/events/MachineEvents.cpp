// The machine's side of the per-frame event logs: what each chip event puts into the log. Each of
// these runs only while a log is attached, so a machine without one pays a single test per event.

#include "amigacore/Machine.h"
#include "amigacore/disasm/M68kDisassembler.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vsl::builtin {

namespace {

// Instruction lengths by first word: on the 68000 the first word alone fixes the length (extension
// words never add more), so each opcode is measured once by the disassembler and remembered.
uint8_t InstructionLength(uint16_t opcode)
{
    // Zero marks an opcode not measured yet. The table is static, so all machines share it.
    static std::array<uint8_t, 65536> lengths{};
    uint8_t& length = lengths[opcode];
    if (length == 0) {
        // The disassembler sees the opcode at address 0 and zeros after it, which is enough
        // because only the length is used.
        const auto read = [opcode](uint32_t address) { return address == 0 ? opcode : static_cast<uint16_t>(0); };
        length = static_cast<uint8_t>(M68kDisassembler::Disassemble(0, read).length);
    }
    return length;
}

// The blitter's registers as its field list describes them, gathered without building texts.
struct BlitterSnapshot {
    uint16_t con0 = 0, con1 = 0, afwm = 0, alwm = 0, size = 0;
    // This order is the one BlitStarting relies on when it picks entries by index; `mod` follows
    // it too, and `dat` has the same order without D.
    std::array<uint32_t, 4> pt{};  // C, B, A, D
    std::array<uint16_t, 4> mod{};
    std::array<uint16_t, 3> dat{};

    // The blitter's VisitFields calls this with each field's name and value; names not listed here
    // are ignored.
    template <typename T>
    void operator()(const char* name, T& value)
    {
        // The choice is made at compile time because a plain integer has no begin() and the array
        // branch would not compile for it.
        if constexpr (std::is_integral_v<T>) {
            if (!std::strcmp(name, "BLTCON0")) con0 = static_cast<uint16_t>(value);
            if (!std::strcmp(name, "BLTCON1")) con1 = static_cast<uint16_t>(value);
            if (!std::strcmp(name, "BLTAFWM")) afwm = static_cast<uint16_t>(value);
            if (!std::strcmp(name, "BLTALWM")) alwm = static_cast<uint16_t>(value);
            if (!std::strcmp(name, "BLTSIZE")) size = static_cast<uint16_t>(value);
        } else {
            if (!std::strcmp(name, "BLTPT")) std::copy(value.begin(), value.end(), pt.begin());
            if (!std::strcmp(name, "BLTMOD")) std::copy(value.begin(), value.end(), mod.begin());
            if (!std::strcmp(name, "BLTDAT")) std::copy(value.begin(), value.end(), dat.begin());
        }
    }
};

}  // namespace

void Machine::SetEventLog(EventLog* log)
{
    // `events_` must be set before SetCpuTrace runs at the end, since that call allows tracing
    // only with a log attached. The log also takes over the machine's frame start here, so that
    // both count lines from the same clock.
    events_ = log;
    if (log) {
        log->SetFrameStart(frameStart_);
        copper_.executed = &Machine::CopperExecuted;
        copper_.executedContext = this;
    } else {
        copper_.executed = nullptr;
        copper_.executedContext = nullptr;
        // Without a log no end marker can be written, so the open wait is forgotten; a log
        // attached later gets a new start marker if the CPU is still stopped.
        idleOpen_ = false;
    }
    SetCpuTrace(log && log->cpuTrace);
}

void Machine::SetCpuTrace(bool on)
{
    // Tracing needs both the request and a log. The request is copied into the log, where
    // SetEventLog reads it back when that log is attached again.
    cpuTrace_ = on && events_;
    if (events_) events_->cpuTrace = on;
    UpdateInstructionHook();
}

void Machine::UpdateInstructionHook()
{
    RefreshCpuHooks();
}

// Static, so that it can serve as the copper's plain function callback; SetEventLog passes the
// machine as `context`.
void Machine::CopperExecuted(void* context, uint32_t address, uint16_t first, uint16_t second, uint64_t at)
{
    auto* machine = static_cast<Machine*>(context);
    // Time and address are kept before the cap is tested, because RecordRegisterWrite uses them
    // for the copper's own writes even when the copper list is full.
    machine->copperTime_ = at;
    machine->copperAddress_ = address;
    EventLog* log = machine->events_;
    if (!log) return;
    auto& records = log->Current().copper;
    if (records.size() >= EventLog::kMaxCopper) return;
    CopperRecord r{};
    int32_t cycle = 0;
    log->Stamp(at, r.line, r.clock, cycle);
    r.cycle = cycle;
    r.address = address;
    r.first = first;
    r.second = second;
    r.list = machine->copperList_;
    records.push_back(r);
}

// Uses `events_` without a test, so a log must be attached. A full register list does not end the
// method: the pointer lists have caps of their own, and the copper list number must still be
// followed.
void Machine::RecordRegisterWrite(uint32_t offset, uint16_t value, uint64_t now)
{
    EventLog::Frame& frame = events_->Current();
    // A copper write takes the clock of its instruction, so it lines up with the matching copper
    // record.
    const uint64_t at = copperWriting_ ? copperTime_ : now;
    uint16_t line = 0, clock = 0;
    int32_t cycle = 0;
    events_->Stamp(at, line, clock, cycle);
    if (frame.regWrites.size() < EventLog::kMaxRegWrites) {
        RegWriteRecord r{};
        r.line = line;
        r.clock = clock;
        r.cycle = cycle;
        r.offset = static_cast<uint16_t>(offset);
        r.value = value;
        r.pc = copperWriting_ ? copperAddress_ : cpu_.InstructionPc();
        r.byCopper = copperWriting_ ? 1 : 0;
        frame.regWrites.push_back(r);
    }
    auto reg = [this](uint32_t o) { return shadow_[(o / 2) & 0xFF].value; };
    // Six plane pointers, or eight on the AGA chips (BPL7PT and BPL8PT at $0F8-$0FE).
    const uint32_t pointersEnd = Aga() ? 0x100 : 0x0F8;
    if (offset >= 0x0E0 && offset < pointersEnd && frame.bplpt.size() < EventLog::kMaxBplpt) {
        // Pointers are pairs of words with the high one first. A write to $0E6 gives high = $0E4
        // and plane (0x0E6 - 0x0E0) / 4 = 1, so a write to either half records the whole pointer.
        const uint32_t high = offset & ~3u;
        BplptRecord r{};
        r.line = line;
        r.cycle = cycle;
        r.plane = static_cast<uint8_t>((offset - 0x0E0) / 4);
        // Both halves come from `shadow_`, which must already hold the written value for this to
        // be the pointer after the write. The mask keeps an even address within 2 MB.
        r.pointer = (static_cast<uint32_t>(reg(high)) << 16 | reg(high + 2)) & 0x1FFFFE;
        r.bplcon0 = denise_.Bplcon0();
        r.ddfstrt = reg(0x092);
        r.ddfstop = reg(0x094);
        frame.bplpt.push_back(r);
    }
    if (offset >= 0x120 && offset < 0x140 && frame.sprpt.size() < EventLog::kMaxSprpt) {
        // As for the planes: a write to $12A gives high = $128 and sprite 2.
        const uint32_t high = offset & ~3u;
        SprptRecord r{};
        r.line = line;
        r.cycle = cycle;
        r.sprite = static_cast<uint8_t>((offset - 0x120) / 4);
        r.pointer = (static_cast<uint32_t>(reg(high)) << 16 | reg(high + 2)) & 0x1FFFFE;
        frame.sprpt.push_back(r);
        SpriteColours colours{};
        for (int i = 0; i < 16; ++i) colours.colour[i] = denise_.Color(16 + i);
        // Pushed under the same test as the pointer, so entry n of both lists belongs to the same
        // write.
        frame.spriteColours.push_back(colours);
    }
    // Writing COPJMP1 or COPJMP2 restarts the copper whatever the value, so the offset alone tells
    // which list the following copper records belong to.
    if (offset == 0x088) copperList_ = 1;
    if (offset == 0x08A) copperList_ = 2;
}

BlitRecord Machine::BlitStarting(uint64_t now)
{
    // Registers are read before the blit changes them, so the record shows what the program set
    // up. The caller keeps the record and hands it to BlitRecorded.
    BlitterSnapshot b;
    blitter_.VisitFields(b);
    BlitRecord r{};
    int32_t cycle = 0;
    events_->Stamp(now, r.line, r.clock, cycle);
    r.startCycle = cycle;
    r.cpt = b.pt[0];
    r.bpt = b.pt[1];
    r.apt = b.pt[2];
    r.dpt = b.pt[3];
    r.bltcon0 = b.con0;
    r.bltcon1 = b.con1;
    r.height = static_cast<uint16_t>(blitter_.Height());
    r.width = static_cast<uint16_t>(blitter_.Width());
    r.firstMask = b.afwm;
    r.lastMask = b.alwm;
    r.cmod = static_cast<int16_t>(b.mod[0]);
    r.bmod = static_cast<int16_t>(b.mod[1]);
    r.amod = static_cast<int16_t>(b.mod[2]);
    r.dmod = static_cast<int16_t>(b.mod[3]);
    r.cdat = b.dat[0];
    r.bdat = b.dat[1];
    r.adat = b.dat[2];
    r.byCopper = copperWriting_ ? 1 : 0;
    // Where this blit's words will begin; BlitRecorded gets the count from how far the list has
    // grown since.
    r.firstWord = static_cast<uint32_t>(events_->Current().blitWords.size());
    return r;
}

void Machine::BlitRecorded(BlitRecord& r, uint64_t now, uint64_t end)
{
    EventLog::Frame& frame = events_->Current();
    // The end as known at the start; BlitEnded puts the true one in once the blit has ended.
    r.endCycle = static_cast<int32_t>(static_cast<uint32_t>(end));
    // With firstWord 100 and 140 words now in the list, the blit wrote 40. Words dropped at the
    // cap are not counted.
    r.wordCount = static_cast<uint32_t>(frame.blitWords.size()) - r.firstWord;
    if (r.wordCount == 0) r.firstWord = 0;
    // The blit's number in its frame, from 1 (0 would read as no blit at all).
    r.profile = static_cast<int32_t>(frame.blits.size() + 1);
    // Stays -1 when the list is full, so BlitEnded does not change another blit's record.
    blitRecord_ = -1;
    if (frame.blits.size() < EventLog::kMaxBlits) {
        blitRecord_ = static_cast<int32_t>(frame.blits.size());
        blitRecordFrame_ = frameStart_;
        frame.blits.push_back(r);
    }
    // The blit's slots are booked as it takes them; its first one carries the event.
    events_->UseSlot(now, kSlotFree, 0, true);
}

void Machine::BlitEnded(uint64_t end)
{
    // The index is valid only in the frame that stored the record. A blit that runs on into the
    // next frame keeps the end estimated at its start.
    if (!events_ || blitRecord_ < 0 || blitRecordFrame_ != frameStart_) return;
    auto& blits = events_->Current().blits;
    if (static_cast<size_t>(blitRecord_) < blits.size())
        blits[static_cast<size_t>(blitRecord_)].endCycle = static_cast<int32_t>(static_cast<uint32_t>(end));
    blitRecord_ = -1;
}

void Machine::RecordBlitWord(uint32_t address, uint16_t value)
{
    auto& words = events_->Current().blitWords;
    if (words.size() < EventLog::kMaxBlitWords) words.push_back({address & 0x1FFFFE, value, 0});
}

void Machine::RecordIdle(uint64_t at, bool start)
{
    // Set before the cap is tested, so FollowIdle keeps pairing starts and ends even when markers
    // are dropped.
    idleOpen_ = start;
    auto& records = events_->Current().idle;
    if (records.size() >= EventLog::kMaxIdle) return;
    IdleRecord r{};
    events_->Stamp(at, r.line, r.clock, r.cycle);
    r.start = start ? 1 : 0;
    records.push_back(r);
}

void Machine::FollowIdle(uint64_t sliceStart)
{
    auto clockOf = [this](uint64_t cycles) {
        // Two CPU cycles make one colour clock once the offset is taken off. The result is held at
        // the frame start, so a STOP from an earlier frame is not stamped before this one.
        const int64_t clock = (static_cast<int64_t>(cycles) - cpuCycleOffset_) / 2;
        return static_cast<uint64_t>(std::max<int64_t>(clock, static_cast<int64_t>(frameStart_)));
    };
    // An interrupt woke the CPU as the slice began (and it may have stopped again since).
    if (idleOpen_ && (!cpu_.Stopped() || cpu_.StopCycle() != idleStopCycle_)) RecordIdle(clockOf(sliceStart), false);
    // Tested after the wait above is closed, so a CPU that woke and stopped again gets an end and
    // a new start in one call. `idleStopCycle_` tells one STOP from the next.
    if (!idleOpen_ && cpu_.Stopped()) {
        idleStopCycle_ = cpu_.StopCycle();
        RecordIdle(clockOf(idleStopCycle_), true);
    }
}

void Machine::TraceInstruction(uint32_t pc)
{
    auto& trace = events_->Current().cpuTrace;
    if (trace.size() >= EventLog::kMaxCpuTrace) return;
    trace.emplace_back();
    CpuTraceRecord& r = trace.back();
    events_->Stamp(Now(), r.line, r.clock, r.cycle);
    r.pc = pc;
    r.reserved = 0;
    for (int i = 0; i < 5; ++i) {
        // Five words fill the ten bytes, high byte first: $4E71 is stored as 4E, 71. They are read
        // whatever the instruction's length, which `length` gives.
        const uint16_t word = cpu_.PeekWord(pc + 2 * static_cast<uint32_t>(i));
        r.bytes[2 * i] = static_cast<uint8_t>(word >> 8);
        r.bytes[2 * i + 1] = static_cast<uint8_t>(word);
    }
    // Only the 68000 can use the table by first word; other models are disassembled anew at each
    // instruction.
    if (cpu_.Model() == M68000Model::MC68000) {
        r.length = InstructionLength(static_cast<uint16_t>(r.bytes[0] << 8 | r.bytes[1]));
    } else {
        // A 68020 instruction's length depends on its extension words; the record holds up to 10 bytes.
        const auto read = [this](uint32_t address) { return cpu_.PeekWord(address); };
        const uint32_t length = M68kDisassembler::Disassemble(pc, read, nullptr, M68kDisassembler::Cpu::MC68020).length;
        r.length = static_cast<uint8_t>(std::min<uint32_t>(length, sizeof r.bytes));
    }
    const M68000Registers regs = cpu_.Registers();
    std::copy(regs.d.begin(), regs.d.end(), r.d);
    std::copy(regs.a.begin(), regs.a.end(), r.a);
    r.sr = regs.sr;
}

void Machine::RecordLineSlots(int line, const DmaSlots::Line& slots)
{
    const uint64_t lineStart = frameStart_ + static_cast<uint64_t>(line) * kClocksPerLine;
    // 227 of the row's 228 slots are passed, so the last one stays free.
    events_->UseLineSlots(lineStart, slots.data(), kClocksPerLine);
}

void Machine::RecordDiskTransfer(uint64_t now, uint32_t startPointer, uint32_t words, bool writing,
                                 const FloppyDrive* drive)
{
    auto& records = events_->Current().diskDma;
    // Leaving here takes no sequence number and keeps no payload, so a dropped transfer cannot
    // push out the bytes of a recorded one.
    if (records.size() >= EventLog::kMaxDiskDma) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(words) * 2);
    for (uint32_t i = 0; i < words; ++i) {
        // The data is copied from chip RAM now, since the program may overwrite the buffer before
        // the frontend asks for it.
        const uint16_t word = ReadChipWord(startPointer + 2 * i);
        bytes[2 * i] = static_cast<uint8_t>(word >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(word);
    }
    DiskDmaRecord r{};
    // Must come before KeepDiskPayload, which uses the current sequence number as its handle; the
    // record's sequence and handle are therefore equal.
    r.sequence = events_->NextDiskSequence();
    r.armedCycle = static_cast<uint32_t>(diskArmed_);
    r.endCycle = static_cast<uint32_t>(now);
    r.pc = diskArmedPc_;
    r.byCopper = diskArmedByCopper_ ? 1 : 0;
    r.direction = writing ? 3 : 1;
    // The drive number is the pointer's distance from the first drive, so `drive` must point into
    // `drives_`. With null, the drive noted at arming is used, and cylinder and side read 0.
    r.drive = drive ? static_cast<uint8_t>(drive - drives_.data()) : diskArmedDrive_;
    r.cylinder = drive ? static_cast<uint8_t>(drive->Cylinder()) : 0;
    r.side = drive ? static_cast<uint8_t>(drive->Side()) : 0;
    r.startPointer = startPointer;
    r.endPointer = startPointer + words * 2;
    r.dsklen = shadow_[0x024 / 2].value;
    r.words = static_cast<uint16_t>(words);
    // The size is taken before the bytes are moved into the log, because the vector cannot be
    // relied on to hold them afterwards.
    r.payloadSize = static_cast<uint32_t>(bytes.size());
    r.payloadHandle = events_->KeepDiskPayload(std::move(bytes));
    records.push_back(r);
}

}  // namespace vsl::builtin
