#pragma once

// The instruction set: decoding table, effective addresses, every instruction and exception processing.
// Handlers are templates on operand size and addressing mode so each opcode runs straight-line code.
//
// Internal to the interpreter, as M68000Ops is: each of the template's four kinds (the 68000, the
// 68000 in shared memory, the 68EC020 and the 32-bit bus of the 68030 and 68040) is instantiated in a
// source file of its own (M68000Interpreter.cpp and the three beside it), which reach one another
// through M68000Ops only, so that the four compile side by side and none of them compiles another's.

#include "amigacore/cpu/M68000Ops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>

namespace vsl::builtin {

// Thrown after an address error's stack frame is built, to abandon the rest of the instruction. One
// type for every kind: a handler of shared memory's table may throw it to the 68000's run loop.
struct AddressErrorUnwind {};

namespace {

using C = M68000;
// An instruction's implementation, and the table entry that runs it and moves on to the next instruction.
using Body = void (*)(C&, uint16_t);
using FlowBody = uint32_t (*)(C&, uint16_t);
using Handler = void (*)(C&, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);

// Addressing modes, numbered: 0 Dn, 1 An, 2 (An), 3 (An)+, 4 -(An), 5 d16(An), 6 d8(An,Xn), 7 abs.W,
// 8 abs.L, 9 d16(PC), 10 d8(PC,Xn), 11 #imm.
constexpr int kModeCount = 12;
constexpr uint16_t kAll = 0xFFF, kData = 0xFFD, kMem = 0xFFC, kCtrl = 0x7E4, kAlt = 0x1FF, kDataAlt = 0x1FD,
                   kMemAlt = 0x1FC, kCtrlAlt = 0x1E4;

int EaMode(int mode, int reg)
{
    if (mode < 7) return mode;
    return reg <= 4 ? 7 + reg : -1;
}
bool Allowed(uint16_t set, int m)
{
    return m >= 0 && ((set >> m) & 1);
}

// Effective address calculation times (byte/word, long), in clock cycles.
constexpr int kEaCycles[2][kModeCount] = {{0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4},
                                          {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8}};
template <int S, int M>
constexpr int Ea()
{
    return kEaCycles[S == 4][M];
}

// Where the stacked PC of an address error points, relative to the next prefetch address at the moment of a
// faulting operand read (byte/word, long). The real chip's prefetch runs ahead by mode.
constexpr int kAeReadOffset[2][kModeCount] = {{0, 0, -2, -2, 0, -4, -4, -2, -2, -4, -4, 0},
                                              {0, 0, -2, -2, -2, -4, -4, -2, -2, -4, -4, 0}};

template <int S>
constexpr uint32_t Mask()
{
    return S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}
template <int S>
constexpr uint32_t Msb()
{
    return S == 1 ? 0x80u : S == 2 ? 0x8000u : 0x80000000u;
}
template <int S>
int32_t Sext(uint32_t v)
{
    if constexpr (S == 1) return int8_t(v);
    if constexpr (S == 2) return int16_t(v);
    return int32_t(v);
}

}  // namespace

// Everything below is a member of M68000Ops so it can reach the CPU's state. X20: the 68020's instruction
// set (the 68EC020 of the A1200); false is the 68000's, whose code is the same as before there was a
// second processor: every 68020 difference is an `if constexpr (X20)`.
//
// Sh: the 68000's instructions as they run from memory shared with other bus masters (its own table, which
// NextShared dispatches through): the same code, but for the roads to that memory, which an instruction
// there takes first, where the others reach them after the tests of the plain roads (the fetch block and
// the memory window, which never hold a shared page). Its words outside the fetch block come by an
// ordinary call, not the thunk that keeps every register (in that memory it is the commonest road); its
// data in a shared page goes straight to its wait for the bus.
//
// A32: the 68030's and 68040's 32-bit address bus (a table of its own beside the 68EC020's, whose code
// is as before): an address at or above 16 MiB leaves the 24-bit page tables for the high road
// (M68000Ops::HighRead8 and its kind, M68000::MapHighMemory); below it everything is as on the 68EC020.
template <bool X20, bool Sh = false, bool A32 = false>
struct M68000ImplT : M68000Ops {
    static_assert(!(X20 && Sh), "the 68020 runs memory shared with DMA by its plain table");
    static_assert(!A32 || X20, "only the 68020's successors have 32-bit addresses");
    // The address as the hook sees it: 24 bits, or all 32 on a 32-bit bus.
    static constexpr uint32_t kHookMask = A32 ? 0xFFFFFFFFu : C::kAddressMask;
    // Whether `a` takes the high road: never on a 24-bit bus.
    [[gnu::always_inline]] static constexpr bool High(uint32_t a)
    {
        if constexpr (A32) {
            return a > C::kAddressMask;
        } else {
            return false;
        }
    }
    // Memory without hooks, as M68000Ops has it, with the high road of a 32-bit bus.
    [[gnu::always_inline]] static uint8_t RawRead8(C& c, uint32_t a)
    {
        if (High(a)) [[unlikely]]
            return HighRead8(c, a);
        return M68000Ops::RawRead8(c, a);
    }
    [[gnu::always_inline]] static uint16_t RawRead16(C& c, uint32_t a)
    {
        if (High(a)) [[unlikely]]
            return HighRead16(c, a);
        return M68000Ops::RawRead16(c, a);
    }
    [[gnu::always_inline]] static uint32_t RawRead32(C& c, uint32_t a)
    {
        if (High(a)) [[unlikely]]
            return HighRead32(c, a);
        return M68000Ops::RawRead32(c, a);
    }
    [[gnu::always_inline]] static void RawWrite8(C& c, uint32_t a, uint8_t v)
    {
        if (High(a)) [[unlikely]]
            return HighWrite8(c, a, v);
        M68000Ops::RawWrite8(c, a, v);
    }
    [[gnu::always_inline]] static void RawWrite16(C& c, uint32_t a, uint16_t v)
    {
        if (High(a)) [[unlikely]]
            return HighWrite16(c, a, v);
        M68000Ops::RawWrite16(c, a, v);
    }
    [[gnu::always_inline]] static void RawWrite32(C& c, uint32_t a, uint32_t v)
    {
        if (High(a)) [[unlikely]]
            return HighWrite32(c, a, v);
        M68000Ops::RawWrite32(c, a, v);
    }
    // Instruction words outside the fetch block, as M68000Ops fetches them, above 16 MiB too on a
    // 32-bit bus.
    [[gnu::always_inline]] static uint16_t QuietFetch(C& c, uint32_t a)
    {
        if constexpr (A32) {
            return QuietFetchWide(c, a);
        } else {
            return M68000Ops::QuietFetch(c, a);
        }
    }
    [[gnu::always_inline]] static uint16_t FetchWord(C& c, uint32_t a)
    {
        if ((a >> C::kFetchBits) == c.fetchPage_) [[likely]]
            return Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + a));
        return QuietFetch(c, a);
    }
    [[gnu::always_inline]] static uint16_t FetchFromNewPage(C& c, uint32_t a)
    {
        if constexpr (A32) {
            return FetchFromNewPageWide(c, a);
        } else {
            return M68000Ops::FetchFromNewPage(c, a);
        }
    }
    // Records a write of S bytes at `a` into the window (below 16 MiB but on a 32-bit bus, whose
    // memory above counts in the block of its low 24 bits).
    template <int S>
    [[gnu::always_inline]] static void MarkInWindow(C& c, uint32_t a)
    {
        if constexpr (A32) {
            MarkWritten<S>(c, a);
        } else {
            MarkWrittenInPage<S>(c, a);
        }
    }
    // The 68020's clock cycles for what the 68000 takes `k` for: about half, which lands near the cache-case
    // times of the 68020's tables for the instructions both have (M68EC020.md says more).
    template <typename T>
    [[gnu::always_inline]] static constexpr T Cyc(T k)
    {
        if constexpr (X20) {
            return T((k + 1) / 2);
        } else {
            return k;
        }
    }
    // The status register with the 68020's master bit.
    [[gnu::always_inline]] static uint16_t Sr(const C& c)
    {
        if constexpr (X20) {
            return uint16_t(GetSr(c) | (c.master_ ? 0x1000 : 0));
        } else {
            return GetSr(c);
        }
    }

    // ---------------------------------------------------------------- exceptions
    static void EnterSupervisor(C& c)
    {
        if (!c.supervisor_) {
            std::swap(c.r_[15], c.otherSp_);
            c.supervisor_ = true;
        }
        c.trace_ = false;
    }
    static void SetSr(C& c, uint16_t sr)
    {
        if constexpr (X20) {
            // Three stack pointers: the one S and M choose is a7.
            uint32_t usp, isp, msp;
            GetStacks(c, usp, isp, msp);
            SetSrRaw(c, sr);
            c.master_ = (sr & 0x1000) != 0;
            PutStacks(c, usp, isp, msp);
            UpdateAttention(c);
            return;
        }
        bool wasSuper = c.supervisor_;
        SetSrRaw(c, sr);
        if (wasSuper != c.supervisor_) std::swap(c.r_[15], c.otherSp_);
        UpdateAttention(c);
    }

    // An address error takes this long from the start of the bus cycle it aborts: that cycle, 8 internal
    // cycles, the seven words of the frame, the two of the vector, and the handler's two prefetches with 2
    // internal cycles between them.
    static constexpr int kAddressErrorCycles = 4 + 8 + 7 * 4 + 2 * 4 + 4 + 2 + 4;
    // A memory operand's fault: the stacked PC and the time before the access as the operand left them (see
    // FaultAt).
    [[noreturn, gnu::cold, gnu::noinline]] static void AddressError(C& c, uint32_t address, bool write, bool program)
    {
        AddressError(c, address, write, program, c.pc_ + uint32_t(c.aePcOffset_), c.aeCycles_);
    }
    // `before`: the cycles the instruction spent before the faulting access that it has not counted yet (less
    // than 0 when it has counted more than that).
    [[noreturn, gnu::cold, gnu::noinline]] static void AddressError(C& c, uint32_t address, bool write, bool program,
                                                                    uint32_t pc, int before)
    {
        if (!c.supervisor_) ++c.faults_;
        if (c.inGroup0_) {
            c.halted_ = true;
            c.inGroup0_ = false;
            UpdateAttention(c);
            throw AddressErrorUnwind{};
        }
        c.inGroup0_ = true;
        if constexpr (X20) {
            // Only a fetch from an odd address faults on the 68020 (its data may lie anywhere): the short
            // bus fault frame, format $A, with the fault address where a data fault's would be.
            (void)write;
            (void)program;
            const uint16_t sr = Sr(c);
            EnterSupervisor(c);
            c.tracePending_ = false;
            const uint16_t ssw = uint16_t(0x4000 | 0x1000 | ((sr & 0x2000) ? 6 : 2));  // FB, RB, program
            uint32_t sp = c.r_[15] - 32;
            c.r_[15] = sp;
            FrameWrite16(c, sp, sr);
            FrameWrite32(c, sp + 2, pc);
            FrameWrite16(c, sp + 6, 0xA000 | 3 * 4);
            FrameWrite16(c, sp + 8, 0);
            FrameWrite16(c, sp + 10, ssw);
            FrameWrite16(c, sp + 12, c.irc_);
            FrameWrite16(c, sp + 14, c.ird_);
            FrameWrite32(c, sp + 16, address);
            for (uint32_t at = sp + 20; at < sp + 32; at += 2) FrameWrite16(c, at, 0);
            c.cycles_ += 26;
            JumpRaw(c, ReadVector(c, 3));
            c.inGroup0_ = false;
            UpdateAttention(c);
            NotifyException(c, 3, pc);
            throw AddressErrorUnwind{};
        }
        uint16_t ssw = uint16_t((c.ird_ & 0xFFE0) | (write ? 0 : 0x10) | (c.supervisor_ ? 4 : 0) | (program ? 2 : 1));
        uint16_t sr = GetSr(c);
        EnterSupervisor(c);
        c.tracePending_ = false;
        uint32_t sp = c.r_[15] - 14;
        if (sp & 1) AddressError(c, sp, true, false);
        c.r_[15] = sp;
        RawWrite16(c, sp, ssw);
        RawWrite32(c, sp + 2, address);
        RawWrite16(c, sp + 6, c.ird_);
        RawWrite16(c, sp + 8, sr);
        RawWrite32(c, sp + 10, pc);
        c.cycles_ += Cyc(uint64_t(int64_t(kAddressErrorCycles + before)));
        JumpRaw(c, RawRead32(c, 3 * 4));
        c.inGroup0_ = false;
        UpdateAttention(c);
        NotifyException(c, 3, pc);
        throw AddressErrorUnwind{};
    }

    static void NotifyException(C& c, int vector, uint32_t pc)
    {
        if (c.excHook_ && c.excHook_(c.excHookContext_, c, vector, pc)) {
            if (c.pendingStop_ == M68000StopReason::None) c.pendingStop_ = M68000StopReason::ExceptionHook;
            c.RaiseAttention();
        }
    }

    // The 68020's frames may lie at any address, and its vectors at any base.
    static void FrameWrite16(C& c, uint32_t a, uint16_t v)
    {
        if (a & 1) {
            RawWrite8(c, a, uint8_t(v >> 8));
            RawWrite8(c, a + 1, uint8_t(v));
        } else {
            RawWrite16(c, a, v);
        }
    }
    static void FrameWrite32(C& c, uint32_t a, uint32_t v)
    {
        FrameWrite16(c, a, uint16_t(v >> 16));
        FrameWrite16(c, a + 2, uint16_t(v));
    }
    static uint32_t ReadVector(C& c, int vector)
    {
        const uint32_t a = c.vbr_ + uint32_t(vector) * 4;
        if (!(a & 1)) return RawRead32(c, a);
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | RawRead8(c, a + i);
        return v;
    }
    // Pushes a 68020 frame of format 0 (SR, PC, format and vector) or 2 (and an instruction's address)
    // on the current stack.
    static void PushFrame(C& c, uint16_t sr, uint32_t pc, int format, int vector, uint32_t address)
    {
        uint32_t sp = c.r_[15];
        if (format == 2) {
            sp -= 4;
            FrameWrite32(c, sp, address);
        }
        sp -= 8;
        FrameWrite16(c, sp, sr);
        FrameWrite32(c, sp + 2, pc);
        FrameWrite16(c, sp + 6, uint16_t(format << 12 | vector * 4));
        c.r_[15] = sp;
    }

    // Group 1/2 exceptions, interrupts and traps: pushes PC and SR and jumps through the vector.
    static void Exception(C& c, int vector, uint32_t pushPc, int cycles)
    {
        // A task's illegal instruction (the system's own probes run in supervisor mode).
        if (vector == 4 && !c.supervisor_) ++c.faults_;
        if constexpr (X20) {
            // Zero divide, CHK and CHK2, TRAPV and TRAPcc, and trace stack the address of the instruction
            // too (format 2): the one that trapped, or the one traced.
            const uint16_t sr = Sr(c);
            EnterSupervisor(c);
            const bool withAddress = vector == 5 || vector == 6 || vector == 7 || vector == 9;
            PushFrame(c, sr, pushPc, withAddress ? 2 : 0, vector, vector == 9 ? c.traceFrom_ : c.startPc_ - 4);
            c.cycles_ += Cyc(cycles);
            JumpRaw(c, ReadVector(c, vector));
            UpdateAttention(c);
            NotifyException(c, vector, pushPc);
            return;
        }
        uint16_t sr = GetSr(c);
        EnterSupervisor(c);
        // The frame's first word goes out after the exception's internal cycles: all of `cycles` but the frame,
        // the vector, and the handler's two prefetches with 2 cycles between them.
        FaultAt(c, -2, cycles - (3 * 4 + 2 * 4 + 4 + 2 + 4));
        uint32_t sp = c.r_[15] - 6;
        if (sp & 1) AddressError(c, sp, true, false);
        c.r_[15] = sp;
        RawWrite16(c, sp, sr);
        RawWrite32(c, sp + 2, pushPc);
        c.cycles_ += Cyc(cycles);
        JumpRaw(c, RawRead32(c, uint32_t(vector) * 4));
        UpdateAttention(c);
        NotifyException(c, vector, pushPc);
    }
    // Illegal, line A/F, privilege violation: the stacked PC is the instruction's own address, no trace.
    static void InstructionException(C& c, int vector)
    {
        c.tracePending_ = false;
        Exception(c, vector, c.pc_ - 4, 34);
    }

    // ---------------------------------------------------------------- program flow and memory
    [[gnu::always_inline]] static uint16_t Fetch(C& c)
    {
        uint16_t w = c.irc_;
        // The instruction's next word: in the fetch block when below its end (see fetchEnd_). An
        // instruction in shared memory began outside the fetch block (fetchEnd_ is 0 as it starts on a
        // plain table; a word from a block of plain memory after it sets it, and the road outside the
        // block takes that too). Shared memory's own table (Sh) does not look at it.
        if (const uint32_t a = c.pc_; Sh) {
            // Most often a word of the shared block cached for it, by a call that keeps nothing of the
            // instruction's across its wait.
            if ((a >> C::kFetchBits) == c.sharedFetchPage_) [[likely]] {
                FetchSharedNext(c);
                return w;
            }
            c.irc_ = FetchFromNewPage(c, a);
        } else if (a < c.fetchEnd_) [[likely]] {
            c.irc_ = Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + a));
        } else {
            c.irc_ = QuietFetch(c, a);
        }
        c.pc_ += 2;
        return w;
    }
    // An instruction word at `a` (a jump's target), as FetchWord fetches it (see Sh).
    [[gnu::always_inline]] static uint16_t FetchAt(C& c, uint32_t a)
    {
        if constexpr (Sh) {
            if ((a >> C::kFetchBits) == c.fetchPage_) [[likely]]
                return Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + a));
            return uint16_t(FetchOutsideBlock(c, a));
        } else {
            return FetchWord(c, a);
        }
    }
    [[gnu::always_inline]] static uint32_t Fetch32(C& c)
    {
        uint32_t hi = Fetch(c);
        return (hi << 16) | Fetch(c);
    }
    // An instruction that ends in a jump has mostly counted its whole time by then, which ends with the two
    // fetches at the target: a fault at the first takes their place.
    static constexpr int kCountedToTarget = -2 * 4;
    // The fault of an odd jump target; `Before` as for AddressError.
    template <int Before>
    [[noreturn, gnu::cold, gnu::noinline]] static void TargetFault(C& c, uint32_t target, uint32_t faultPc)
    {
        AddressError(c, target, false, true, faultPc, Before);
    }
    // Continues execution at `target`: fetches its first word; the dispatcher fetches the second. An odd
    // target faults with `faultPc` stacked (it differs by instruction).
    template <int Before = kCountedToTarget>
    [[gnu::always_inline]] static void Jump(C& c, uint32_t target, uint32_t faultPc)
    {
        if (target & 1) TargetFault<Before>(c, target, faultPc);
        FetchTarget(c, target);
    }
    // The first word at a jump's `target` into irc_, and pc_ past it. In memory shared with other bus
    // masters most often a word of the shared block cached for it (never the fetch block, which FetchAt
    // looks at first), by a call that keeps only the CPU across its wait: the target waits in the CPU.
    [[gnu::always_inline]] static void FetchTarget(C& c, uint32_t target)
    {
        if constexpr (Sh) {
            if ((target >> C::kFetchBits) == c.sharedFetchPage_) [[likely]] {
                c.sharedTarget_ = target;
                return FetchSharedTarget(c);
            }
        }
        if constexpr (!Sh) ReturnToRecentBlock(c, target);
        c.irc_ = FetchAt(c, target);
        c.pc_ = target + 2;
    }
    [[gnu::always_inline]] static void JumpRaw(C& c, uint32_t target) { Jump(c, target, c.pc_ - 2); }
    // The flow instructions that end in a jump (see M68000Impl::ThreadedFlow) return its target, faulting
    // first on an odd one as Jump does, or kNoJump when they go on after themselves.
    static constexpr uint32_t kNoJump = 1;
    [[gnu::always_inline]] static uint32_t JumpTarget(C& c, uint32_t target, uint32_t faultPc)
    {
        if (target & 1) TargetFault<kCountedToTarget>(c, target, faultPc);
        if (target == kNoJump) __builtin_unreachable();  // odd: the entry need not test for it
        return target;
    }

    // False when the access at `a` touches no 64-byte block of the hook's exact ranges, so that MemHook
    // would turn it away; an access spans two blocks at most.
    [[gnu::always_inline]] static bool MayTouchWatch(const C& c, uint32_t a, int size)
    {
        if (c.memBlocks_.empty() || High(a)) return true;
        const uint32_t first = a & C::kAddressMask;
        const uint32_t last = std::min(first + uint32_t(size) - 1, C::kAddressMask);
        const uint32_t b0 = first >> C::kMemBlockBits, b1 = last >> C::kMemBlockBits;
        return ((c.memBlocks_[b0 >> 6] >> (b0 & 63)) | (c.memBlocks_[b1 >> 6] >> (b1 & 63))) & 1;
    }
    [[gnu::cold, gnu::noinline]] static void MemHook(C& c, uint32_t a, uint32_t v, int size, bool write, bool* drop)
    {
        if (c.memPagesFiltered_ && c.memRangeCount_ != 0) {
            const uint32_t first = a & kHookMask;
            const uint32_t last = first + uint32_t(size) - 1;
            bool touches = false;
            for (size_t i = 0; i < c.memRangeCount_ && !touches; ++i)
                touches = last >= c.memRangeFirst_[i] && first <= c.memRangeLast_[i];
            if (!touches) {
                if (drop) *drop = false;
                return;
            }
        }
        M68000MemoryAccess access;
        access.address = a & kHookMask;
        access.value = v;
        access.pcExact = !c.memPagesFiltered_;
        access.pc = access.pcExact ? c.startPc_ - 4 : c.pc_;
        access.opcode = c.ird_;
        access.size = uint8_t(size);
        access.write = write;
        uint32_t r = c.memHook_(c.memHookContext_, c, access);
        if (r & C::kHookStop) {
            if (c.pendingStop_ == M68000StopReason::None) c.pendingStop_ = M68000StopReason::MemoryHook;
            c.RaiseAttention();
        }
        if (drop) *drop = (r & C::kHookDropWrite) != 0;
    }

    // Data accesses of instructions. The fast path reaches host memory through the data page tables; everything
    // else (the bus, a page-crossing long, any access while a memory hook is set) takes the slow path.
    template <int S, bool Program = false>
    [[gnu::always_inline]] static uint32_t Read(C& c, uint32_t a)
    {
        if constexpr (S != 1 && !X20) {
            if (a & 1) AddressError(c, a, false, Program);
        }
        if constexpr (Sh) {
            const uint32_t m = a & C::kAddressMask;
            if (const uint8_t* p = c.sharedReadPages_[m >> C::kPageBits]) return SharedReadIn<S>(c, p, m);
        }
        // The window lies below 16 MiB: an address with any of the top eight bits set (which the 68000
        // ignores) falls outside it and is masked on the way below. Its size stops short of its end by the
        // bytes of a long but one; a byte or a word goes up to the end (and its first bytes go below).
        constexpr uint32_t kSlack = 4 - S;
        if (const uint32_t at = a - kSlack - c.dataReadWindow_.start; at < c.dataReadWindow_.size) [[likely]] {
            const uint8_t* p = c.dataReadWindow_.host + kSlack + at;
            if constexpr (S == 1) return *p;
            if constexpr (S == 2) return Load16(p);
            return Load32(p);
        }
        if (High(a)) [[unlikely]]
            return HighDataRead<S>(c, a);
        const uint32_t m = a & C::kAddressMask;
        const uint32_t offset = m & (C::kPageSize - 1);
        // Whether the S bytes lie in the page: on the 68000 only a long at its last word does not.
        if (const uint8_t* p = c.dataReadPages_[m >> C::kPageBits];
            p && (X20 ? offset <= C::kPageSize - S : (S != 4 || offset != C::kPageSize - 2))) {
            if constexpr (S == 1) return p[offset];
            if constexpr (S == 2) return Load16(p + offset);
            return Load32(p + offset);
        } else if constexpr (!Sh && !X20) {
            // Data in memory shared with DMA from code outside it, straight to its road (as SlowRead).
            if (!p) {
                if (const uint8_t* q = c.sharedReadPages_[m >> C::kPageBits]) return SharedReadIn<S>(c, q, m);
            }
        }
        return SlowRead<S>(c, a);
    }
    // A data access at or above 16 MiB on a 32-bit bus, the memory hook's as any other.
    template <int S>
    [[gnu::noinline]] static uint32_t HighDataRead(C& c, uint32_t a)
    {
        const uint32_t v = RawRead<S>(c, a);
        if (c.memHook_) MemHook(c, a, v, S, false, nullptr);
        return v;
    }
    template <int S>
    [[gnu::noinline]] static void HighDataWrite(C& c, uint32_t a, uint32_t v)
    {
        if (c.memHook_) {
            bool drop = false;
            MemHook(c, a, v, S, true, &drop);
            if (drop) return;
        }
        RawWrite<S>(c, a, v);
    }
    // A 68020 word or long at an odd address: byte by byte on the bus, one access for the hook.
    template <int S>
    [[gnu::noinline]] static uint32_t OddRead(C& c, uint32_t a)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < uint32_t(S); ++i) v = v << 8 | BusSideRead<1>(c, a + i);
        if (c.memHook_ && MayTouchWatch(c, a, S)) MemHook(c, a, v, S, false, nullptr);
        return v;
    }
    template <int S>
    [[gnu::noinline]] static void OddWrite(C& c, uint32_t a, uint32_t v)
    {
        if (c.memHook_ && MayTouchWatch(c, a, S)) {
            bool drop = false;
            MemHook(c, a, v, S, true, &drop);
            if (drop) return;
        }
        for (uint32_t i = 0; i < uint32_t(S); ++i) BusSideWrite<1>(c, a + i, v >> (8 * (S - 1 - i)));
    }
    // The slow paths with a memory hook set are apart from those without, which stay as lean as the bus
    // and shared pages let them.
    template <int S>
    [[gnu::noinline]] static uint32_t SlowRead(C& c, uint32_t a)
    {
        if constexpr (X20 && S != 1) {
            if (a & 1) return OddRead<S>(c, a);
        }
        if (const uint8_t* p = c.sharedReadPages_[(a & C::kAddressMask) >> C::kPageBits])
            return SharedReadIn<S>(c, p, a & C::kAddressMask);
        if (c.memHook_) [[unlikely]]
            return WatchedRead<S>(c, a);
        return BusSideRead<S>(c, a);
    }
    template <int S>
    [[gnu::noinline]] static uint32_t WatchedRead(C& c, uint32_t a)
    {
        const uint32_t v = BusSideRead<S>(c, a);
        if (MayTouchWatch(c, a, S)) MemHook(c, a, v, S, false, nullptr);
        return v;
    }
    template <int S>
    [[gnu::always_inline]] static uint32_t BusSideRead(C& c, uint32_t a)
    {
        if (Shared(c, a & C::kAddressMask)) return SharedRead<S>(c, a);
        return RawRead<S>(c, a);
    }
    // A data access in memory shared with other bus masters, after its wait for the bus: on its own, so
    // that it keeps no more across the wait than it needs.
    template <int S>
    [[gnu::noinline]] static uint32_t SharedRead(C& c, uint32_t a)
    {
        // A data access is never the prefetch that ends an instruction.
        ChipWaitAt(c, false);
        if constexpr (S == 4 && !X20) ChipWaitAgain(c);  // the 68020's bus is 32 bits wide
        return RawRead<S>(c, a);
    }
    // The same in a page of host memory `p` (see sharedReadPages_), at the masked address m: as
    // SharedRead, without looking the page up again.
    template <int S>
    [[gnu::noinline]] static uint32_t SharedReadIn(C& c, const uint8_t* p, uint32_t m)
    {
        if constexpr (S == 4 && !X20) {
            // A long's two word cycles: in the chip view, both at once when it answers them; outside it,
            // each asks chipWait. The common case, the view answering both, runs here to the load with no
            // call on the way; the others go on out of line by a jump.
            const uint64_t at = ChipCycleStart(c);
            if (!InChipView(c, at)) [[unlikely]]
                return SharedReadAsked(c, p, m, at);
            if (!ViewWaitLong(c, at)) [[unlikely]]
                return SharedReadLongFrom(c, p, m, at);
        } else {
            // As ChipWaitAt(c, false); chipWait is asked out of line, by a jump, so that this road keeps
            // nothing across a call.
            const uint64_t at = ChipCycleStart(c);
            uint32_t wait;
            if (!ViewWait(c, at, wait)) [[unlikely]]
                return SharedReadOneAsked<S>(c, p, m, at);
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
        }
        return SharedLoad<S>(c, p, m);
    }
    // A bus cycle from `at` that the view leaves to chipWait, and the read after it.
    template <int S>
    [[gnu::noinline]] static uint32_t SharedReadOneAsked(C& c, const uint8_t* p, uint32_t m, uint64_t at)
    {
        if constexpr (S == 4) {  // the 68020's long, which may go on in the next page
            AskChipWait(c, at);
            return SharedLoad<4>(c, p, m);
        } else {
            // Where it reads goes across the call in the CPU (see sharedData_).
            c.sharedData_ = const_cast<uint8_t*>(p) + (m & (C::kPageSize - 1));
            AskChipWait(c, at);
            if constexpr (S == 1) {
                return *c.sharedData_;
            } else {
                return Load16(c.sharedData_);
            }
        }
    }
    // A long's two word cycles asked of chipWait, for a long that lies in its page at `host` (MovemRead32's
    // road outside the view).
    [[gnu::noinline]] static uint32_t SharedReadAskedAt(C& c, const uint8_t* host, uint64_t at)
    {
        c.sharedData_ = const_cast<uint8_t*>(host);  // as in SharedReadOneAsked
        AskChipWait(c, at);
        ChipWaitSecond(c);
        return Load32(c.sharedData_);
    }
    // A long's two word cycles from `at` one by one (MovemRead32's road when the view does not answer both).
    [[gnu::noinline]] static uint32_t SharedReadLongFrom(C& c, const uint8_t* p, uint32_t m, uint64_t at)
    {
        ChipWaitLongFrom(c, at);
        return SharedLoad<4>(c, p, m);
    }
    [[gnu::noinline]] static uint32_t SharedReadAsked(C& c, const uint8_t* p, uint32_t m, uint64_t at)
    {
        const uint32_t offset = m & (C::kPageSize - 1);
        if (offset == C::kPageSize - 2) [[unlikely]]
            return SharedReadSplitAsked(c, m, at);
        return SharedReadAskedAt(c, p + offset, at);
    }
    // The same for a long at the page's last word, which goes on in the next (RawRead32).
    [[gnu::noinline]] static uint32_t SharedReadSplitAsked(C& c, uint32_t m, uint64_t at)
    {
        AskChipWait(c, at);
        ChipWaitSecond(c);
        return SplitRead32(c, m);
    }
    // The read of SharedReadIn after its wait.
    template <int S>
    [[gnu::always_inline]] static uint32_t SharedLoad(C& c, const uint8_t* p, uint32_t m)
    {
        const uint32_t offset = m & (C::kPageSize - 1);
        if constexpr (S == 1) {
            return p[offset];
        } else if constexpr (S == 2) {
            return Load16(p + offset);
        } else {
            // A long at the page's last word goes on in the next (RawRead32).
            if (offset == C::kPageSize - 2) [[unlikely]]
                return SplitRead32(c, m);
            return Load32(p + offset);
        }
    }
    template <int S>
    [[gnu::always_inline]] static uint32_t RawRead(C& c, uint32_t a)
    {
        if constexpr (S == 1) {
            return RawRead8(c, a);
        } else if constexpr (S == 2) {
            return RawRead16(c, a);
        } else {
            return RawRead32(c, a);
        }
    }
    template <int S>
    [[gnu::always_inline]] static void Write(C& c, uint32_t a, uint32_t v)
    {
        if constexpr (S != 1 && !X20) {
            if (a & 1) AddressError(c, a, true, false);
        }
        if constexpr (Sh) {
            const uint32_t m = a & C::kAddressMask;
            if (uint8_t* p = c.sharedWritePages_[m >> C::kPageBits]) return SharedWriteIn<S>(c, p, m, v);
        }
        constexpr uint32_t kSlack = 4 - S;  // as in Read
        if (const uint32_t at = a - kSlack - c.dataWriteWindow_.start; at < c.dataWriteWindow_.size) [[likely]] {
            uint8_t* p = c.dataWriteWindow_.host + kSlack + at;
            MarkInWindow<S>(c, a);
            if constexpr (S == 1) {
                *p = uint8_t(v);
            } else if constexpr (S == 2) {
                Store16(p, uint16_t(v));
            } else {
                Store32(p, v);
            }
            return;
        }
        if (High(a)) [[unlikely]]
            return HighDataWrite<S>(c, a, v);
        const uint32_t m = a & C::kAddressMask;
        const uint32_t offset = m & (C::kPageSize - 1);
        if (uint8_t* p = c.dataWritePages_[m >> C::kPageBits];
            p && (X20 ? offset <= C::kPageSize - S : (S != 4 || offset != C::kPageSize - 2))) {
            MarkWritten<S>(c, m);
            if constexpr (S == 1) {
                p[offset] = uint8_t(v);
            } else if constexpr (S == 2) {
                Store16(p + offset, uint16_t(v));
            } else {
                Store32(p + offset, v);
            }
            return;
        } else if constexpr (!Sh && !X20) {
            if (!p) {  // as in Read
                if (uint8_t* q = c.sharedWritePages_[m >> C::kPageBits]) return SharedWriteIn<S>(c, q, m, v);
            }
        }
        SlowWrite<S>(c, a, v);
    }
    template <int S>
    [[gnu::noinline]] static void SlowWrite(C& c, uint32_t a, uint32_t v)
    {
        if constexpr (X20 && S != 1) {
            if (a & 1) return OddWrite<S>(c, a, v);
        }
        if (uint8_t* p = c.sharedWritePages_[(a & C::kAddressMask) >> C::kPageBits])
            return SharedWriteIn<S>(c, p, a & C::kAddressMask, v);
        if (c.memHook_) [[unlikely]]
            return WatchedWrite<S>(c, a, v);
        BusSideWrite<S>(c, a, v);
    }
    template <int S>
    [[gnu::noinline]] static void WatchedWrite(C& c, uint32_t a, uint32_t v)
    {
        if (MayTouchWatch(c, a, S)) {
            bool drop = false;
            MemHook(c, a, v, S, true, &drop);
            if (drop) return;
        }
        BusSideWrite<S>(c, a, v);
    }
    template <int S>
    [[gnu::always_inline]] static void BusSideWrite(C& c, uint32_t a, uint32_t v)
    {
        if (Shared(c, a & C::kAddressMask)) return SharedWrite<S>(c, a, v);
        RawWrite<S>(c, a, v);
    }
    template <int S>
    [[gnu::noinline]] static void SharedWrite(C& c, uint32_t a, uint32_t v)
    {
        ChipWaitAt(c, false);  // as in SharedRead
        if constexpr (S == 4 && !X20) ChipWaitAgain(c);
        RawWrite<S>(c, a, v);
    }
    template <int S>
    [[gnu::noinline]] static void SharedWriteIn(C& c, uint8_t* p, uint32_t m, uint32_t v)
    {
        if constexpr (S == 4 && !X20) {  // as in SharedReadIn
            // A closed view goes to chipWait first thing, with the arguments still where they came, before
            // the view's road has saved registers and moved them.
            if (c.chipView_.span == 0) [[unlikely]]
                return SharedWriteAsked(c, p, m, v, ChipCycleStart(c));
            const uint64_t at = ChipCycleStart(c);
            if (!InChipView(c, at)) [[unlikely]]
                return SharedWriteAsked(c, p, m, v, at);
            if (!ViewWaitLong(c, at)) [[unlikely]]
                return SharedWriteLongFrom(c, p, m, v, at);
        } else {
            const uint64_t at = ChipCycleStart(c);
            uint32_t wait;
            if (!ViewWait(c, at, wait)) [[unlikely]]
                return SharedWriteOneAsked<S>(c, p, m, v, at);
            c.cycles_ += wait;
            c.chipNext_ = at + wait + 4;
        }
        SharedStore<S>(c, p, m, v);
    }
    template <int S>
    [[gnu::noinline]] static void SharedWriteOneAsked(C& c, uint8_t* p, uint32_t m, uint32_t v, uint64_t at)
    {
        if constexpr (S == 4) {  // as in SharedReadOneAsked
            AskChipWait(c, at);
            SharedStore<4>(c, p, m, v);
        } else {
            // The write goes across the call in the CPU (see sharedData_).
            c.sharedData_ = p + (m & (C::kPageSize - 1));
            c.sharedValue_ = v;
            c.sharedAddress_ = m;
            AskChipWait(c, at);
            MarkWrittenInPage<S>(c, c.sharedAddress_);
            if constexpr (S == 1) {
                *c.sharedData_ = uint8_t(c.sharedValue_);
            } else {
                Store16(c.sharedData_, uint16_t(c.sharedValue_));
            }
        }
    }
    [[gnu::noinline]] static void SharedWriteAskedAt(C& c, uint8_t* host, uint32_t m, uint32_t v, uint64_t at)
    {
        c.sharedData_ = host;  // as in SharedWriteOneAsked
        c.sharedValue_ = v;
        c.sharedAddress_ = m;
        AskChipWait(c, at);
        ChipWaitSecond(c);
        MarkWrittenInPage<4>(c, c.sharedAddress_);
        Store32(c.sharedData_, c.sharedValue_);
    }
    [[gnu::noinline]] static void SharedWriteLongFrom(C& c, uint8_t* p, uint32_t m, uint32_t v, uint64_t at)
    {
        ChipWaitLongFrom(c, at);
        SharedStore<4>(c, p, m, v);
    }
    [[gnu::noinline]] static void SharedWriteAsked(C& c, uint8_t* p, uint32_t m, uint32_t v, uint64_t at)
    {
        const uint32_t offset = m & (C::kPageSize - 1);
        if (offset == C::kPageSize - 2) [[unlikely]]
            return SharedWriteSplitAsked(c, m, v, at);
        return SharedWriteAskedAt(c, p + offset, m, v, at);
    }
    // The same for a long at the page's last word, which goes on in the next (RawWrite32).
    [[gnu::noinline]] static void SharedWriteSplitAsked(C& c, uint32_t m, uint32_t v, uint64_t at)
    {
        AskChipWait(c, at);
        ChipWaitSecond(c);
        SplitWrite32(c, m, v);
    }
    // The write of SharedWriteIn after its wait.
    template <int S>
    [[gnu::always_inline]] static void SharedStore(C& c, uint8_t* p, uint32_t m, uint32_t v)
    {
        const uint32_t offset = m & (C::kPageSize - 1);
        if constexpr (S == 1) {
            MarkWrittenInPage<1>(c, m);
            p[offset] = uint8_t(v);
        } else if constexpr (S == 2) {
            MarkWrittenInPage<2>(c, m);
            Store16(p + offset, uint16_t(v));
        } else {
            if (offset == C::kPageSize - 2) [[unlikely]]
                return SplitWrite32(c, m, v);
            MarkWrittenInPage<4>(c, m);
            Store32(p + offset, v);
        }
    }
    template <int S>
    [[gnu::always_inline]] static void RawWrite(C& c, uint32_t a, uint32_t v)
    {
        if constexpr (S == 1) {
            RawWrite8(c, a, uint8_t(v));
        } else if constexpr (S == 2) {
            RawWrite16(c, a, uint16_t(v));
        } else {
            RawWrite32(c, a, v);
        }
    }

    [[gnu::always_inline]] static void Push32(C& c, uint32_t v)
    {
        c.r_[15] -= 4;
        Write<4>(c, c.r_[15], v);
    }
    [[gnu::always_inline]] static uint32_t Pop32(C& c)
    {
        uint32_t v = Read<4>(c, c.r_[15]);
        c.r_[15] += 4;
        return v;
    }

    // ---------------------------------------------------------------- effective addresses
    [[gnu::always_inline]] static uint32_t Indexed(C& c, uint32_t base)
    {
        if constexpr (X20) return Indexed020(c, base);
        uint16_t ext = Fetch(c);
        uint32_t x = c.r_[ext >> 12];
        if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
        return base + uint32_t(int32_t(int8_t(ext))) + x;
    }
    // The 68020's indexed modes: the brief format with a scaled index, or the full format with base and
    // outer displacements, memory indirection before or after the index, and base or index suppressed.
    [[gnu::noinline]] static uint32_t Indexed020(C& c, uint32_t base)
    {
        const uint16_t ext = Fetch(c);
        uint32_t x = c.r_[ext >> 12];
        if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
        x <<= (ext >> 9) & 3;
        if (!(ext & 0x100)) return base + uint32_t(int32_t(int8_t(ext))) + x;
        if (ext & 0x80) base = 0;
        if (ext & 0x40) x = 0;
        uint32_t bd = 0;
        if (((ext >> 4) & 3) == 2) {
            bd = uint32_t(int32_t(int16_t(Fetch(c))));
        } else if (((ext >> 4) & 3) == 3) {
            bd = Fetch32(c);
        }
        const int indirect = ext & 7;
        c.cycles_ += 2;
        if (indirect == 0) return base + bd + x;
        uint32_t od = 0;
        if ((indirect & 3) == 2) {
            od = uint32_t(int32_t(int16_t(Fetch(c))));
        } else if ((indirect & 3) == 3) {
            od = Fetch32(c);
        }
        c.cycles_ += 5;
        // Post-indexed (I/IS 1xx): the index is added after the pointer is read.
        if (indirect & 4) return Read<4>(c, base + bd) + x + od;
        return Read<4>(c, base + bd + x) + od;
    }
    template <int S>
    static constexpr uint32_t Step(int reg)
    {
        return (S == 1 && reg == 7) ? 2 : S;
    }
    // Where a fault at the coming data access stacks its PC, relative to pc_ then, and the cycles the
    // instruction spends before that access and has not counted yet: set together (one store) before every
    // access that may fault, so that no fault sees what an earlier instruction left.
    [[gnu::always_inline]] static void FaultAt(C& c, int pcOffset, int before)
    {
        c.aePcOffset_ = int16_t(pcOffset);
        c.aeCycles_ = int16_t(before);
    }
    // Address of a memory operand (modes 2..10), with the register side effects of (An)+ and -(An). `Before`:
    // the cycles the instruction spends ahead of the operand (an immediate's fetch), which it adds to
    // aeCycles_ itself once the address is known.
    template <int S, int M, int Before = 0>
    [[gnu::always_inline]] static uint32_t Addr(C& c, int reg)
    {
        // The operand's first word is read last in its addressing time.
        FaultAt(c, kAeReadOffset[S == 4][M], kEaCycles[0][M] - 4);
        if constexpr (M == 2) {
            return c.r_[8 + reg];
        } else if constexpr (M == 3) {
            uint32_t a = c.r_[8 + reg];
            if constexpr (S == 4 && !X20) {
                // A long access faults before An moves, and before the instruction has added `Before`.
                if (a & 1)
                    AddressError(c, a, false, false, c.pc_ + uint32_t(kAeReadOffset[1][3]), Before + Ea<2, 3>() - 4);
            }
            c.r_[8 + reg] = a + Step<S>(reg);
            return a;
        } else if constexpr (M == 4) {
            c.r_[8 + reg] -= Step<S>(reg);
            return c.r_[8 + reg];
        } else if constexpr (M == 5) {
            return c.r_[8 + reg] + uint32_t(int32_t(int16_t(Fetch(c))));
        } else if constexpr (M == 6) {
            return Indexed(c, c.r_[8 + reg]);
        } else if constexpr (M == 7) {
            return uint32_t(int32_t(int16_t(Fetch(c))));
        } else if constexpr (M == 8) {
            return Fetch32(c);
        } else if constexpr (M == 9) {
            uint32_t base = c.pc_ - 2;
            return base + uint32_t(int32_t(int16_t(Fetch(c))));
        } else if constexpr (M == 10) {
            return Indexed(c, c.pc_ - 2);
        } else {
            return 0;  // register and immediate modes never get here (the decoder rejects them)
        }
    }
    template <int S, int M>
    [[gnu::always_inline]] static uint32_t ReadAt(C& c, int, uint32_t a)
    {
        return Read<S, (M == 9 || M == 10)>(c, a);
    }
    template <int S, int M>
    [[gnu::always_inline]] static uint32_t ReadEa(C& c, int reg)
    {
        if constexpr (M == 0) {
            return c.r_[reg] & Mask<S>();
        } else if constexpr (M == 1) {
            return c.r_[8 + reg] & Mask<S>();
        } else if constexpr (M == 11) {
            if constexpr (S == 4) return Fetch32(c);
            return Fetch(c) & Mask<S>();
        } else {
            uint32_t a = Addr<S, M>(c, reg);
            return ReadAt<S, M>(c, reg, a);
        }
    }
    template <int S>
    [[gnu::always_inline]] static void SetD(C& c, int reg, uint32_t v)
    {
        // Stored as a whole: the compiler would otherwise write just the low byte or word, and the host cannot
        // forward such a narrow store to the next instruction's full-width read of the register (a stall of
        // many cycles each time code works on bytes and words).
#if defined(__x86_64__)
        // The low byte or word moved into the register's value by one instruction, where clearing it and
        // or-ing the new one in would take two, and an extension of the new one besides.
        // (A constant, CLR's 0 above all, is and-ed and or-ed in as before, with no register of its own.)
        uint32_t merged = c.r_[reg];
        if constexpr (S == 4) {
            merged = v;
        } else if (__builtin_constant_p(v)) {
            merged = (merged & ~Mask<S>()) | (v & Mask<S>());
            asm("" : "+r"(merged));
        } else if constexpr (S == 1) {
            asm("movb %b1, %b0" : "+r"(merged) : "r"(v));
        } else {
            asm("movw %w1, %w0" : "+r"(merged) : "r"(v));
        }
#else
        uint32_t merged = (c.r_[reg] & ~Mask<S>()) | (v & Mask<S>());
        if constexpr (S != 4) asm("" : "+r"(merged));
#endif
        c.r_[reg] = merged;
    }

    // ---------------------------------------------------------------- flags
    template <int S>
    static void LogicFlags(C& c, uint32_t r)
    {
        SetNZOf<S>(c, r);
        ClearVC(c);
    }
    // V and C cleared with one store of a constant: the compiler would otherwise clear a register for it
    // first, in every instruction of the commonest kind.
    [[gnu::always_inline]] static void ClearVC(C& c)
    {
#if defined(__x86_64__)
        static_assert(offsetof(C, flagC_) == offsetof(C, flagV_) + 1, "V and C lie side by side");
        asm("movw $0, %0" : "=m"(*reinterpret_cast<uint16_t*>(&c.flagV_)));
#else
        c.flagV_ = 0;
        c.flagC_ = 0;
#endif
    }
    // N, Z, V, C (and X) of an addition or subtraction whose overflow and carry terms are given; the
    // extended forms (ADDX, SUBX, NEGX) only ever clear Z.
    template <int S>
    static uint32_t ArithFlags(C& c, uint32_t r, uint32_t overflow, uint32_t carry, bool extend, bool setX)
    {
        c.flagV_ = (overflow & Msb<S>()) ? 1 : 0;
        c.flagC_ = (carry & Msb<S>()) ? 1 : 0;
        if (extend && r == 0) {
            SetN(c, false);
        } else {
            SetNZOf<S>(c, r);
        }
        if (setX) c.flagX_ = c.flagC_;
        return r;
    }
    template <int S>
    using Unsigned = std::conditional_t<S == 1, uint8_t, std::conditional_t<S == 2, uint16_t, uint32_t>>;
    template <int S>
    using Signed = std::make_signed_t<Unsigned<S>>;
    // d + s + x. The plain forms let the host's carry and overflow flags do the work.
    template <int S>
    [[gnu::always_inline]] static uint32_t AddFlags(C& c, uint32_t s, uint32_t d, uint32_t x, bool extend, bool setX)
    {
        if (!extend) return HostArith<S, false>(c, s, d, setX);
        uint32_t r = (d + s + x) & Mask<S>();
        return ArithFlags<S>(c, r, (s ^ r) & (d ^ r), (s & d) | (~r & (s | d)), extend, setX);
    }
    // d - s - x
    template <int S>
    [[gnu::always_inline]] static uint32_t SubFlags(C& c, uint32_t s, uint32_t d, uint32_t x, bool extend, bool setX)
    {
        if (!extend) return HostArith<S, true>(c, s, d, setX);
        uint32_t r = (d - s - x) & Mask<S>();
        return ArithFlags<S>(c, r, (s ^ d) & (r ^ d), (s & ~d) | (r & ~d) | (s & r), extend, setX);
    }
    // d + s or d - s with its flags. The host's carry (a borrow after a subtraction, as on the 68000),
    // overflow, sign and zero flags are the 68000's C, V, N and Z; x86 hands them over from the one
    // instruction, elsewhere the compiler works them out.
    template <int S, bool Subtract>
    [[gnu::always_inline]] static uint32_t HostArith(C& c, uint32_t s, uint32_t d, bool setX)
    {
        Unsigned<S> r = Unsigned<S>(d);
        bool carry, overflow;
#if defined(__x86_64__)
        const Unsigned<S> source = Unsigned<S>(s);
        // %z names the operands' width (b, w or l); a constant source goes in as an immediate.
        if constexpr (Subtract) {
            asm("sub%z[r] %[s], %[r]" : [r] "+r"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "ri"(source));
        } else {
            asm("add%z[r] %[s], %[r]" : [r] "+r"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "ri"(source));
        }
#else
        Signed<S> ignored;
        if constexpr (Subtract) {
            carry = __builtin_sub_overflow(Unsigned<S>(d), Unsigned<S>(s), &r);
            overflow = __builtin_sub_overflow(Signed<S>(d), Signed<S>(s), &ignored);
        } else {
            carry = __builtin_add_overflow(Unsigned<S>(d), Unsigned<S>(s), &r);
            overflow = __builtin_add_overflow(Signed<S>(d), Signed<S>(s), &ignored);
        }
#endif
        SetNZOf<S>(c, r);
        c.flagV_ = overflow;
        c.flagC_ = carry;
        if (setX) c.flagX_ = carry;
        return r;
    }
    // HostArith of the low S bytes (1 or 2) of the register value `d` and `s`, with X set: `d` with those
    // bytes replaced by the result.
    template <int S, bool Subtract>
    [[gnu::always_inline]] static uint32_t HostArithInto(C& c, uint32_t s, uint32_t d)
    {
        static_assert(S == 1 || S == 2);
#if defined(__x86_64__)
        uint32_t r = d;
        bool carry, overflow;
        // A constant source (ADDQ's and SUBQ's) goes in as an immediate, with no register of its own.
        if constexpr (S == 1 && Subtract) {
            asm("subb %b[s], %b[r]" : [r] "+q"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "qi"(uint8_t(s)));
        } else if constexpr (S == 1) {
            asm("addb %b[s], %b[r]" : [r] "+q"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "qi"(uint8_t(s)));
        } else if constexpr (Subtract) {
            asm("subw %w[s], %w[r]" : [r] "+r"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "ri"(uint16_t(s)));
        } else {
            asm("addw %w[s], %w[r]" : [r] "+r"(r), "=@ccc"(carry), "=@cco"(overflow) : [s] "ri"(uint16_t(s)));
        }
        SetNZOf<S>(c, r);
        c.flagV_ = overflow;
        c.flagC_ = carry;
        c.flagX_ = carry;
        return r;
#else
        return (d & ~Mask<S>()) | HostArith<S, Subtract>(c, s, d, true);
#endif
    }
    [[gnu::always_inline]] static bool Cond(const C& c, int cc)
    {
        switch (cc) {
        case 0: return true;
        case 1: return false;
        case 2: return !c.flagC_ && !FlagZ(c);
        case 3: return c.flagC_ || FlagZ(c);
        case 4: return !c.flagC_;
        case 5: return c.flagC_;
        case 6: return !FlagZ(c);
        case 7: return FlagZ(c);
        case 8: return !c.flagV_;
        case 9: return c.flagV_;
        case 10: return !FlagN(c);
        case 11: return FlagN(c);
        case 12: return FlagN(c) == c.flagV_;
        case 13: return FlagN(c) != c.flagV_;
        case 14: return !FlagZ(c) && FlagN(c) == c.flagV_;
        default: return FlagZ(c) || FlagN(c) != c.flagV_;
        }
    }

    // ---------------------------------------------------------------- instructions
    static void Illegal(C& c, uint16_t)
    {
        InstructionException(c, 4);
    }
    static void LineA(C& c, uint16_t op)
    {
        if (c.lineAHook_ && c.lineAHook_(c.lineAHookContext_, c, c.pc_ - 4, op)) {
            c.cycles_ += Cyc(4);
            return;
        }
        InstructionException(c, 10);
    }
    static void LineF(C& c, uint16_t)
    {
        InstructionException(c, 11);
    }
    static bool Privileged(C& c)
    {
        if (c.supervisor_) return true;
        InstructionException(c, 8);
        return false;
    }

    // MOVE <ea>,<ea>
    template <int S, int MS, int MD>
    static constexpr int MoveCycles()
    {
        return Cyc(4 + Ea<S, MS>() + (MD == 4 ? Ea<S, 2>() : Ea<S, MD>()));
    }
    template <int S, int MS, int MD>
    static void Move(C& c, uint16_t op)
    {
        uint32_t v = ReadEa<S, MS>(c, op & 7);
        // From the decoder register (which holds `op`): `op` kept in a register across the source operand's
        // slow paths (the bus, a fetch from another block) would cost the handler a saved register. A
        // register source has none, and an instruction on registers alone leaves the decoder register be
        // (see Threaded).
        int dreg = ((MS <= 1 ? op : c.ird_) >> 9) & 7;
        c.cycles_ += MoveCycles<S, MS, MD>();
        if constexpr (MD == 0) {
            LogicFlags<S>(c, v);
            SetD<S>(c, dreg, v);
        } else {
            uint32_t a;
            if constexpr (MD == 4 || MD == 3) {
                a = c.r_[8 + dreg] - (MD == 4 ? Step<S>(dreg) : 0);
            } else {
                a = Addr<S, MD>(c, dreg);
            }
            if constexpr (S != 1 && !X20) {
                if (a & 1) MoveWriteFault<S, MS, MD>(c, a, v);
            }
            if constexpr (MD == 4) c.r_[8 + dreg] = a;
            if constexpr (MD == 3) c.r_[8 + dreg] = a + Step<S>(dreg);
            LogicFlags<S>(c, v);
            Write<S>(c, a, v);
        }
    }
    // A MOVE whose write faults: how far the flags got depends on where the chip's microcode was, and An of
    // (An)+/-(An) is left alone except for a word -(An).
    template <int S, int MS, int MD>
    [[noreturn]] static void MoveWriteFault(C& c, uint32_t a, uint32_t v)
    {
        // The MOVE has counted its whole time, which ends with the write (its first word faults) and the next
        // prefetch; for -(An) the prefetch comes before the write.
        FaultAt(c, (MD >= 5) ? -2 : 0, -(S == 4 ? 8 : 4) - (MD == 4 ? 0 : 4));
        if constexpr (S == 2) {
            LogicFlags<2>(c, v);
            if constexpr (MD == 4) {
                c.r_[8 + ((c.ird_ >> 9) & 7)] = a;
                c.ird_ = c.irc_;  // the next instruction word is already in the decoder
            }
            AddressError(c, a, true, false);
        } else {
            constexpr bool registerSource = MS == 0 || MS == 1 || MS == 11;
            if constexpr (MD == 4) {
                LogicFlags<4>(c, v);
                AddressError(c, a + 2, true, false);  // the low word goes out first
            } else if constexpr (MD >= 5) {
                SetNZ(c, v >> 31, (v >> 16) == 0);
                if constexpr (!registerSource || MD == 8) {
                    c.flagV_ = 0;
                    c.flagC_ = 0;
                }
            } else if constexpr (!registerSource) {
                SetNZ(c, (v >> 15) & 1, (v & 0xFFFF) == 0);
                c.flagV_ = 0;
                c.flagC_ = 0;
            }
            AddressError(c, a, true, false);
        }
    }
    template <int S, int MS>
    static void Movea(C& c, uint16_t op)
    {
        uint32_t v = uint32_t(Sext<S>(ReadEa<S, MS>(c, op & 7)));
        c.r_[8 + (((MS <= 1 ? op : c.ird_) >> 9) & 7)] = v;  // as in Move
        c.cycles_ += Cyc(4 + Ea<S, MS>());
    }
    static void Moveq(C& c, uint16_t op)
    {
        uint32_t v = uint32_t(int32_t(int8_t(op)));
        c.r_[(op >> 9) & 7] = v;
        // The time before the flags: the store that clears V and C (ClearVC) is one the compiler cannot
        // see past, so a count added after it is stored, read back and stored again.
        c.cycles_ += Cyc(4);
        LogicFlags<4>(c, v);
    }

    // ADD/SUB/AND/OR/EOR/CMP families; Kind: 0 add, 1 sub, 2 and, 3 or, 4 eor, 5 cmp.
    template <int S, int Kind>
    static uint32_t Alu(C& c, uint32_t s, uint32_t d)
    {
        if constexpr (Kind == 0) return AddFlags<S>(c, s, d, 0, false, true);
        if constexpr (Kind == 1) return SubFlags<S>(c, s, d, 0, false, true);
        if constexpr (Kind == 5) return SubFlags<S>(c, s, d, 0, false, false);
        uint32_t r = Kind == 2 ? (s & d) : Kind == 3 ? (s | d) : (s ^ d);
        LogicFlags<S>(c, r);
        return r;
    }
    // The same with Dn as the destination: its low S bytes become the result, worked out on the whole
    // register (the host's byte and word arithmetic leaves the bytes above as they are), so that no merge
    // of the result into the register follows. CMP only sets the flags.
    template <int S, int Kind>
    [[gnu::always_inline]] static void AluOnD(C& c, int reg, uint32_t s)
    {
        const uint32_t d = c.r_[reg];
        if constexpr (Kind == 5) {
            SubFlags<S>(c, s, d & Mask<S>(), 0, false, false);
        } else if constexpr (S == 4) {
            c.r_[reg] = Alu<4, Kind>(c, s, d);
        } else {
            uint32_t r;
            if constexpr (Kind == 0 || Kind == 1) {
                r = HostArithInto<S, Kind == 1>(c, s, d);
            } else {
                r = Kind == 2 ? d & (s | ~Mask<S>()) : Kind == 3 ? d | (s & Mask<S>()) : d ^ (s & Mask<S>());
                LogicFlags<S>(c, r);
            }
            asm("" : "+r"(r));  // stored whole, as in SetD
            c.r_[reg] = r;
        }
    }
    // AluOnD with the instruction's time added: for AND, OR and EOR after the register's store and before
    // the flags, as in Moveq (where the time comes before that store, the compiler reads the count back
    // after it); the others add it first.
    template <int S, int Kind>
    [[gnu::always_inline]] static void AluOnDTimed(C& c, int reg, uint32_t s, uint32_t cycles)
    {
        if constexpr (Kind >= 2 && Kind <= 4) {
            const uint32_t d = c.r_[reg];
            uint32_t r;
            if constexpr (S == 4) {
                r = Kind == 2 ? (s & d) : Kind == 3 ? (s | d) : (s ^ d);
            } else {
                r = Kind == 2 ? d & (s | ~Mask<S>()) : Kind == 3 ? d | (s & Mask<S>()) : d ^ (s & Mask<S>());
                asm("" : "+r"(r));  // stored whole, as in SetD
            }
            c.r_[reg] = r;
            c.cycles_ += cycles;
            LogicFlags<S>(c, r);
        } else {
            c.cycles_ += cycles;
            AluOnD<S, Kind>(c, reg, s);
        }
    }
    // <ea>,Dn
    template <int S, int M, int Kind>
    static constexpr int AluToDCycles()
    {
        if constexpr (S == 4) {
            return Cyc((Kind == 5 ? 6 : (M == 0 || M == 1 || M == 11) ? 8 : 6) + Ea<S, M>());
        } else {
            return Cyc(4 + Ea<S, M>());
        }
    }
    template <int S, int M, int Kind>
    static void AluToD(C& c, uint16_t op)
    {
        uint32_t s = ReadEa<S, M>(c, op & 7);
        int dreg = ((M <= 1 ? op : c.ird_) >> 9) & 7;  // as in Move
        AluOnDTimed<S, Kind>(c, dreg, s, AluToDCycles<S, M, Kind>());
    }
    // Dn,<ea> (memory destination, or EOR to Dn)
    template <int S, int M, int Kind>
    static void AluToEa(C& c, uint16_t op)
    {
        uint32_t s = c.r_[(op >> 9) & 7] & Mask<S>();
        int reg = op & 7;
        if constexpr (M == 0) {
            AluOnDTimed<S, Kind>(c, reg, s, Cyc(S == 4 ? 8 : 4));
        } else {
            uint32_t a = Addr<S, M>(c, reg);
            uint32_t d = ReadAt<S, M>(c, reg, a);
            Write<S>(c, a, Alu<S, Kind>(c, s, d));
            c.cycles_ += Cyc((S == 4 ? 12 : 8) + Ea<S, M>());
        }
    }
    // ADDA/SUBA/CMPA; Kind 0 add, 1 sub, 5 cmp
    template <int S, int M, int Kind>
    static void AluA(C& c, uint16_t op)
    {
        uint32_t s = uint32_t(Sext<S>(ReadEa<S, M>(c, op & 7)));
        uint32_t& an = c.r_[8 + (((M <= 1 ? op : c.ird_) >> 9) & 7)];  // as in Move
        if constexpr (Kind == 0) {
            an += s;
        } else if constexpr (Kind == 1) {
            an -= s;
        } else {
            SubFlags<4>(c, s, an, 0, false, false);
        }
        if constexpr (Kind == 5) {
            c.cycles_ += Cyc(6 + Ea<S, M>());
        } else {
            c.cycles_ += Cyc((S == 4 && M != 0 && M != 1 && M != 11 ? 6 : 8) + Ea<S, M>());
        }
    }
    // #imm,<ea>; Kind 0 add, 1 sub, 2 and, 3 or, 4 eor, 5 cmp
    template <int S, int Kind>
    static constexpr int AluImmToDCycles()
    {
        return Cyc(S == 4 ? (Kind == 5 ? 14 : 16) : 8);
    }
    template <int S, int M, int Kind>
    static void AluImm(C& c, uint16_t)
    {
        uint32_t s = S == 4 ? Fetch32(c) : (Fetch(c) & Mask<S>());
        int reg = c.ird_ & 7;  // as in Move: `op` is not kept across the immediate's fetch
        if constexpr (M == 0) {
            AluOnD<S, Kind>(c, reg, s);
            c.cycles_ += AluImmToDCycles<S, Kind>();
        } else {
            constexpr int kImmediate = S == 4 ? 8 : 4;  // the immediate's fetch comes first
            uint32_t a = Addr<S, M, kImmediate>(c, reg);
            c.aeCycles_ += kImmediate;
            uint32_t d = ReadAt<S, M>(c, reg, a);
            uint32_t r = Alu<S, Kind>(c, s, d);
            if constexpr (Kind != 5) Write<S>(c, a, r);
            c.cycles_ += Cyc((Kind == 5 ? (S == 4 ? 12 : 8) : (S == 4 ? 20 : 12)) + Ea<S, M>());
        }
    }
    // ADDQ/SUBQ. Q: the quick value, where the table has an entry for each (on registers), else 0: taken
    // from the instruction word.
    template <int S, int M, bool Sub, int Q = 0>
    static void Quick(C& c, uint16_t op)
    {
        uint32_t q = Q;
        if constexpr (Q == 0) {
            q = (op >> 9) & 7;
            if (q == 0) q = 8;
        }
        int reg = op & 7;
        if constexpr (M == 1) {
            if constexpr (Sub) {
                c.r_[8 + reg] -= q;
            } else {
                c.r_[8 + reg] += q;
            }
            c.cycles_ += Cyc(8);
        } else if constexpr (M == 0) {
            AluOnD<S, Sub ? 1 : 0>(c, reg, q);
            c.cycles_ += Cyc(S == 4 ? 8 : 4);
        } else {
            uint32_t a = Addr<S, M>(c, reg);
            uint32_t d = ReadAt<S, M>(c, reg, a);
            Write<S>(c, a, Sub ? SubFlags<S>(c, q, d, 0, false, true) : AddFlags<S>(c, q, d, 0, false, true));
            c.cycles_ += Cyc((S == 4 ? 12 : 8) + Ea<S, M>());
        }
    }
    // ADDX/SUBX, register or -(An),-(An)
    template <int S, bool Memory, bool Sub>
    static void Extended(C& c, uint16_t op)
    {
        int rx = op & 7, ry = (op >> 9) & 7;
        if constexpr (!Memory) {
            uint32_t s = c.r_[rx] & Mask<S>(), d = c.r_[ry] & Mask<S>();
            SetD<S>(c, ry,
                    Sub ? SubFlags<S>(c, s, d, c.flagX_, true, true) : AddFlags<S>(c, s, d, c.flagX_, true, true));
            c.cycles_ += Cyc(S == 4 ? 8 : 4);
        } else {
            c.aeCycles_ = 2;
            uint32_t sa = PredecrementLong<S>(c, rx);
            uint32_t s = Read<S>(c, sa);
            c.aeCycles_ = S == 4 ? 10 : 2;
            uint32_t da = PredecrementLong<S>(c, ry);
            c.aeCycles_ += 4;
            uint32_t d = Read<S>(c, da);
            Write<S>(c, da,
                     Sub ? SubFlags<S>(c, s, d, c.flagX_, true, true) : AddFlags<S>(c, s, d, c.flagX_, true, true));
            c.cycles_ += Cyc(S == 4 ? 30 : 18);
        }
    }
    // -(An) of ADDX/SUBX: a long operand is read low word first, and a fault leaves An unchanged.
    template <int S>
    static uint32_t PredecrementLong(C& c, int reg)
    {
        if constexpr (S == 4 && !X20) {
            uint32_t a = c.r_[8 + reg] - 4;
            if (a & 1) {
                c.aePcOffset_ = 0;
                AddressError(c, a + 2, false, false);
            }
        }
        return Addr<S, 4>(c, reg);
    }
    template <int S>
    static void Cmpm(C& c, uint16_t op)
    {
        // On a fault the source register has moved by a word and the destination register not at all.
        int ry = op & 7, rx = (op >> 9) & 7;
        FaultAt(c, 0, 0);
        uint32_t sa = c.r_[8 + ry];
        if (S != 1 && !X20 && (sa & 1)) {
            c.r_[8 + ry] += 2;
            AddressError(c, sa, false, false);
        }
        c.r_[8 + ry] += Step<S>(ry);
        uint32_t s = Read<S>(c, sa);
        uint32_t da = c.r_[8 + rx];
        c.aeCycles_ = S == 4 ? 8 : 4;
        if (S != 1 && !X20 && (da & 1)) AddressError(c, da, false, false);
        c.r_[8 + rx] += Step<S>(rx);
        uint32_t d = Read<S>(c, da);
        SubFlags<S>(c, s, d, 0, false, false);
        c.cycles_ += Cyc(S == 4 ? 20 : 12);
    }

    // Single-operand: Kind 0 NEGX, 1 CLR, 2 NEG, 3 NOT, 4 TST
    template <int S, int Kind>
    static uint32_t Unary(C& c, uint32_t d)
    {
        if constexpr (Kind == 0) return SubFlags<S>(c, d, 0, c.flagX_, true, true);
        if constexpr (Kind == 1) {
            LogicFlags<S>(c, 0);
            return 0;
        }
        if constexpr (Kind == 2) return SubFlags<S>(c, d, 0, 0, false, true);
        if constexpr (Kind == 3) {
            LogicFlags<S>(c, ~d);
            return ~d & Mask<S>();
        }
        LogicFlags<S>(c, d);
        return d;
    }
    template <int S, int M, int Kind>
    static void UnaryOp(C& c, uint16_t op)
    {
        int reg = op & 7;
        if constexpr (M == 0) {
            constexpr uint32_t kCycles = Cyc((S == 4 && Kind != 4) ? 6 : 4);
            if constexpr (Kind == 1 || Kind == 3) {
                // CLR and NOT store the register first and then the time, before the flags, as in Moveq.
                const uint32_t r = Kind == 1 ? 0 : ~c.r_[reg] & Mask<S>();
                SetD<S>(c, reg, r);
                c.cycles_ += kCycles;
                LogicFlags<S>(c, r);
            } else {
                c.cycles_ += kCycles;  // as in Moveq
                uint32_t r = Unary<S, Kind>(c, c.r_[reg] & Mask<S>());
                if constexpr (Kind != 4) SetD<S>(c, reg, r);
            }
        } else if constexpr (Kind == 4) {
            const uint32_t v = ReadEa<S, M>(c, reg);
            c.cycles_ += Cyc(4 + Ea<S, M>());  // after the read, before the flags (as in Moveq)
            Unary<S, 4>(c, v);
        } else {
            uint32_t a = Addr<S, M>(c, reg);
            uint32_t d = ReadAt<S, M>(c, reg, a);
            Write<S>(c, a, Unary<S, Kind>(c, d));
            c.cycles_ += Cyc((S == 4 ? 12 : 8) + Ea<S, M>());
        }
    }

    // Bit operations; Kind 0 BTST, 1 BCHG, 2 BCLR, 3 BSET
    // On Dn, `bit` already taken modulo 32.
    template <int Kind>
    [[gnu::always_inline]] static void BitOnD(C& c, int reg, uint32_t bit)
    {
        uint32_t d = c.r_[reg];
        SetZ(c, ((d >> bit) & 1) ^ 1);
        if constexpr (Kind == 1) c.r_[reg] = d ^ (1u << bit);
        if constexpr (Kind == 2) c.r_[reg] = d & ~(1u << bit);
        if constexpr (Kind == 3) c.r_[reg] = d | (1u << bit);
    }
    template <int Kind, bool Immediate>
    [[gnu::always_inline]] static int BitOnDCycles(uint32_t bit)
    {
        int base = Kind == 0 ? 6 : Kind == 2 ? (bit < 16 ? 8 : 10) : (bit < 16 ? 6 : 8);
        return Cyc(base + (Immediate ? 4 : 0));
    }
    template <int M, int Kind, bool Immediate>
    static void Bit(C& c, uint16_t op)
    {
        uint32_t bit = Immediate ? Fetch(c) : c.r_[(op >> 9) & 7];
        int reg = (Immediate ? c.ird_ : op) & 7;  // as in Move: `op` is not kept across the immediate's fetch
        if constexpr (M == 0) {
            bit &= 31;
            BitOnD<Kind>(c, reg, bit);
            c.cycles_ += BitOnDCycles<Kind, Immediate>(bit);
        } else {
            bit &= 7;
            uint32_t d;
            if constexpr (Kind == 0) {
                d = ReadEa<1, M>(c, reg);
                SetZ(c, ((d >> bit) & 1) ^ 1);
            } else {
                uint32_t a = Addr<1, M>(c, reg);
                d = Read<1>(c, a);
                SetZ(c, ((d >> bit) & 1) ^ 1);
                if constexpr (Kind == 1) d ^= 1u << bit;
                if constexpr (Kind == 2) d &= ~(1u << bit);
                if constexpr (Kind == 3) d |= 1u << bit;
                Write<1>(c, a, d);
            }
            c.cycles_ += Cyc((Kind == 0 ? (M == 11 ? 6 : 4) : 8) + (Immediate ? 4 : 0) + Ea<1, M>());
        }
    }

    // Shifts and rotates; Kind 0 AS, 1 LS, 2 ROX, 3 RO
    template <int S, int Kind, bool Left>
    [[gnu::always_inline]] static uint32_t Shift(C& c, uint32_t d, uint32_t count)
    {
        constexpr uint32_t bits = S * 8;
        d &= Mask<S>();
        c.flagV_ = 0;
        if (count == 0) {
            c.flagC_ = Kind == 2 ? c.flagX_ : 0;
            SetNZOf<S>(c, d);
            return d;
        }
        uint32_t r = d;
        if constexpr (Kind == 0 || Kind == 1) {
            uint32_t carry = 0;
            if constexpr (Left) {
                if constexpr (Kind == 0) {
                    // V: the sign bit changed at some point, i.e. the top count+1 bits were not all equal.
                    if (count >= bits) {
                        c.flagV_ = d != 0;
                    } else {
                        uint32_t top = d >> (bits - 1 - count);
                        uint32_t ones = (uint32_t(2) << count) - 1;
                        c.flagV_ = top != 0 && top != ones;
                    }
                }
                if (count <= bits) {
                    carry = (uint64_t(d) >> (bits - count)) & 1;
                    r = uint32_t((uint64_t(d) << count) & Mask<S>());
                } else {
                    carry = 0;
                    r = 0;
                }
            } else {
                if (count <= bits) {
                    carry = uint32_t((uint64_t(d) >> (count - 1)) & 1);
                    if constexpr (Kind == 0) {
                        int64_t sd = Sext<S>(d);
                        r = uint32_t(sd >> (count == bits ? bits - 1 : count)) & Mask<S>();
                        if (count == bits) r = (d & Msb<S>()) ? Mask<S>() : 0;
                    } else {
                        r = uint32_t(uint64_t(d) >> count) & Mask<S>();
                    }
                } else {
                    if constexpr (Kind == 0) {
                        carry = (d & Msb<S>()) ? 1 : 0;
                        r = carry ? Mask<S>() : 0;
                    } else {
                        carry = 0;
                        r = 0;
                    }
                }
            }
            c.flagC_ = c.flagX_ = uint8_t(carry);
        } else if constexpr (Kind == 3) {
            uint32_t n = count % bits;
            if (n) {
                if constexpr (Left) {
                    r = ((d << n) | (d >> (bits - n))) & Mask<S>();
                } else {
                    r = ((d >> n) | (d << (bits - n))) & Mask<S>();
                }
            }
            c.flagC_ = Left ? (r & 1) : ((r & Msb<S>()) ? 1 : 0);
        } else {
            // Rotate through X: a (bits+1)-bit rotation.
            uint32_t n = count % (bits + 1);
            uint64_t x = c.flagX_;
            uint64_t v = uint64_t(d);
            for (uint32_t i = 0; i < n; ++i) {
                if constexpr (Left) {
                    uint64_t out = (v >> (bits - 1)) & 1;
                    v = ((v << 1) | x) & Mask<S>();
                    x = out;
                } else {
                    uint64_t out = v & 1;
                    v = (v >> 1) | (x << (bits - 1));
                    x = out;
                }
            }
            r = uint32_t(v);
            c.flagX_ = uint8_t(x);
            c.flagC_ = uint8_t(x);
        }
        SetNZOf<S>(c, r);
        return r;
    }
    template <int S, int Kind, bool Left, bool CountInRegister>
    static void ShiftReg(C& c, uint16_t op)
    {
        uint32_t count = (op >> 9) & 7;
        if constexpr (CountInRegister) {
            count = c.r_[count] & 63;
        } else if (count == 0) {
            count = 8;
        }
        int reg = op & 7;
        SetD<S>(c, reg, Shift<S, Kind, Left>(c, c.r_[reg], count));
        c.cycles_ += Cyc((S == 4 ? 8 : 6) + 2 * int(count));
    }
    // A count in the instruction: one entry per count, so that the shift is worked out for it.
    template <int S, int Kind, bool Left, int Count>
    static void ShiftImm(C& c, uint16_t op)
    {
        int reg = op & 7;
        SetD<S>(c, reg, Shift<S, Kind, Left>(c, c.r_[reg], Count));
        c.cycles_ += Cyc((S == 4 ? 8 : 6) + 2 * Count);
    }
    template <int M, int Kind, bool Left>
    static void ShiftMem(C& c, uint16_t op)
    {
        int reg = op & 7;
        uint32_t a = Addr<2, M>(c, reg);
        uint32_t d = ReadAt<2, M>(c, reg, a);
        Write<2>(c, a, Shift<2, Kind, Left>(c, d, 1));
        c.cycles_ += Cyc(8 + Ea<2, M>());
    }

    // MULU/MULS
    template <int M, bool Signed>
    static void Mul(C& c, uint16_t op)
    {
        uint32_t s = ReadEa<2, M>(c, op & 7);
        int dreg = (op >> 9) & 7;
        uint32_t r;
        int n = 0;
        if constexpr (Signed) {
            r = uint32_t(int32_t(int16_t(s)) * int32_t(int16_t(c.r_[dreg])));
            uint32_t pattern = (s << 1) & 0x1FFFF;
            for (int i = 0; i < 16; ++i) n += ((pattern >> i) & 3) == 1 || ((pattern >> i) & 3) == 2;
        } else {
            r = (s & 0xFFFF) * (c.r_[dreg] & 0xFFFF);
            for (uint32_t t = s; t; t &= t - 1) ++n;
        }
        c.r_[dreg] = r;
        LogicFlags<4>(c, r);
        c.cycles_ += Cyc(38 + 2 * n + Ea<2, M>());
    }
    // Division time follows the chip's shift-and-subtract loop: it depends on the operands.
    static int DivuCycles(uint32_t dividend, uint32_t divisor)
    {
        int m = 38;
        uint32_t h = divisor << 16;
        for (int i = 0; i < 15; ++i) {
            uint32_t before = dividend;
            dividend <<= 1;
            if (before & 0x80000000u) {
                dividend -= h;
            } else {
                m += 2;
                if (dividend >= h) {
                    dividend -= h;
                    --m;
                }
            }
        }
        return 2 * m;
    }
    static int DivsCycles(int32_t dividend, int16_t divisor)
    {
        int m = 6;
        if (dividend < 0) ++m;
        uint32_t ad = dividend < 0 ? 0u - uint32_t(dividend) : uint32_t(dividend);
        uint32_t as = divisor < 0 ? uint32_t(-int32_t(divisor)) : uint32_t(divisor);
        if ((ad >> 16) >= as) return (m + 2) * 2;
        m += 55;
        if (divisor >= 0) m += dividend >= 0 ? -1 : 1;
        uint32_t q = ad / as;
        for (int i = 0; i < 15; ++i) {
            if (!(q & 0x8000)) ++m;
            q <<= 1;
        }
        return 2 * m;
    }
    // DIVU/DIVS
    template <int M, bool Signed>
    static void Div(C& c, uint16_t op)
    {
        uint32_t s = ReadEa<2, M>(c, op & 7) & 0xFFFF;
        int dreg = (op >> 9) & 7;
        uint32_t d = c.r_[dreg];
        if (s == 0) {
            c.flagC_ = 0;
            c.flagV_ = 0;
            SetNZ(c, 0, 0);
            c.cycles_ += Cyc(4 + Ea<2, M>());
            Exception(c, 5, c.pc_ - 2, 34);
            return;
        }
        if constexpr (Signed) {
            int32_t dividend = int32_t(d);
            int32_t divisor = int16_t(s);
            int64_t q = int64_t(dividend) / divisor;
            int64_t rem = int64_t(dividend) % divisor;
            c.cycles_ += Cyc(DivsCycles(dividend, int16_t(divisor)) + Ea<2, M>());
            if (q < -32768 || q > 32767) {
                SetNZ(c, 1, 0);
                c.flagV_ = 1;
                c.flagC_ = 0;
                return;
            }
            c.r_[dreg] = (uint32_t(rem) << 16) | (uint32_t(q) & 0xFFFF);
            SetNZOf<2>(c, uint32_t(q));
            c.flagV_ = 0;
            c.flagC_ = 0;
        } else {
            uint32_t q = d / s;
            uint32_t rem = d % s;
            if (q > 0xFFFF) {
                SetNZ(c, 1, 0);
                c.flagV_ = 1;
                c.flagC_ = 0;
                c.cycles_ += Cyc(10 + Ea<2, M>());
                return;
            }
            c.cycles_ += Cyc(DivuCycles(d, s) + Ea<2, M>());
            c.r_[dreg] = (rem << 16) | q;
            SetNZOf<2>(c, q);
            c.flagV_ = 0;
            c.flagC_ = 0;
        }
    }

    // BCD
    // Decimal arithmetic as the chip does it, including its results for digits above 9: the carry comes from
    // the uncorrected sum, a borrow from the corrected difference.
    static uint32_t Abcd(C& c, uint32_t s, uint32_t d)
    {
        uint32_t x = c.flagX_;
        uint32_t bin = s + d + x;
        uint32_t r = bin;
        if ((s & 0xF) + (d & 0xF) + x > 9) r += 6;
        bool carry = bin > 0x99;
        if (carry) r += 0x60;
        c.flagC_ = c.flagX_ = carry;
        c.flagV_ = ((~bin & r) & 0x80) ? 1 : 0;
        r &= 0xFF;
        SetN(c, (r & 0x80) ? 1 : 0);
        if (r) SetZ(c, 0);
        return r;
    }
    static uint32_t Sbcd(C& c, uint32_t s, uint32_t d)
    {
        int32_t x = c.flagX_;
        int32_t bin = int32_t(d) - int32_t(s) - x;
        int32_t r = bin;
        if (int32_t(d & 0xF) - int32_t(s & 0xF) - x < 0) r -= 6;
        if (bin < 0) r -= 0x60;
        bool borrow = r < 0;
        c.flagC_ = c.flagX_ = borrow;
        c.flagV_ = ((bin & ~r) & 0x80) ? 1 : 0;
        uint32_t out = uint32_t(r) & 0xFF;
        SetN(c, (out & 0x80) ? 1 : 0);
        if (out) SetZ(c, 0);
        return out;
    }
    template <bool Memory, bool Sub>
    static void Bcd(C& c, uint16_t op)
    {
        int rx = op & 7, ry = (op >> 9) & 7;
        if constexpr (!Memory) {
            uint32_t s = c.r_[rx] & 0xFF, d = c.r_[ry] & 0xFF;
            SetD<1>(c, ry, Sub ? Sbcd(c, s, d) : Abcd(c, s, d));
            c.cycles_ += Cyc(6);
        } else {
            uint32_t s = Read<1>(c, Addr<1, 4>(c, rx));
            uint32_t da = Addr<1, 4>(c, ry);
            uint32_t d = Read<1>(c, da);
            Write<1>(c, da, Sub ? Sbcd(c, s, d) : Abcd(c, s, d));
            c.cycles_ += Cyc(18);
        }
    }
    template <int M>
    static void Nbcd(C& c, uint16_t op)
    {
        int reg = op & 7;
        if constexpr (M == 0) {
            SetD<1>(c, reg, Sbcd(c, c.r_[reg] & 0xFF, 0));
            c.cycles_ += Cyc(6);
        } else {
            uint32_t a = Addr<1, M>(c, reg);
            uint32_t d = Read<1>(c, a);
            Write<1>(c, a, Sbcd(c, d, 0));
            c.cycles_ += Cyc(8 + Ea<1, M>());
        }
    }

    // Scc, DBcc, Bcc
    template <int M>
    static void Scc(C& c, uint16_t op)
    {
        bool t = Cond(c, (op >> 8) & 15);
        int reg = op & 7;
        if constexpr (M == 0) {
            SetD<1>(c, reg, t ? 0xFF : 0);
            c.cycles_ += t ? Cyc(6) : Cyc(4);
        } else {
            uint32_t a = Addr<1, M>(c, reg);
            Read<1>(c, a);
            Write<1>(c, a, t ? 0xFF : 0);
            c.cycles_ += Cyc(8 + Ea<1, M>());
        }
    }
    template <int CC>
    static uint32_t Dbcc(C& c, uint16_t op)
    {
        if (Cond(c, CC)) {
            Fetch(c);
            c.cycles_ += Cyc(12);
            return kNoJump;
        }
        int reg = op & 7;
        uint16_t count = uint16_t(c.r_[reg] - 1);
        uint32_t target = c.pc_ - 2 + uint32_t(int32_t(int16_t(c.irc_)));
        if (count != 0xFFFF && (target & 1)) {  // faults before the counter is written
            c.cycles_ += Cyc(10);
            JumpTarget(c, target, c.pc_);
        }
        SetD<2>(c, reg, count);
        if (count == 0xFFFF) {
            Fetch(c);
            c.cycles_ += Cyc(14);
            return kNoJump;
        }
        c.cycles_ += Cyc(10);
        return target;
    }
    template <int CC>
    static uint32_t Bcc(C& c, uint16_t op)
    {
        static_assert(CC != 1, "BSR is Bsr");
        uint32_t base = c.pc_ - 2;
        int32_t disp = int8_t(op);
        if constexpr (X20) {
            if (disp == -1) {  // a 32-bit displacement
                disp = int32_t(uint32_t(c.irc_) << 16 | FetchAt(c, c.pc_));
                if (Cond(c, CC)) {
                    c.cycles_ += 6;
                    return JumpTarget(c, base + uint32_t(disp), base);
                }
                Fetch(c);
                Fetch(c);
                c.cycles_ += 6;
                return kNoJump;
            }
        }
        bool word = disp == 0;
        if (word) disp = int16_t(c.irc_);
        if (Cond(c, CC)) {
            c.cycles_ += Cyc(10);
            return JumpTarget(c, base + uint32_t(disp), base);
        }
        if (word) Fetch(c);
        c.cycles_ += Cyc(word ? 12 : 8);
        return kNoJump;
    }
    static constexpr int kBsrCycles = Cyc(18);
    static uint32_t Bsr(C& c, uint16_t op)
    {
        uint32_t base = c.pc_ - 2;
        int32_t disp = int8_t(op);
        if constexpr (X20) {
            if (disp == -1) {
                disp = int32_t(uint32_t(c.irc_) << 16 | FetchAt(c, c.pc_));
                Push32(c, c.pc_ + 2);
                c.cycles_ += 7;
                return JumpTarget(c, base + uint32_t(disp), base + uint32_t(disp));
            }
        }
        bool word = disp == 0;
        if (word) disp = int16_t(c.irc_);
        uint32_t ret = word ? c.pc_ : c.pc_ - 2;
        FaultAt(c, -2, 2);  // the push follows 2 internal cycles
        Push32(c, ret);
        c.cycles_ += kBsrCycles;
        return JumpTarget(c, base + uint32_t(disp), base + uint32_t(disp));
    }

    // JMP/JSR/LEA/PEA (control addressing)
    template <int M>
    static uint32_t ControlAddr(C& c, int reg)
    {
        return Addr<4, M>(c, reg);
    }
    static constexpr int kJmpCycles[kModeCount] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
    static constexpr int kLeaCycles[kModeCount] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
    template <int M>
    static void Jmp(C& c, uint16_t op)
    {
        uint32_t faultPc = c.pc_ - 2;
        uint32_t a = ControlAddr<M>(c, op & 7);
        // Nothing counted yet: the time ends with the two fetches at the target.
        Jump<kJmpCycles[M] - 8>(c, a, faultPc);
        c.cycles_ += Cyc(kJmpCycles[M]);
    }
    template <int M>
    static void Jsr(C& c, uint16_t op)
    {
        uint32_t a = ControlAddr<M>(c, op & 7);
        uint32_t ret = c.pc_ - 2;
        Jump<kJmpCycles[M] - 8>(c, a, ret);  // as in Jmp
        c.cycles_ += Cyc(kJmpCycles[M] + 8);
        // The target's first word is fetched before the return address is pushed, and its second after: all
        // counted but the push and that fetch.
        FaultAt(c, -2, -(8 + 4));
        Push32(c, ret);
    }
    template <int M>
    static void Lea(C& c, uint16_t op)
    {
        c.r_[8 + ((op >> 9) & 7)] = ControlAddr<M>(c, op & 7);
        c.cycles_ += Cyc(kLeaCycles[M]);
    }
    template <int M>
    static void Pea(C& c, uint16_t op)
    {
        uint32_t a = ControlAddr<M>(c, op & 7);
        FaultAt(c, 0, kLeaCycles[M]);  // the push follows the address's calculation
        Push32(c, a);
        c.cycles_ += Cyc(kLeaCycles[M] + 8);
    }

    // MOVEM. A register list wholly in the plain memory window (and at an even address) is moved straight;
    // everything else (the bus, hooks, shared pages, address errors) goes register by register.
    template <int S>
    [[gnu::always_inline]] static void StoreBig(uint8_t* p, uint32_t v)
    {
        if constexpr (S == 2) {
            Store16(p, uint16_t(v));
        } else {
            Store32(p, v);
        }
    }
    // Registers in a MOVEM list (the baseline x86-64 has no population count instruction).
    static uint32_t ListLength(uint16_t mask)
    {
        static constexpr auto kBits = [] {
            std::array<uint8_t, 256> t{};
            for (int i = 1; i < 256; ++i) t[i] = uint8_t((i & 1) + t[i >> 1]);
            return t;
        }();
        return kBits[mask & 0xFF] + kBits[mask >> 8];
    }
    // Records the write of a register list that lies in the window (so in the 24-bit space without
    // wrapping): at most 64 bytes, so in one block or two neighbours.
    [[gnu::always_inline]] static void MarkSpan(C& c, uint32_t a, uint32_t length)
    {
        static_assert((16 * 4) <= (1u << C::kWrittenBits));
        if (length == 0) return;
        c.written_[(a & C::kAddressMask) >> C::kWrittenBits] = 1;
        c.written_[((a & C::kAddressMask) + length - 1) >> C::kWrittenBits] = 1;
    }
    // Host memory for the `length` bytes from `a` when they lie wholly in the window, else null.
    [[gnu::always_inline]] static uint8_t* WindowSpan(const C::LinearWindow& w, uint32_t a, uint32_t length)
    {
        const uint32_t at = (a & kHookMask) - w.start;
        if (at < w.size && at + length <= w.size + 3) return NotNull(w.host + at);
        return nullptr;
    }
    // A pointer into host memory, which the caller's test for null need not look at again.
    template <typename T>
    [[gnu::always_inline]] static T* NotNull(T* p)
    {
        if (!p) __builtin_unreachable();
        return p;
    }
    // The time of a register list of `bytes` bytes, 4 cycles a word.
    // (Unsigned, as the cycle count they are added to: no mode's address takes less than (An)'s 4.)
    template <int M>
    [[gnu::always_inline]] static uint32_t MovemToMemCycles(uint32_t bytes)
    {
        static_assert(M == 4 || Ea<2, M>() >= 4);
        return Cyc(8 + 2 * bytes + uint32_t(M == 4 ? 0 : Ea<2, M>() - 4));
    }
    template <int M>
    [[gnu::always_inline]] static uint32_t MovemToRegCycles(uint32_t bytes)
    {
        static_assert(M == 3 || Ea<2, M>() >= 4);
        return Cyc(12 + 2 * bytes + uint32_t(M == 3 ? 0 : Ea<2, M>() - 4));
    }
    // The registers of the list into the window at `p`, where its `bytes` bytes begin; for -(An) in the
    // order the chip writes them, downwards from the end.
    template <int S, int M>
    [[gnu::always_inline]] static void StoreList(C& c, uint8_t* p, uint16_t mask, uint32_t bytes)
    {
        if constexpr (M == 4) {
            StoreListDown<S>(c, p + bytes, mask);
        } else {
            StoreListUp<S>(c, p, mask);
        }
    }
    // The registers of a -(An) list downwards from `end`; where the list begins.
    template <int S>
    [[gnu::always_inline]] static uint8_t* StoreListDown(C& c, uint8_t* end, uint16_t mask)
    {
        uint8_t* p = end;
        // Bit i of the mask is register 15 - i: indexed down from the last, without the subtraction.
        const uint32_t* last = c.r_ + 15;
        for (uint32_t m = mask; m; m &= m - 1) {
            p -= S;
            StoreBig<S>(p, last[-std::countr_zero(m)]);
        }
        return p;
    }
    // The registers of any other list upwards from `p`; where the list ends.
    template <int S>
    [[gnu::always_inline]] static uint8_t* StoreListUp(C& c, uint8_t* p, uint16_t mask)
    {
        for (uint32_t m = mask; m; m &= m - 1, p += S) StoreBig<S>(p, c.r_[uint32_t(std::countr_zero(m))]);
        return p;
    }
    // The registers of a list from `p` upwards; where the list ends.
    template <int S>
    [[gnu::always_inline]] static const uint8_t* LoadList(C& c, const uint8_t* p, uint16_t mask)
    {
        for (uint32_t m = mask; m; m &= m - 1, p += S) {
            if constexpr (S == 2) {
                c.r_[uint32_t(std::countr_zero(m))] = uint32_t(int32_t(int16_t(Load16(p))));
            } else {
                c.r_[uint32_t(std::countr_zero(m))] = Load32(p);
            }
        }
        return p;
    }
    // Host memory at `a` for the longest -(An) list of S-byte registers (sixteen) that ends there, when it
    // lies wholly in the window, else null: any list ending at `a` then lies there, which needs no count
    // of the list's registers. (A list ending within that length of the window's start takes the
    // ordinary road.)
    template <int S>
    [[gnu::always_inline]] static uint8_t* ListEndInWindow(const C::LinearWindow& w, uint32_t a)
    {
        if (uint8_t* p = WindowSpan(w, a - 16 * S, 16 * S)) [[likely]]
            return p + 16 * S;
        return nullptr;
    }
    // A long of MOVEM's run of registers, as Write<4> and Read<4> take it; on the 68000 in memory shared
    // with DMA, its two word cycles found in the chip view with no call on the way when it answers both.
    [[gnu::always_inline]] static void MovemWrite32(C& c, uint32_t a, uint32_t v)
    {
        if constexpr (!X20) {
            const uint32_t m = a & C::kAddressMask;
            const uint32_t offset = m & (C::kPageSize - 1);
            if (uint8_t* p = c.sharedWritePages_[m >> C::kPageBits]; p && !(a & 1) && offset != C::kPageSize - 2)
                [[likely]] {
                const uint64_t at = ChipCycleStart(c);
                if (!InChipView(c, at)) [[unlikely]]
                    return SharedWriteAskedAt(c, p + offset, m, v, at);
                if (!ViewWaitLong(c, at)) [[unlikely]]
                    return SharedWriteLongFrom(c, p, m, v, at);
                MarkWrittenInPage<4>(c, m);
                Store32(p + offset, v);
                return;
            }
        }
        Write<4>(c, a, v);
    }
    template <bool Program>
    [[gnu::always_inline]] static uint32_t MovemRead32(C& c, uint32_t a)
    {
        if constexpr (!X20) {
            const uint32_t m = a & C::kAddressMask;
            const uint32_t offset = m & (C::kPageSize - 1);
            if (const uint8_t* p = c.sharedReadPages_[m >> C::kPageBits]; p && !(a & 1) && offset != C::kPageSize - 2)
                [[likely]] {
                const uint64_t at = ChipCycleStart(c);
                if (!InChipView(c, at)) [[unlikely]]
                    return SharedReadAskedAt(c, p + offset, at);
                if (!ViewWaitLong(c, at)) [[unlikely]]
                    return SharedReadLongFrom(c, p, m, at);
                return Load32(p + offset);
            }
        }
        return Read<4, Program>(c, a);
    }
    // Where the next bus cycle of the instruction would start, as ChipCycleStart finds it, with nothing
    // changed: the caller counts it as the instruction's once it takes it.
    [[gnu::always_inline]] static uint64_t PeekChipCycleStart(const C& c)
    {
        return c.chipInstruction_ == c.instructions_ ? std::max(c.cycles_, c.chipNext_) : c.cycles_;
    }
    // A run of MOVEM's longs in one page of memory shared with DMA whose word cycles the chip view
    // answers: each long as MovemWrite32 or MovemRead32 takes it (the same two slots found and booked,
    // the same cycles), with the page and the view's fields looked up once for the run. The run stops
    // at the first long the view leaves to chipWait (nothing of it changed), which the caller then
    // takes by the plain road with the rest. `host`: the run's first long in host memory (the end of
    // a -(An) run, whose longs go downwards from it); `mask`: the registers left, taken off as they go
    // (Down: register 15 - bit); returns the longs taken. Nothing outside the CPU is asked on the way.
    template <bool Write, bool Down>
    [[gnu::noinline]] static uint32_t MovemViewedRun(C& c, uint8_t* host, uint32_t& mask)
    {
        const M68000ChipView& v = c.chipView_;
        const uint64_t span = v.span, lineStart = v.lineStart, lineSlots = v.lineSlots;
        const uint64_t longFirsts = c.chipLongFirsts_;
        const uint8_t* const freeAhead = v.freeAhead;
        uint64_t* const bookings = v.bookings;
        // Counted in the view from its base: each long's first cycle asks where the one before ended,
        // 4 cycles after its second slot began, at 2 * second + 5.
        const uint64_t start = PeekChipCycleStart(c) - v.base;
        uint64_t from = start;
        uint32_t m = mask, taken = 0;
        while (m && from < span) {
            const uint64_t first = (from >> 1) + freeAhead[from >> 1];
            if (first >= longFirsts) break;  // as in ViewLongEnd
            const uint64_t second = first + 2 + freeAhead[first + 2];
            if (second >= lineSlots) break;
            const uint64_t slot1 = lineStart + first, slot2 = lineStart + second;
            uint64_t& entry1 = bookings[slot1 % M68000ChipView::kRingSize];
            uint64_t& entry2 = bookings[slot2 % M68000ChipView::kRingSize];
            if (HeldByOthers(entry1, slot1) || HeldByOthers(entry2, slot2)) break;
            entry1 = slot1 << 4 | M68000ChipView::kCpu;
            entry2 = slot2 << 4 | M68000ChipView::kCpu;
            from = 2 * second + 5;
            if constexpr (Write) {
                if constexpr (Down) {
                    host -= 4;
                    Store32(host, c.r_[15 - uint32_t(std::countr_zero(m))]);
                } else {
                    Store32(host, c.r_[uint32_t(std::countr_zero(m))]);
                    host += 4;
                }
            } else {
                c.r_[uint32_t(std::countr_zero(m))] = Load32(host);
                host += 4;
            }
            m &= m - 1;
            ++taken;
        }
        if (taken) {
            // Each long ended 8 cycles after its wait (ViewWaitLong's count): the cycles run to the
            // last one's end less those.
            c.chipInstruction_ = c.instructions_;
            c.cycles_ += from - start - 8 * uint64_t(taken);
            c.chipNext_ = v.base + from;
            mask = m;
        }
        return taken;
    }
    // The page in host memory of a run of `bytes` from `a` (masked) that lies wholly in one page of
    // memory shared with DMA (so no long of it at the page's last word), in the page table given; null
    // when it does not.
    [[gnu::always_inline]] static uint8_t* SharedRunPage(uint8_t* const* pages, uint32_t a, uint32_t bytes)
    {
        const uint32_t m = a & C::kAddressMask;
        const uint32_t offset = m & (C::kPageSize - 1);
        if ((a & 1) || offset + bytes > C::kPageSize) return nullptr;
        uint8_t* page = pages[m >> C::kPageBits];
        return page ? page + offset : nullptr;
    }
    // The longs at the start of a MOVEM.L list that a run in the chip view takes (MovemViewedRun), where
    // the whole list lies in one page of memory shared with DMA: `a` (An for -(An), whose longs go
    // downwards from it, else the list's address) moved past them, their registers taken off `mask`
    // and, for a write, the span marked; returns how many. The rest goes by the plain road.
    template <bool Write, bool Down>
    [[gnu::always_inline]] static int ViewedRunOfList(C& c, uint32_t& a, uint16_t& mask)
    {
        if (X20 || c.chipView_.span == 0) return 0;
        const uint32_t bytes = ListLength(mask) * 4;
        uint8_t* host = SharedRunPage(Write ? c.sharedWritePages_ : c.sharedReadPages_, Down ? a - bytes : a, bytes);
        if (!host) return 0;
        uint32_t left = mask;
        const uint32_t taken = MovemViewedRun<Write, Down>(c, Down ? host + bytes : host, left);
        const uint32_t first = Down ? a - 4 * taken : a;
        if constexpr (Write) MarkSpan(c, first, 4 * taken);
        a = Down ? first : a + 4 * taken;
        mask = uint16_t(left);
        return int(taken);
    }
    template <int S, int M>
    [[gnu::always_inline]] static void MovemToMem(C& c, uint16_t op)
    {
        const uint16_t mask = Fetch(c);
        const int reg = op & 7;
        if constexpr (M == 4 && Sh) {
            // In memory shared with DMA the list most often goes there too, which the window never holds:
            // straight to the road of each register's bus cycles.
            const uint32_t a = c.r_[8 + reg];
            if (c.sharedWritePages_[((a - S) & C::kAddressMask) >> C::kPageBits])
                return MovemToMemSlow<S, M>(c, reg, mask, a);
        }
        const uint32_t bytes = ListLength(mask) * S;
        if constexpr (M == 4) {
            const uint32_t a = c.r_[8 + reg];
            uint8_t* p = (a & 1) ? nullptr : WindowSpan(c.dataWriteWindow_, a - bytes, bytes);
            if (!p) [[unlikely]]
                return MovemToMemSlow<S, M>(c, reg, mask, a);
            FaultAt(c, 0, 4);
            MarkSpan(c, a - bytes, bytes);
            StoreList<S, M>(c, p, mask, bytes);
            c.r_[8 + reg] = a - bytes;
            c.cycles_ += MovemToMemCycles<M>(bytes);
        } else {
            const uint32_t a = Addr<S, M>(c, reg);
            uint8_t* p = (a & 1) ? nullptr : WindowSpan(c.dataWriteWindow_, a, bytes);
            if (!p) [[unlikely]]
                return MovemToMemSlow<S, M>(c, reg, mask, a);
            c.aePcOffset_ = 0;
            c.aeCycles_ = int16_t(c.aeCycles_ + 4);
            MarkSpan(c, a, bytes);
            StoreList<S, M>(c, p, mask, bytes);
            c.cycles_ += MovemToMemCycles<M>(bytes);
        }
    }
    // `a` is An for -(An), else the operand's address.
    template <int S, int M>
    [[gnu::noinline]] static void MovemToMemSlow(C& c, int reg, uint16_t mask, uint32_t a)
    {
        int n = 0;
        if constexpr (M == 4) {
            FaultAt(c, 0, 4);
            // Long registers go out low word first, so a fault names the low word's address.
            if (S == 4 && !X20 && (a & 1) && mask) AddressError(c, a - 2, true, false);
            if constexpr (S == 4) n = ViewedRunOfList<true, true>(c, a, mask);
            for (uint32_t m = mask; m; m &= m - 1) {
                a -= S;
                if constexpr (S == 4) {
                    MovemWrite32(c, a, c.r_[15 - std::countr_zero(m)]);
                } else {
                    Write<S>(c, a, c.r_[15 - std::countr_zero(m)]);
                }
                ++n;
            }
            c.r_[8 + reg] = a;
        } else {
            c.aePcOffset_ = 0;
            c.aeCycles_ = int16_t(c.aeCycles_ + 4);
            if constexpr (S == 4) n = ViewedRunOfList<true, false>(c, a, mask);
            for (uint32_t m = mask; m; m &= m - 1) {
                if constexpr (S == 4) {
                    MovemWrite32(c, a, c.r_[std::countr_zero(m)]);
                } else {
                    Write<S>(c, a, c.r_[std::countr_zero(m)]);
                }
                a += S;
                ++n;
            }
        }
        c.cycles_ += Cyc(8 + (S == 4 ? 8 : 4) * n + (M == 4 ? 0 : Ea<2, M>() - 4));
    }
    template <int S, int M>
    static void MovemToReg(C& c, uint16_t op)
    {
        const uint16_t mask = Fetch(c);
        const int reg = op & 7;
        const uint32_t a = M == 3 ? c.r_[8 + reg] : Addr<S, M>(c, reg);
        // In memory shared with DMA, as in MovemToMem.
        if constexpr (Sh) {
            if (c.sharedReadPages_[(a & C::kAddressMask) >> C::kPageBits]) return MovemToRegSlow<S, M>(c, reg, mask, a);
        }
        const uint32_t bytes = ListLength(mask) * S;
        // The word the chip reads beyond the last register is plain memory too.
        const uint8_t* p = (a & 1) ? nullptr : WindowSpan(c.dataReadWindow_, a, bytes + 2);
        if (!p) [[unlikely]]
            return MovemToRegSlow<S, M>(c, reg, mask, a);
        c.aePcOffset_ = 0;
        c.aeCycles_ = int16_t(M == 3 ? 4 : c.aeCycles_ + 4);
        LoadList<S>(c, p, mask);
        if constexpr (M == 3) c.r_[8 + reg] = a + bytes;
        c.cycles_ += MovemToRegCycles<M>(bytes);
    }
    template <int S, int M>
    [[gnu::noinline]] static void MovemToRegSlow(C& c, int reg, uint16_t mask, uint32_t a)
    {
        c.aePcOffset_ = 0;
        c.aeCycles_ = int16_t(M == 3 ? 4 : c.aeCycles_ + 4);
        int n = 0;
        if constexpr (S == 4) n = ViewedRunOfList<false, false>(c, a, mask);
        for (uint32_t m = mask; m; m &= m - 1) {
            if constexpr (S == 4) {
                c.r_[std::countr_zero(m)] = MovemRead32<(M == 9 || M == 10)>(c, a);
            } else {
                c.r_[std::countr_zero(m)] = uint32_t(Sext<S>(Read<S, (M == 9 || M == 10)>(c, a)));
            }
            a += S;
            ++n;
        }
        // The chip reads one word beyond the last register.
        Read<2, (M == 9 || M == 10)>(c, a);
        if constexpr (M == 3) c.r_[8 + reg] = a;
        c.cycles_ += Cyc(12 + (S == 4 ? 8 : 4) * n + (M == 3 ? 0 : Ea<2, M>() - 4));
    }

    // MOVEP
    template <int S, bool ToMemory>
    static void Movep(C& c, uint16_t op)
    {
        uint32_t a = c.r_[8 + (op & 7)] + uint32_t(int32_t(int16_t(Fetch(c))));
        int dreg = (op >> 9) & 7;
        if constexpr (ToMemory) {
            uint32_t v = c.r_[dreg];
            for (int i = S - 1; i >= 0; --i, a += 2) Write<1>(c, a, v >> (8 * i));
        } else {
            uint32_t v = 0;
            for (int i = 0; i < S; ++i, a += 2) v = (v << 8) | Read<1>(c, a);
            SetD<S>(c, dreg, v);
        }
        c.cycles_ += Cyc(S == 4 ? 24 : 16);
    }

    // Status register instructions
    template <int M>
    static void MoveFromSr(C& c, uint16_t op)
    {
        if constexpr (X20) {
            if (!Privileged(c)) return;  // privileged from the 68010 on
        }
        int reg = op & 7;
        if constexpr (M == 0) {
            SetD<2>(c, reg, Sr(c));
            c.cycles_ += Cyc(6);
        } else {
            uint32_t a = Addr<2, M>(c, reg);
            uint32_t sr = Sr(c);
            ReadAt<2, M>(c, reg, a);
            Write<2>(c, a, sr);
            c.cycles_ += Cyc(8 + Ea<2, M>());
        }
    }
    template <int M>
    static void MoveToCcr(C& c, uint16_t op)
    {
        SetCcr(c, uint8_t(ReadEa<2, M>(c, op & 7)));
        c.cycles_ += Cyc(12 + Ea<2, M>());
    }
    template <int M>
    static void MoveToSr(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        SetSr(c, uint16_t(ReadEa<2, M>(c, op & 7)));
        c.cycles_ += Cyc(12 + Ea<2, M>());
    }
    // ANDI/ORI/EORI to CCR (Sr false) or SR; Kind 2 and, 3 or, 4 eor
    template <int Kind, bool WholeSr>
    static void LogicToSr(C& c, uint16_t)
    {
        if constexpr (WholeSr) {
            if (!Privileged(c)) return;
        }
        uint16_t imm = Fetch(c);
        uint16_t cur = Sr(c);
        uint16_t r = Kind == 2 ? (cur & imm) : Kind == 3 ? (cur | imm) : (cur ^ imm);
        if constexpr (WholeSr) {
            SetSr(c, r);
        } else {
            SetCcr(c, uint8_t(r));
        }
        c.cycles_ += Cyc(20);
    }

    // Miscellaneous
    static void Swap(C& c, uint16_t op)
    {
        uint32_t& d = c.r_[op & 7];
        d = (d >> 16) | (d << 16);
        c.cycles_ += Cyc(4);  // as in Moveq
        LogicFlags<4>(c, d);
    }
    template <int S>
    static void Ext(C& c, uint16_t op)
    {
        int reg = op & 7;
        // The time after the register's store and before the flags, as in Moveq: added before that store,
        // the count is read back after the flags.
        if constexpr (S == 2) {
            uint32_t v = uint32_t(int32_t(int8_t(c.r_[reg])));
            SetD<2>(c, reg, v);
            c.cycles_ += Cyc(4);
            LogicFlags<2>(c, v);
        } else {
            uint32_t v = uint32_t(int32_t(int16_t(c.r_[reg])));
            c.r_[reg] = v;
            c.cycles_ += Cyc(4);
            LogicFlags<4>(c, v);
        }
    }
    static void Exg(C& c, uint16_t op)
    {
        int x = (op >> 9) & 7, y = op & 7;
        switch ((op >> 3) & 0x1F) {
        case 0x08: std::swap(c.r_[x], c.r_[y]); break;
        case 0x09: std::swap(c.r_[8 + x], c.r_[8 + y]); break;
        default: std::swap(c.r_[x], c.r_[8 + y]); break;
        }
        c.cycles_ += Cyc(6);
    }
    // CHK, and the 68020's CHK.L (S 4).
    template <int S, int M>
    static void Chk(C& c, uint16_t op)
    {
        int32_t bound = Sext<S>(ReadEa<S, M>(c, op & 7));
        int32_t v = Sext<S>(c.r_[(op >> 9) & 7]);
        c.cycles_ += Cyc(10 + Ea<S, M>());
        SetZ(c, v == 0);
        c.flagV_ = 0;
        c.flagC_ = 0;
        SetN(c, v < 0);
        if (v < 0 || v > bound) {
            int cycles = 28;
            // A negative register takes 2 cycles more to trap, unless its 16-bit difference from the bound,
            // taken without regard to overflow, is above zero (the test a register above the bound passes).
            if constexpr (!X20) {
                if (v < 0 && int16_t(v - bound) <= 0) cycles += 2;
            }
            Exception(c, 6, c.pc_ - 2, cycles);
        }
    }
    template <int M>
    static void Tas(C& c, uint16_t op)
    {
        int reg = op & 7;
        if constexpr (M == 0) {
            uint32_t v = c.r_[reg] & 0xFF;
            LogicFlags<1>(c, v);
            SetD<1>(c, reg, v | 0x80);
            c.cycles_ += Cyc(4);
        } else {
            uint32_t a = Addr<1, M>(c, reg);
            uint32_t v = Read<1>(c, a);
            LogicFlags<1>(c, v);
            Write<1>(c, a, v | 0x80);
            c.cycles_ += Cyc(10 + Ea<1, M>());
        }
    }
    static void Trap(C& c, uint16_t op)
    {
        Exception(c, 32 + (op & 15), c.pc_ - 2, 34);
    }
    static void Trapv(C& c, uint16_t)
    {
        c.cycles_ += Cyc(4);
        if (c.flagV_) Exception(c, 7, c.pc_ - 2, 30);
    }
    static void Link(C& c, uint16_t op)
    {
        int reg = op & 7;
        int16_t disp = int16_t(Fetch(c));
        FaultAt(c, -2, 4);  // the push follows the displacement's prefetch
        uint32_t sp = c.r_[15] - 4;
        Write<4>(c, sp, c.r_[8 + reg]);
        c.r_[15] = sp;
        c.r_[8 + reg] = sp;
        c.r_[15] += uint32_t(int32_t(disp));
        c.cycles_ += Cyc(16);
    }
    static void Unlk(C& c, uint16_t op)
    {
        int reg = op & 7;
        uint32_t a = c.r_[8 + reg];
        FaultAt(c, 0, 0);
        uint32_t v = Read<4>(c, a);
        c.r_[15] = a + 4;
        c.r_[8 + reg] = v;
        c.cycles_ += Cyc(12);
    }
    static void MoveUsp(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        int reg = op & 7;
        if (op & 8) {
            c.r_[8 + reg] = c.otherSp_;
        } else {
            c.otherSp_ = c.r_[8 + reg];
        }
        c.cycles_ += Cyc(4);
    }
    static void Reset(C& c, uint16_t)
    {
        if (!Privileged(c)) return;
        if (c.bus_.resetDevices) c.bus_.resetDevices(c.bus_.context);
        c.cycles_ += Cyc(132);
    }
    static void Nop(C& c, uint16_t)
    {
        c.cycles_ += Cyc(4);
    }
    static void Stop(C& c, uint16_t)
    {
        if (!Privileged(c)) return;
        // The chip stops with the immediate word still in the prefetch and pc just past it.
        SetSr(c, c.irc_);
        c.stopped_ = true;
        UpdateAttention(c);
        c.cycles_ += Cyc(4);
        c.stopCycle_ = c.cycles_;
        c.irc_ = c.ird_;
        c.pc_ -= 2;
    }
    static void Rte(C& c, uint16_t)
    {
        if (!Privileged(c)) return;
        if constexpr (X20) return Rte020(c);
        FaultAt(c, -2, 0);
        uint16_t sr = uint16_t(Read<2>(c, c.r_[15]));
        uint32_t pc = Read<4>(c, c.r_[15] + 2);
        c.r_[15] += 6;
        SetSr(c, sr);
        c.cycles_ += Cyc(20);
        JumpRaw(c, pc);
    }
    static constexpr int kRtsCycles = Cyc(16);
    static uint32_t Rts(C& c, uint16_t)
    {
        FaultAt(c, -2, 0);
        uint32_t pc = Pop32(c);
        c.cycles_ += kRtsCycles;
        return JumpTarget(c, pc, c.pc_ - 2);
    }
    static void Rtr(C& c, uint16_t)
    {
        FaultAt(c, -2, 0);
        uint16_t ccr = uint16_t(Read<2>(c, c.r_[15]));
        uint32_t pc = Read<4>(c, c.r_[15] + 2);
        c.r_[15] += 6;
        SetCcr(c, uint8_t(ccr));
        c.cycles_ += Cyc(20);
        JumpRaw(c, pc);
    }

    // ---------------------------------------------------------------- the 68020's own instructions
    // Their times are the 68020's cache-case clock cycles (roughly) for the instruction, plus half the
    // 68000's for the operand's addressing (as the shared instructions count it).
    static void IllegalHere(C& c)
    {
        // The stacked PC is the instruction's address even after its extension words were read.
        c.tracePending_ = false;
        Exception(c, 4, c.startPc_ - 4, 34);
    }
    static void Rte020(C& c)
    {
        for (;;) {
            const uint32_t sp = c.r_[15];
            const uint16_t sr = uint16_t(Read<2>(c, sp));
            const uint32_t pc = Read<4>(c, sp + 2);
            const uint16_t formatWord = uint16_t(Read<2>(c, sp + 6));
            const int format = formatWord >> 12;
            const uint32_t size = M68000::FrameBytes(c.model_, formatWord);
            if (size == 0) {
                // A frame this processor never builds: the format error exception, at the RTE.
                c.cycles_ += 4;
                InstructionException(c, 14);
                return;
            }
            c.r_[15] = sp + size;
            SetSr(c, sr);
            // A throwaway frame: the frame it stands for is on the stack its SR has chosen.
            if (format == 1) continue;
            c.cycles_ += 20;
            JumpRaw(c, pc);
            return;
        }
    }
    // The control registers MOVEC reaches on this processor: the 68020's, less CAAR and with the MMU's
    // on the 68040. 0 for a register it does not have.
    static uint32_t* ControlRegister(C& c, int code, uint32_t& usp, uint32_t& isp, uint32_t& msp)
    {
        const bool has040 = c.model_ == M68000Model::MC68040;
        switch (code) {
        case 0x002: return &c.cacr_;
        case 0x800: return &usp;
        case 0x801: return &c.vbr_;
        case 0x802: return has040 ? nullptr : &c.caar_;
        case 0x803: return &msp;
        case 0x804: return &isp;
        default: break;
        }
        if (!has040) return nullptr;
        switch (code) {
        case 0x003: return &c.mmu_.tc;
        case 0x004:
        case 0x005:
        case 0x006:
        case 0x007: return &c.mmu_.tt[size_t(code - 4)];
        case 0x805: return &c.mmu_.mmusr;
        case 0x806: return &c.mmu_.urp040;
        case 0x807: return &c.mmu_.srp040;
        default: return nullptr;
        }
    }
    // The CACR bits that stay as written: the 68020's E and F; the 68030's enables, freezes, bursts and
    // write allocate (its clear bits act once and read 0); the 68040's two cache enables.
    static uint32_t CacrMask(const C& c)
    {
        switch (c.model_) {
        case M68000Model::MC68030: return 0x3313;
        case M68000Model::MC68040: return 0x80008000;
        default: return 3;
        }
    }
    static void Movec(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        const uint16_t ext = Fetch(c);
        uint32_t& r = c.r_[ext >> 12];
        const bool toControl = (op & 1) != 0;
        uint32_t usp, isp, msp;
        GetStacks(c, usp, isp, msp);
        const int code = ext & 0xFFF;
        uint32_t v = 0;
        if (code == 0x000 || code == 0x001) {
            v = code ? c.dfc_ : c.sfc_;
        } else if (uint32_t* reg = ControlRegister(c, code, usp, isp, msp)) {
            v = *reg;
        } else {
            IllegalHere(c);
            return;
        }
        c.cycles_ += toControl ? 12 : 6;
        if (!toControl) {
            r = v;
            return;
        }
        v = r;
        if (code == 0x000 || code == 0x001) {
            (code ? c.dfc_ : c.sfc_) = uint8_t(v & 7);
        } else {
            // No cache is modelled: the enables only act as stored bits.
            if (code == 0x002) v &= CacrMask(c);
            *ControlRegister(c, code, usp, isp, msp) = v;
        }
        PutStacks(c, usp, isp, msp);
    }
    template <int S, int M>
    static void Moves(C& c, uint16_t)
    {
        // Every function code reaches the same memory here.
        if (!Privileged(c)) return;
        const uint16_t ext = Fetch(c);
        const uint32_t a = Addr<S, M>(c, c.ird_ & 7);
        if (ext & 0x800) {
            Write<S>(c, a, c.r_[ext >> 12]);
        } else if (ext & 0x8000) {
            c.r_[ext >> 12] = uint32_t(Sext<S>(Read<S>(c, a)));
        } else {
            SetD<S>(c, (ext >> 12) & 7, Read<S>(c, a));
        }
        c.cycles_ += 6 + Cyc(Ea<S, M>());
    }
    template <int M>
    static void MoveFromCcr(C& c, uint16_t op)
    {
        const uint32_t ccr = GetSr(c) & 0xFF;
        if constexpr (M == 0) {
            SetD<2>(c, op & 7, ccr);
            c.cycles_ += 2;
        } else {
            Write<2>(c, Addr<2, M>(c, op & 7), ccr);
            c.cycles_ += 4 + Cyc(Ea<2, M>());
        }
    }
    static void Extb(C& c, uint16_t op)
    {
        const uint32_t v = uint32_t(int32_t(int8_t(c.r_[op & 7])));
        c.r_[op & 7] = v;
        LogicFlags<4>(c, v);
        c.cycles_ += 4;
    }
    static void LinkLong(C& c, uint16_t op)
    {
        const int reg = op & 7;
        const uint32_t disp = Fetch32(c);
        const uint32_t sp = c.r_[15] - 4;
        Write<4>(c, sp, c.r_[8 + reg]);
        c.r_[15] = sp;
        c.r_[8 + reg] = sp;
        c.r_[15] += disp;
        c.cycles_ += 6;
    }
    static uint32_t Rtd(C& c, uint16_t)
    {
        const int16_t disp = int16_t(c.irc_);
        const uint32_t pc = Pop32(c);
        c.r_[15] += uint32_t(int32_t(disp));
        c.cycles_ += 10;
        return JumpTarget(c, pc, c.pc_ - 2);
    }
    // TRAPcc with `Words` words of operand (which only the handler reads).
    template <int CC, int Words>
    static void Trapcc(C& c, uint16_t)
    {
        for (int i = 0; i < Words; ++i) Fetch(c);
        c.cycles_ += 4;
        if (Cond(c, CC)) Exception(c, 7, c.pc_ - 2, 34);
    }
    // MULS.L/MULU.L, 32 x 32 into 32 or 64 bits. N and Z are of what the registers receive: of the low
    // 32 bits alone when the product is cut to them.
    template <int M>
    static void MulLong(C& c, uint16_t)
    {
        const uint16_t ext = Fetch(c);
        const uint32_t s = ReadEa<4, M>(c, c.ird_ & 7);
        uint32_t& dl = c.r_[(ext >> 12) & 7];
        const bool sign = (ext & 0x800) != 0;
        const uint64_t r = sign ? uint64_t(int64_t(int32_t(s)) * int64_t(int32_t(dl))) : uint64_t(s) * dl;
        c.flagC_ = 0;
        if (ext & 0x400) {
            c.r_[ext & 7] = uint32_t(r >> 32);
            dl = uint32_t(r);
            SetNZ(c, (r >> 63) != 0, r == 0);
            c.flagV_ = 0;
        } else {
            dl = uint32_t(r);
            SetNZOf<4>(c, uint32_t(r));
            c.flagV_ = sign ? int64_t(r) != int64_t(int32_t(uint32_t(r))) : (r >> 32) != 0;
        }
        c.cycles_ += 43 + Cyc(Ea<4, M>());
    }
    // DIVS.L/DIVU.L/DIVSL.L/DIVUL.L: 64 or 32 bits by 32, quotient and remainder of 32 bits. An overflow
    // leaves the registers as they were and Z as it was, and sets N and V (the manual leaves N and Z
    // undefined; this is what fs-uae's 68020 gives).
    template <int M>
    static void DivLong(C& c, uint16_t)
    {
        const uint16_t ext = Fetch(c);
        const uint32_t s = ReadEa<4, M>(c, c.ird_ & 7);
        const int q = (ext >> 12) & 7, rr = ext & 7;
        const bool sign = (ext & 0x800) != 0, wide = (ext & 0x400) != 0;
        c.flagC_ = 0;
        if (s == 0) {
            c.flagV_ = 0;
            c.cycles_ += 4 + Cyc(Ea<4, M>());
            Exception(c, 5, c.pc_ - 2, 34);
            return;
        }
        const uint64_t pair = uint64_t(c.r_[rr]) << 32 | c.r_[q];
        uint32_t quotient, remainder;
        bool overflow;
        if (sign) {
            const int64_t dividend = wide ? int64_t(pair) : int64_t(int32_t(c.r_[q]));
            const int64_t divisor = int32_t(s);
            overflow = dividend == INT64_MIN && divisor == -1;
            const int64_t quo = overflow ? 0 : dividend / divisor;
            overflow = overflow || quo < INT32_MIN || quo > INT32_MAX;
            quotient = uint32_t(quo);
            remainder = overflow ? 0 : uint32_t(dividend % divisor);
            c.cycles_ += 90 + Cyc(Ea<4, M>());
        } else {
            const uint64_t dividend = wide ? pair : c.r_[q];
            const uint64_t quo = dividend / s;
            overflow = quo > 0xFFFFFFFFull;
            quotient = uint32_t(quo);
            remainder = uint32_t(dividend % s);
            c.cycles_ += 78 + Cyc(Ea<4, M>());
        }
        if (overflow) {
            SetN(c, true);
            c.flagV_ = 1;
            return;
        }
        // DIVS.L <ea>,Dq names Dq twice and keeps only the quotient.
        if (wide || rr != q) c.r_[rr] = remainder;
        c.r_[q] = quotient;
        SetNZOf<4>(c, quotient);
        c.flagV_ = 0;
    }
    // CMP2 and CHK2: the register against a pair of bounds in memory, lower first. An address register
    // is compared with both sign-extended to 32 bits; the pair is taken as signed or unsigned by its
    // order, which the offset from the lower bound sees either way.
    template <int S, int M>
    static void Cmp2(C& c, uint16_t)
    {
        const uint16_t ext = Fetch(c);
        const uint32_t a = Addr<S, M>(c, c.ird_ & 7);
        uint32_t lower = Read<S, (M == 9 || M == 10)>(c, a);
        uint32_t upper = Read<S, (M == 9 || M == 10)>(c, a + S);
        uint32_t v = c.r_[ext >> 12];
        uint32_t mask = Mask<S>();
        if (ext & 0x8000) {
            lower = uint32_t(Sext<S>(lower));
            upper = uint32_t(Sext<S>(upper));
            mask = 0xFFFFFFFFu;
        }
        v &= mask;
        SetZ(c, v == lower || v == upper);
        c.flagC_ = ((v - lower) & mask) > ((upper - lower) & mask);
        c.cycles_ += 18 + Cyc(Ea<S, M>());
        if (c.flagC_ && (ext & 0x800)) Exception(c, 6, c.pc_ - 2, 34);
    }
    template <int S, int M>
    static void Cas(C& c, uint16_t)
    {
        const uint16_t ext = Fetch(c);
        const uint32_t a = Addr<S, M>(c, c.ird_ & 7);
        const uint32_t d = Read<S>(c, a);
        const int dc = ext & 7;
        SubFlags<S>(c, c.r_[dc] & Mask<S>(), d, 0, false, false);
        if (FlagZ(c)) {
            Write<S>(c, a, c.r_[(ext >> 6) & 7]);
        } else {
            SetD<S>(c, dc, d);
        }
        c.cycles_ += 16 + Cyc(Ea<S, M>());
    }
    template <int S>
    static void Cas2(C& c, uint16_t)
    {
        const uint16_t e1 = Fetch(c);
        const uint16_t e2 = Fetch(c);
        const uint32_t a1 = c.r_[e1 >> 12], a2 = c.r_[e2 >> 12];
        const uint32_t v1 = Read<S>(c, a1), v2 = Read<S>(c, a2);
        c.cycles_ += 25;
        SubFlags<S>(c, c.r_[e1 & 7] & Mask<S>(), v1, 0, false, false);
        if (FlagZ(c)) {
            SubFlags<S>(c, c.r_[e2 & 7] & Mask<S>(), v2, 0, false, false);
            if (FlagZ(c)) {
                Write<S>(c, a1, c.r_[(e1 >> 6) & 7]);
                Write<S>(c, a2, c.r_[(e2 >> 6) & 7]);
                return;
            }
        }
        SetD<S>(c, e1 & 7, v1);
        SetD<S>(c, e2 & 7, v2);
    }
    // PACK and UNPK, register to register or -(Ax) to -(Ay); the flags stay.
    template <bool Memory, bool Unpack>
    static void Pack(C& c, uint16_t)
    {
        const uint32_t adjust = Fetch(c);
        const int rx = c.ird_ & 7, ry = (c.ird_ >> 9) & 7;
        if constexpr (!Unpack) {
            uint32_t w;
            if constexpr (Memory) {
                const uint32_t low = Read<1>(c, Addr<1, 4>(c, rx));
                w = Read<1>(c, Addr<1, 4>(c, rx)) << 8 | low;
            } else {
                w = c.r_[rx];
            }
            w += adjust;
            const uint32_t b = ((w >> 4) & 0xF0) | (w & 0x0F);
            if constexpr (Memory) {
                Write<1>(c, Addr<1, 4>(c, ry), b);
            } else {
                SetD<1>(c, ry, b);
            }
        } else {
            const uint32_t b = Memory ? Read<1>(c, Addr<1, 4>(c, rx)) : (c.r_[rx] & 0xFF);
            const uint32_t w = ((((b & 0xF0) << 4) | (b & 0x0F)) + adjust) & 0xFFFF;
            if constexpr (Memory) {
                Write<1>(c, Addr<1, 4>(c, ry), w & 0xFF);
                Write<1>(c, Addr<1, 4>(c, ry), w >> 8);
            } else {
                SetD<2>(c, ry, w);
            }
        }
        c.cycles_ += Memory ? 13 : 6;
    }
    // The bit-field instructions; Kind 0 BFTST, 1 BFEXTU, 2 BFCHG, 3 BFEXTS, 4 BFCLR, 5 BFFFO, 6 BFSET,
    // 7 BFINS. Bits count from the most significant one; a field in a data register wraps round it, one in
    // memory starts offset bits (signed) from the operand's address and spans up to five bytes.
    template <int M, int Kind>
    static void Bitfield(C& c, uint16_t)
    {
        static constexpr int kRegCycles[8] = {6, 8, 12, 8, 12, 20, 12, 10};
        static constexpr int kMemCycles[8] = {13, 15, 19, 15, 19, 24, 19, 17};
        const uint16_t ext = Fetch(c);
        const int reg = c.ird_ & 7;
        const int32_t offset = (ext & 0x800) ? int32_t(c.r_[(ext >> 6) & 7]) : int32_t((ext >> 6) & 31);
        uint32_t width = ((ext & 0x20) ? c.r_[ext & 7] : ext) & 31;
        if (width == 0) width = 32;
        const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        uint32_t& dn = c.r_[(ext >> 12) & 7];
        uint32_t field;
        uint64_t big = 0;  // the bytes of a field in memory, first at the top
        uint32_t a = 0, bit = 0, bytes = 0;
        if constexpr (M == 0) {
            field = std::rotl(c.r_[reg], int(uint32_t(offset) & 31)) >> (32 - width);
            c.cycles_ += kRegCycles[Kind];
        } else {
            a = Addr<1, M>(c, reg) + uint32_t(offset >> 3);
            bit = uint32_t(offset) & 7;
            bytes = (bit + width + 7) / 8;
            for (uint32_t i = 0; i < bytes; ++i)
                big |= uint64_t(Read<1, (M == 9 || M == 10)>(c, a + i)) << (56 - 8 * i);
            field = uint32_t((big << bit) >> (64 - width));
            c.cycles_ += kMemCycles[Kind] + Cyc(Ea<1, M>());
        }
        const uint32_t shown = Kind == 7 ? (dn & mask) : field;
        SetNZ(c, (shown >> (width - 1)) & 1, shown == 0);
        c.flagV_ = 0;
        c.flagC_ = 0;
        if constexpr (Kind == 1) dn = field;
        if constexpr (Kind == 3) dn = width == 32 ? field : uint32_t(int32_t(field << (32 - width)) >> (32 - width));
        if constexpr (Kind == 5)
            dn = uint32_t(offset) + (field == 0 ? width : uint32_t(std::countl_zero(field)) - (32 - width));
        if constexpr (Kind == 2 || Kind == 4 || Kind == 6 || Kind == 7) {
            const uint32_t value = Kind == 2 ? ~field : Kind == 4 ? 0 : Kind == 6 ? mask : dn;
            if constexpr (M == 0) {
                const uint32_t off = uint32_t(offset) & 31;
                const uint32_t place = std::rotr(mask << (32 - width), int(off));
                c.r_[reg] = (c.r_[reg] & ~place) | std::rotr((value & mask) << (32 - width), int(off));
            } else {
                const uint64_t place = uint64_t(mask) << (64 - width - bit);
                big = (big & ~place) | (uint64_t(value & mask) << (64 - width - bit));
                for (uint32_t i = 0; i < bytes; ++i) Write<1>(c, a + i, uint32_t(big >> (56 - 8 * i)));
            }
        }
    }

    // ---------------------------------------------------------------- decoding table
    template <typename F, int... Ms>
    static Handler PickMode(int m, F f, std::integer_sequence<int, Ms...>)
    {
        Handler h = nullptr;
        ((m == Ms ? (h = f(std::integral_constant<int, Ms>{}), 0) : 0), ...);
        return h;
    }
    template <typename F>
    static Handler ByMode(int m, F f)
    {
        return PickMode(m, f, std::make_integer_sequence<int, kModeCount>{});
    }
    // The same for the modes of Set only: a mode outside it has no handler, and none is compiled for it.
    template <uint16_t Set, typename F>
    static Handler ByModeIn(int m, F f)
    {
        return ByMode(m, [&](auto M_) -> Handler {
            if constexpr (((Set >> decltype(M_)::value) & 1) != 0) {
                return f(M_);
            } else {
                return nullptr;
            }
        });
    }
    template <typename F>
    static Handler ByCondition(int cc, F f)
    {
        return PickMode(cc, f, std::make_integer_sequence<int, 16>{});
    }
    template <typename F>
    static Handler BySize(int size, F f)
    {
        switch (size) {
        case 0: return f(std::integral_constant<int, 1>{});
        case 1: return f(std::integral_constant<int, 2>{});
        default: return f(std::integral_constant<int, 4>{});
        }
    }
    // The same for an instruction without a byte form (MOVEA, ADDA, SUBA), whose `size` is 1 or 2.
    template <typename F>
    static Handler ByWordSize(int size, F f)
    {
        return size == 1 ? f(std::integral_constant<int, 2>{}) : f(std::integral_constant<int, 4>{});
    }

    // ---------------------------------------------------------------- the floating-point unit
    // The FPU's instructions decode their operands at run time (they are few, and each does much more
    // than its decoding). Their times are rough: the 68882's for the common operations, more for the
    // transcendental ones.
    // The address of an FPU operand of `bytes` bytes (modes 2 to 10): (An)+ and -(An) move An, by 2
    // for a byte on the stack pointer.
    static uint32_t FpuAddr(C& c, int m, int reg, int bytes)
    {
        const uint32_t step = bytes == 1 && reg == 7 ? 2 : uint32_t(bytes);
        switch (m) {
        case 2: return c.r_[8 + reg];
        case 3: {
            const uint32_t a = c.r_[8 + reg];
            c.r_[8 + reg] = a + step;
            return a;
        }
        case 4: c.r_[8 + reg] -= step; return c.r_[8 + reg];
        case 5: return Addr<4, 5>(c, reg);
        case 6: return Addr<4, 6>(c, reg);
        case 7: return Addr<4, 7>(c, reg);
        case 8: return Addr<4, 8>(c, reg);
        case 9: return Addr<4, 9>(c, reg);
        default: return Addr<4, 10>(c, reg);
        }
    }
    static void FpuRead(C& c, uint32_t a, uint8_t* b, int bytes, bool program)
    {
        if (bytes == 1) {
            b[0] = uint8_t(program ? Read<1, true>(c, a) : Read<1>(c, a));
            return;
        }
        if (bytes == 2) {
            const uint32_t w = program ? Read<2, true>(c, a) : Read<2>(c, a);
            b[0] = uint8_t(w >> 8);
            b[1] = uint8_t(w);
            return;
        }
        for (int i = 0; i < bytes; i += 4) {
            const uint32_t l = program ? Read<4, true>(c, a + uint32_t(i)) : Read<4>(c, a + uint32_t(i));
            b[i] = uint8_t(l >> 24);
            b[i + 1] = uint8_t(l >> 16);
            b[i + 2] = uint8_t(l >> 8);
            b[i + 3] = uint8_t(l);
        }
    }
    static void FpuWrite(C& c, uint32_t a, const uint8_t* b, int bytes)
    {
        if (bytes == 1) return Write<1>(c, a, b[0]);
        if (bytes == 2) return Write<2>(c, a, uint32_t(b[0]) << 8 | b[1]);
        for (int i = 0; i < bytes; i += 4) {
            Write<4>(c, a + uint32_t(i),
                     uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3]);
        }
    }
    // Reads an operand of `bytes` bytes from any mode but An; false for a mode the operand cannot
    // have (a data register holds at most a long).
    static bool FpuSource(C& c, int m, int reg, uint8_t* b, int bytes)
    {
        if (m == 0) {
            if (bytes > 4) return false;
            const uint32_t v = c.r_[reg];
            for (int i = 0; i < bytes; ++i) b[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
            return true;
        }
        if (m == 11) {  // immediate: a byte in the low half of a word
            if (bytes == 1) {
                b[0] = uint8_t(Fetch(c));
                return true;
            }
            for (int i = 0; i < bytes; i += 2) {
                const uint16_t w = Fetch(c);
                b[i] = uint8_t(w >> 8);
                b[i + 1] = uint8_t(w);
            }
            return true;
        }
        if (m < 2) return false;
        FpuRead(c, FpuAddr(c, m, reg, bytes), b, bytes, m == 9 || m == 10);
        return true;
    }
    // An exception FPCR enables that an arithmetic instruction or FMOVE raised waits for the next
    // floating-point instruction (the 68881's and 68882's pre-instruction exception, and the 68040's).
    static void FpuAfter(C& c, uint16_t cmd, const FpuExtended& operand)
    {
        c.fpu_.NoteExceptions(cmd, operand);
    }
    // At the start of a floating-point instruction: a waiting exception is taken instead, with a format
    // 0 frame whose PC is this instruction (the handler's RTE runs it again); true when it was.
    static bool FpuTakesPending(C& c)
    {
        const int vector = c.fpu_.PendingVector();
        if (vector == 0) return false;
        c.tracePending_ = false;
        Exception(c, vector, c.startPc_ - 4, 34);
        return true;
    }
    // BSUN, which FPCR enables, raised by a conditional instruction's predicate: taken before the
    // instruction does anything, the frame's PC the instruction itself. True when it was.
    static bool FpuUnordered(C& c, int predicate)
    {
        if (!c.fpu_.UnorderedTrap(predicate)) return false;
        c.tracePending_ = false;
        Exception(c, 48, c.startPc_ - 4, 34);
        return true;
    }
    // The 68040's post-instruction exception of FMOVE out: a format 3 frame with the destination's
    // effective address (0 for a data register), its PC the next instruction.
    static void FpuPostInstruction(C& c, int vector, uint32_t address)
    {
        if constexpr (X20) {
            const uint16_t sr = Sr(c);
            const uint32_t pc = c.pc_ - 2;
            EnterSupervisor(c);
            // Laid out as format 2, the effective address where that has the instruction's.
            PushFrame(c, sr, pc, 2, vector, address);
            FrameWrite16(c, c.r_[15] + 6, uint16_t(0x3000 | vector * 4));
            c.cycles_ += Cyc(34);
            JumpRaw(c, ReadVector(c, vector));
            UpdateAttention(c);
            NotifyException(c, vector, pc);
        }
    }
    // The line F exception for a command word the FPU does not take.
    static void FpuUnknown(C& c)
    {
        c.tracePending_ = false;
        Exception(c, 11, c.startPc_ - 4, 34);
    }
    // The general instructions ($F200 with a command word): arithmetic, FMOVE in and out, FMOVECR and
    // FMOVEM of data and control registers.
    static void FpuGeneral(C& c, uint16_t op)
    {
        Fpu& f = c.fpu_;
        const uint16_t cmd = Fetch(c);
        const int reg = op & 7, m = EaMode((op >> 3) & 7, reg);
        const int opclass = cmd >> 13, spec = (cmd >> 10) & 7, dst = (cmd >> 7) & 7;
        uint8_t b[12];
        // Every one of them but FMOVEM takes an exception waiting from an instruction before.
        if ((opclass == 0 || opclass == 2 || opclass == 3) && FpuTakesPending(c)) return;
        switch (opclass) {
        case 0: {  // FPm to FPn
            const FpuExtended src = f.Reg(spec);
            if (op != 0xF200 || !f.Arithmetic(cmd & 0x7F, src, dst)) return FpuUnknown(c);
            f.SetFpiar(c.startPc_ - 4);
            c.cycles_ += (cmd & 0x7F) >= 0x20 || (cmd & 0x7F) == 0 || (cmd & 0x78) == 0x18 ? 40 : 300;
            return FpuAfter(c, cmd, src);
        }
        case 2: {
            if (spec == 7) {  // FMOVECR
                if (op != 0xF200) return FpuUnknown(c);
                f.LoadConstant(cmd & 0x7F, dst);
                c.cycles_ += 20;
                return;
            }
            const int bytes = Fpu::FormatBytes(spec);
            const uint32_t pc = c.startPc_ - 4;
            if (m < 0 || !FpuSource(c, m, reg, b, bytes)) return FpuUnknown(c);
            const FpuExtended src = f.Load(spec, b);
            if (!f.Arithmetic(cmd & 0x7F, src, dst)) return FpuUnknown(c);
            f.SetFpiar(pc);
            c.cycles_ += 40 + Cyc(kEaCycles[1][m]);
            return FpuAfter(c, cmd, src);
        }
        case 3: {  // FMOVE FPn,<ea>
            const int bytes = Fpu::FormatBytes(spec);
            int k = int(int8_t(uint8_t((cmd & 0x7F) << 1))) >> 1;
            if (spec == 7) k = int(int8_t(uint8_t(c.r_[(cmd >> 4) & 7] << 1))) >> 1;
            if (m < 0 || m == 1 || m >= 9 || (m == 0 && bytes > 4)) return FpuUnknown(c);
            f.SetFpiar(c.startPc_ - 4);
            f.Store(spec == 7 ? 3 : spec, dst, k, b);
            uint32_t address = 0;
            if (m == 0) {
                uint32_t v = 0;
                for (int i = 0; i < bytes; ++i) v = v << 8 | b[i];
                if (bytes == 1) {
                    SetD<1>(c, reg, v);
                } else if (bytes == 2) {
                    SetD<2>(c, reg, v);
                } else {
                    c.r_[reg] = v;
                }
            } else {
                address = FpuAddr(c, m, reg, bytes);
                FpuWrite(c, address, b, bytes);
            }
            c.cycles_ += 30 + Cyc(kEaCycles[1][m]);
            // The 68040 takes what FMOVE out raised at once, after the move.
            if (f.Model() == FpuModel::MC68040) {
                const int vector = f.EnabledExceptionVector();
                if (vector != 0 && vector != 48) FpuPostInstruction(c, vector, address);
                return;
            }
            return FpuAfter(c, cmd, f.Reg(dst));
        }
        case 4:    // FMOVEM <ea>,control registers
        case 5: {  // FMOVEM control registers,<ea>
            const bool toMemory = opclass == 5;
            const int list = spec;
            const int count = (list & 1) + (list >> 1 & 1) + (list >> 2 & 1);
            if (m < 0 || count == 0) {
                if (count == 0 && m >= 0) return;  // an empty list moves nothing
                return FpuUnknown(c);
            }
            if ((m == 0 && count != 1) || (m == 1 && list != 1) || (toMemory && m >= 9)) return FpuUnknown(c);
            uint32_t values[3];
            int n = 0;
            const FpuRegisters& r = f.Registers();
            if (list & 4) values[n++] = r.fpcr;
            if (list & 2) values[n++] = r.fpsr;
            if (list & 1) values[n++] = r.fpiar;
            if (toMemory) {
                if (m <= 1) {
                    c.r_[(m ? 8 : 0) + reg] = values[0];
                } else {
                    uint32_t a = m == 4 ? (c.r_[8 + reg] -= uint32_t(4 * count)) : FpuAddr(c, m, reg, 4 * count);
                    for (int i = 0; i < count; ++i) Write<4>(c, a + uint32_t(4 * i), values[i]);
                }
            } else {
                if (m <= 1) {
                    values[0] = c.r_[(m ? 8 : 0) + reg];
                } else if (m == 11) {
                    for (int i = 0; i < count; ++i) values[i] = Fetch32(c);
                } else {
                    if (m == 4) return FpuUnknown(c);
                    const uint32_t a = FpuAddr(c, m, reg, 4 * count);
                    for (int i = 0; i < count; ++i) {
                        values[i] = m >= 9 ? Read<4, true>(c, a + uint32_t(4 * i)) : Read<4>(c, a + uint32_t(4 * i));
                    }
                }
                n = 0;
                if (list & 4) f.SetFpcr(values[n++]);
                if (list & 2) f.SetFpsr(values[n++]);
                if (list & 1) f.SetFpiar(values[n++]);
            }
            f.MarkUsed();
            c.cycles_ += 10 + 4 * count;
            return;
        }
        default: {  // FMOVEM of data registers
            const bool toMemory = opclass == 7;
            const int mode = (cmd >> 11) & 3;
            const int list = (mode & 1) ? int(c.r_[(cmd >> 4) & 7] & 0xFF) : (cmd & 0xFF);
            const bool predecrement = (mode & 2) == 0;
            if (m < 2 || m == 11 || (toMemory && (m == 3 || m >= 9)) || (!toMemory && m == 4) ||
                (predecrement != (m == 4))) {
                return FpuUnknown(c);
            }
            int count = 0;
            for (int i = 0; i < 8; ++i) count += (list >> i) & 1;
            uint32_t a;
            if (m == 4) {
                a = c.r_[8 + reg] - uint32_t(12 * count);
                c.r_[8 + reg] = a;
            } else if (m == 3) {
                a = c.r_[8 + reg];
                c.r_[8 + reg] = a + uint32_t(12 * count);
            } else {
                a = FpuAddr(c, m, reg, 12);
            }
            // FP0 lies lowest; the mask's bit 7 is FP0, but for -(An), where it is FP7.
            for (int i = 0; i < 8; ++i) {
                const bool on = predecrement ? (list >> i) & 1 : (list >> (7 - i)) & 1;
                if (!on) continue;
                if (toMemory) {
                    f.Store(Fpu::kExtended, i, 0, b);
                    FpuWrite(c, a, b, 12);
                } else {
                    FpuRead(c, a, b, 12, m >= 9);
                    f.Reg(i) = f.Load(Fpu::kExtended, b);
                }
                a += 12;
            }
            f.MarkUsed();
            c.cycles_ += 10 + 12 * count;
            return;
        }
        }
    }
    // FScc and FTRAPcc ($F240 with a predicate word).
    static void FpuCond(C& c, uint16_t op)
    {
        const uint16_t predicate = Fetch(c);
        const int reg = op & 7, m = EaMode((op >> 3) & 7, reg);
        if (predicate & 0xFFC0) return FpuUnknown(c);
        if (FpuTakesPending(c)) return;
        c.fpu_.MarkUsed();
        if (m >= 9) {  // FTRAPcc with a word, a long or no operand
            if (m == 9 || m == 10) {
                for (int i = 0; i < m - 8; ++i) Fetch(c);
            } else if (m != 11) {
                return FpuUnknown(c);
            }
            c.cycles_ += 8;
            const bool t = c.fpu_.Condition(predicate);
            if (FpuUnordered(c, predicate)) return;
            if (t) Exception(c, 7, c.pc_ - 2, 34);
            return;
        }
        if (m < 0 || m == 1) return FpuUnknown(c);
        const bool t = c.fpu_.Condition(predicate);
        if (FpuUnordered(c, predicate)) return;
        if (m == 0) {
            SetD<1>(c, reg, t ? 0xFF : 0);
        } else {
            Write<1>(c, FpuAddr(c, m, reg, 1), t ? 0xFF : 0);
        }
        c.cycles_ += 10;
    }
    // FDBcc Dn,<label>.
    static uint32_t FpuDbcc(C& c, uint16_t op)
    {
        const uint16_t predicate = Fetch(c);
        if (FpuTakesPending(c)) return kNoJump;
        c.fpu_.MarkUsed();
        c.cycles_ += 10;
        const bool t = c.fpu_.Condition(predicate);
        if (FpuUnordered(c, predicate)) return kNoJump;
        const int reg = op & 7;
        if (t) {
            Fetch(c);
            return kNoJump;
        }
        const uint16_t count = uint16_t(c.r_[reg] - 1);
        SetD<2>(c, reg, count);
        if (count == 0xFFFF) {
            Fetch(c);
            return kNoJump;
        }
        return JumpTarget(c, c.pc_ - 2 + uint32_t(int32_t(int16_t(c.irc_))), c.pc_ - 2);
    }
    // FBcc.W and FBcc.L (FNOP is FBF.W with no displacement).
    static uint32_t FpuBranch(C& c, uint16_t op)
    {
        const uint32_t base = c.pc_ - 2;
        const bool longForm = (op & 0x40) != 0;
        const int32_t disp = longForm ? int32_t(uint32_t(c.irc_) << 16 | FetchAt(c, c.pc_)) : int16_t(c.irc_);
        if (FpuTakesPending(c)) return kNoJump;
        c.fpu_.MarkUsed();
        c.cycles_ += 6;
        const bool t = c.fpu_.Condition(op & 0x3F);
        if (FpuUnordered(c, op & 0x3F)) return kNoJump;
        if (t) return JumpTarget(c, base + uint32_t(disp), base);
        Fetch(c);
        if (longForm) Fetch(c);
        return kNoJump;
    }
    // FSAVE <ea> (control alterable or -(An)): the FPU's state frame, its format long lowest.
    static void FpuSave(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        const int reg = op & 7, m = EaMode((op >> 3) & 7, reg);
        if (m < 0 || m == 0 || m == 1 || m == 3 || m >= 9) return FpuUnknown(c);
        uint32_t longs[32];
        const int n = c.fpu_.SaveFrame(longs);
        uint32_t a;
        if (m == 4) {
            a = c.r_[8 + reg] - uint32_t(4 * n);
            c.r_[8 + reg] = a;
        } else {
            a = FpuAddr(c, m, reg, 4);
        }
        for (int i = 0; i < n; ++i) Write<4>(c, a + uint32_t(4 * i), longs[i]);
        c.cycles_ += 4 + 2 * n;
    }
    // FRESTORE <ea> (control or (An)+): a frame this FPU does not build takes the format error.
    static void FpuRestore(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        const int reg = op & 7, m = EaMode((op >> 3) & 7, reg);
        if (m < 0 || m == 0 || m == 1 || m == 4 || m == 11) return FpuUnknown(c);
        const uint32_t a = m == 3 ? c.r_[8 + reg] : FpuAddr(c, m, reg, 4);
        const uint32_t formatLong = m >= 9 ? Read<4, true>(c, a) : Read<4>(c, a);
        const int bytes = c.fpu_.RestoreFrameBytes(formatLong);
        if (bytes == 0) {
            c.tracePending_ = false;
            Exception(c, 14, c.startPc_ - 4, 34);
            return;
        }
        // The frame's other longs, as the FPU asks for them.
        struct Frame {
            C& c;
            uint32_t a;
            bool program;
        } frame{c, a, m >= 9};
        const auto read = [](void* context, int offset) {
            const Frame& f = *static_cast<const Frame*>(context);
            const uint32_t at = f.a + uint32_t(offset);
            return f.program ? Read<4, true>(f.c, at) : Read<4>(f.c, at);
        };
        c.fpu_.Restore(formatLong, read, &frame);
        if (m == 3) c.r_[8 + reg] = a + uint32_t(bytes);
        c.cycles_ += 4 + bytes / 2;
    }
    // The table entries of coprocessor 1's words, or null for a word that stays a line F one.
    static Handler DecodeFpu(uint16_t op)
    {
        switch (op & 0xFFC0) {
        case 0xF200: return &Threaded<&FpuGeneral>;
        case 0xF240: return ((op >> 3) & 7) == 1 ? &ThreadedFlow<&FpuDbcc> : &Threaded<&FpuCond>;
        case 0xF280:
        case 0xF2C0: return (op & 0x20) ? nullptr : &ThreadedFlow<&FpuBranch>;
        case 0xF300: return &Threaded<&FpuSave>;
        case 0xF340: return &Threaded<&FpuRestore>;
        default: return nullptr;
        }
    }

    // ---------------------------------------------------------------- the 68030's and 68040's MMU and caches
    // No address is translated and no cache is modelled (M68030.md): these instructions keep the
    // registers they write, find nothing to flush, load or push, and PTEST finds no translation.
    //
    // The 68030's PMOVE, PFLUSH, PLOAD and PTEST ($F000 with a command word).
    static void Mmu030(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        const uint16_t ext = Fetch(c);
        const int reg = op & 7, m = EaMode((op >> 3) & 7, reg);
        const int kind = ext >> 13, sub = (ext >> 10) & 7;
        M68000MmuRegisters& u = c.mmu_;
        if (kind == 1 || kind == 4) {  // PLOAD, PFLUSH, PTEST
            const bool withEa = kind == 4 || sub == 0 || sub == 6;
            if (withEa) {
                if (m < 2 || m == 3 || m == 4 || m == 11) return FpuUnknown(c);
                FpuAddr(c, m, reg, 4);
            } else if (sub != 1 && sub != 4) {
                return FpuUnknown(c);
            }
            if (kind == 4) {
                u.mmusr = 0x0400;  // I: no valid translation found
                if (ext & 0x100) c.r_[8 + ((ext >> 5) & 7)] = 0;
            }
            c.cycles_ += 12;
            return;
        }
        uint32_t* r32 = nullptr;
        uint64_t* r64 = nullptr;
        if (kind == 2 && sub == 0) r32 = &u.tc;
        if (kind == 2 && sub == 2) r64 = &u.srp;
        if (kind == 2 && sub == 3) r64 = &u.crp;
        if (kind == 0 && (sub == 2 || sub == 3)) r32 = &u.tt[size_t(sub - 2)];
        const bool mmusr = kind == 3 && sub == 0;
        const bool toMemory = (ext & 0x200) != 0;
        if ((!r32 && !r64 && !mmusr) || (ext & 0xFF) || m < 2 || (toMemory && m >= 9)) return FpuUnknown(c);
        const int bytes = r64 ? 8 : mmusr ? 2 : 4;
        uint8_t b[8] = {};
        if (toMemory) {
            const uint64_t v = r64 ? *r64 : mmusr ? u.mmusr : *r32;
            for (int i = 0; i < bytes; ++i) b[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
            FpuWrite(c, FpuAddr(c, m, reg, bytes), b, bytes);
        } else {
            if (!FpuSource(c, m, reg, b, bytes)) return FpuUnknown(c);
            uint64_t v = 0;
            for (int i = 0; i < bytes; ++i) v = v << 8 | b[i];
            if (r64) {
                *r64 = v;
            } else if (mmusr) {
                u.mmusr = uint32_t(v);
            } else {
                *r32 = uint32_t(v);
            }
        }
        c.cycles_ += 8 + Cyc(kEaCycles[1][m]);
    }
    // The 68040's CINV and CPUSH (a line, a page or all of a cache), PFLUSH and PTEST.
    static void Cache040(C& c, uint16_t op)
    {
        if (!Privileged(c)) return;
        if ((op & 0xFF00) == 0xF500 && (op & 0x40)) c.mmu_.mmusr = 0;  // PTEST: nothing resident
        c.cycles_ += 8;
    }
    // MOVE16: a 16-byte line, both addresses rounded down to a multiple of 16.
    static void Move16(C& c, uint16_t op)
    {
        const int ry = op & 7;
        uint32_t from, to;
        if ((op & 0xFFF8) == 0xF620) {
            const uint16_t ext = Fetch(c);
            if ((ext & 0x8FFF) != 0x8000) return FpuUnknown(c);
            const int rx = (ext >> 12) & 7;
            from = c.r_[8 + ry];
            to = c.r_[8 + rx];
            c.r_[8 + ry] += 16;
            c.r_[8 + rx] += 16;
        } else {
            const uint32_t absolute = Fetch32(c);
            const int form = (op >> 3) & 3;  // 0 (Ay)+,abs  1 abs,(Ay)+  2 (Ay),abs  3 abs,(Ay)
            from = form & 1 ? absolute : c.r_[8 + ry];
            to = form & 1 ? c.r_[8 + ry] : absolute;
            if (form < 2) c.r_[8 + ry] += 16;
        }
        from &= ~15u;
        to &= ~15u;
        uint32_t line[4];
        for (uint32_t i = 0; i < 4; ++i) line[i] = Read<4>(c, from + 4 * i);
        for (uint32_t i = 0; i < 4; ++i) Write<4>(c, to + 4 * i, line[i]);
        c.cycles_ += 18;
    }
    // The table entries of the 68030's MMU words and the 68040's cache, MMU and MOVE16 words, or null.
    static Handler DecodeOwn(M68000Model model, uint16_t op)
    {
        if (model == M68000Model::MC68030) return (op & 0xFFC0) == 0xF000 ? &Threaded<&Mmu030> : nullptr;
        if (model != M68000Model::MC68040) return nullptr;
        if ((op & 0xFF00) == 0xF400 && (op & 0x18)) return &Threaded<&Cache040>;
        if ((op & 0xFFE0) == 0xF500 || (op & 0xFFD8) == 0xF548) return &Threaded<&Cache040>;
        if ((op & 0xFFE0) == 0xF600 || (op & 0xFFF8) == 0xF620) return &Threaded<&Move16>;
        return nullptr;
    }

    static Handler Decode(uint16_t op);
    // The entries of instructions that have a road with the state in registers (see FastMove). The table
    // of shared memory (Sh) keeps the ordinary ones, as its words never lie in the fetch block and the
    // roads would go on to the ordinary ones each time; so does the 32-bit bus of the 68030 and 68040
    // (A32). The 68020 takes them but for its indexed modes, whose brief format has a scale and whose
    // full format has words of its own (Indexed020).
    static constexpr bool kPlainEntries = Sh || A32;
    template <int M>
    static constexpr bool Indexed020Mode()
    {
        return X20 && (M == 6 || M == 10);
    }
    template <int S, int MS, int MD>
    static Handler MoveEntry()
    {
        if constexpr (S == 1 && MS == 1) {
            return nullptr;  // no byte of an address register
        } else if constexpr (MS <= 1 && MD == 0) {
            return &Threaded<&Move<S, MS, MD>, true>;
        } else if constexpr (kPlainEntries || MD == 1 || MD >= 9 || Indexed020Mode<MS>() || Indexed020Mode<MD>()) {
            // (no destination of a MOVE is in the modes from 9 on)
            return &Threaded<&Move<S, MS, MD>>;
        } else {
            return &InBlockOr<ExtWords<S, MS>() + ExtWords<S, MD>(), &FastMove<S, MS, MD>, &Ordinary<&Move<S, MS, MD>>>;
        }
    }
    template <int S, int M, int Kind>
    static Handler AluToDEntry()
    {
        if constexpr (S == 1 && M == 1) {
            return nullptr;  // as in MoveEntry
        } else if constexpr (M <= 1) {
            return &Threaded<&AluToD<S, M, Kind>, true>;
        } else if constexpr (kPlainEntries || Indexed020Mode<M>()) {
            return &Threaded<&AluToD<S, M, Kind>>;
        } else if constexpr (S == 4 && M == 3 && Kind == 0) {
            return &SumLongs;  // ADD.L (An)+,Dn
        } else {
            return &InBlockOr<ExtWords<S, M>(), &FastAluToD<S, M, Kind>, &Ordinary<&AluToD<S, M, Kind>>>;
        }
    }
    // MOVEA and LEA, but for the indexed modes (as the 68020's, for both processors: a smaller table).
    template <int S, int M>
    static Handler MoveaEntry()
    {
        if constexpr (M <= 1) {
            return &Threaded<&Movea<S, M>, true>;
        } else if constexpr (kPlainEntries || M == 6 || M == 10) {
            return &Threaded<&Movea<S, M>>;
        } else {
            return &InBlockOr<ExtWords<S, M>(), &FastMovea<S, M>, &Ordinary<&Movea<S, M>>>;
        }
    }
    template <int M>
    static Handler LeaEntry()
    {
        if constexpr (kPlainEntries || M == 6 || M == 10) {
            return &Threaded<&Lea<M>>;
        } else {
            return &InBlockOr<ExtWords<4, M>(), &FastLea<M>, &Ordinary<&Lea<M>>>;
        }
    }
    template <int S, int M>
    static Handler TstEntry()
    {
        if constexpr (M == 0) {
            return &Threaded<&UnaryOp<S, M, 4>, true>;
        } else if constexpr (kPlainEntries || M == 1 || M >= 9 || Indexed020Mode<M>()) {
            return &Threaded<&UnaryOp<S, M, 4>>;  // with the 68020's modes beyond the 68000's
        } else {
            return &InBlockOr<ExtWords<S, M>(), &FastTst<S, M>, &Ordinary<&UnaryOp<S, M, 4>>>;
        }
    }
    template <int S, int M, int Kind>
    static Handler AluImmEntry()
    {
        if constexpr (M == 0 && !kPlainEntries) {
            return &InBlockOr<ExtWords<S, 11>(), &FastAluImmToD<S, Kind>, &Ordinary<&AluImm<S, 0, Kind>>>;
        } else if constexpr (S == 2 && M == 2 && Kind == 5 && !Sh) {
            return &ScanForWord;  // CMPI.W #imm,(An)
        } else {
            return &Threaded<&AluImm<S, M, Kind>>;
        }
    }
    template <int S, int M, bool ToMemory>
    static Handler MovemEntry()
    {
        if constexpr (kPlainEntries || M < 2 || M == 11 || Indexed020Mode<M>() ||
                      (ToMemory ? M == 3 || M >= 9 : M == 4)) {
            if constexpr (ToMemory) {
                return &Threaded<&MovemToMem<S, M>>;
            } else {
                return &Threaded<&MovemToReg<S, M>>;
            }
        } else if constexpr (ToMemory) {
            return &InBlockOr<1 + ExtWords<S, M>(), &FastMovemToMem<S, M>, &Ordinary<&MovemToMem<S, M>>>;
        } else {
            return &InBlockOr<1 + ExtWords<S, M>(), &FastMovemToReg<S, M>, &Ordinary<&MovemToReg<S, M>>>;
        }
    }
    template <int M, int Kind>
    static Handler BitImmEntry()
    {
        if constexpr (M == 0 && !kPlainEntries) {
            return &InBlockOr<1, &FastBitImmToD<Kind>, &Ordinary<&Bit<0, Kind, true>>>;
        } else {
            return &Threaded<&Bit<M, Kind, true>>;
        }
    }
    // The instructions the 68020 has beyond the 68000's, and those it allows more operands for, from the
    // fields Decode has taken apart; null for the rest, which Decode gives.
    static Handler Decode020(uint16_t op, int line, int rx, int opmode, int mode, int reg, int m, int size);
    static std::array<Handler, 65536> BuildTable()
    {
        std::array<Handler, 65536> t{};
        for (uint32_t op = 0; op < 65536; ++op) {
            Handler h = Decode(uint16_t(op));
            t[op] = h ? h : &Threaded<&Illegal>;
        }
        return t;
    }
    // Built once, the first time a CPU of the kind needs it; never written afterwards.
    static const std::array<Handler, 65536>& Table()
    {
        static const std::array<Handler, 65536> table = BuildTable();
        return table;
    }
    static int64_t Run(C& c, int64_t budget, bool single);
    // The run loop from its first look between instructions, `unwound` after an address error abandoned
    // the instruction a run began with; and the end of every run.
    [[gnu::noinline]] static int64_t RunOn(C& c, uint64_t start, uint64_t end, bool single, bool unwound);
    static int64_t Finish(C& c, uint64_t start);
    // Runs a chain of instructions from the one in the CPU up to runLimit_.
    [[gnu::always_inline]] static void RunChain(C& c)
    {
        const uint16_t op = c.ird_;
        // The debugger, an exception or a hook may have moved pc anywhere since the last fetch.
        c.fetchEnd_ = ((c.pc_ - 2) >> C::kFetchBits) == c.fetchPage_ ? (c.fetchPage_ + 1) << C::kFetchBits : 0;
        c.dispatch_[op](c, op, c.pc_, c.irc_, c.cycles_, c.instructions_);
    }

    // An entry's pc: it comes in a 64-bit register, zero-extended (every caller passes a 32-bit value), so
    // that the fetch at fetchBias_ + pc needs no extension of its own.
    [[gnu::always_inline]] static uint32_t EntryPc(uint64_t pc)
    {
        if (pc >> 32) __builtin_unreachable();
        return uint32_t(pc);
    }
    // Every table entry: the instruction, the prefetch of the word after it, then straight on to the next
    // instruction (a tail call in optimised builds) while cycles_ is below runLimit_. The run loop keeps that
    // limit within a few hundred instructions, so builds without tail calls cannot nest deeply either.
    //
    // The state every instruction moves on (pc_, the prefetch words, the cycle count, the instruction count)
    // reaches the next entry in argument registers, and is stored into the CPU as the entry begins: the
    // handler reads it back from those stores, which the compiler forwards in registers, instead of waiting
    // for the previous instruction's stores to reach its loads through memory, a wait on every instruction
    // that would otherwise set the pace. Everything the handler and what it calls see in the CPU is as
    // before. The words come zero-extended to 64 bits, so that the dispatch needs no extension of its own.
    //
    // An instruction on registers alone (Registers: no extension word, no memory operand, no exception)
    // stores only its cycle count: its handler takes its first word from `op`, and nothing else reads
    // ird_, irc_, pc_, startPc_ or instructions_ while it runs (only bus accesses, memory hooks and
    // exceptions do). Every road out of the chain stores them (see GoOn, GoOnAt, NextFromNewPage with
    // NextShared and NextFromElsewhere, and the run loop), and so does the wait for the bus before a
    // word in shared memory, so they are never seen stale. The commonest instructions store half as much.
    template <Body H, bool Registers = false>
    static void Threaded(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if constexpr (Registers) {
            c.cycles_ = cycles;
            H(c, uint16_t(op));
            return NextAfterRegisters(c, pc, irc, count);
        }
        Enter(c, uint16_t(op), pc, irc, cycles);
        c.instructions_ = count;
        H(c, uint16_t(op));
        Next(c);
    }
    [[gnu::always_inline]] static void NextAfterRegisters(C& c, uint32_t pc, uint64_t irc, uint64_t count)
    {
        // In shared memory (Sh) the fetch block is never where the instruction began, nor moved since. The
        // arguments go on where they came, so that this road moves no register.
        if (Sh || pc >= c.fetchEnd_) [[unlikely]]
            return NextFromNewPageInPlace(c, irc, pc, irc, c.cycles_, count);
        const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc));
        GoOn(c, irc, pc + 2, word, count + 1);
    }
    // The state of the CPU as every entry starts.
    template <bool StartPc = true>
    [[gnu::always_inline]] static void Enter(C& c, uint16_t op, uint32_t pc, uint64_t irc, uint64_t cycles)
    {
        c.ird_ = op;
        c.irc_ = uint16_t(irc);
        c.pc_ = pc;
        if constexpr (StartPc) c.startPc_ = pc;
        c.cycles_ = cycles;
    }
    // The prefetch of the word after the instruction, and on to the next one.
    [[gnu::always_inline]] static void Next(C& c)
    {
        const uint32_t at = c.pc_;
        // Leaving the block of the last fetch is a tail call too, so that the handlers need no stack frame of
        // their own for it. The instruction's words went on upwards from inside the block, if fetchEnd_ is set.
        // In shared memory (Sh) its words began outside the block, as in NextAfterRegisters.
        if (Sh || at >= c.fetchEnd_) [[unlikely]]
            return NextFromNewPage<true>(c, at, c.irc_, c.instructions_);
        const uint16_t next = c.irc_;
        const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.fetchBias_ + at));
        GoOn(c, next, at + 2, word, c.instructions_ + 1);
    }
    // Runs the next instruction, whose first word is `next`, with `count` instructions done, while the
    // chain goes on; else leaves its state in the CPU for the run loop.
    [[gnu::always_inline]] static void GoOn(C& c, uint64_t next, uint32_t pc, uint64_t word, uint64_t count)
    {
        const uint64_t now = c.cycles_;
        if (now < c.runLimit_) [[likely]]
            return c.dispatch_[next](c, next, pc, word, now, count);
        c.instructions_ = count;
        c.ird_ = uint16_t(next);
        c.irc_ = uint16_t(word);
        c.startPc_ = pc;
        c.pc_ = pc;
    }
    // The entry of an instruction that may end in a jump (branches, DBcc, RTS): it returns the target, and
    // both words there are read with no test between when they lie in the block of the last fetch, where the jump
    // itself would fetch the first and the next entry the second, each testing the block. Elsewhere they
    // are fetched as Jump and Next do, in the same order.
    template <FlowBody H>
    static void ThreadedFlow(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        Enter(c, uint16_t(op), pc, irc, cycles);
        c.instructions_ = count;
        const uint32_t target = H(c, uint16_t(op));
        if (target != kNoJump) {
            // Both words in the block: the target is at most two words short of its end.
            constexpr uint64_t kLastTarget = (1u << C::kFetchBits) - 4;
            if (uint64_t(target) - c.fetchStart_ <= kLastTarget) [[likely]] {
                const uint8_t* words = reinterpret_cast<const uint8_t*>(c.fetchBias_ + target);
                return GoOn(c, LoadWord(words), target + 4, LoadWord(words + 2), c.instructions_ + 1);
            }
            FetchTarget(c, target);
        }
        Next(c);
    }
    // The commonest flow instructions with the CPU's state in registers: Bcc with the displacement in its
    // own word, and DBcc. Each works out first whether its words and its target lie in the fetch block;
    // then nothing looks at the state while it runs (no bus, no hook, no fault), so the state stays in
    // registers on to the next entry and reaches the CPU only where the chain ends (GoOnAt). Anything else
    // takes the instruction's ordinary entry from the start, before any change: the same instruction, as
    // it always ran. (BSR and RTS have such roads too, further on, with the stack in the memory window.)
    //
    // The two words at `target` when both lie in the fetch block (and `target` is even), else null.
    [[gnu::always_inline]] static const uint8_t* TargetWords(const C& c, uint32_t target)
    {
        constexpr uint64_t kLastTarget = (1u << C::kFetchBits) - 4;  // as in ThreadedFlow
        if ((target & 1) || uint64_t(target) - c.fetchStart_ > kLastTarget) return nullptr;
        return NotNull(reinterpret_cast<const uint8_t*>(c.fetchBias_ + target));
    }
    // On to the instruction at `target`, whose two words are at `words`.
    [[gnu::always_inline]] static void GoOnTo(C& c, const uint8_t* words, uint32_t target, uint64_t cycles,
                                              uint64_t count)
    {
        // Each word straight into its place, where one read of both would take two instructions more to part
        // them.
        GoOnAt(c, LoadWord(words), target + 4, LoadWord(words + 2), cycles, count + 1);
    }
    // A Bcc taken to `target`: on to it when its words lie in the block, else the instruction's ordinary
    // entry from the start.
    template <int CC>
    [[gnu::always_inline]] static void BranchTo(C& c, uint64_t op, uint32_t pc, uint64_t irc, uint64_t cycles,
                                                uint64_t count, uint32_t target)
    {
        const uint8_t* words = TargetWords(c, target);
        if (!words) [[unlikely]]
            return ThreadedFlow<&Bcc<CC>>(c, op, pc, irc, cycles, count);
        GoOnTo(c, words, target, cycles + Cyc(10), count);
    }
    template <int CC>
    static void ShortBranch(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        // Outside the fetch block (memory shared with other bus masters, above all) straight to the
        // ordinary entry, before any other test.
        if (pc >= c.fetchEnd_) [[unlikely]]
            return ThreadedFlow<&Bcc<CC>>(c, op, pc, irc, cycles, count);
        if (Cond(c, CC)) return BranchTo<CC>(c, op, pc, irc, cycles, count, pc - 2 + uint32_t(int32_t(int8_t(op))));
        const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc));
        GoOnAt(c, irc, pc + 2, word, cycles + Cyc(8), count + 1);
    }
    // Bcc with the displacement in the word after it, as ShortBranch: a branch not taken goes on past the
    // displacement, the next instruction's two words in the block after it (as DBcc's).
    template <int CC>
    static void WordBranch(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if (uint64_t(pc) + 2 >= c.fetchEnd_) [[unlikely]]  // as in FastDbcc
            return ThreadedFlow<&Bcc<CC>>(c, op, pc, irc, cycles, count);
        if (Cond(c, CC)) return BranchTo<CC>(c, op, pc, irc, cycles, count, pc - 2 + uint32_t(int32_t(int16_t(irc))));
        GoOnTo(c, reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc), pc, cycles + Cyc(12), count);
    }
    template <int CC>
    static void FastDbcc(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if (uint64_t(pc) + 2 >= c.fetchEnd_) [[unlikely]]  // as in ShortBranch
            return ThreadedFlow<&Dbcc<CC>>(c, op, pc, irc, cycles, count);
        const bool done = Cond(c, CC);
        if (done || uint16_t(c.r_[op & 7]) == 0) {
            // On past the displacement: the next instruction's two words follow it, in the block.
            if (!done) SetD<2>(c, int(op & 7), 0xFFFF);
            return GoOnTo(c, reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc), pc,
                          cycles + (done ? Cyc(12) : Cyc(14)), count);
        }
        const uint32_t target = pc - 2 + uint32_t(int32_t(int16_t(irc)));
        const uint8_t* words = TargetWords(c, target);
        if (!words) [[unlikely]]
            return ThreadedFlow<&Dbcc<CC>>(c, op, pc, irc, cycles, count);
        // The register's number and count are worked out again from `op` here rather than held across the
        // test above, where every register of the host is in use already.
        Rematerialize(op);
        // The counter's word is not 0 here, so the whole register less one leaves its high word as it was.
        c.r_[op & 7] -= 1;
        GoOnTo(c, words, target, cycles + Cyc(10), count);
    }
    // Instructions with extension words or an operand in memory, on the 68000 and the 68EC020, with the
    // CPU's state in registers as for ShortBranch: each works out first whether all its words and the next
    // instruction's two lie in the fetch block and whether its operands lie in the plain memory window
    // (and at an even address), and only then changes anything; nothing looks at the state while it runs
    // (no bus, no hook, no fault), and it reaches the CPU only where the chain ends. Anything else takes
    // the instruction's ordinary entry from the start: the same instruction, as it always ran (on the
    // 68020 an odd address, which is no fault there, goes that way too). The times are the ordinary
    // entries' own, which Cyc halves for the 68020.
    // The words are read in the order the ordinary road fetches them: the instruction's own before its
    // write, the next instruction's second word after it.
    //
    // The ordinary entries, out of line: the roads above need no stack frame for them.
    template <Body H>
    [[gnu::noinline]] static void Ordinary(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                           uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        Threaded<H>(c, op, pc, irc, cycles, count);
    }
    template <FlowBody H>
    [[gnu::noinline]] static void OrdinaryFlow(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                               uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        ThreadedFlow<H>(c, op, pc, irc, cycles, count);
    }
    // CMPI.W #imm,(An) as the head of a loop that looks through memory for a word, as the ROM's search
    // for resident tags does:
    //   L: CMPI.W #imm,(An) / BNE.W N / ... / N: ADDQ.L #2,An / CMP.L An,Dm / BHI.W L
    // The rounds that go back to L (the word not found and Dm still above An) are taken here in one
    // step, each as its five instructions would take it: 46 cycles (23 on the 68020), An up by 2, five
    // instructions, and the flags the last CMP.L leaves. Only while the loop's words all lie in the fetch
    // block, every word it reads lies in a page read straight (no hook, no bus shared with DMA) and at an
    // even address, and each of the round's five instructions would start before the run's limit, so that
    // nothing could have looked in between. The round that ends the loop, or would reach the limit,
    // then runs as the instructions themselves from L. With SetPlainScans every round does.
    // Where the round's BHI.W starts, and the whole round.
    static constexpr uint64_t kScanLastStart = Cyc(12) + Cyc(10) + Cyc(8) + Cyc(6);
    static constexpr uint64_t kScanRoundCycles = kScanLastStart + Cyc(10);
    static void ScanForWord(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if (c.plainScans_ || !WordsInBlock<2>(c, pc)) return Threaded<&AluImm<2, 2, 5>>(c, op, pc, irc, cycles, count);
        const uint8_t* words = reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc);
        if (Load16(words) != 0x6600) return Threaded<&AluImm<2, 2, 5>>(c, op, pc, irc, cycles, count);
        const uint32_t next = pc + 2 + uint32_t(int32_t(int16_t(Load16(words + 2))));
        constexpr uint64_t kLastTail = (1u << C::kFetchBits) - 8;  // the tail's four words in the block
        const int reg = int(op & 7);
        if ((next & 1) || uint64_t(next) - c.fetchStart_ > kLastTail)
            return Threaded<&AluImm<2, 2, 5>>(c, op, pc, irc, cycles, count);
        const uint8_t* tail = reinterpret_cast<const uint8_t*>(c.fetchBias_ + next);
        const uint32_t compare = Load16(tail + 2);
        if (Load16(tail) != 0x5488u + uint32_t(reg) || (compare & 0xF1FF) != 0xB088u + uint32_t(reg) ||
            Load16(tail + 4) != 0x6200 || next + 6 + uint32_t(int32_t(int16_t(Load16(tail + 6)))) != pc - 4)
            return Threaded<&AluImm<2, 2, 5>>(c, op, pc, irc, cycles, count);
        const uint32_t bound = c.r_[(compare >> 9) & 7];
        const uint64_t limit = c.runLimit_ == 0 ? 0 : c.runEnd_;
        uint32_t a = c.r_[8 + reg];
        uint64_t rounds = 0;
        while (cycles + kScanLastStart < limit && !(a & 1) && !High(a)) {
            const uint32_t m = a & C::kAddressMask;
            const uint8_t* page = c.dataReadPages_[m >> C::kPageBits];
            if (!page || Load16(page + (m & (C::kPageSize - 1))) == uint16_t(irc) || bound <= a + 2) break;
            a += 2;
            cycles += kScanRoundCycles;
            ++rounds;
        }
        if (rounds != 0) {
            c.r_[8 + reg] = a;
            SubFlags<4>(c, a, bound, 0, false, false);
            count += 5 * rounds;
            // Back at L as GoOn would reach it: past the chain's end the state goes to the run loop.
            if (cycles >= c.runLimit_) return GoOnAt(c, op, pc, irc, cycles, count);
        }
        return Threaded<&AluImm<2, 2, 5>>(c, op, pc, irc, cycles, count);
    }
    // MOVE.L Dn,(Am)+ or MOVE.L #imm,(Am)+ as the head of a loop filling memory with a long, as the
    // ROM's memset and its pattern fills do:
    //   L: MOVE.L Dn,(Am)+ / SUBQ.L #4,Ak / MOVEQ #4,Dj / CMP.L Ak,Dj / BCS.S L
    //   L: MOVE.L #imm,(Am)+ / SUBQ.L #1,Dk / TST.L Dk / BNE.S L
    // Reached on the 68000 where the MOVE's write lies outside the memory window (in memory shared with
    // DMA, above all), on the 68020 wherever it writes. The rounds that go back to L are taken here in
    // one step, each as its instructions would take it: the write's bus cycles (two on the 68000's
    // 16-bit bus, one on the 68020's 32-bit one) found and booked in the chip view from the cycle the
    // MOVE starts them, the long stored and its blocks marked written, the round's cycles, registers
    // and instructions, and the flags its last instructions leave. Only while the loop's words all lie in
    // the fetch block, each write lies at an even address in a page of host memory written straight or
    // shared (no hook), short of the page's last word and clear of the loop's own words, the view answers
    // the bus cycles of a shared one, and each of the round's instructions would start before the run's
    // limit. The round that ends the loop, or whose write the view leaves to chipWait, runs as the
    // instructions themselves from L; one whose rest would reach the limit goes on as the instructions
    // after its write. With SetPlainScans every round runs as the instructions.
    template <int MS>
    static void FillLongs(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr bool kPattern = MS == 11;
        constexpr int kWords = ExtWords<4, MS>();
        // The loop's words from pc on: the immediate's second and the three instructions after the MOVE,
        // or the last three of memset's.
        if (c.plainScans_ || !WordsInBlock<(kPattern ? 4 : 3)>(c, pc) || uint64_t(pc) < c.fetchStart_ + 4)
            return Ordinary<&Move<4, MS, 3>>(c, op, pc, irc, cycles, count);
        const uint8_t* words = reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc);
        const int am = int((op >> 9) & 7);
        int counter, dj = 0;  // the count's register (its number in r_) and memset's Dj
        uint32_t v;
        if constexpr (kPattern) {
            const uint32_t sub = Load16(words + 2);
            counter = int(sub & 7);
            if ((sub & 0xFFF8) != 0x5380 || Load16(words + 4) != 0x4A80u + uint32_t(counter) ||
                Load16(words + 6) != 0x66F4)
                return Ordinary<&Move<4, MS, 3>>(c, op, pc, irc, cycles, count);
            v = uint32_t(irc) << 16 | Load16(words);
        } else {
            const uint32_t moveq = Load16(words);
            counter = 8 + int(irc & 7);  // Ak
            dj = int((moveq >> 9) & 7);
            // Ak apart from Am, and Dj from Dn, so that the rounds write one value on upwards.
            if ((irc & 0xFFF8) != 0x5988 || (moveq & 0xF1FF) != 0x7004 ||
                Load16(words + 2) != (0xB088u | uint32_t(dj) << 9 | (irc & 7)) || Load16(words + 4) != 0x65F6 ||
                counter == 8 + am || dj == int(op & 7))
                return Ordinary<&Move<4, MS, 3>>(c, op, pc, irc, cycles, count);
            v = c.r_[op & 7];
        }
        constexpr uint64_t kMove = MoveCycles<4, MS, 3>();  // the write comes once the MOVE has counted them
        constexpr uint64_t kToBranch = kPattern ? Cyc(8) + Cyc(4) : Cyc(8) + Cyc(4) + AluToDCycles<4, 1, 5>();
        constexpr uint64_t kInstructions = kPattern ? 4 : 5;
        constexpr uint32_t kLoopBytes = kPattern ? 12 : 10;
        const uint32_t loop = (pc - 4) & C::kAddressMask;
        const uint64_t limit = c.runLimit_ == 0 ? 0 : c.runEnd_;
        uint32_t a = c.r_[8 + am], n = c.r_[counter];
        uint64_t rounds = 0;
        bool written = false;  // the last round's write done, its rest left to the instructions
        uint64_t done = 0;     // and the cycle count after it
        while (cycles < limit && !(a & 1)) {
            const uint32_t left = kPattern ? n - 1 : n - 4;
            if (kPattern ? left == 0 : left <= 4) break;  // the round that ends the loop
            if (High(a) || High(pc - 4)) break;
            const uint32_t m = a & C::kAddressMask;
            const uint32_t offset = m & (C::kPageSize - 1);
            if (offset == C::kPageSize - 2 || m + 3 - loop < kLoopBytes + 3) break;
            done = cycles + kMove;
            uint8_t* page = c.dataWritePages_[m >> C::kPageBits];
            if (!page) {
                page = c.sharedWritePages_[m >> C::kPageBits];
                if (!page) break;
                // As ChipCycleStart finds it for the MOVE.
                uint64_t at = done;
                if (c.chipInstruction_ == count) at = std::max(at, c.chipNext_);
                if constexpr (X20) {
                    uint32_t wait;  // as SharedWriteIn books the one cycle
                    if (!ViewWait(c, at, wait)) break;
                    done += wait;
                    c.chipNext_ = at + wait + 4;
                } else {
                    c.cycles_ = done;
                    if (!ViewWaitLong(c, at)) break;
                    done = c.cycles_;
                }
                c.chipInstruction_ = count;
            }
            MarkWrittenInPage<4>(c, m);
            Store32(page + offset, v);
            a += 4;
            if (done + kToBranch >= limit) {
                written = true;
                break;
            }
            n = left;
            cycles = done + kToBranch + Cyc(10);
            count += kInstructions;
            ++rounds;
        }
        if (rounds != 0) {
            c.r_[counter] = n;
            if constexpr (kPattern) {
                SubFlags<4>(c, 1, n + 1, 0, false, true);
                LogicFlags<4>(c, n);
            } else {
                c.r_[dj] = 4;
                SubFlags<4>(c, n, 4, 0, false, false);
            }
        }
        c.r_[8 + am] = a;
        if (written) {
            // On after the MOVE as Next would go, the flags it leaves on top of the last round's.
            LogicFlags<4>(c, v);
            return GoOnAfter<kWords>(c, pc, WordAfter<kWords>(c, pc, irc), done, count);
        }
        // Back at L as GoOn would reach it: past the chain's end the state goes to the run loop.
        if (rounds != 0 && cycles >= c.runLimit_) return GoOnAt(c, op, pc, irc, cycles, count);
        return Ordinary<&Move<4, MS, 3>>(c, op, pc, irc, cycles, count);
    }
    // ADD.L (An)+,Dm as the head of a loop summing longs with their carries, as the ROM's checksum does:
    //   L: ADD.L (An)+,Dm / BCC.S N / ADDQ.L #1,Dm / N: SUBQ.L #1,Dk / BNE.S L
    // The rounds that go back to L are taken here in one step, each as its instructions would take it:
    // the cycles and instructions of the round, with its ADDQ where the addition carried, Dm, An and Dk,
    // and the flags its SUBQ leaves. Only while the loop's words all lie in the fetch block, each long
    // read lies at an even address in a page read straight (no hook, no bus shared with DMA), short of
    // its last word, and each of the round's instructions would start before the run's limit. The round
    // that ends the loop, or would reach the limit, runs as the instructions themselves from L; so does
    // every round with SetPlainScans. Any other ADD.L (An)+,Dn goes on to its road after one comparison.
    static void SumLongs(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr Handler kPlain = &InBlockOr<0, &FastAluToD<4, 3, 0>, &Ordinary<&AluToD<4, 3, 0>>>;
        if (irc != 0x6402) [[likely]]
            return kPlain(c, op, pc, irc, cycles, count);
        if (c.plainScans_ || !WordsInBlock<3>(c, pc) || uint64_t(pc) < c.fetchStart_ + 4)
            return kPlain(c, op, pc, irc, cycles, count);
        const uint8_t* words = reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc);
        const int an = int(op & 7), dm = int((op >> 9) & 7);
        const uint32_t sub = Load16(words + 2);
        const int dk = int(sub & 7);
        if (Load16(words) != 0x5280u + uint32_t(dm) || (sub & 0xFFF8) != 0x5380 || Load16(words + 4) != 0x66F6 ||
            dk == dm)
            return kPlain(c, op, pc, irc, cycles, count);
        constexpr uint64_t kAdd = AluToDCycles<4, 3, 0>();
        const uint64_t limit = c.runLimit_ == 0 ? 0 : c.runEnd_;
        uint32_t a = c.r_[8 + an], sum = c.r_[dm], n = c.r_[dk];
        uint64_t rounds = 0;
        while (n != 1 && !(a & 1) && !High(a)) {
            const uint32_t m = a & C::kAddressMask;
            const uint32_t offset = m & (C::kPageSize - 1);
            const uint8_t* page = c.dataReadPages_[m >> C::kPageBits];
            if (!page || offset == C::kPageSize - 2) break;
            const uint32_t added = sum + Load32(page + offset);
            const bool carry = added < sum;
            // Where the round's BNE.S starts: past the BCC.S taken, or not and the ADDQ.
            const uint64_t branch = cycles + kAdd + (carry ? Cyc(8) + Cyc(8) : Cyc(10)) + Cyc(8);
            if (branch >= limit) break;
            sum = added + (carry ? 1 : 0);
            a += 4;
            --n;
            cycles = branch + Cyc(10);
            count += carry ? 5 : 4;
            ++rounds;
        }
        if (rounds != 0) {
            c.r_[8 + an] = a;
            c.r_[dm] = sum;
            c.r_[dk] = n;
            SubFlags<4>(c, 1, n + 1, 0, false, true);
            // Back at L as GoOn would reach it: past the chain's end the state goes to the run loop.
            if (cycles >= c.runLimit_) return GoOnAt(c, op, pc, irc, cycles, count);
        }
        return kPlain(c, op, pc, irc, cycles, count);
    }
    // The table entry of such a road: K extension words and the next instruction's two words outside the
    // fetch block (in memory shared with other bus masters, above all, where the roads never go) take the
    // ordinary entry after one comparison, with nothing else worked out first.
    template <int K, Handler Fast, Handler Slow>
    static void InBlockOr(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if (!WordsInBlock<K>(c, pc)) [[unlikely]]
            return Slow(c, op, pc, irc, cycles, count);
        return Fast(c, op, pc, irc, cycles, count);
    }
    // Makes the compiler take `v` for a new value: what it has worked out from it so far is worked out
    // again where needed after this, instead of being held in a register all along.
    template <typename T>
    [[gnu::always_inline]] static void Rematerialize(T& v)
    {
        asm("" : "+r"(v));
    }
    // The extension words of an operand in mode M (the 68000's brief index format takes one).
    template <int S, int M>
    static constexpr int ExtWords()
    {
        return M == 8 || (M == 11 && S == 4) ? 2 : (M >= 5 && M <= 11) ? 1 : 0;
    }
    // Extension word I of the instruction: irc, then the words from pc on (all in the fetch block).
    template <int I>
    [[gnu::always_inline]] static uint32_t ExtWord(const C& c, uint32_t pc, uint64_t irc)
    {
        if constexpr (I == 0) {
            return uint32_t(irc);
        } else {
            return Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc + 2 * (I - 1)));
        }
    }
    // The first word of the instruction after one of K extension words.
    template <int K>
    [[gnu::always_inline]] static uint64_t WordAfter(const C& c, uint32_t pc, uint64_t irc)
    {
        if constexpr (K == 0) {
            return irc;
        } else {
            return LoadWord(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc + 2 * (K - 1)));
        }
    }
    // On to that instruction, `next`, after the K extension words: the prefetch of its second word.
    template <int K>
    [[gnu::always_inline]] static void GoOnAfter(C& c, uint32_t pc, uint64_t next, uint64_t cycles, uint64_t count)
    {
        const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc + 2 * K));
        GoOnAt(c, next, pc + 2 * K + 2, word, cycles, count + 1);
    }
    // Whether K extension words and the next instruction's two lie in the fetch block (never outside it,
    // nor at all while fetchEnd_ is 0). In 32 bits: the word before pc lies in the block when fetchEnd_ is
    // set, so pc is at most the end of a block below the top of the 32-bit space (whose block has a
    // fetchEnd_ of 0), and pc + 2 * K cannot wrap round.
    template <int K>
    [[gnu::always_inline]] static bool WordsInBlock(const C& c, uint32_t pc)
    {
        static_assert(K <= 4);
        return pc + 2 * K < c.fetchEnd_;
    }
    [[gnu::always_inline]] static uint32_t IndexedWith(const C& c, uint32_t base, uint32_t ext)
    {
        uint32_t x = c.r_[ext >> 12];
        if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
        return base + uint32_t(int32_t(int8_t(ext))) + x;
    }
    // The address Addr works out for a memory operand in mode M whose first extension word is word I,
    // without its side effects.
    template <int S, int M, int I>
    [[gnu::always_inline]] static uint32_t AddrAt(const C& c, int reg, uint32_t pc, uint64_t irc)
    {
        if constexpr (M == 2 || M == 3) {
            return c.r_[8 + reg];
        } else if constexpr (M == 4) {
            return c.r_[8 + reg] - Step<S>(reg);
        } else if constexpr (M == 5) {
            return c.r_[8 + reg] + uint32_t(int32_t(int16_t(ExtWord<I>(c, pc, irc))));
        } else if constexpr (M == 6) {
            return IndexedWith(c, c.r_[8 + reg], ExtWord<I>(c, pc, irc));
        } else if constexpr (M == 7) {
            return uint32_t(int32_t(int16_t(ExtWord<I>(c, pc, irc))));
        } else if constexpr (M == 8) {
            return ExtWord<I>(c, pc, irc) << 16 | ExtWord<I + 1>(c, pc, irc);
        } else if constexpr (M == 9) {
            return pc + 2 * I - 2 + uint32_t(int32_t(int16_t(ExtWord<I>(c, pc, irc))));
        } else {
            static_assert(M == 10);
            return IndexedWith(c, pc + 2 * I - 2, ExtWord<I>(c, pc, irc));
        }
    }
    // Host memory of the S bytes at `a` in the window, when they lie there at an address the 68000
    // takes them from without a fault; else null.
    template <int S>
    [[gnu::always_inline]] static uint8_t* InWindow(const C::LinearWindow& w, uint32_t a)
    {
        constexpr uint32_t kSlack = 4 - S;  // as in Read
        if (S != 1 && (a & 1)) return nullptr;
        const uint32_t at = a - kSlack - w.start;
        if (at < w.size) return NotNull(w.host + kSlack + at);
        return nullptr;
    }
    // Host memory of the S bytes at `a` in a page shared with DMA (see sharedReadPages_), at an address
    // the 68000 takes them from without a fault and short of the page's last word for a long, when the
    // chip view answers the access's bus cycles (both of a long) as SharedReadIn or SharedWriteIn would
    // take them as a data access of the instruction `count`: from `cycles`, the count that road would
    // have reached by then, or from where the instruction's last bus cycle in that memory ended. Their
    // slots are then booked, the wait added to `cycles` and the end of the last noted as the
    // instruction's; else null, with nothing changed, for the instruction's ordinary entry. Never on
    // the 68020, whose long is one bus cycle.
    template <int S, bool Write>
    [[gnu::always_inline]] static uint8_t* ViewedShared(C& c, uint32_t a, uint64_t& cycles, uint64_t count)
    {
        if constexpr (X20) {
            return nullptr;
        } else {
            if (S != 1 && (a & 1)) return nullptr;
            const uint32_t m = a & C::kAddressMask;
            uint8_t* page = Write ? c.sharedWritePages_[m >> C::kPageBits] : c.sharedReadPages_[m >> C::kPageBits];
            const uint32_t offset = m & (C::kPageSize - 1);
            if (!page || (S == 4 && offset == C::kPageSize - 2)) return nullptr;
            uint64_t at = cycles;
            if (c.chipInstruction_ == count) at = std::max(at, c.chipNext_);
            if constexpr (S == 4) {
                uint64_t end;
                if (!ViewLongEnd(c, at, end)) return nullptr;
                cycles += end - 8 - at;
                c.chipNext_ = end;
            } else {
                uint32_t wait;
                if (!ViewWait(c, at, wait)) return nullptr;
                cycles += wait;
                c.chipNext_ = at + wait + 4;
            }
            c.chipInstruction_ = count;
            return page + offset;
        }
    }
    // The roads below that take an operand in memory shared with DMA (View): the fast road's entry again,
    // out of line, where an operand lay outside the window, so that the fast road itself stays as it was.
    // Nothing has changed since that miss, so the road with View takes that operand as outside the
    // window without asking it again. Only the 68000's memory operands go there.
    template <int M>
    static constexpr bool kViewable = !X20 && M >= 2 && M <= 10;
    template <Handler F>
    [[gnu::noinline]] static void ViewedEntry(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                              uint64_t count)
    {
        F(c, op, entryPc, irc, cycles, count);
    }
    template <int S>
    [[gnu::always_inline]] static uint32_t LoadSized(const uint8_t* p)
    {
        if constexpr (S == 1) return *p;
        if constexpr (S == 2) return Load16(p);
        return Load32(p);
    }
    template <int S>
    [[gnu::always_inline]] static void StoreSized(C& c, uint8_t* p, uint32_t a, uint32_t v)
    {
        MarkInWindow<S>(c, a);  // as in Write
        if constexpr (S == 1) {
            *p = uint8_t(v);
        } else if constexpr (S == 2) {
            Store16(p, uint16_t(v));
        } else {
            Store32(p, v);
        }
    }
    // The source operand in mode M (its extension words first), as ReadEa reads it, with the side effect
    // of (An)+ and -(An) done and An as it was in `before`; false, with nothing changed, where the
    // operand is not in the window. With `cycles` (the count of the instruction `count` as it starts)
    // an operand in memory shared with DMA is read too where the chip view answers its bus cycles
    // (ViewedShared), the wait added to it: only where nothing of the instruction after the read can
    // send it to its ordinary entry, which would read the operand again.
    template <int S, int M>
    [[gnu::always_inline]] static bool SourceAt(C& c, int reg, uint32_t pc, uint64_t irc, uint32_t& v, uint32_t& before,
                                                uint64_t* cycles = nullptr, uint64_t count = 0)
    {
        if constexpr (M == 0) {
            v = c.r_[reg] & Mask<S>();
        } else if constexpr (M == 1) {
            v = c.r_[8 + reg] & Mask<S>();
        } else if constexpr (M == 11) {
            if constexpr (S == 4) {
                v = ExtWord<0>(c, pc, irc) << 16 | ExtWord<1>(c, pc, irc);
            } else {
                v = ExtWord<0>(c, pc, irc) & Mask<S>();
            }
        } else {
            const uint32_t a = AddrAt<S, M, 0>(c, reg, pc, irc);
            // With `cycles` this is the road again after the same operand missed the window, nothing
            // changed since: the window is not asked twice.
            const uint8_t* p =
                cycles ? ViewedShared<S, false>(c, a, *cycles, count) : InWindow<S>(c.dataReadWindow_, a);
            if (!p) [[unlikely]]
                return false;
            v = LoadSized<S>(p);
            before = c.r_[8 + reg];
            if constexpr (M == 3) c.r_[8 + reg] = a + Step<S>(reg);
            if constexpr (M == 4) c.r_[8 + reg] = a;
        }
        return true;
    }
    // View: the entry again where an operand lay outside the window (see ViewedEntry), which takes a
    // destination in memory shared with DMA, and a source there for a register destination.
    template <int S, int MS, int MD, bool View = false>
    [[gnu::always_inline]] static void FastMove(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                                uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr int kSource = ExtWords<S, MS>(), kWords = kSource + ExtWords<S, MD>();
        const int sreg = int(op & 7), dreg = int((op >> 9) & 7);
        if constexpr (MS <= 1 && (MD == 2 || MD == 3)) {
            // On the 68020 memset's loop (its SUBQ.L #4,Ak next) takes its rounds in one step in the window
            // too (on the 68000 the fast road's rounds there cost about what the step's would).
            if constexpr (X20 && S == 4 && MS == 0 && MD == 3) {
                if ((irc & 0xFFF8) == 0x5988) return FillLongs<0>(c, op, pc, irc, cycles, count);
            }
            // A register to memory: the register is read once the destination is known to be in the window,
            // so that fewer values are held across that test.
            const uint32_t a = AddrAt<S, MD, 0>(c, dreg, pc, irc);
            // With View the destination is known to lie outside the window (see ViewedEntry).
            if constexpr (View)
                return ViewedMoveWrite<S, MS, MD>(c, op, pc, irc, cycles, count, a, c.r_[MS * 8 + sreg] & Mask<S>());
            uint8_t* p = InWindow<S>(c.dataWriteWindow_, a);
            if (!p) [[unlikely]] {
                if constexpr (S == 4 && MS == 0 && MD == 3 && !X20) {
                    return FillLongs<0>(c, op, pc, irc, cycles, count);
                } else {
                    if constexpr (kViewable<MD>)
                        return ViewedEntry<&FastMove<S, MS, MD, true>>(c, op, pc, irc, cycles, count);
                    return Ordinary<&Move<S, MS, MD>>(c, op, pc, irc, cycles, count);
                }
            }
            const uint64_t next = WordAfter<kWords>(c, pc, irc);
            const uint32_t v = c.r_[MS * 8 + sreg] & Mask<S>();
            if constexpr (MD == 3) c.r_[8 + dreg] = a + Step<S>(dreg);
            LogicFlags<S>(c, v);
            StoreSized<S>(c, p, a, v);
            return GoOnAfter<kWords>(c, pc, next, cycles + MoveCycles<S, MS, MD>(), count);
        }
        // The pattern fill's loop (its SUBQ.L #1,Dk after the immediate) as memset's.
        if constexpr (X20 && S == 4 && MS == 11 && MD == 3) {
            if ((Load16(reinterpret_cast<const uint8_t*>(c.fetchBias_ + pc + 2)) & 0xFFF8) == 0x5380)
                return FillLongs<11>(c, op, pc, irc, cycles, count);
        }
        uint32_t v, before = 0;
        if (!SourceAt<S, MS>(c, sreg, pc, irc, v, before, View && MD == 0 ? &cycles : nullptr, count)) [[unlikely]] {
            if constexpr (!View && MD == 0 && kViewable<MS>)
                return ViewedEntry<&FastMove<S, MS, MD, true>>(c, op, pc, irc, cycles, count);
            return Ordinary<&Move<S, MS, MD>>(c, op, pc, irc, cycles, count);
        }
        const uint64_t next = WordAfter<kWords>(c, pc, irc);
        if constexpr (MD == 0) {
            LogicFlags<S>(c, v);
            SetD<S>(c, dreg, v);
        } else {
            const uint32_t a = AddrAt<S, MD, kSource>(c, dreg, pc, irc);
            if constexpr (View) {  // as above
                if constexpr (MS == 3 || MS == 4) c.r_[8 + sreg] = before;
                return ViewedMoveWrite<S, MS, MD>(c, op, pc, irc, cycles, count, a, v);
            }
            uint8_t* p = InWindow<S>(c.dataWriteWindow_, a);
            if (!p) [[unlikely]] {
                if constexpr (MS == 3 || MS == 4) c.r_[8 + sreg] = before;
                if constexpr (S == 4 && MS == 11 && MD == 3 && !X20) {
                    return FillLongs<11>(c, op, pc, irc, cycles, count);
                } else {
                    if constexpr (kViewable<MD>)
                        return ViewedEntry<&FastMove<S, MS, MD, true>>(c, op, pc, irc, cycles, count);
                    return Ordinary<&Move<S, MS, MD>>(c, op, pc, irc, cycles, count);
                }
            }
            if constexpr (MD == 3) c.r_[8 + dreg] = a + Step<S>(dreg);
            if constexpr (MD == 4) c.r_[8 + dreg] = a;
            LogicFlags<S>(c, v);
            StoreSized<S>(c, p, a, v);
        }
        GoOnAfter<kWords>(c, pc, next, cycles + MoveCycles<S, MS, MD>(), count);
    }
    // FastMove's write outside the window: `v` to `a` in memory shared with DMA where the chip view
    // answers its bus cycles, from the count the ordinary road has reached there (the instruction's whole
    // time, which Move adds before its write). The source is read already (a register, an immediate or
    // the window, which the ordinary entry would read again as it was) and An of a source (An)+ or
    // -(An) is as it was before; else the ordinary entry.
    template <int S, int MS, int MD>
    [[gnu::always_inline]] static void ViewedMoveWrite(C& c, uint64_t op, uint32_t pc, uint64_t irc, uint64_t cycles,
                                                       uint64_t count, uint32_t a, uint32_t v)
    {
        constexpr int kWords = ExtWords<S, MS>() + ExtWords<S, MD>();
        uint64_t t = cycles + MoveCycles<S, MS, MD>();
        uint8_t* p = ViewedShared<S, true>(c, a, t, count);
        if (!p) [[unlikely]]
            return Ordinary<&Move<S, MS, MD>>(c, op, pc, irc, cycles, count);
        const int sreg = int(op & 7), dreg = int((op >> 9) & 7);
        const uint64_t next = WordAfter<kWords>(c, pc, irc);
        if constexpr (MS == 3) c.r_[8 + sreg] += Step<S>(sreg);
        if constexpr (MS == 4) c.r_[8 + sreg] -= Step<S>(sreg);
        if constexpr (MD == 3) c.r_[8 + dreg] = a + Step<S>(dreg);
        if constexpr (MD == 4) c.r_[8 + dreg] = a;
        LogicFlags<S>(c, v);
        MarkWrittenInPage<S>(c, a & C::kAddressMask);  // as in SharedStore
        if constexpr (S == 1) {
            *p = uint8_t(v);
        } else if constexpr (S == 2) {
            Store16(p, uint16_t(v));
        } else {
            Store32(p, v);
        }
        GoOnAfter<kWords>(c, pc, next, t, count);
    }
    template <int S, int M, int Kind, bool View = false>
    [[gnu::always_inline]] static void FastAluToD(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                                  uint64_t count)
    {
        FromSource<S, M, &AluToD<S, M, Kind>, AluToDCycles<S, M, Kind>(), View, &FastAluToD<S, M, Kind, true>>(
            c, op, EntryPc(entryPc), irc, cycles, count,
            [&](uint32_t s) { AluOnD<S, Kind>(c, int((op >> 9) & 7), s); });
    }
    template <int S, int M, bool View = false>
    [[gnu::always_inline]] static void FastTst(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                               uint64_t count)
    {
        FromSource<S, M, &UnaryOp<S, M, 4>, Cyc(4 + Ea<S, M>()), View, &FastTst<S, M, true>>(
            c, op, EntryPc(entryPc), irc, cycles, count, [&](uint32_t v) { LogicFlags<S>(c, v); });
    }
    template <int S, int M, bool View = false>
    [[gnu::always_inline]] static void FastMovea(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                                 uint64_t count)
    {
        // After (An)+ or -(An) on the same register, as Movea sets it.
        FromSource<S, M, &Movea<S, M>, Cyc(4 + Ea<S, M>()), View, &FastMovea<S, M, true>>(
            c, op, EntryPc(entryPc), irc, cycles, count,
            [&](uint32_t v) { c.r_[8 + ((op >> 9) & 7)] = uint32_t(Sext<S>(v)); });
    }
    // The roads above: the source operand in mode M as SourceAt reads it, then `use` of it, and on with the
    // instruction's time (its ordinary entry H where the operand is not in the window, or first the road
    // again with View, Again, where it may lie in memory shared with DMA).
    template <int S, int M, Body H, uint64_t Cycles, bool View, Handler Again, typename Use>
    [[gnu::always_inline]] static void FromSource(C& c, uint64_t op, uint32_t pc, uint64_t irc, uint64_t cycles,
                                                  uint64_t count, Use use)
    {
        constexpr int kWords = ExtWords<S, M>();
        uint32_t v, before = 0;
        if (!SourceAt<S, M>(c, int(op & 7), pc, irc, v, before, View ? &cycles : nullptr, count)) [[unlikely]] {
            if constexpr (!View && kViewable<M>) return ViewedEntry<Again>(c, op, pc, irc, cycles, count);
            return Ordinary<H>(c, op, pc, irc, cycles, count);
        }
        use(v);
        GoOnAfter<kWords>(c, pc, WordAfter<kWords>(c, pc, irc), cycles + Cycles, count);
    }
    // LEA touches no memory: only its words need lie in the block.
    template <int M>
    [[gnu::always_inline]] static void FastLea(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                               uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr int kWords = ExtWords<4, M>();
        const uint64_t next = WordAfter<kWords>(c, pc, irc);
        c.r_[8 + ((op >> 9) & 7)] = AddrAt<4, M, 0>(c, int(op & 7), pc, irc);
        GoOnAfter<kWords>(c, pc, next, cycles + Cyc(kLeaCycles[M]), count);
    }
    // #imm,Dn
    template <int S, int Kind>
    [[gnu::always_inline]] static void FastAluImmToD(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                                     uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr int kWords = ExtWords<S, 11>();
        uint32_t s, before;
        SourceAt<S, 11>(c, 0, pc, irc, s, before);
        AluOnD<S, Kind>(c, int(op & 7), s);
        GoOnAfter<kWords>(c, pc, WordAfter<kWords>(c, pc, irc), cycles + AluImmToDCycles<S, Kind>(), count);
    }
    // BTST/BCHG/BCLR/BSET #imm,Dn
    template <int Kind>
    [[gnu::always_inline]] static void FastBitImmToD(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                                     uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        const uint32_t bit = ExtWord<0>(c, pc, irc) & 31;
        const int reg = int(op & 7);
        BitOnD<Kind>(c, reg, bit);
        GoOnAfter<1>(c, pc, WordAfter<1>(c, pc, irc), cycles + BitOnDCycles<Kind, true>(bit), count);
    }
    // BSR with the displacement in its own word, and RTS, with the stack in the window and both words of
    // the target in the fetch block.
    [[gnu::always_inline]] static void FastBsr(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                               uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        const uint32_t target = pc - 2 + uint32_t(int32_t(int8_t(op)));
        const uint8_t* words = TargetWords(c, target);
        if (!words) [[unlikely]]
            return OrdinaryFlow<&Bsr>(c, op, pc, irc, cycles, count);
        const uint32_t sp = c.r_[15] - 4;
        uint8_t* p = InWindow<4>(c.dataWriteWindow_, sp);
        if (!p) [[unlikely]]
            return OrdinaryFlow<&Bsr>(c, op, pc, irc, cycles, count);
        c.r_[15] = sp;
        StoreSized<4>(c, p, sp, pc - 2);  // the return address, before the target's words are read
        GoOnTo(c, words, target, cycles + kBsrCycles, count);
    }
    [[gnu::always_inline]] static void FastRts(C& c, uint64_t op, uint64_t entryPc, uint64_t irc, uint64_t cycles,
                                               uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        const uint32_t sp = c.r_[15];
        const uint8_t* p = InWindow<4>(c.dataReadWindow_, sp);
        if (!p) [[unlikely]]
            return OrdinaryFlow<&Rts>(c, op, pc, irc, cycles, count);
        const uint32_t target = Load32(p);
        const uint8_t* words = TargetWords(c, target);
        if (!words) [[unlikely]]
            return OrdinaryFlow<&Rts>(c, op, pc, irc, cycles, count);
        c.r_[15] = sp + 4;
        GoOnTo(c, words, target, cycles + kRtsCycles, count);
    }
    // MOVEM with the whole list in the window, as MovemToMem and MovemToReg move it there.
    template <int S, int M>
    [[gnu::always_inline]] static void FastMovemToMem(C& c, uint64_t op, uint64_t entryPc, uint64_t irc,
                                                      uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr int kWords = 1 + ExtWords<S, M>();
        const uint16_t mask = uint16_t(ExtWord<0>(c, pc, irc));
        const int reg = int(op & 7);
        if constexpr (M == 4) {
            // The list goes below An, so its length is known from where the stores end.
            const uint32_t an = c.r_[8 + reg];
            uint8_t* end = (an & 1) ? nullptr : ListEndInWindow<S>(c.dataWriteWindow_, an);
            // An empty list too goes the ordinary road, so that the list here stores a register at least.
            if (!end || !mask) [[unlikely]]
                return Ordinary<&MovemToMem<S, M>>(c, op, pc, irc, cycles, count);
            const uint64_t next = WordAfter<kWords>(c, pc, irc);
            const uint32_t bytes = uint32_t(end - StoreListDown<S>(c, end, mask));
            if (bytes == 0) __builtin_unreachable();
            const uint32_t a = an - bytes;
            MarkSpan(c, a, bytes);
            c.r_[8 + reg] = a;
            return GoOnAfter<kWords>(c, pc, next, cycles + MovemToMemCycles<M>(bytes), count);
        }
        const uint32_t bytes = ListLength(mask) * S;
        const uint32_t a = AddrAt<S, M, 1>(c, reg, pc, irc);
        uint8_t* p = (a & 1) ? nullptr : WindowSpan(c.dataWriteWindow_, a, bytes);
        if (!p) [[unlikely]]
            return Ordinary<&MovemToMem<S, M>>(c, op, pc, irc, cycles, count);
        const uint64_t next = WordAfter<kWords>(c, pc, irc);
        MarkSpan(c, a, bytes);
        // The time now, so that the length is not held across the list.
        cycles += MovemToMemCycles<M>(bytes);
        StoreListUp<S>(c, p, mask);
        GoOnAfter<kWords>(c, pc, next, cycles, count);
    }
    template <int S, int M>
    [[gnu::always_inline]] static void FastMovemToReg(C& c, uint64_t op, uint64_t entryPc, uint64_t irc,
                                                      uint64_t cycles, uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        constexpr int kWords = 1 + ExtWords<S, M>();
        const uint16_t mask = uint16_t(ExtWord<0>(c, pc, irc));
        const int reg = int(op & 7);
        const uint32_t bytes = ListLength(mask) * S;
        const uint32_t a = AddrAt<S, M, 1>(c, reg, pc, irc);
        const uint8_t* p = (a & 1) ? nullptr : WindowSpan(c.dataReadWindow_, a, bytes + 2);
        if (!p) [[unlikely]]
            return Ordinary<&MovemToReg<S, M>>(c, op, pc, irc, cycles, count);
        // The time now, and An's number again after the list (as in FastDbcc), so that neither the length
        // nor the number is held across it.
        cycles += MovemToRegCycles<M>(bytes);
        const uint32_t end = a + bytes;
        LoadList<S>(c, p, mask);
        if constexpr (M == 3) {
            Rematerialize(op);
            c.r_[8 + (op & 7)] = end;
        }
        GoOnAfter<kWords>(c, pc, WordAfter<kWords>(c, pc, irc), cycles, count);
    }
    // GoOn with the cycle count at hand rather than in the CPU.
    [[gnu::always_inline]] static void GoOnAt(C& c, uint64_t next, uint32_t pc, uint64_t word, uint64_t cycles,
                                              uint64_t count)
    {
        if (cycles < c.runLimit_) [[likely]]
            return c.dispatch_[next](c, next, pc, word, cycles, count);
        c.cycles_ = cycles;
        c.instructions_ = count;
        c.ird_ = uint16_t(next);
        c.irc_ = uint16_t(word);
        c.startPc_ = pc;
        c.pc_ = pc;
    }
    // Runs the instruction whose state is in the CPU (pc_, ird_, irc_, cycles_), when the chain goes on.
    [[gnu::always_inline]] static void Continue(C& c, uint16_t next)
    {
        if (c.cycles_ < c.runLimit_) c.dispatch_[next](c, next, c.pc_, c.irc_, c.cycles_, c.instructions_);
    }
    // Moves on to the next instruction, whose second word is at `pc` in host memory at `bias` + `pc`;
    // returns its first word.
    [[gnu::always_inline]] static uint16_t StepPrefetch(C& c, uint32_t pc, uintptr_t bias)
    {
        const uint16_t next = c.irc_;
        c.ird_ = next;
        c.startPc_ = pc + 2;
        c.irc_ = Load16(reinterpret_cast<const uint8_t*>(bias + pc));
        c.pc_ = pc + 2;
        ++c.instructions_;
        return next;
    }
    // The prefetch in memory shared with other bus masters: its word comes from the block cached for it,
    // after its wait for the bus, which sees the CPU as the instruction just done left it. `Stored`: the
    // instruction has stored pc_, irc_ and instructions_ as they are here already (all but those on
    // registers alone). No block with a watched instruction is cached for it (see FetchFromNewPage), so
    // the hook's filter needs no look here.
    template <bool Stored>
    [[gnu::always_inline]] static void NextShared(C& c, uint32_t pc, uint64_t irc, uint64_t count)
    {
        // The next instruction begins outside the fetch block. Shared memory's own table never looks at
        // fetchEnd_, and each of its roads back to the plain table sets it again (FetchFromNewPage, the
        // run loop) or goes to a jump's target in the fetch block, where its end holds; so only a kind
        // that runs this memory by its plain table (the 68020's), or comes here from plain memory,
        // clears it.
        if constexpr (!Sh) c.fetchEnd_ = 0;
        // Most often the chip view answers, and the state stays in registers on to the next instruction
        // (GoOn stores it where the chain ends); chipWait sees it stored. This is the instruction's last
        // bus cycle: the next instruction's first starts from its own cycle count (its number is not
        // chipInstruction_), so neither where this one ends nor whose it was is kept.
        uint64_t cycle = c.cycles_ - 4;
        if (c.chipInstruction_ == count) cycle = std::max(cycle, c.chipNext_);
        uint32_t wait;
        if (ViewWait(c, cycle, wait)) [[likely]] {
            c.cycles_ += wait;
            const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + pc));
            return GoOnShared(c, irc, pc + 2, word, count + 1);
        }
        if constexpr (!Stored) {
            c.pc_ = pc;
            c.irc_ = uint16_t(irc);
            c.instructions_ = count;
        }
        c.ird_ = uint16_t(irc);
        c.startPc_ = pc + 2;
        c.cycles_ += c.bus_.chipWait(c.bus_.context, cycle);
        const uint32_t at = c.pc_;
        const uint64_t word = LoadWord(reinterpret_cast<const uint8_t*>(c.sharedFetchBias_ + at));
        GoOnShared(c, c.ird_, at + 2, word, c.instructions_ + 1);
    }
    // GoOn for an instruction in shared memory: through the table of those (see Sh).
    [[gnu::always_inline]] static void GoOnShared(C& c, uint64_t next, uint32_t pc, uint64_t word, uint64_t count)
    {
        const uint64_t now = c.cycles_;
        if (now < c.runLimit_) [[likely]]
            return c.sharedDispatch_[next](c, next, pc, word, now, count);
        c.instructions_ = count;
        c.ird_ = uint16_t(next);
        c.irc_ = uint16_t(word);
        c.startPc_ = pc;
        c.pc_ = pc;
    }
    // The prefetch of the word at `pc` from outside the fetch block, with the instruction just done's
    // pc_, irc_ and instructions_ at hand (an instruction on registers alone has not stored them; the
    // others have: `Stored`), and on to the next instruction.
    template <bool Stored = false>
    [[gnu::noinline]] static void NextFromNewPage(C& c, uint32_t pc, uint64_t irc, uint64_t count)
    {
        // Every instruction in memory shared with other bus masters comes here; all but those of a block
        // with a watched instruction (never cached for that memory) go on to NextShared. The other roads
        // a function of their own, so that this one needs no stack frame for them.
        if ((pc >> C::kFetchBits) != c.sharedFetchPage_) [[unlikely]]
            return NextFromElsewhere(c, pc, irc, count);
        NextShared<Stored>(c, pc, irc, count);
    }
    // NextFromNewPage for an instruction on registers alone, with pc, irc and the count where its entry had
    // them, and the next entry's first word and the cycle count where that entry wants them (both unused
    // here), so that the road here moves no register. (Kept from the compiler's interprocedural changes,
    // which would take the unused arguments out and move the others.)
    [[gnu::noipa]] static void NextFromNewPageInPlace(C& c, uint64_t, uint64_t entryPc, uint64_t irc, uint64_t,
                                                      uint64_t count)
    {
        const uint32_t pc = EntryPc(entryPc);
        if ((pc >> C::kFetchBits) != c.sharedFetchPage_) [[unlikely]]
            return NextFromElsewhere(c, pc, irc, count);
        NextShared<false>(c, pc, irc, count);
    }
    [[gnu::noinline]] static void NextFromElsewhere(C& c, uint32_t pc, uint64_t irc, uint64_t count)
    {
        // Every instruction of a block with a watched one comes here: its words come from the block cached
        // for them without a call.
        if ((pc >> C::kFetchBits) == c.hookFetchPage_) {
            c.pc_ = pc;
            c.irc_ = uint16_t(irc);
            c.instructions_ = count;
            c.fetchEnd_ = 0;
            const uint16_t next = StepPrefetch(c, pc, c.hookFetchBias_);
            if (c.hookFiltered_ && HookWanted(c, pc - 2)) [[unlikely]]
                c.RaiseAttention();
            Continue(c, next);
            return;
        }
        c.pc_ = pc;
        c.irc_ = uint16_t(irc);
        c.instructions_ = count;
        const uint16_t next = c.irc_;
        c.ird_ = next;
        c.startPc_ = c.pc_ + 2;
        c.chipTail_ = true;
        c.irc_ = FetchFromNewPage(c, c.pc_);
        c.chipTail_ = false;
        c.pc_ += 2;
        ++c.instructions_;
        // A watched instruction goes back to the run loop, which asks the hook before it.
        if (c.hookFiltered_ && HookWanted(c, c.pc_ - 4)) c.RaiseAttention();
        Continue(c, next);
    }

    // ---------------------------------------------------------------- between instructions
    static void TakeInterrupt(C& c, int level)
    {
        uint32_t pc = c.stopped_ ? c.pc_ : c.pc_ - 4;
        c.stopped_ = false;
        if constexpr (X20) {
            // On the master stack the frame goes there, and the handler runs on the interrupt stack
            // behind a throwaway frame (format 1) that RTE follows back to it.
            const uint16_t sr = Sr(c);
            EnterSupervisor(c);
            PushFrame(c, sr, pc, 0, 24 + level, 0);
            if (c.master_) {
                c.master_ = false;
                std::swap(c.r_[15], c.spareSp_);
                PushFrame(c, uint16_t(sr | 0x2000), pc, 1, 24 + level, 0);
            }
            c.cycles_ += 26;
            c.intMask_ = uint8_t(level);
            JumpRaw(c, ReadVector(c, 24 + level));
            UpdateAttention(c);
            NotifyException(c, 24 + level, pc);
            return;
        }
        Exception(c, 24 + level, pc, 44);
        c.intMask_ = uint8_t(level);
        UpdateAttention(c);
    }
};

#define VSL_MODE(m, ...)                                                                                               \
    ByMode(m, [&](auto M_) -> Handler {                                                                                \
        constexpr int M = decltype(M_)::value;                                                                         \
        return __VA_ARGS__;                                                                                            \
    })
// A handler for the instruction's own addressing mode, when the instruction allows that mode (`set`, a
// constant: only its modes' handlers are compiled).
#define VSL_EA(set, ...)                                                                                               \
    ByModeIn<uint16_t(set)>(m, [&](auto M_) -> Handler {                                                               \
        constexpr int M = decltype(M_)::value;                                                                         \
        return __VA_ARGS__;                                                                                            \
    })
#define VSL_SIZE(s, ...)                                                                                               \
    BySize(s, [&](auto S_) -> Handler {                                                                                \
        constexpr int S = decltype(S_)::value;                                                                         \
        return __VA_ARGS__;                                                                                            \
    })
#define VSL_WORD_SIZE(s, ...)                                                                                          \
    ByWordSize(s, [&](auto S_) -> Handler {                                                                            \
        constexpr int S = decltype(S_)::value;                                                                         \
        return __VA_ARGS__;                                                                                            \
    })

template <bool X20, bool Sh, bool A32>
Handler M68000ImplT<X20, Sh, A32>::Decode020(uint16_t op, int line, int rx, int opmode, int mode, int reg, int m,
                                             int size)
{
    switch (line) {
    case 0x0:
        if (op & 0x0100) return nullptr;
        if (size == 3) {
            if (rx <= 2) return VSL_EA(kCtrl, VSL_SIZE(rx, &Threaded<&Cmp2<S, M>>));
            if (op == 0x0CFC) return &Threaded<&Cas2<2>>;
            if (op == 0x0EFC) return &Threaded<&Cas2<4>>;
            if (rx >= 5) return VSL_EA(kMemAlt, VSL_SIZE(rx - 5, &Threaded<&Cas<S, M>>));
            return nullptr;
        }
        if (rx == 7) return VSL_EA(kMemAlt, VSL_SIZE(size, &Threaded<&Moves<S, M>>));
        // CMPI reads PC-relative operands too.
        if (rx == 6 && (m == 9 || m == 10))
            return VSL_SIZE(size, VSL_EA((1u << 9) | (1u << 10), &Threaded<&AluImm<S, M, 5>>));
        return nullptr;
    case 0x4:
        if (op & 0x0100) {
            if (opmode == 4) return VSL_EA(kData, &Threaded<&Chk<4, M>>);
            if ((op & 0xFFF8) == 0x49C0) return &Threaded<&Extb>;
            return nullptr;
        }
        if ((op & 0xFFC0) == 0x42C0) return VSL_EA(kDataAlt, &Threaded<&MoveFromCcr<M>>);
        if ((op & 0xFFF8) == 0x4808) return &Threaded<&LinkLong>;
        // BKPT: nothing on the bus answers its acknowledge cycle, so it is an illegal instruction.
        if ((op & 0xFFF8) == 0x4848) return &Threaded<&Illegal>;
        if ((op & 0xFFC0) == 0x4C00) return VSL_EA(kData, &Threaded<&MulLong<M>>);
        if ((op & 0xFFC0) == 0x4C40) return VSL_EA(kData, &Threaded<&DivLong<M>>);
        if (op == 0x4E74) return &ThreadedFlow<&Rtd>;
        if (op == 0x4E7A || op == 0x4E7B) return &Threaded<&Movec>;
        // TST takes every operand, but an address register for a byte.
        if (rx == 5 && size < 3) {
            if (!Allowed(kAll, m) || (size == 0 && m == 1)) return nullptr;
            return VSL_SIZE(size, VSL_MODE(m, &Threaded<&UnaryOp<S, M, 4>, M <= 1>));
        }
        return nullptr;
    case 0x5:
        if (size == 3 && mode == 7 && reg >= 2 && reg <= 4) {
            return ByCondition((op >> 8) & 15, [&](auto K_) -> Handler {
                constexpr int K = decltype(K_)::value;
                return reg == 2   ? &Threaded<&Trapcc<K, 1>>
                       : reg == 3 ? &Threaded<&Trapcc<K, 2>>
                                  : &Threaded<&Trapcc<K, 0>>;
            });
        }
        return nullptr;
    case 0x8:
        if (mode <= 1 && (opmode == 5 || opmode == 6)) {
            if (opmode == 5) return mode ? &Threaded<&Pack<true, false>> : &Threaded<&Pack<false, false>>;
            return mode ? &Threaded<&Pack<true, true>> : &Threaded<&Pack<false, true>>;
        }
        return nullptr;
    case 0xE:
        if (size == 3 && rx >= 4) {
            const int kind = (op >> 8) & 7;
            const bool reads = kind == 0 || kind == 1 || kind == 3 || kind == 5;
            if (!Allowed(uint16_t((reads ? kCtrl : kCtrlAlt) | 1u), m)) return nullptr;
            return VSL_MODE(m, PickMode(
                                   kind,
                                   [&](auto K_) -> Handler {
                                       constexpr int K = decltype(K_)::value;
                                       constexpr bool kReads = K == 0 || K == 1 || K == 3 || K == 5;
                                       if constexpr (M == 0 || (((kReads ? kCtrl : kCtrlAlt) >> M) & 1)) {
                                           return &Threaded<&Bitfield<M, K>>;
                                       } else {
                                           return nullptr;
                                       }
                                   },
                                   std::make_integer_sequence<int, 8>{}));
        }
        return nullptr;
    default: return nullptr;
    }
}

template <bool X20, bool Sh, bool A32>
Handler M68000ImplT<X20, Sh, A32>::Decode(uint16_t op)
{
    const int line = op >> 12;
    const int rx = (op >> 9) & 7;
    const int opmode = (op >> 6) & 7;
    const int mode = (op >> 3) & 7;
    const int reg = op & 7;
    const int m = EaMode(mode, reg);
    const int size = (op >> 6) & 3;
    if constexpr (X20) {
        if (Handler h = Decode020(op, line, rx, opmode, mode, reg, m, size)) return h;
    }

    switch (line) {
    case 0x0: {
        if (op == 0x003C) return &Threaded<&LogicToSr<3, false>>;
        if (op == 0x007C) return &Threaded<&LogicToSr<3, true>>;
        if (op == 0x023C) return &Threaded<&LogicToSr<2, false>>;
        if (op == 0x027C) return &Threaded<&LogicToSr<2, true>>;
        if (op == 0x0A3C) return &Threaded<&LogicToSr<4, false>>;
        if (op == 0x0A7C) return &Threaded<&LogicToSr<4, true>>;
        if (op & 0x0100) {
            if (mode == 1) {
                switch (opmode) {
                case 4: return &Threaded<&Movep<2, false>>;
                case 5: return &Threaded<&Movep<4, false>>;
                case 6: return &Threaded<&Movep<2, true>>;
                default: return &Threaded<&Movep<4, true>>;
                }
            }
            int kind = (op >> 6) & 3;
            return kind == 0   ? VSL_EA(kData, &Threaded<&Bit<M, 0, false>, M == 0>)
                   : kind == 1 ? VSL_EA(kDataAlt, &Threaded<&Bit<M, 1, false>, M == 0>)
                   : kind == 2 ? VSL_EA(kDataAlt, &Threaded<&Bit<M, 2, false>, M == 0>)
                               : VSL_EA(kDataAlt, &Threaded<&Bit<M, 3, false>, M == 0>);
        }
        if (rx == 4) {  // static bit ops
            int kind = (op >> 6) & 3;
            return kind == 0   ? VSL_EA(kData & ~(1u << 11), BitImmEntry<M, 0>())
                   : kind == 1 ? VSL_EA(kDataAlt, BitImmEntry<M, 1>())
                   : kind == 2 ? VSL_EA(kDataAlt, BitImmEntry<M, 2>())
                               : VSL_EA(kDataAlt, BitImmEntry<M, 3>());
        }
        if (size == 3 || rx == 7) return nullptr;
        static constexpr int kKinds[8] = {3, 2, 1, 0, -1, 4, 5, -1};  // ORI ANDI SUBI ADDI - EORI CMPI
        int kind = kKinds[rx];
        if (kind < 0 || !Allowed(kDataAlt, m)) return nullptr;
        return VSL_SIZE(size, VSL_EA(kDataAlt, kind == 0   ? AluImmEntry<S, M, 0>()
                                               : kind == 1 ? AluImmEntry<S, M, 1>()
                                               : kind == 2 ? AluImmEntry<S, M, 2>()
                                               : kind == 3 ? AluImmEntry<S, M, 3>()
                                               : kind == 4 ? AluImmEntry<S, M, 4>()
                                                           : AluImmEntry<S, M, 5>()));
    }
    case 0x1:
    case 0x2:
    case 0x3: {
        int s = line == 1 ? 0 : line == 3 ? 1 : 2;
        int dm = EaMode(opmode, rx);
        if (!Allowed(kAll, m)) return nullptr;
        if (dm == 1) {
            if (s == 0) return nullptr;
            return VSL_WORD_SIZE(s, VSL_MODE(m, (MoveaEntry<S, M>())));
        }
        if (s == 0 && m == 1) return nullptr;
        if (!Allowed(kDataAlt, dm)) return nullptr;
        return VSL_SIZE(s, VSL_MODE(m, ByModeIn<kDataAlt>(dm, [&](auto D_) -> Handler {
                                        return MoveEntry<S, M, decltype(D_)::value>();
                                    })));
    }
    case 0x4: {
        if (op & 0x0100) {
            if (opmode == 7) {
                return VSL_EA(kCtrl, (LeaEntry<M>()));
            }
            if (opmode == 6) {
                return VSL_EA(kData, &Threaded<&Chk<2, M>>);
            }
            return nullptr;
        }
        switch (rx) {
        case 0:
        case 1:
        case 2:
        case 3:
            if (size == 3) {
                if (rx == 0) {
                    return VSL_EA(kDataAlt, &Threaded<&MoveFromSr<M>>);
                }
                if (rx == 1) return nullptr;
                if (!Allowed(kData, m)) return nullptr;
                if (rx == 2) return VSL_EA(kData, &Threaded<&MoveToCcr<M>>);
                return VSL_EA(kData, &Threaded<&MoveToSr<M>>);
            }
            if (!Allowed(kDataAlt, m)) return nullptr;
            {
                static constexpr int kUnary[4] = {0, 1, 2, 3};
                int kind = kUnary[rx];
                return VSL_SIZE(size, VSL_EA(kDataAlt, kind == 0   ? &Threaded<&UnaryOp<S, M, 0>, M == 0>
                                                       : kind == 1 ? &Threaded<&UnaryOp<S, M, 1>, M == 0>
                                                       : kind == 2 ? &Threaded<&UnaryOp<S, M, 2>, M == 0>
                                                                   : &Threaded<&UnaryOp<S, M, 3>, M == 0>));
            }
        case 4:
            if (size == 0) {
                return VSL_EA(kDataAlt, &Threaded<&Nbcd<M>>);
            }
            if (size == 1) {
                if (mode == 0) return &Threaded<&Swap, true>;
                return VSL_EA(kCtrl, &Threaded<&Pea<M>>);
            }
            if (mode == 0) return size == 2 ? &Threaded<&Ext<2>, true> : &Threaded<&Ext<4>, true>;
            if (!Allowed(kCtrlAlt | (1u << 4), m)) return nullptr;
            return size == 2 ? VSL_EA(kCtrlAlt | (1u << 4), MovemEntry<2, M, true>())
                             : VSL_EA(kCtrlAlt | (1u << 4), MovemEntry<4, M, true>());
        case 5:
            if (op == 0x4AFC) return &Threaded<&Illegal>;
            if (size == 3) {
                return VSL_EA(kDataAlt, &Threaded<&Tas<M>>);
            }
            if (!Allowed(kDataAlt, m)) return nullptr;
            return VSL_SIZE(size, VSL_EA(kDataAlt, TstEntry<S, M>()));
        case 6:
            if (size < 2) return nullptr;
            if (!Allowed(kCtrl | (1u << 3), m)) return nullptr;
            return size == 2 ? VSL_EA(kCtrl | (1u << 3), MovemEntry<2, M, false>())
                             : VSL_EA(kCtrl | (1u << 3), MovemEntry<4, M, false>());
        case 7:
            if (size == 1) {
                switch (mode) {
                case 0:
                case 1: return &Threaded<&Trap>;
                case 2: return &Threaded<&Link>;
                case 3: return &Threaded<&Unlk>;
                case 4:
                case 5: return &Threaded<&MoveUsp>;
                default:
                    switch (op) {
                    case 0x4E70: return &Threaded<&Reset>;
                    case 0x4E71: return &Threaded<&Nop>;
                    case 0x4E72: return &Threaded<&Stop>;
                    case 0x4E73: return &Threaded<&Rte>;
                    case 0x4E75:
                        if constexpr (kPlainEntries) {
                            return &ThreadedFlow<&Rts>;
                        } else {
                            return &InBlockOr<0, &FastRts, &OrdinaryFlow<&Rts>>;
                        }
                    case 0x4E76: return &Threaded<&Trapv>;
                    case 0x4E77: return &Threaded<&Rtr>;
                    default: return nullptr;
                    }
                }
            }
            if (size == 2) {
                return VSL_EA(kCtrl, &Threaded<&Jsr<M>>);
            }
            if (size == 3) {
                return VSL_EA(kCtrl, &Threaded<&Jmp<M>>);
            }
            return nullptr;
        default: return nullptr;
        }
    }
    case 0x5: {
        if (size == 3) {
            if (mode == 1) {
                return ByCondition((op >> 8) & 15, [](auto K) -> Handler {
                    if constexpr (Sh) {
                        return &ThreadedFlow<&Dbcc<decltype(K)::value>>;
                    } else {
                        return &FastDbcc<decltype(K)::value>;
                    }
                });
            }
            return VSL_EA(kDataAlt, &Threaded<&Scc<M>, M == 0>);
        }
        if (!Allowed(kAlt, m)) return nullptr;
        if (size == 0 && m == 1) return nullptr;
        bool sub = (op & 0x0100) != 0;
        if (m <= 1) {
            // On registers, an entry for each quick value: the word needs no decoding.
            return VSL_SIZE(size,
                            PickMode((m * 2 + (sub ? 1 : 0)) * 8 + (rx == 0 ? 8 : rx) - 1,
                                     [&](auto K_) -> Handler {
                                         constexpr int K = decltype(K_)::value;
                                         if constexpr (S == 1 && K / 16 == 1) {
                                             return nullptr;  // as in MoveEntry
                                         } else {
                                             return &Threaded<&Quick<S, K / 16, ((K / 8) & 1) != 0, K % 8 + 1>, true>;
                                         }
                                     },
                                     std::make_integer_sequence<int, 32>{}));
        }
        return VSL_SIZE(size, VSL_EA(kMemAlt, sub ? &Threaded<&Quick<S, M, true>> : &Threaded<&Quick<S, M, false>>));
    }
    case 0x6: {
        // A displacement in the instruction's own word (0 takes a word after it; $FF a long on the 68020).
        const bool shortBranch = (op & 0xFF) != 0 && !(X20 && (op & 0xFF) == 0xFF);
        if (((op >> 8) & 15) == 1) {
            if constexpr (!kPlainEntries) {
                if (shortBranch) return &InBlockOr<0, &FastBsr, &OrdinaryFlow<&Bsr>>;
            }
            return &ThreadedFlow<&Bsr>;
        }
        const bool wordBranch = (op & 0xFF) == 0;
        return ByCondition((op >> 8) & 15, [shortBranch, wordBranch](auto K) -> Handler {
            if constexpr (decltype(K)::value == 1) {
                return nullptr;
            } else {
                if (shortBranch && !Sh) return &ShortBranch<decltype(K)::value>;
                if (wordBranch && !Sh) return &WordBranch<decltype(K)::value>;
                return &ThreadedFlow<&Bcc<decltype(K)::value>>;
            }
        });
    }
    case 0x7:
        if (op & 0x0100) return nullptr;
        return &Threaded<&Moveq, true>;
    case 0x8:
    case 0xC: {
        bool isAnd = line == 0xC;
        if (opmode == 3 || opmode == 7) {
            if (!Allowed(kData, m)) return nullptr;
            bool sign = opmode == 7;
            if (isAnd) return sign ? VSL_EA(kData, &Threaded<&Mul<M, true>>) : VSL_EA(kData, &Threaded<&Mul<M, false>>);
            return sign ? VSL_EA(kData, &Threaded<&Div<M, true>>) : VSL_EA(kData, &Threaded<&Div<M, false>>);
        }
        if (opmode == 4 && mode <= 1) {
            if (isAnd) return mode ? &Threaded<&Bcd<true, false>> : &Threaded<&Bcd<false, false>>;
            return mode ? &Threaded<&Bcd<true, true>> : &Threaded<&Bcd<false, true>>;
        }
        if (isAnd && (opmode == 5 || opmode == 6) && mode <= 1) {
            int sel = (op >> 3) & 0x1F;
            if (sel == 0x08 || sel == 0x09 || sel == 0x11) return &Threaded<&Exg, true>;
            return nullptr;
        }
        int s = opmode & 3;
        if (opmode < 4) {
            if (!Allowed(kData, m)) return nullptr;
            return VSL_SIZE(s, VSL_EA(kData, isAnd ? AluToDEntry<S, M, 2>() : AluToDEntry<S, M, 3>()));
        }
        if (!Allowed(kMemAlt, m)) return nullptr;
        return VSL_SIZE(
            s, VSL_EA(kMemAlt, isAnd ? &Threaded<&AluToEa<S, M, 2>, M == 0> : &Threaded<&AluToEa<S, M, 3>, M == 0>));
    }
    case 0x9:
    case 0xD: {
        bool sub = line == 0x9;
        if (opmode == 3 || opmode == 7) {
            if (!Allowed(kAll, m)) return nullptr;
            int s = opmode == 3 ? 1 : 2;
            return VSL_WORD_SIZE(
                s, VSL_MODE(m, sub ? &Threaded<&AluA<S, M, 1>, M <= 1> : &Threaded<&AluA<S, M, 0>, M <= 1>));
        }
        int s = opmode & 3;
        if (opmode >= 4 && mode <= 1) {
            return VSL_SIZE(
                s, mode ? (sub ? Handler(&Threaded<&Extended<S, true, true>>) : &Threaded<&Extended<S, true, false>>)
                        : (sub ? Handler(&Threaded<&Extended<S, false, true>, true>)
                               : &Threaded<&Extended<S, false, false>, true>));
        }
        if (opmode < 4) {
            if (!Allowed(kAll, m) || (s == 0 && m == 1)) return nullptr;
            return VSL_SIZE(s, VSL_MODE(m, sub ? AluToDEntry<S, M, 1>() : AluToDEntry<S, M, 0>()));
        }
        if (!Allowed(kMemAlt, m)) return nullptr;
        return VSL_SIZE(
            s, VSL_EA(kMemAlt, sub ? &Threaded<&AluToEa<S, M, 1>, M == 0> : &Threaded<&AluToEa<S, M, 0>, M == 0>));
    }
    case 0xA: return &Threaded<&LineA>;
    case 0xB: {
        if (opmode == 3 || opmode == 7) {
            if (!Allowed(kAll, m)) return nullptr;
            return opmode == 3 ? VSL_MODE(m, &Threaded<&AluA<2, M, 5>, M <= 1>)
                               : VSL_MODE(m, &Threaded<&AluA<4, M, 5>, M <= 1>);
        }
        int s = opmode & 3;
        if (opmode < 4) {
            if (!Allowed(kAll, m) || (s == 0 && m == 1)) return nullptr;
            return VSL_SIZE(s, VSL_MODE(m, AluToDEntry<S, M, 5>()));
        }
        if (mode == 1) return VSL_SIZE(s, &Threaded<&Cmpm<S>>);
        if (!Allowed(kDataAlt, m)) return nullptr;
        return VSL_SIZE(s, VSL_EA(kDataAlt, &Threaded<&AluToEa<S, M, 4>, M == 0>));
    }
    case 0xE: {
        if (size == 3) {
            if (rx >= 4 || !Allowed(kMemAlt, m)) return nullptr;
            bool left = (op & 0x0100) != 0;
            int kind = rx;
            return VSL_EA(kMemAlt, left ? (kind == 0   ? &Threaded<&ShiftMem<M, 0, true>>
                                           : kind == 1 ? &Threaded<&ShiftMem<M, 1, true>>
                                           : kind == 2 ? &Threaded<&ShiftMem<M, 2, true>>
                                                       : &Threaded<&ShiftMem<M, 3, true>>)
                                        : (kind == 0   ? &Threaded<&ShiftMem<M, 0, false>>
                                           : kind == 1 ? &Threaded<&ShiftMem<M, 1, false>>
                                           : kind == 2 ? &Threaded<&ShiftMem<M, 2, false>>
                                                       : &Threaded<&ShiftMem<M, 3, false>>));
        }
        bool left = (op & 0x0100) != 0;
        bool inReg = (op & 0x20) != 0;
        int kind = (op >> 3) & 3;
        if (!inReg) {
            const int count = rx == 0 ? 8 : rx;
            return VSL_SIZE(size,
                            PickMode((kind * 2 + (left ? 1 : 0)) * 8 + count - 1,
                                     [&](auto K_) -> Handler {
                                         constexpr int K = decltype(K_)::value;
                                         return &Threaded<&ShiftImm<S, K / 16, ((K / 8) & 1) != 0, K % 8 + 1>, true>;
                                     },
                                     std::make_integer_sequence<int, 64>{}));
        }
        return VSL_SIZE(size, PickMode(
                                  kind * 4 + (left ? 2 : 0) + (inReg ? 1 : 0),
                                  [&](auto K_) -> Handler {
                                      constexpr int K = decltype(K_)::value;
                                      if constexpr ((K & 1) == 0) {
                                          return nullptr;  // the count is in a register here
                                      } else {
                                          return &Threaded<&ShiftReg<S, K / 4, ((K & 2) != 0), true>, true>;
                                      }
                                  },
                                  std::make_integer_sequence<int, 16>{}));
    }
    default: return &Threaded<&LineF>;
    }
}

#undef VSL_MODE
#undef VSL_SIZE
#undef VSL_WORD_SIZE
#undef VSL_EA

template <bool X20, bool Sh, bool A32>
int64_t M68000ImplT<X20, Sh, A32>::Run(C& c, int64_t budget, bool single)
{
    if (!single && budget <= 0) {
        c.stopReason_ = M68000StopReason::CyclesDone;
        return 0;
    }
    c.stopReason_ = M68000StopReason::None;
    const uint64_t start = c.cycles_;
    const uint64_t end = start + uint64_t(single ? 1 : budget);
    c.runEnd_ = end;
    if (single || c.attention_ || c.hookFiltered_) [[unlikely]]
        return RunOn(c, start, end, single, false);
    // The commonest run, a budget with nothing to see to before its first instruction, begins with the
    // first round of RunOn's loop here, where few values are kept across the chain: most often the chain
    // uses the whole budget (a line of the display's worth of cycles is less than a chain's).
    c.startPc_ = c.pc_;
    c.runLimit_ = std::min(end, c.cycles_ + C::kChainCycles);
    try {
        RunChain(c);
    } catch (const AddressErrorUnwind&) {
        return RunOn(c, start, end, false, true);
    }
    if (c.cycles_ < end) return RunOn(c, start, end, false, false);
    return Finish(c, start);
}

template <bool X20, bool Sh, bool A32>
int64_t M68000ImplT<X20, Sh, A32>::RunOn(C& c, uint64_t start, uint64_t end, bool single, bool unwound)
{
    using I = M68000ImplT<X20, Sh, A32>;
    // Ends the prefetch of an exception handler (its second word) and says whether the budget is used.
    auto afterException = [&]() {
        c.ird_ = c.irc_;
        c.irc_ = FetchWord(c, c.pc_);
        c.pc_ += 2;
        return c.cycles_ >= end || single;
    };
    if (unwound && !c.halted_ && afterException()) return Finish(c, start);
    for (;;) {
        try {
            for (;;) {
                if (c.attention_ || (c.hookFiltered_ && HookWanted(c, c.pc_ - 4))) [[unlikely]] {
                    if (c.halted_) {
                        if (c.cycles_ < end) c.cycles_ = end;
                        c.stopReason_ = M68000StopReason::Halted;
                        return int64_t(c.cycles_ - start);
                    }
                    if (c.tracePending_) {
                        c.tracePending_ = false;
                        I::Exception(c, 9, c.pc_ - 4, 34);
                        if (afterException()) break;
                        continue;
                    }
                    int level = c.nmiPending_ ? 7 : (c.ipl_ > c.intMask_ ? c.ipl_ : 0);
                    if (level) {
                        c.nmiPending_ = false;
                        I::TakeInterrupt(c, level);
                        if (afterException()) break;
                        continue;
                    }
                    if (c.stopped_) {
                        c.cycles_ = std::max(end, c.cycles_ + (single ? 4 : 0));
                        c.stopReason_ = M68000StopReason::CyclesDone;
                        return int64_t(c.cycles_ - start);
                    }
                    if (c.pendingStop_ != M68000StopReason::None) {
                        c.stopReason_ = c.pendingStop_;
                        c.pendingStop_ = M68000StopReason::None;
                        UpdateAttention(c);
                        return int64_t(c.cycles_ - start);
                    }
                    // The instruction a hook stopped before runs without asking it again; an interrupt
                    // taken first does not use that up, so its handler is asked as ever and the stopped
                    // instruction is passed over when the flow comes back to it (same PC and stack).
                    const uint32_t here = c.pc_ - 4;
                    bool passOver = false;
                    if (c.skipInstrHookOnce_ && here == c.skipHookPc_) {
                        passOver = c.r_[15] == c.skipHookSp_;
                        if (passOver) {
                            c.passedOverAt_ = c.instructions_;
                            c.passedOverPc_ = here;
                        }
                        c.skipInstrHookOnce_ = false;
                        UpdateAttention(c);
                    }
                    if (!passOver && c.instrHook_ && (!c.hookFiltered_ || HookWanted(c, here)) &&
                        c.instrHook_(c.instrHookContext_, c, here)) {
                        c.skipInstrHookOnce_ = true;
                        c.skipHookPc_ = here;
                        c.skipHookSp_ = c.r_[15];
                        c.RaiseAttention();
                        c.stopReason_ = M68000StopReason::InstructionHook;
                        return int64_t(c.cycles_ - start);
                    }
                    c.tracePending_ = c.trace_;
                    if constexpr (X20) c.traceFrom_ = here;
                    c.startPc_ = c.pc_;
                    // Whatever sent the CPU here has been dealt with; what still needs the slow path is
                    // worked out again, so that an instruction the hook's address filter sent here (which
                    // leaves nothing behind to clear) does not keep every instruction after it here too.
                    UpdateAttention(c);
                } else {
                    c.startPc_ = c.pc_;
                    c.runLimit_ = std::min(end, c.cycles_ + C::kChainCycles);
                }
                // Just one instruction while attention_ is set (runLimit_ is 0).
                RunChain(c);
                if (c.cycles_ >= end) break;  // a single step has a budget of one cycle
            }
            break;
        } catch (const AddressErrorUnwind&) {
            if (!c.halted_ && afterException()) break;
        }
    }
    return Finish(c, start);
}

template <bool X20, bool Sh, bool A32>
int64_t M68000ImplT<X20, Sh, A32>::Finish(C& c, uint64_t start)
{
    // A hook that asked to stop during the last instruction of the budget is reported now, not on the next run.
    if (c.pendingStop_ != M68000StopReason::None) {
        c.stopReason_ = c.pendingStop_;
        c.pendingStop_ = M68000StopReason::None;
        UpdateAttention(c);
    }
    if (c.stopReason_ == M68000StopReason::None) c.stopReason_ = M68000StopReason::CyclesDone;
    return int64_t(c.cycles_ - start);
}

}  // namespace vsl::builtin
