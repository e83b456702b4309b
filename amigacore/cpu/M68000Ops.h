#pragma once

// Internal to the interpreter: the instruction implementations reach the CPU's private state through this
// friend. Not part of the library's interface.

#include "amigacore/cpu/M68000.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

// The slow path of instruction fetches (a word outside the cached fetch block), as a plain function for
// the register-keeping thunk below (M68000Interpreter.cpp defines both).
extern "C" {
[[gnu::visibility("hidden")]] uint32_t vsl_m68k_fetch_slow(M68000* c, uint32_t a) noexcept;
// The same for a 32-bit CPU, whose words may lie above 16 MiB.
[[gnu::visibility("hidden")]] uint32_t vsl_m68k_fetch_slow_wide(M68000* c, uint32_t a) noexcept;
}

#if defined(__x86_64__) && defined(__ELF__)
// On x86-64 a handler reaches that slow path through a thunk that keeps every general register but rax:
// the handler keeps its values in the scratch registers across the call and needs no stack frame for it,
// where an ordinary call costs many handlers a frame and saved registers on their fast path too, for a
// path that code in plain memory seldom takes. (The data accesses' slow paths keep ordinary calls: code
// that works on chip RAM and the chip registers takes them at nearly every access, and saving every
// register there costs more than the frames.) The call steps over the red zone the handler may be using.
// Nothing below the thunk throws (the bus and the shared-bus wait are the machine's, which never does).
#define VSL_M68K_QUIET_CALL(thunk, ...)                                                                                \
    asm volatile("lea -128(%%rsp), %%rsp\n\tcall " thunk "\n\tlea 128(%%rsp), %%rsp"                                   \
                 : __VA_ARGS__                                                                                         \
                 : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",     \
                   "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15")
#endif

struct M68000Ops {
    using C = M68000;

    [[gnu::always_inline]] static uint16_t QuietFetch(C& c, uint32_t a)
    {
#ifdef VSL_M68K_QUIET_CALL
        uint32_t r;
        VSL_M68K_QUIET_CALL("vsl_m68k_fetch_thunk", "=a"(r) : "D"(&c), "S"(a));
        return uint16_t(r);
#else
        return uint16_t(vsl_m68k_fetch_slow(&c, a));
#endif
    }
    [[gnu::always_inline]] static uint16_t QuietFetchWide(C& c, uint32_t a)
    {
#ifdef VSL_M68K_QUIET_CALL
        uint32_t r;
        VSL_M68K_QUIET_CALL("vsl_m68k_fetch_thunk_wide", "=a"(r) : "D"(&c), "S"(a));
        return uint16_t(r);
#else
        return uint16_t(vsl_m68k_fetch_slow_wide(&c, a));
#endif
    }

    // Memory without hooks (instruction fetches, exception frames, debugger access): host pages inline, the bus
    // out of line.
    [[gnu::always_inline]] static uint8_t RawRead8(C& c, uint32_t a)
    {
        a &= C::kAddressMask;
        if (const uint8_t* p = c.readPages_[a >> C::kPageBits]) return p[a & (C::kPageSize - 1)];
        return BusRead8(c, a);
    }
    // `a` must be even.
    [[gnu::always_inline]] static uint16_t RawRead16(C& c, uint32_t a)
    {
        a &= C::kAddressMask;
        if (const uint8_t* p = c.readPages_[a >> C::kPageBits]) return Load16(p + (a & (C::kPageSize - 1)));
        return BusRead16(c, a);
    }
    // `a` must be even; a long that crosses into the next page takes two word accesses.
    [[gnu::always_inline]] static uint32_t RawRead32(C& c, uint32_t a)
    {
        a &= C::kAddressMask;
        const uint32_t offset = a & (C::kPageSize - 1);
        if (const uint8_t* p = c.readPages_[a >> C::kPageBits]; p && offset != C::kPageSize - 2)
            return Load32(p + offset);
        return SplitRead32(c, a);
    }
    // Records a write of S bytes at the (24-bit) address a into host memory: an even word lies in one
    // 4 KiB block, a long may reach into the next.
    template <int S>
    [[gnu::always_inline]] static void MarkWritten(C& c, uint32_t a)
    {
        c.written_[(a & C::kAddressMask) >> C::kWrittenBits] = 1;
        if constexpr (S == 4) c.written_[((a + 3) & C::kAddressMask) >> C::kWrittenBits] = 1;
    }
    // The same for S bytes at `m` below 16 MiB that lie in one page (a long short of its last word), as
    // every write of the roads to memory shared with DMA does: no mask on the way to the blocks.
    template <int S>
    [[gnu::always_inline]] static void MarkWrittenInPage(C& c, uint32_t m)
    {
        c.written_[m >> C::kWrittenBits] = 1;
        if constexpr (S == 4) c.written_[(m + 3) >> C::kWrittenBits] = 1;
    }
    [[gnu::always_inline]] static void RawWrite8(C& c, uint32_t a, uint8_t v)
    {
        a &= C::kAddressMask;
        if (uint8_t* p = c.writePages_[a >> C::kPageBits]) {
            MarkWritten<1>(c, a);
            p[a & (C::kPageSize - 1)] = v;
            return;
        }
        BusWrite8(c, a, v);
    }
    [[gnu::always_inline]] static void RawWrite16(C& c, uint32_t a, uint16_t v)
    {
        a &= C::kAddressMask;
        if (uint8_t* p = c.writePages_[a >> C::kPageBits]) {
            MarkWritten<2>(c, a);
            Store16(p + (a & (C::kPageSize - 1)), v);
            return;
        }
        BusWrite16(c, a, v);
    }
    [[gnu::always_inline]] static void RawWrite32(C& c, uint32_t a, uint32_t v)
    {
        a &= C::kAddressMask;
        const uint32_t offset = a & (C::kPageSize - 1);
        if (uint8_t* p = c.writePages_[a >> C::kPageBits]; p && offset != C::kPageSize - 2) {
            MarkWritten<4>(c, a);
            Store32(p + offset, v);
            return;
        }
        SplitWrite32(c, a, v);
    }

    // Instruction words, through the block of the last fetch.
    [[gnu::always_inline]] static uint16_t FetchWord(C& c, uint32_t a)
    {
        if ((a >> C::kFetchBits) == c.fetchPage_) [[likely]]
            return Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + a));
        return QuietFetch(c, a);
    }
    // The slow path of FetchWord and of the instructions' own words: most often, in memory shared with
    // other bus masters, a word of the block cached for it, straight to its road.
    [[gnu::always_inline]] static uint32_t FetchOutsideBlock(C& c, uint32_t a)
    {
        if ((a >> C::kFetchBits) == c.sharedFetchPage_) return FetchShared(c, a);
        return FetchFromNewPage(c, a);
    }
    [[gnu::noinline]] static uint16_t FetchFromNewPage(C& c, uint32_t a) noexcept
    {
        // A block of plain memory that was the fetch block lately takes no look through the tables: a
        // jump from shared memory to a library's function, and the word after it, which the road
        // back from that memory asks for here (the jump made its block the fetch block already).
        const uint32_t page = a >> C::kFetchBits;
        if (const C::RecentBlock& recent = c.recentBlocks_[page & (C::kRecentBlocks - 1)]; recent.page == page) {
            EnterFetchBlock(c, page, recent.bias);
            return Load16(reinterpret_cast<const uint8_t*>(recent.bias + a));
        }
        // A word from anywhere but the fetch block: what follows it is no longer known to lie there.
        c.fetchEnd_ = 0;
        if ((a >> C::kFetchBits) == c.sharedFetchPage_) {
            ChipWaitAt(c, c.chipTail_);
            return Load16(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + a));
        }
        if ((a >> C::kFetchBits) == c.hookFetchPage_)
            return Load16(reinterpret_cast<const uint8_t*>(c.hookFetchBias_ + a));
        const uint32_t m = a & C::kAddressMask;
        const uint8_t* p = c.readPages_[m >> C::kPageBits];
        if (c.chipPages_[m >> C::kPageBits] && c.bus_.chipWait) [[unlikely]] {
            // A shared page is never the fetch page: each word waits for its bus slot. Nor is a block
            // with a watched instruction cached for it: each instruction there comes back here, where
            // the hook's filter is asked.
            ChipWait(c);
            if (!p) return BusRead16(c, m);
            if (c.hookFiltered_ && ((c.hookBlocks_[m >> C::kFetchBits >> 6] >> ((m >> C::kFetchBits) & 63)) & 1))
                [[unlikely]]
                return Load16(p + (a & (C::kPageSize - 1)));
            c.sharedFetchPage_ = a >> C::kFetchBits;
            c.sharedFetchBias_ = reinterpret_cast<uintptr_t>(p) - (a & ~(C::kPageSize - 1));
            return Load16(p + (a & (C::kPageSize - 1)));
        }
        if (!p) return BusRead16(c, m);
        // A block with a watched instruction is never the fetch block: each instruction there comes back here.
        if (c.hookFiltered_ && ((c.hookBlocks_[m >> C::kFetchBits >> 6] >> ((m >> C::kFetchBits) & 63)) & 1))
            [[unlikely]] {
            c.hookFetchPage_ = a >> C::kFetchBits;
            c.hookFetchBias_ = reinterpret_cast<uintptr_t>(p) - (a & ~(C::kPageSize - 1));
            return Load16(p + (a & (C::kPageSize - 1)));
        }
        const uintptr_t bias = reinterpret_cast<uintptr_t>(p) - (a & ~(C::kPageSize - 1));
        EnterFetchBlock(c, a >> C::kFetchBits, bias);
        c.recentBlocks_[(a >> C::kFetchBits) & (C::kRecentBlocks - 1)] = {a >> C::kFetchBits, bias};
        return Load16(p + (a & (C::kPageSize - 1)));
    }
    // Makes block `page` of plain memory, at host address bias + its Amiga address, the fetch block.
    [[gnu::always_inline]] static void EnterFetchBlock(C& c, uint32_t page, uintptr_t bias)
    {
        c.fetchPage_ = page;
        c.fetchEnd_ = (page + 1) << C::kFetchBits;  // 0 at the top of the 32-bit space
        c.fetchStart_ = uint64_t(page) << C::kFetchBits;
        c.fetchBias_ = bias;
    }
    // Makes the block of `a` the fetch block again when it is one of the recent blocks (and not already).
    [[gnu::always_inline]] static void ReturnToRecentBlock(C& c, uint32_t a)
    {
        const uint32_t page = a >> C::kFetchBits;
        if (page == c.fetchPage_) return;
        if (const C::RecentBlock& recent = c.recentBlocks_[page & (C::kRecentBlocks - 1)]; recent.page == page)
            EnterFetchBlock(c, page, recent.bias);
    }

    // A word from the block of a shared page cached for fetches, after its wait for the bus: on its own,
    // so that this road, which every extension word in shared memory takes, keeps nothing else across
    // the wait. Never the prefetch that ends an instruction (NextShared's), and zero-extended, so that
    // the slow path's thunk reaches it by a jump.
    [[gnu::noinline]] static uint32_t FetchShared(C& c, uint32_t a) noexcept
    {
        c.fetchEnd_ = 0;
        // As ChipWaitAt(c, false), the load beside each road.
        const uint64_t at = ChipCycleStart(c);
        uint32_t wait;
        if (!ViewWait(c, at, wait)) [[unlikely]] {
            AskChipWait(c, at);
            return uint32_t(LoadWord(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + a)));
        }
        c.cycles_ += wait;
        c.chipNext_ = at + wait + 4;
        return uint32_t(LoadWord(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + a)));
    }
    // FetchShared's word at pc_ into irc_, pc_ moved past it: the instruction's next word in memory shared
    // with other bus masters, in the block cached for it. It keeps nothing but the CPU across its wait,
    // so that neither road needs more than the CPU's register saved.
    [[gnu::noinline]] static void FetchSharedNext(C& c) noexcept
    {
        SharedFetchWait(c);
        const uint32_t a = c.pc_;
        c.irc_ = Load16(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + a));
        c.pc_ = a + 2;
    }
    // The same for the first word at a jump's target, sharedTarget_.
    [[gnu::noinline]] static void FetchSharedTarget(C& c) noexcept
    {
        SharedFetchWait(c);
        const uint32_t a = c.sharedTarget_;
        c.irc_ = Load16(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + a));
        c.pc_ = a + 2;
    }
    // The wait for the bus of an instruction word in a shared page (as ChipWaitAt(c, false)). Only
    // shared memory's own table comes here, which never looks at fetchEnd_ (see NextShared).
    [[gnu::always_inline]] static void SharedFetchWait(C& c)
    {
        const uint64_t at = ChipCycleStart(c);
        uint32_t wait;
        if (ViewWait(c, at, wait)) [[likely]] {
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
        } else {
            AskChipWait(c, at);
        }
    }
    // A bus cycle on a shared page: it starts when the instruction's previous one has ended (or at
    // the cycle count the instruction has reached; the prefetch that ends an instruction is its last
    // bus cycle), after the wait the other bus masters impose.
    [[gnu::noinline]] static void ChipWait(C& c)
    {
        ChipWaitAt(c, c.chipTail_);
    }
    // `tail`: the fetch is the prefetch that ends an instruction.
    [[gnu::always_inline]] static void ChipWaitAt(C& c, bool tail)
    {
        uint64_t at = tail ? c.cycles_ - 4 : c.cycles_;
        if (c.chipInstruction_ == c.instructions_) {
            at = std::max(at, c.chipNext_);
        } else {
            c.chipInstruction_ = c.instructions_;
        }
        uint32_t wait;
        if (ViewWait(c, at, wait)) [[likely]] {
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
            return;
        }
        AskChipWait(c, at);
    }
    // The second bus cycle of a long on the 68000's 16-bit bus, straight after the first (ChipWaitAt), of
    // the same instruction: it starts when the first has ended.
    [[gnu::always_inline]] static void ChipWaitAgain(C& c)
    {
        const uint64_t at = std::max(c.cycles_, c.chipNext_);
        uint32_t wait;
        if (ViewWait(c, at, wait)) [[likely]] {
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
            return;
        }
        AskChipWait(c, at);
    }
    // The wait of a bus cycle at `at` as chipWait answers it. The cycle's end goes into the CPU before
    // the call, so that nothing but the CPU is kept across it.
    [[gnu::always_inline]] static void AskChipWait(C& c, uint64_t at)
    {
        c.chipNext_ = at + 4;
        const uint64_t wait = c.bus_.chipWait(c.bus_.context, at);
        c.cycles_ += wait;
        c.chipNext_ += wait;
    }
    // The wait of a bus cycle at `at` as the chip view answers it, the slot booked for the CPU; false
    // when the view leaves it to chipWait.
    [[gnu::always_inline]] static bool ViewWait(C& c, uint64_t at, uint32_t& wait)
    {
        const M68000ChipView& v = c.chipView_;
        const uint64_t from = at - v.base;
        if (from >= v.span) return false;
        const uint64_t to = (from >> 1) + v.freeAhead[from >> 1];
        if (to >= v.lineSlots) return false;
        const uint64_t slot = v.lineStart + to;
        uint64_t& entry = v.bookings[slot % M68000ChipView::kRingSize];
        if (HeldByOthers(entry, slot)) return false;
        entry = slot << 4 | M68000ChipView::kCpu;
        wait = uint32_t(v.base + 1 + 2 * to - at);
        return true;
    }
    // Where the next data bus cycle of the instruction would start without a wait (as ChipWaitAt finds
    // it), now counted as the instruction's.
    [[gnu::always_inline]] static uint64_t ChipCycleStart(C& c)
    {
        uint64_t at = c.cycles_;
        if (c.chipInstruction_ == c.instructions_) {
            at = std::max(at, c.chipNext_);
        } else {
            c.chipInstruction_ = c.instructions_;
        }
        return at;
    }
    // Whether a bus cycle at `at` lies in the chip view.
    [[gnu::always_inline]] static bool InChipView(const C& c, uint64_t at)
    {
        return at - c.chipView_.base < c.chipView_.span;
    }
    // The two bus cycles of a long on the 68000's 16-bit bus from `at` (ChipCycleStart), a data access,
    // when the view answers both: as ChipWaitAt(c, false) and ChipWaitAgain would take them, both slots
    // found in one look and booked for the CPU. False, with nothing changed, when the view leaves
    // either to chipWait; ChipWaitLongFrom then takes them one by one.
    [[gnu::always_inline]] static bool ViewWaitLong(C& c, uint64_t at)
    {
        uint64_t end;
        if (!ViewLongEnd(c, at, end)) return false;
        c.cycles_ += end - 8 - at;
        c.chipNext_ = end;
        return true;
    }
    // ViewWaitLong's look: where the second bus cycle ends (`end`), both slots booked; false, with
    // nothing changed, when the view leaves either to chipWait. The count is the caller's to move, by
    // end - 8 - at (the wait before each of the two cycles).
    [[gnu::always_inline]] static bool ViewLongEnd(const C& c, uint64_t at, uint64_t& end)
    {
        // The view's fields are read where they are used, each straight from the CPU (nothing is stored
        // before the bookings), so that few registers are live at once: the roads this is inlined into
        // save fewer of the registers a function must keep.
        const M68000ChipView& v = c.chipView_;
        const uint64_t from = at - v.base;
        if (from >= v.span) return false;
        const uint64_t first = (from >> 1) + v.freeAhead[from >> 1];
        // The second asks 4 cycles after the first's slot begins: two slots on, at 2 * first + 5 into
        // the view, which the bound on the first holds there as it holds the first in the line.
        if (first >= c.chipLongFirsts_) return false;
        const uint64_t second = first + 2 + v.freeAhead[first + 2];
        if (second >= v.lineSlots) return false;
        // Apart in the ring, so that booking the first leaves the second's entry as it was.
        static_assert(2 + 255 < M68000ChipView::kRingSize, "two slots a byte of freeAhead apart share no entry");
        const uint64_t slot1 = v.lineStart + first, slot2 = v.lineStart + second;
        uint64_t& entry1 = v.bookings[slot1 % M68000ChipView::kRingSize];
        uint64_t& entry2 = v.bookings[slot2 % M68000ChipView::kRingSize];
        if (HeldByOthers(entry1, slot1) || HeldByOthers(entry2, slot2)) return false;
        // The second ends 4 cycles after its slot begins; the first waited until its slot began,
        // the second from 4 cycles after that to its own. (Before the bookings, which the view's
        // fields may lie beside as far as the compiler knows.)
        end = v.base + 1 + 2 * second + 4;
        entry1 = slot1 << 4 | M68000ChipView::kCpu;
        entry2 = slot2 << 4 | M68000ChipView::kCpu;
        return true;
    }
    // The two bus cycles of a long from `at` one by one: the rest of ChipWaitAt(c, false), then
    // ChipWaitAgain.
    [[gnu::always_inline]] static void ChipWaitLongFrom(C& c, uint64_t at)
    {
        uint32_t wait;
        if (ViewWait(c, at, wait)) {
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
        } else {
            AskChipWait(c, at);
        }
        ChipWaitSecond(c);
    }
    // ChipWaitAgain straight after a first bus cycle from ChipCycleStart: that one ended (chipNext_)
    // after the cycle count it left, so the second starts there. (A chipWait that called AddCycles
    // itself could move the count past it; none of the buses does.)
    [[gnu::always_inline]] static void ChipWaitSecond(C& c)
    {
        const uint64_t at = c.chipNext_;
        uint32_t wait;
        if (ViewWait(c, at, wait)) [[likely]] {
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
            return;
        }
        AskChipWait(c, at);
    }
    // Whether a booking of the ring holds `slot` for another bus master (see M68000ChipView).
    [[gnu::always_inline]] static bool HeldByOthers(uint64_t entry, uint64_t slot)
    {
        // The entry less the slot's number in its place: below 16 when it is of this slot, and then its
        // users. One value where the number and the users apart take two, so that the roads it is
        // inlined into keep fewer live at once (the prefetch in shared memory then needs no register
        // saved but the CPU's).
        static_assert(M68000ChipView::kFree == 0 && M68000ChipView::kCpu == 2, "users other than free or the CPU");
        const uint64_t apart = entry ^ (slot << 4);
        return apart < 16 && (apart & ~M68000ChipView::kCpu) != 0;
    }
    // Whether a data access at `a` (masked) waits for the shared bus.
    [[gnu::always_inline]] static bool Shared(const C& c, uint32_t a)
    {
        return c.chipPages_[a >> C::kPageBits] && c.bus_.chipWait;
    }

    // Big-endian host memory.
    [[gnu::always_inline]] static uint16_t Load16(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return __builtin_bswap16(v);
    }
    // A word for the dispatch: zero-extended to 64 bits, which the compiler would otherwise do again
    // after the byte swap.
    [[gnu::always_inline]] static uint64_t LoadWord(const uint8_t* p)
    {
#if defined(__x86_64__)
        uint64_t v;
        asm("movzwl %1, %k0\n\trolw $8, %w0" : "=r"(v) : "m"(*reinterpret_cast<const uint16_t*>(p)));
        return v;
#else
        return Load16(p);
#endif
    }
    [[gnu::always_inline]] static uint32_t Load32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    [[gnu::always_inline]] static void Store16(uint8_t* p, uint16_t v)
    {
        v = __builtin_bswap16(v);
        std::memcpy(p, &v, 2);
    }
    [[gnu::always_inline]] static void Store32(uint8_t* p, uint32_t v)
    {
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }

    // The slow paths, kept out of line so that the handlers stay small. `a` is already masked.
    [[gnu::noinline]] static uint8_t BusRead8(C& c, uint32_t a)
    {
        return c.bus_.read8 ? c.bus_.read8(c.bus_.context, a) : 0xFF;
    }
    [[gnu::noinline]] static uint16_t BusRead16(C& c, uint32_t a)
    {
        return c.bus_.read16 ? c.bus_.read16(c.bus_.context, a) : 0xFFFF;
    }
    [[gnu::noinline]] static void BusWrite8(C& c, uint32_t a, uint8_t v)
    {
        if (c.bus_.write8) c.bus_.write8(c.bus_.context, a, v);
    }
    [[gnu::noinline]] static void BusWrite16(C& c, uint32_t a, uint16_t v)
    {
        if (c.bus_.write16) c.bus_.write16(c.bus_.context, a, v);
    }
    [[gnu::noinline]] static uint32_t SplitRead32(C& c, uint32_t a)
    {
        uint32_t hi = RawRead16(c, a);
        return hi << 16 | RawRead16(c, a + 2);
    }
    [[gnu::noinline]] static void SplitWrite32(C& c, uint32_t a, uint32_t v)
    {
        RawWrite16(c, a, uint16_t(v >> 16));
        RawWrite16(c, a + 2, uint16_t(v));
    }

    // The road of a 32-bit CPU (C::Wide) above 16 MiB: its high regions of host memory, else the bus
    // with the whole address; no hooks (the callers see to them). `a` is at or above 16 MiB; a word's
    // or long's next bytes may lie beyond the top of the space, which wraps to the bottom.
    [[gnu::noinline]] static uint8_t HighRead8(C& c, uint32_t a)
    {
        if (const uint8_t* p = c.HighHost(a, 1, false)) return *p;
        return BusRead8(c, a);
    }
    [[gnu::noinline]] static uint16_t HighRead16(C& c, uint32_t a)
    {
        if (const uint8_t* p = c.HighHost(a, 2, false)) return Load16(p);
        if (a & 1) return uint16_t(HighRead8(c, a) << 8 | WideRead8(c, a + 1));
        return BusRead16(c, a);
    }
    [[gnu::noinline]] static uint32_t HighRead32(C& c, uint32_t a)
    {
        if (const uint8_t* p = c.HighHost(a, 4, false)) return Load32(p);
        return uint32_t(HighRead16(c, a)) << 16 | WideRead16(c, a + 2);
    }
    [[gnu::noinline]] static void HighWrite8(C& c, uint32_t a, uint8_t v)
    {
        if (uint8_t* p = c.HighHost(a, 1, true)) {
            MarkWritten<1>(c, a);
            *p = v;
            return;
        }
        BusWrite8(c, a, v);
    }
    [[gnu::noinline]] static void HighWrite16(C& c, uint32_t a, uint16_t v)
    {
        if (uint8_t* p = c.HighHost(a, 2, true)) {
            MarkWritten<2>(c, a);
            Store16(p, v);
            return;
        }
        if (a & 1) {
            HighWrite8(c, a, uint8_t(v >> 8));
            WideWrite8(c, a + 1, uint8_t(v));
            return;
        }
        BusWrite16(c, a, v);
    }
    [[gnu::noinline]] static void HighWrite32(C& c, uint32_t a, uint32_t v)
    {
        if (uint8_t* p = c.HighHost(a, 4, true)) {
            MarkWritten<4>(c, a);
            Store32(p, v);
            return;
        }
        HighWrite16(c, a, uint16_t(v >> 16));
        WideWrite16(c, a + 2, uint16_t(v));
    }
    // Memory as a 32-bit CPU reaches it, without hooks: the page tables below 16 MiB, the high road
    // above. A word or long below 16 MiB at an odd address comes byte by byte.
    static uint8_t WideRead8(C& c, uint32_t a)
    {
        if (a > C::kAddressMask) return HighRead8(c, a);
        return RawRead8(c, a);
    }
    static uint16_t WideRead16(C& c, uint32_t a)
    {
        if (a > C::kAddressMask) return HighRead16(c, a);
        if (a & 1) return uint16_t(RawRead8(c, a) << 8 | WideRead8(c, a + 1));
        return RawRead16(c, a);
    }
    static void WideWrite8(C& c, uint32_t a, uint8_t v)
    {
        if (a > C::kAddressMask) return HighWrite8(c, a, v);
        RawWrite8(c, a, v);
    }
    static void WideWrite16(C& c, uint32_t a, uint16_t v)
    {
        if (a > C::kAddressMask) return HighWrite16(c, a, v);
        if (a & 1) {
            RawWrite8(c, a, uint8_t(v >> 8));
            WideWrite8(c, a + 1, uint8_t(v));
            return;
        }
        RawWrite16(c, a, v);
    }
    // FetchFromNewPage for a 32-bit CPU: at or above 16 MiB, a high region's block becomes the fetch
    // block, as a page's does there.
    [[gnu::noinline]] static uint16_t FetchFromNewPageWide(C& c, uint32_t a) noexcept
    {
        if (a <= C::kAddressMask) [[likely]]
            return FetchFromNewPage(c, a);
        return FetchAbove(c, a);
    }
    [[gnu::cold, gnu::noinline]] static uint16_t FetchAbove(C& c, uint32_t a) noexcept
    {
        c.fetchEnd_ = 0;
        const uint32_t block = a & ~((1u << C::kFetchBits) - 1);
        const uint8_t* p = c.HighHost(block, 1u << C::kFetchBits, false);
        if (!p) return HighRead16(c, a);
        // A block with a watched instruction is never the fetch block (the hook's filter is asked for
        // each instruction there).
        if (!c.hookFiltered_) {
            c.fetchPage_ = a >> C::kFetchBits;
            c.fetchEnd_ = (c.fetchPage_ + 1) << C::kFetchBits;
            c.fetchStart_ = uint64_t(c.fetchPage_) << C::kFetchBits;
            c.fetchBias_ = reinterpret_cast<uintptr_t>(p) - block;
        }
        return Load16(p + (a - block));
    }

    // N and Z (see nz_).
    [[gnu::always_inline]] static bool FlagN(const C& c)
    {
        return c.nz_ < 0;
    }
    [[gnu::always_inline]] static bool FlagZ(const C& c)
    {
        return uint32_t(c.nz_) == 0;
    }
    static constexpr uint64_t kNzSign = 1ull << 63;
    [[gnu::always_inline]] static void SetNZ(C& c, bool n, bool z)
    {
        c.nz_ = int64_t((n ? kNzSign : 0) | (z ? 0 : 1));
    }
    [[gnu::always_inline]] static void SetN(C& c, bool n)
    {
        c.nz_ = int64_t((uint64_t(c.nz_) & ~kNzSign) | (n ? kNzSign : 0));
    }
    [[gnu::always_inline]] static void SetZ(C& c, bool z)
    {
        c.nz_ = int64_t((uint64_t(c.nz_) & kNzSign) | (z ? 0 : 1));
    }
    // N and Z of a result of S bytes.
    template <int S>
    [[gnu::always_inline]] static void SetNZOf(C& c, uint32_t r)
    {
        if constexpr (S == 1) {
            c.nz_ = int8_t(r);
        } else if constexpr (S == 2) {
            c.nz_ = int16_t(r);
        } else {
            c.nz_ = int32_t(r);
        }
    }

    static uint16_t GetSr(const C& c)
    {
        return uint16_t((c.trace_ ? 0x8000 : 0) | (c.supervisor_ ? 0x2000 : 0) | (c.intMask_ << 8) | (c.flagX_ << 4) |
                        (FlagN(c) << 3) | (FlagZ(c) << 2) | (c.flagV_ << 1) | c.flagC_);
    }
    // Sets the status register without swapping stack pointers.
    static void SetSrRaw(C& c, uint16_t sr)
    {
        c.trace_ = (sr & 0x8000) != 0;
        c.supervisor_ = (sr & 0x2000) != 0;
        c.intMask_ = uint8_t((sr >> 8) & 7);
        SetCcr(c, uint8_t(sr));
    }
    static void SetCcr(C& c, uint8_t ccr)
    {
        c.flagX_ = (ccr >> 4) & 1;
        SetNZ(c, (ccr >> 3) & 1, (ccr >> 2) & 1);
        c.flagV_ = (ccr >> 1) & 1;
        c.flagC_ = ccr & 1;
    }
    // The three stack pointers of a 68020 (user, interrupt and master stack) from where S and M keep them:
    // r_[15] is the one they choose, otherSp_ the user stack in supervisor mode and else the supervisor
    // stack M chooses (so that entering supervisor mode is one swap, as on the 68000), spareSp_ the
    // supervisor stack M does not choose. On the 68000 M is always clear and isp is the SSP.
    static void GetStacks(const C& c, uint32_t& usp, uint32_t& isp, uint32_t& msp)
    {
        const uint32_t chosen = c.supervisor_ ? c.r_[15] : c.otherSp_;
        usp = c.supervisor_ ? c.otherSp_ : c.r_[15];
        isp = c.master_ ? c.spareSp_ : chosen;
        msp = c.master_ ? chosen : c.spareSp_;
    }
    // Puts them back for the current S and M.
    static void PutStacks(C& c, uint32_t usp, uint32_t isp, uint32_t msp)
    {
        const uint32_t chosen = c.master_ ? msp : isp;
        c.spareSp_ = c.master_ ? isp : msp;
        if (c.supervisor_) {
            c.r_[15] = chosen;
            c.otherSp_ = usp;
        } else {
            c.r_[15] = usp;
            c.otherSp_ = chosen;
        }
    }
    static void UpdateAttention(C& c)
    {
        c.attention_ = (c.instrHook_ != nullptr && !c.hookFiltered_) ||
                       (c.memHook_ != nullptr && !c.memPagesFiltered_) || c.trace_ || c.tracePending_ || c.stopped_ ||
                       c.halted_ || c.nmiPending_ || c.ipl_ > c.intMask_ || c.pendingStop_ != M68000StopReason::None ||
                       c.skipInstrHookOnce_;
        c.runLimit_ = c.attention_ ? 0 : std::min(c.runEnd_, c.cycles_ + C::kChainCycles);
    }

    // Whether the narrowed instruction hook may want the instruction at pc.
    [[gnu::always_inline]] static bool HookWanted(const C& c, uint32_t pc)
    {
        const uint32_t bit = (pc >> 1) & 4095;
        return (c.hookBits_[bit >> 6] >> (bit & 63)) & 1;
    }

    static int64_t Run(C& c, int64_t budget, bool single);
    // Run for every processor but the 68000.
    [[gnu::noinline]] static int64_t Run020(C& c, int64_t budget, bool single);
    // Copies the instruction table into the instance.
    static void FillDispatch(C& c);

    // Each kind of the interpreter (M68000ImplT) compiles in a source file of its own; these are what
    // the others reach of it. The 68000's in shared memory (M68000InterpreterShared.cpp):
    static const C::Dispatch* SharedTable();
    // The 68EC020's (M68000Interpreter020.cpp):
    static const C::Dispatch* Table020();
    // The 32-bit bus of the 68030 and 68040 (M68000InterpreterWide.cpp): its table, the entries of its
    // FPU's words and of the processor's own MMU and cache words (null where a word stays as it is), and
    // its run.
    static const C::Dispatch* TableWide();
    static C::Dispatch DecodeFpuWide(uint16_t op);
    static C::Dispatch DecodeOwnWide(M68000Model model, uint16_t op);
    static int64_t RunWide(C& c, int64_t budget, bool single);
};

}  // namespace vsl::builtin
