/*
 * Holds the CPU's state and settings, while instruction execution itself goes to M68000Ops. The
 * owner picks a model, lays the memory maps and bus, calls Reset and then runs Execute or Step.
 * Mapping calls fill the page tables, from which RebuildDataPages derives the tables and windows
 * that data accesses use, so a change to maps, bus or memory hook has to end in a rebuild. Setters
 * that touch interrupts, hooks or registers finish with UpdateAttention, so that the run loop
 * notices the change. Throughout, pc_ runs 4 bytes ahead of the instruction to execute.
 */
#include "amigacore/cpu/M68000.h"

#include <algorithm>
#include <iterator>

#include "amigacore/cpu/M68000Ops.h"

#include <utility>

namespace vsl::builtin {

M68000::M68000()
{
    bus_ = M68000Bus{};
    M68000Ops::FillDispatch(*this);
}

// The instruction table and the FPU both depend on the model, so they are replaced together. CPU
// registers keep their values, and setting the current model again does nothing, not even an FPU
// reset.
void M68000::SetModel(M68000Model model)
{
    if (model == model_) return;
    model_ = model;
    fpu_.SetModel(model == M68000Model::MC68030   ? FpuModel::MC68882
                  : model == M68000Model::MC68040 ? FpuModel::MC68040
                                                  : FpuModel::None);
    fpu_.Reset();
    M68000Ops::FillDispatch(*this);
    RebuildDataPages();  // the window may lie above 16 MiB on a 32-bit CPU only
}

void M68000::SetBus(const M68000Bus& bus)
{
    bus_ = bus;
    // The view holds pointers into tables owned by the previous bus. The empty view has span 0, so
    // cycles go to chipWait until a new view is set.
    chipView_ = {};
    chipLongFirsts_ = 0;
    // Whether a shared page counts as hooked depends on bus_.chipWait, so a new bus needs the data
    // tables rebuilt even though no mapping changed.
    MapChanged();
}

void M68000::MapMemory(uint32_t start, uint32_t length, uint8_t* host, bool writable)
{
    for (uint32_t off = 0; off < length; off += kPageSize) {
        // The mask wraps a range past the top of the 24-bit space: start 0xFF0000 with length
        // 0x20000 fills page 255, then page 0.
        uint32_t page = ((start + off) & kAddressMask) >> kPageBits;
        readPages_[page] = host ? host + off : nullptr;
        writePages_[page] = host && writable ? host + off : nullptr;
    }
    MapChanged();
}

// Regions are identified by their exact start address. With all slots in use, a new start leaves
// the table as it was, while an existing start can still be replaced or removed.
void M68000::MapHighMemory(uint32_t start, uint32_t length, uint8_t* host, bool writable)
{
    size_t at = 0;
    while (at < highCount_ && high_[at].start != start) ++at;
    if (!host || length == 0) {
        if (at < highCount_) {
            // Closes the gap, because lookups scan just the first highCount_ entries and expect no
            // holes among them.
            std::move(high_.begin() + long(at) + 1, high_.begin() + long(highCount_), high_.begin() + long(at));
            high_[--highCount_] = {};
        }
    } else if (at < highCount_ || highCount_ < kHighRegions) {
        if (at == highCount_) ++highCount_;
        high_[at] = {start, length, host, writable};
    }
    MapChanged();
}

void M68000::SetChipBus(uint32_t start, uint32_t length, bool shared)
{
    for (uint32_t off = 0; off < length; off += kPageSize)
        chipPages_[((start + off) & kAddressMask) >> kPageBits] = shared;
    MapChanged();
}

void M68000::ForgetFetchBlocks()
{
    fetchPage_ = kNoFetchPage;
    fetchEnd_ = 0;
    fetchStart_ = kNoFetchStart;
    hookFetchPage_ = kNoFetchPage;
    sharedFetchPage_ = kNoFetchPage;
    for (RecentBlock& block : recentBlocks_) block = {};
}

void M68000::MapChanged()
{
    // Fetch blocks are dropped even during a hold, since they cache host addresses that the new
    // map may have made stale. Only the data tables wait, so during a hold they still describe the
    // old map.
    ForgetFetchBlocks();
    if (mapHeld_) {
        mapRebuildOwed_ = true;
        return;
    }
    RebuildDataPages();
}

void M68000::HoldMapRebuild(bool hold)
{
    mapHeld_ = hold;
    if (hold || !mapRebuildOwed_) return;
    mapRebuildOwed_ = false;
    RebuildDataPages();
}

// A null entry in the data tables sends the access down the slow path. The windows must be
// computed after the loop, as they bypass the page tables and would otherwise reach past a hook or
// a bus wait.
void M68000::RebuildDataPages()
{
    for (uint32_t page = 0; page < kPageCount; ++page) {
        const bool hooked =
            (memHook_ && (!memPagesFiltered_ || memPages_[page])) || (bus_.chipWait && chipPages_[page]);
        dataReadPages_[page] = hooked ? nullptr : readPages_[page];
        dataWritePages_[page] = hooked ? nullptr : writePages_[page];
        // A memory hook, even one narrowed to other pages, turns this direct road off for every
        // shared page.
        const bool straight = bus_.chipWait && chipPages_[page] && !memHook_;
        sharedReadPages_[page] = straight ? readPages_[page] : nullptr;
        sharedWritePages_[page] = straight ? writePages_[page] : nullptr;
    }
    dataReadWindow_ = LongestRun(dataReadPages_);
    dataWriteWindow_ = LongestRun(dataWritePages_);
    // A 32-bit CPU's largest high region takes the window where it is larger (the A4000's fast RAM
    // holds most of what runs); with a memory hook set every high access goes to the hook's road.
    if (Wide() && !memHook_) {
        for (size_t i = 0; i < highCount_; ++i) {
            const HighRegion& r = high_[i];
            // A window's size is three less than its run, so the 3 is added back to compare full
            // lengths. A region has to be strictly longer to replace the window.
            if (r.length > dataReadWindow_.size + 3) dataReadWindow_ = {r.host, r.start, r.length - 3};
            if (r.writable && r.length > dataWriteWindow_.size + 3) dataWriteWindow_ = {r.host, r.start, r.length - 3};
        }
    }
}

// Pages form a run only if their host addresses follow on as their Amiga addresses do. Among runs
// of equal length the lowest wins, and with no page mapped the size stays 0.
M68000::LinearWindow M68000::LongestRun(uint8_t* const (&pages)[kPageCount])
{
    LinearWindow best;
    uint32_t bestPages = 0;
    for (uint32_t first = 0; first < kPageCount;) {
        uint32_t end = first;
        while (end < kPageCount && pages[end] && pages[end] == pages[first] + size_t(end - first) * kPageSize) ++end;
        if (end - first > bestPages) {
            bestPages = end - first;
            best.host = pages[first];
            best.start = first << kPageBits;
            // For 32 pages from address 0 this gives 0x200000 - 3 = 0x1FFFFD, so a long at
            // 0x1FFFFC is accepted and one at 0x1FFFFD is not.
            best.size = (bestPages << kPageBits) - 3;
        }
        // An unmapped page leaves end equal to first, so the step of at least one page keeps the
        // loop moving.
        first = std::max(end, first + 1);
    }
    return best;
}

void M68000::Reset()
{
    if (Has020()) {
        // The interrupt stack, the vectors at 0 and the cache off.
        uint32_t usp, isp, msp;
        // The stacks are read under the old mode and put back under the new one. Changing
        // supervisor_ or master_ first would attach the values to the wrong stack pointers.
        M68000Ops::GetStacks(*this, usp, isp, msp);
        supervisor_ = true;
        master_ = false;
        M68000Ops::PutStacks(*this, usp, isp, msp);
        vbr_ = 0;
        cacr_ = 0;
        fpu_.Reset();
        mmu_ = {};
    }
    // The 68020 branch has already set supervisor_, so this swap happens on the 68000 alone. It
    // saves the user stack pointer before r_[15] is loaded from the vector.
    if (!supervisor_) std::swap(r_[15], otherSp_);
    supervisor_ = true;
    trace_ = false;
    intMask_ = 7;
    stopped_ = false;
    halted_ = false;
    nmiPending_ = false;
    r_[15] = (uint32_t(PeekWord(0)) << 16) | PeekWord(2);
    // If the vector holds 0x00F80010, pc_ becomes 0x00F80014 and Pc() returns 0x00F80010.
    // RefillPrefetch then reads from that address, so it must come after this line.
    pc_ = ((uint32_t(PeekWord(4)) << 16) | PeekWord(6)) + 4;
    RefillPrefetch();
    tracePending_ = false;
    pendingStop_ = M68000StopReason::None;
    skipInstrHookOnce_ = false;  // a new start: the hook is asked at its first instruction too
    passedOverAt_ = ~0ull;
    cycles_ += 132;
    M68000Ops::UpdateAttention(*this);
}

int64_t M68000::Execute(int64_t cycles)
{
    return M68000Ops::Run(*this, cycles, false);
}

int M68000::Step()
{
    return int(M68000Ops::Run(*this, 1, true));
}

void M68000::SetInterruptLevel(int level)
{
    level &= 7;
    // Only the change to 7 latches the interrupt: going from 6 to 7 sets it, while repeating 7
    // does not. Lowering the level here leaves an edge already latched.
    if (level == 7 && ipl_ != 7) nmiPending_ = true;
    ipl_ = level;
    M68000Ops::UpdateAttention(*this);
}

void M68000::SetInstructionHook(InstructionHook hook, void* context)
{
    instrHook_ = hook;
    instrHookContext_ = context;
    M68000Ops::UpdateAttention(*this);
}

void M68000::SetInstructionHookAddresses(const uint32_t* addresses, size_t count)
{
    std::fill(std::begin(hookBlocks_), std::end(hookBlocks_), uint64_t(0));
    std::fill(std::begin(hookBits_), std::end(hookBits_), uint64_t(0));
    hookFiltered_ = count > 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = addresses[i] & kAddressMask;
        // The block of the instruction and the block of its second word: the dispatch looks at the latter.
        for (const uint32_t at : {address, (address + 2) & kAddressMask}) {
            // An address of 0x0FFE marks block 0 for itself and block 1 for its second word at
            // 0x1000.
            const uint32_t block = at >> kFetchBits;
            hookBlocks_[block >> 6] |= uint64_t(1) << (block & 63);
        }
        // Addresses 8 KiB apart share a bit, so 0x1000 and 0x3000 both set bit 0x800. This is why
        // the hook may be asked at an address not in the list.
        const uint32_t bit = (address >> 1) & 4095;
        hookBits_[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
    // A block that is now watched may be cached as the fetch block, where its instructions would
    // run without being checked.
    ForgetFetchBlocks();
    M68000Ops::UpdateAttention(*this);
}

void M68000::SetMemoryHookRanges(const AddressRange* ranges, size_t count)
{
    // The debugger sets its ranges again at every stop; the same ones change nothing.
    const auto same = [](const AddressRange& x, const AddressRange& y) {
        return x.start == y.start && x.length == y.length;
    };
    if (count == memRangesGiven_.size() && std::equal(ranges, ranges + count, memRangesGiven_.begin(), same)) return;
    memRangesGiven_.assign(ranges, ranges + count);
    std::fill(std::begin(memPages_), std::end(memPages_), uint8_t(0));
    memPagesFiltered_ = count > 0;
    // The exact ranges are kept only where each is a plain stretch of the address space; a range that is
    // empty or runs past its end leaves every access of the pages to the hook, as do too many ranges.
    memRangeCount_ = count <= kMemRangeSlots ? count : 0;
    for (size_t i = 0; i < memRangeCount_; ++i) {
        const uint64_t start = ranges[i].start;
        // The sum is 64 bits wide, so a range that runs past the address space shows up as a large
        // last byte instead of wrapping to a small one.
        const uint64_t last = start + ranges[i].length - 1;
        if (ranges[i].length == 0 || last > kAddressMask) {
            memRangeCount_ = 0;
            break;
        }
        memRangeFirst_[i] = static_cast<uint32_t>(start);
        memRangeLast_[i] = static_cast<uint32_t>(last);
    }
    // With exact ranges this makes 4096 words, one bit for each 64-byte block of 16 MiB. Otherwise
    // the vector is left empty.
    memBlocks_.assign(memRangeCount_ != 0 ? (size_t(kAddressMask) + 1) >> kMemBlockBits >> 6 : 0, 0);
    for (size_t i = 0; i < memRangeCount_; ++i) {
        for (uint32_t block = memRangeFirst_[i] >> kMemBlockBits; block <= memRangeLast_[i] >> kMemBlockBits; ++block)
            memBlocks_[block >> 6] |= uint64_t(1) << (block & 63);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t first = ranges[i].start & kAddressMask;
        // Two bytes at 0x020000 give last = 0x020004, and the loop starts from 0x01FFFD, so pages
        // 1 and 2 are both watched. A long at 0x01FFFE touches the range from page 1. An empty
        // range counts as one byte.
        const uint64_t last = first + std::max<uint32_t>(ranges[i].length, 1) - 1 + 3;  // a long may start below
        for (uint64_t page = (first >= 3 ? first - 3 : 0) >> kPageBits;
             page <= std::min<uint64_t>(last >> kPageBits, kPageCount - 1); ++page)
            memPages_[page] = 1;
    }
    RebuildDataPages();
}

void M68000::SetMemoryHook(MemoryHook hook, void* context)
{
    // The data pages depend only on whether there is a hook.
    const bool rebuild = (hook == nullptr) != (memHook_ == nullptr);
    memHook_ = hook;
    memHookContext_ = context;
    if (rebuild) RebuildDataPages();
    M68000Ops::UpdateAttention(*this);
}

uint16_t M68000::Sr() const
{
    return uint16_t(M68000Ops::GetSr(*this) | (master_ ? 0x1000 : 0));
}

// The format is the top four bits of the word: 0x2010 is format 2, 12 bytes. The 68000 ignores the
// word, and the 68EC020 shares the second table with the 68030.
uint32_t M68000::FrameBytes(M68000Model model, uint16_t formatWord)
{
    if (model == M68000Model::MC68000) return 6;
    if (model == M68000Model::MC68040) {
        switch (formatWord >> 12) {
        case 0x0:
        case 0x1: return 8;
        case 0x2:
        case 0x3: return 12;
        case 0x4: return 16;
        case 0x7: return 60;
        default: return 0;
        }
    }
    switch (formatWord >> 12) {
    case 0x0:
    case 0x1: return 8;
    case 0x2: return 12;
    case 0x9: return 20;
    case 0xA: return 32;
    case 0xB: return 92;
    default: return 0;
    }
}

M68000Registers M68000::Registers() const
{
    M68000Registers regs;
    for (int i = 0; i < 8; ++i) {
        regs.d[i] = r_[i];
        regs.a[i] = r_[8 + i];
    }
    regs.usp = supervisor_ ? otherSp_ : r_[15];
    regs.ssp = supervisor_ ? r_[15] : otherSp_;
    regs.pc = pc_ - 4;
    regs.sr = Sr();
    if (Has020()) {
        // Replaces the two-stack values set above, since these processors have three stack
        // pointers and otherSp_ alone cannot describe them.
        M68000Ops::GetStacks(*this, regs.usp, regs.ssp, regs.msp);
        regs.vbr = vbr_;
        regs.cacr = cacr_;
        regs.caar = caar_;
        regs.sfc = sfc_;
        regs.dfc = dfc_;
    }
    return regs;
}

void M68000::SetRegistersOnly(const M68000Registers& regs)
{
    for (int i = 0; i < 8; ++i) {
        r_[i] = regs.d[i];
        r_[8 + i] = regs.a[i];
    }
    // The status register goes first because the mode it sets decides which stack pointer becomes
    // active below. On the 68000, r_[15] is then overwritten from ssp or usp, so the a[7] passed
    // in has no effect.
    M68000Ops::SetSrRaw(*this, regs.sr);
    if (Has020()) {
        master_ = (regs.sr & 0x1000) != 0;
        M68000Ops::PutStacks(*this, regs.usp, regs.ssp, regs.msp);
        vbr_ = regs.vbr;
        cacr_ = regs.cacr & 3;
        caar_ = regs.caar;
        sfc_ = regs.sfc & 7;
        dfc_ = regs.dfc & 7;
    } else if (supervisor_) {
        r_[15] = regs.ssp;
        otherSp_ = regs.usp;
    } else {
        r_[15] = regs.usp;
        otherSp_ = regs.ssp;
    }
    pc_ = regs.pc + 4;
    M68000Ops::UpdateAttention(*this);
}

void M68000::SetRegisters(const M68000Registers& regs)
{
    // A debugger that moves the PC of a stopped CPU starts it there without a stop at the new place.
    const bool moved = skipInstrHookOnce_ && regs.pc != Pc();
    SetRegistersOnly(regs);
    if (moved) {
        skipHookPc_ = regs.pc;
        // Read after the registers are set, so it is the stack pointer of the new mode.
        skipHookSp_ = r_[15];
    }
    RefillPrefetch();
}

M68000State M68000::State() const
{
    M68000State state;
    state.regs = Registers();
    state.prefetch = {ird_, irc_};
    state.stopped = stopped_;
    state.halted = halted_;
    state.cycles = cycles_;
    state.tracePending = tracePending_;
    state.nmiPending = nmiPending_;
    return state;
}

// Unlike SetRegisters, this does not refetch the prefetch words, as the saved ones may differ from
// what memory now holds.
void M68000::SetState(const M68000State& state)
{
    SetRegistersOnly(state.regs);
    ird_ = state.prefetch[0];
    irc_ = state.prefetch[1];
    stopped_ = state.stopped;
    // A state does not say when its STOP began: from the restored moment on, as far as anyone can tell.
    stopCycle_ = state.cycles;
    tracePending_ = state.tracePending;
    nmiPending_ = state.nmiPending;
    pendingStop_ = M68000StopReason::None;
    skipInstrHookOnce_ = false;
    // Nothing has run since the state: no instruction was passed over, whatever the CPU did before the
    // load (a step after it must go as it goes from the state itself).
    passedOverAt_ = ~0ull;
    aeCycles_ = 0;
    halted_ = state.halted;
    cycles_ = state.cycles;
    // Matches no instruction, so the end of a bus cycle noted before the load cannot delay the
    // first one after it.
    chipInstruction_ = ~0ull;
    // The call inside SetRegistersOnly ran before the stop, trace and interrupt flags were
    // restored, so attention is worked out again here.
    M68000Ops::UpdateAttention(*this);
}

void M68000::RefillPrefetch()
{
    ird_ = PeekWord(pc_ - 4);
    irc_ = PeekWord(pc_ - 2);
}

uint8_t M68000::PeekByte(uint32_t address)
{
    if (Wide()) return M68000Ops::WideRead8(*this, address);
    return M68000Ops::RawRead8(*this, address);
}
uint16_t M68000::PeekWord(uint32_t address)
{
    // An odd address is rounded down, so 0x1001 reads the word at 0x1000 and raises no address
    // error.
    if (Wide()) return M68000Ops::WideRead16(*this, address & ~1u);
    return M68000Ops::RawRead16(*this, address & ~1u);
}
void M68000::PokeByte(uint32_t address, uint8_t value)
{
    if (Wide()) return M68000Ops::WideWrite8(*this, address, value);
    M68000Ops::RawWrite8(*this, address, value);
}
void M68000::PokeWord(uint32_t address, uint16_t value)
{
    if (Wide()) return M68000Ops::WideWrite16(*this, address & ~1u, value);
    M68000Ops::RawWrite16(*this, address & ~1u, value);
}

void M68000::NoteWritten(uint32_t address, uint32_t length)
{
    if (length == 0) return;
    // Computed in 64 bits so that a range ending near 4 GiB does not overflow. Two bytes at 0x0FFF
    // end at 0x1000 and mark blocks 0 and 1.
    const uint64_t last = uint64_t(address) + length - 1;
    if (length >= (1u << 24) || (last >> 24) != (address >> 24)) {
        // A range that wraps round the 24-bit space touches its end and its start.
        std::fill(std::begin(written_), std::end(written_), uint8_t(1));
        return;
    }
    for (uint32_t block = (address & kAddressMask) >> kWrittenBits; block <= ((last & kAddressMask) >> kWrittenBits);
         ++block)
        written_[block] = 1;
}

void M68000::ClearWritten()
{
    std::fill(std::begin(written_), std::end(written_), uint8_t(0));
}

}  // namespace vsl::builtin
