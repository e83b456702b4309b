#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "amigacore/cpu/fpu/Fpu.h"

namespace vsl::builtin {

// Everything the CPU reaches that is not plain memory: custom chips, CIAs, unmapped space. Called with
// 24-bit addresses, but for the 68030's and 68040's accesses above 16 MiB, which come with all 32 bits
// (M68000::Wide); word accesses always have an even address (odd ones raise an address error first, or
// on the 68020 and after come as bytes).
// Any member may be null: reads then return 0xFF / 0xFFFF, writes are dropped.
struct M68000Bus {
    void* context = nullptr;
    uint8_t (*read8)(void* context, uint32_t address) = nullptr;
    uint16_t (*read16)(void* context, uint32_t address) = nullptr;
    void (*write8)(void* context, uint32_t address, uint8_t value) = nullptr;
    void (*write16)(void* context, uint32_t address, uint16_t value) = nullptr;
    // The RESET instruction pulses the reset line of the other chips.
    void (*resetDevices)(void* context) = nullptr;
    // A bus cycle in a page marked with SetChipBus() about to start at clock cycle `cycle`: returns the
    // cycles it waits for the bus first. Null: nothing waits (the CPU alone, as the test vectors run it).
    uint32_t (*chipWait)(void* context, uint64_t cycle) = nullptr;
};

// A stretch of the shared bus whose slots the CPU may look up itself instead of asking chipWait: one
// line of slots (or two, one after the other, taken as one), each two CPU cycles long, with the
// distance from each slot to the next one no other bus master holds by a fixed plan, and a ring of the
// slots booked so far. The bus's owner lays it open with M68000::SetChipView (from a bus callback or
// between runs) for as long as chipWait would answer every bus cycle in it from these tables alone, and
// closes it (span 0) before anything that changes that answer; a bus cycle outside it, or one whose
// slot the ring holds for someone else, asks chipWait as before.
struct M68000ChipView {
    static constexpr uint64_t kRingSize = 1024;  // bookings: entry at slot % kRingSize
    static constexpr uint64_t kFree = 0;         // the users of a booking (its low 4 bits)
    static constexpr uint64_t kCpu = 2;
    // A bus cycle asked for at CPU cycle `at` lies in the view when at - base < span (unsigned); it
    // starts with slot (at - base) / 2 of the line, the first slot of the line begins at CPU cycle
    // base + 1.
    uint64_t base = 0;
    uint64_t span = 0;       // 0: closed
    uint64_t lineStart = 0;  // the number of the line's first slot, for the bookings
    uint64_t lineSlots = 0;  // slots of the line: a free slot at or beyond it is not in the view
    // Per slot of the line, how many slots on the next free one lies (lineSlots - slot when none).
    const uint8_t* freeAhead = nullptr;
    // slot << 4 | user per entry; a slot whose entry is of another slot, or free, or the CPU's, is
    // the CPU's to take: it writes slot << 4 | kCpu there.
    uint64_t* bookings = nullptr;
};

// The processor an M68000 instance is.
enum class M68000Model : uint8_t {
    MC68000,    // the Amiga 500's
    MC68EC020,  // the A1200's: a 68020 with a 24-bit address bus
    // The 68020's instruction set with a floating-point unit beside it (M68030.md says what more of
    // these two processors is here and what is not yet): the A4000's 68030 with a 68882, and its
    // 68040 with the 68040's own FPU.
    MC68030,
    MC68040,
};

// Registers as the debugger sees them. `pc` is the address of the next instruction to execute.
struct M68000Registers {
    std::array<uint32_t, 8> d{};
    // a[7] is the stack pointer of the current mode (SSP when SR.S is set, else USP).
    std::array<uint32_t, 8> a{};
    uint32_t usp = 0;  // user stack pointer (equals a[7] in user mode)
    uint32_t ssp = 0;  // supervisor stack pointer (equals a[7] in supervisor mode)
    uint32_t pc = 0;
    uint16_t sr = 0x2700;
    // The 68020's own registers (always 0 on the 68000): the vector base, cache control and cache
    // address registers, and the master stack pointer, a[7] while SR.M and SR.S are both set; ssp is
    // then the interrupt stack pointer.
    uint32_t vbr = 0;
    uint32_t cacr = 0;
    uint32_t caar = 0;
    uint32_t msp = 0;
    // The 68020's source and destination function code registers (3 bits each; 0 on the 68000).
    uint8_t sfc = 0;
    uint8_t dfc = 0;
};

// The 68030's and 68040's memory management registers, kept as PMOVE and MOVEC write them (no address
// is translated: M68030.md says why).
struct M68000MmuRegisters {
    uint32_t tc = 0;  // translation control
    // The 68030's 64-bit CPU and supervisor root pointers, and the 68040's 32-bit user and supervisor
    // ones.
    uint64_t crp = 0;
    uint64_t srp = 0;
    uint32_t urp040 = 0;
    uint32_t srp040 = 0;
    // The 68030's TT0 and TT1 in tt[0] and tt[1]; the 68040's ITT0, ITT1, DTT0 and DTT1 in tt[0..3].
    std::array<uint32_t, 4> tt{};
    uint32_t mmusr = 0;  // the 68030's is 16 bits
    bool operator==(const M68000MmuRegisters&) const = default;
};

// The complete machine state of the CPU, for save states and tests.
struct M68000State {
    M68000Registers regs;
    // The two instruction words already fetched: the word at pc and the word at pc + 2. The real chip
    // executes these even when memory has changed under them.
    std::array<uint16_t, 2> prefetch{};
    bool stopped = false;  // STOP executed, waiting for an interrupt
    bool halted = false;   // double bus/address fault: only a reset leaves this state
    uint64_t cycles = 0;   // clock cycles counted so far
    // Exceptions due before the next instruction: the trace exception of an instruction that began
    // with SR.T set, and a level 7 interrupt whose edge has not been taken yet.
    bool tracePending = false;
    bool nmiPending = false;
};

// One data access seen by the memory hook. Instruction fetches are not reported.
struct M68000MemoryAccess {
    uint32_t address = 0;  // 24-bit
    uint32_t value = 0;    // value written, or value read
    uint32_t pc = 0;       // address of the instruction making the access (see pcExact)
    uint8_t size = 1;      // 1, 2 or 4 bytes
    bool write = false;
    // False while the memory hook is narrowed to pages: then `pc` is only the prefetch address (the
    // instruction's address + 4 + its extension words fetched so far) and `opcode` its first word.
    bool pcExact = true;
    uint16_t opcode = 0;
};

enum class M68000StopReason : uint8_t {
    None,             // still running / budget not yet used
    CyclesDone,       // the cycle budget of Execute() is used up
    InstructionHook,  // the instruction hook asked to stop before the instruction at pc
    MemoryHook,       // the memory hook asked to stop; the instruction making the access has completed
    ExceptionHook,    // the exception hook asked to stop; pc is the first instruction of the handler
    Requested,        // RequestStop() was called (from a bus callback or a hook)
    Halted,           // double fault: the CPU is halted
};

// The MC68000 interpreter, and the MC68EC020's beside it (SetModel): its instruction set, addressing
// modes, exception frames and stacks, with data at any address; the 68000's code stays as it was. The
// MC68030 and MC68040 run the 68020's instructions with a floating-point unit (FloatingPoint) and
// their own MMU and cache instructions beside them.
//
// Memory is reached through two paths: 64 KiB pages mapped to host memory (chip, slow and fast RAM, ROM;
// held in the Amiga's big-endian byte order) and the M68000Bus callbacks for everything else. Each
// instance is independent; nothing is shared between instances except immutable decoding tables.
//
// Threading: an instance belongs to one thread (the emulation thread). Hooks and bus callbacks run on that
// thread, inside Execute()/Step(); from there they may call RequestStop(), AddCycles(), SetInterruptLevel().
class M68000 {
public:
    static constexpr uint32_t kPageBits = 16;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    static constexpr uint32_t kPageCount = (1u << 24) >> kPageBits;
    static constexpr uint32_t kAddressMask = 0x00FFFFFF;

    // Memory hook result bits.
    static constexpr uint32_t kHookStop = 1;       // stop after the current instruction
    static constexpr uint32_t kHookDropWrite = 2;  // do not perform this write (write protection)

    // Called before each instruction when set; returning true stops before it. Resuming (the next Execute or
    // Step) executes that instruction without asking the hook again, so a breakpoint does not hold the CPU.
    using InstructionHook = bool (*)(void* context, M68000& cpu, uint32_t pc);
    // Called for each data access when set (before a write, after a read; instruction fetches and exception
    // frames are not reported); returns kHook* bits. Setting it slows execution down.
    using MemoryHook = uint32_t (*)(void* context, M68000& cpu, const M68000MemoryAccess& access);
    // Called after the stack frame of an exception is built, with the vector number (3 address error ... 47)
    // and the PC value the frame holds; returning true stops at the handler's first instruction.
    using ExceptionHook = bool (*)(void* context, M68000& cpu, int vector, uint32_t pc);

    M68000();
    M68000(const M68000&) = delete;
    M68000& operator=(const M68000&) = delete;

    // The processor this instance runs as; a new instance is an MC68000. Changing it resets nothing:
    // the owner resets the CPU after.
    void SetModel(M68000Model model);
    M68000Model Model() const { return model_; }
    // The 68020's instruction set and frames (every model but the 68000).
    bool Has020() const { return model_ != M68000Model::MC68000; }
    // A 32-bit address bus: the 68030 and 68040. The 68000 and 68EC020 ignore an address's top eight
    // bits; these reach the whole 4 GiB, 16 MiB and above through MapHighMemory and the bus callbacks.
    static constexpr bool WideModel(M68000Model model)
    {
        return model == M68000Model::MC68030 || model == M68000Model::MC68040;
    }
    bool Wide() const { return WideModel(model_); }
    // The floating-point unit (FpuModel::None on the 68000 and 68EC020), for the debugger and save
    // states: its registers are the FPU's own state.
    const Fpu& FloatingPoint() const { return fpu_; }
    Fpu& FloatingPoint() { return fpu_; }
    // The 68030's and 68040's memory management registers (all 0 on the others).
    const M68000MmuRegisters& MmuRegisters() const { return mmu_; }
    void SetMmuRegisters(const M68000MmuRegisters& mmu) { mmu_ = mmu; }

    void SetBus(const M68000Bus& bus);
    // Maps [start, start + length) to host memory (both page aligned). `host` null unmaps (bus path).
    // Read-only pages (ROM) send writes to the bus write callbacks.
    void MapMemory(uint32_t start, uint32_t length, uint8_t* host, bool writable);
    void UnmapMemory(uint32_t start, uint32_t length) { MapMemory(start, length, nullptr, false); }
    // Host memory at or above 16 MiB for a 32-bit CPU (Wide): [start, start + length), page aligned, in
    // one of a few regions (the A4000's motherboard fast RAM, Zorro III boards). Mapping the same start
    // again replaces it; a null `host` removes it. Everything else up there reaches the bus callbacks.
    static constexpr size_t kHighRegions = 4;
    void MapHighMemory(uint32_t start, uint32_t length, uint8_t* host, bool writable);
    // Marks [start, start + length) (page aligned) as shared with other bus masters: every bus cycle
    // there asks the bus's chipWait first (data and instruction words alike; exception frames do not).
    void SetChipBus(uint32_t start, uint32_t length, bool shared);
    // While held, the maps laid one after another (a whole memory map laid anew) rebuild the data
    // tables once, when the hold ends, instead of after each of them.
    void HoldMapRebuild(bool hold);
    // Opens (or, with span 0, closes) the view of the shared bus the CPU looks into before it asks
    // chipWait (see M68000ChipView). Closed at construction and by SetBus.
    void SetChipView(const M68000ChipView& view)
    {
        chipView_ = view;
        // A long's second word cycle asks 4 cycles after its first slot begins, at 2 * first + 5 into
        // the view: a first slot at or past this bound leaves the first outside the line or the second
        // outside the view.
        chipLongFirsts_ = std::min<uint64_t>(view.lineSlots, (std::max<uint64_t>(view.span, 4) - 4) / 2);
    }
    void CloseChipView() { chipView_.span = 0; }
    // The CPU cycle where the last shared bus cycle it noted ended, 4 after its wait (the roads that
    // end an instruction with one leave it as it was: a bus cycle may have come since).
    uint64_t NotedChipEnd() const { return chipNext_; }

    // Power-on / external reset: supervisor mode, interrupts masked, SSP from address 0, PC from address 4.
    void Reset();

    // Runs whole instructions until at least `cycles` clock cycles are used, or a hook or RequestStop() stops it.
    // Returns the cycles used (0 for a budget of 0 or less). A stopped CPU (STOP) waits for an interrupt, using
    // up the budget.
    int64_t Execute(int64_t cycles);
    // Executes one instruction (or takes one pending interrupt/trace exception); returns its cycles. The
    // instruction hook is asked first, as in Execute().
    int Step();
    M68000StopReason LastStopReason() const { return stopReason_; }
    // Makes Execute() return after the current instruction.
    void RequestStop()
    {
        if (pendingStop_ == M68000StopReason::None) pendingStop_ = M68000StopReason::Requested;
        RaiseAttention();
    }
    // Extra cycles (wait states) charged to the current instruction by a bus callback.
    void AddCycles(int cycles) { cycles_ += uint64_t(cycles); }

    // Interrupt priority level on the IPL lines, 0 (none) .. 7. A level above the SR mask is taken at the next
    // instruction boundary, as long as it is held; level 7 is also taken at mask 7, once per rising edge.
    // Interrupts are autovectored (vectors 25..31).
    void SetInterruptLevel(int level);
    int InterruptLevel() const { return ipl_; }

    // Plain road: every round of a loop looking through memory for a word (CMPI.W #imm,(An) heading it),
    // filling it with a long (MOVE.L Dn,(An)+ or MOVE.L #imm,(An)+ heading it) or summing its longs
    // (ADD.L (An)+,Dn heading it) runs instruction by instruction, where otherwise the rounds that go on
    // are taken in one step.
    void SetPlainScans(bool on) { plainScans_ = on; }

    void SetInstructionHook(InstructionHook hook, void* context);
    // Narrows the instruction hook to the instructions at these addresses (it may still be asked now and then
    // at another one, so it checks the address itself); code in other 64 KiB pages runs at full speed. An
    // empty list asks the hook before every instruction again.
    void SetInstructionHookAddresses(const uint32_t* addresses, size_t count);
    void SetMemoryHook(MemoryHook hook, void* context);
    // Narrows the memory hook to accesses in the 64 KiB pages that hold one of the ranges (and to every bus
    // access); accesses to other pages of RAM and ROM run at full speed. No ranges: every access.
    struct AddressRange {
        uint32_t start = 0;
        uint32_t length = 0;
    };
    void SetMemoryHookRanges(const AddressRange* ranges, size_t count);
    void SetExceptionHook(ExceptionHook hook, void* context)
    {
        excHook_ = hook;
        excHookContext_ = context;
    }
    // Called for a line-A word ($Axxx) at pc before its exception; returning true makes it an emulator
    // trap: the hook has done the work, and execution goes on after the word without an exception.
    using LineAHook = bool (*)(void* context, M68000& cpu, uint32_t pc, uint16_t opcode);
    void SetLineAHook(LineAHook hook, void* context)
    {
        lineAHook_ = hook;
        lineAHookContext_ = context;
    }

    M68000Registers Registers() const;
    // Sets the registers and refetches the two prefetch words from memory at the new pc.
    void SetRegisters(const M68000Registers& regs);
    M68000State State() const;
    // Restores everything, including the prefetch words as given.
    void SetState(const M68000State& state);
    // Refetches the prefetch words at pc (after a debugger wrote to memory there).
    void RefillPrefetch();

    // Clock cycles since construction. Inside a bus callback it holds the time at the start of the current
    // instruction, or a little later.
    uint64_t Cycles() const { return cycles_; }
    // Instructions completed since construction (exception processing not counted).
    uint64_t Instructions() const { return instructions_; }
    // Address errors and illegal instructions taken in user mode since construction (a task's, where the
    // system's probes run in supervisor mode; not saved: what the host saw run, never read by the
    // machine).
    uint64_t Faults() const { return faults_; }
    uint32_t Pc() const { return pc_ - 4; }
    // The address of the instruction being executed, for a bus or memory callback: Pc() has moved past
    // the instruction's extension words by the time it reaches memory.
    uint32_t InstructionPc() const { return startPc_ - 4; }
    // Whether the instruction just completed was the one an instruction hook had stopped before, run
    // without asking the hook again (the hook, asked before the next one, cannot see it otherwise).
    bool JustPassedOverStop() const { return passedOverAt_ + 1 == instructions_; }
    // The address of the instruction passed over last (meaningful while JustPassedOverStop holds).
    uint32_t PassedOverPc() const { return passedOverPc_; }
    uint16_t Sr() const;
    bool Stopped() const { return stopped_; }
    // The cycle count at which the last STOP instruction stopped the CPU.
    uint64_t StopCycle() const { return stopCycle_; }
    bool Halted() const { return halted_; }

    // Reads/writes memory as the CPU would, without hooks and without address errors (for debuggers and
    // loaders). Words are big-endian; the address is masked to 24 bits but on a 32-bit CPU (Wide).
    uint8_t PeekByte(uint32_t address);
    uint16_t PeekWord(uint32_t address);
    void PokeByte(uint32_t address, uint8_t value);
    void PokeWord(uint32_t address, uint16_t value);

    // Writes into host memory, recorded by 4 KiB block of the 24-bit address space (memory above 16 MiB
    // counts in the block of its low 24 bits): every write the CPU
    // makes into a mapped page (instructions, exception frames, pokes) sets its blocks' bytes, and
    // NoteWritten sets those of a range written by someone else. The owner reads them to learn what
    // changed since it last cleared them. Writes that go to the bus callbacks are the bus's to record.
    static constexpr uint32_t kWrittenBits = 12;
    static constexpr uint32_t kWrittenBlocks = (1u << 24) >> kWrittenBits;
    void NoteWritten(uint32_t address, uint32_t length);
    const uint8_t* WrittenBlocks() const { return written_; }
    void ClearWritten();

    // The bytes of the exception frame that begins with this format word, for this processor: the
    // 68000's group 1 and 2 frame is six bytes (it has no format word); the 68020's formats 0 and 1
    // are 8, 2 is 12, 9 is 20, $A 32 and $B 92 (the 68030's too); the 68040's 3 is 12, 4 16 and 7 60,
    // and it has no 9, $A or $B. 0 for a format the processor never builds.
    static uint32_t FrameBytes(M68000Model model, uint16_t formatWord);

private:
    friend struct M68000Ops;
    template <bool X20, bool Sh, bool A32>
    friend struct M68000ImplT;

    void SetRegistersOnly(const M68000Registers& regs);
    // Sends the run loop to its slow path before the next instruction.
    void RaiseAttention()
    {
        attention_ = true;
        runLimit_ = 0;
    }
    // Forgets the cached fetch blocks and rebuilds the data tables, after the memory map changed.
    void MapChanged();
    // Forgets the fetch block and the blocks cached beside it (see recentBlocks_).
    void ForgetFetchBlocks();
    // Points the data access tables at the memory pages, or at nothing while a memory hook is set.
    void RebuildDataPages();
    // The longest run of mapped pages in `pages` that lies in one piece of host memory.
    struct LinearWindow;
    static LinearWindow LongestRun(uint8_t* const (&pages)[kPageCount]);
    // Host memory for the `size` bytes at `a` (16 MiB or above) when they lie in one high region (and it
    // is writable, for a write), else null.
    uint8_t* HighHost(uint32_t a, uint32_t size, bool write) const
    {
        for (size_t i = 0; i < highCount_; ++i) {
            const HighRegion& r = high_[i];
            if (a - r.start < r.length && r.length - (a - r.start) >= size)
                return write && !r.writable ? nullptr : r.host + (a - r.start);
        }
        return nullptr;
    }

    M68000Model model_ = M68000Model::MC68000;
    // Registers: r_[0..7] data, r_[8..15] address (r_[15] = active stack pointer).
    uint32_t r_[16] = {};
    uint32_t otherSp_ = 0;  // the inactive stack pointer (USP in supervisor mode, SSP in user mode)
    uint32_t pc_ = 0;       // address of the next prefetch (instruction address + 4 at instruction start)
    uint16_t ird_ = 0;      // the instruction being executed
    uint16_t irc_ = 0;      // the next prefetched word
    // Status register, split: flags hold 0 or 1, but for N and Z, which share one value (M68000Ops::FlagN
    // and FlagZ): its sign is N, and Z is set when its low 32 bits are 0, so that an instruction's result,
    // sign-extended, sets both with one store.
    uint8_t flagX_ = 0, flagV_ = 0, flagC_ = 0;
    int64_t nz_ = 1;
    bool supervisor_ = true;
    bool trace_ = false;
    uint8_t intMask_ = 7;

    int ipl_ = 0;
    bool nmiPending_ = false;
    bool stopped_ = false;
    bool halted_ = false;
    bool skipInstrHookOnce_ = false;
    uint32_t skipHookPc_ = 0;  // where the instruction hook last stopped, and the stack pointer then
    uint32_t skipHookSp_ = 0;
    uint64_t passedOverAt_ = ~0ull;  // the instruction count when that instruction ran
    uint32_t passedOverPc_ = 0;      // and its address (the hook may since have stopped elsewhere)
    bool tracePending_ = false;      // the instruction started with SR.T set: trace after it
    bool inGroup0_ = false;          // building an address error frame (a second one halts the CPU)
    bool attention_ = false;         // anything above (or a hook) needs the slow path between instructions
    bool plainScans_ = false;        // see SetPlainScans
    // The run loop's fast path goes on while cycles_ is below this: the end of the budget or of the current
    // chain, or 0 when attention_ is set, so one comparison per instruction covers both.
    uint64_t runLimit_ = 0;
    uint64_t runEnd_ = 0;  // the end of the current Execute()/Step() budget
    // How far one chain of instructions may run before returning to the run loop (see M68000Impl::Threaded).
    static constexpr uint64_t kChainCycles = 1024;
    M68000StopReason pendingStop_ = M68000StopReason::None;
    M68000StopReason stopReason_ = M68000StopReason::None;

    uint64_t cycles_ = 0;
    uint64_t instructions_ = 0;
    uint64_t faults_ = 0;
    uint64_t stopCycle_ = 0;
    // pc_ as the instruction being executed began (4 past its address): the dispatcher has it at hand,
    // where the instruction's address would take an instruction more each time.
    uint32_t startPc_ = 4;
    // Set together (one store) before every data access that may fault: where an address error's stacked PC
    // points, relative to pc_ at the faulting access, and the cycles the instruction spends before that access
    // and has not counted yet (M68000ImplT::FaultAt). Faults at a jump's target pass theirs directly.
    int16_t aePcOffset_ = 0;
    int16_t aeCycles_ = 0;

    // Host memory by page, for instruction fetches and exception frames.
    uint8_t* readPages_[kPageCount] = {};
    uint8_t* writePages_[kPageCount] = {};
    // The same for instructions' data accesses; all empty while a memory hook is set, so that the fast path
    // needs no hook test and every access reaches the hook through the slow path.
    uint8_t* dataReadPages_[kPageCount] = {};
    uint8_t* dataWritePages_[kPageCount] = {};
    // HoldMapRebuild: a rebuild waits for the hold's end, and one is owed.
    bool mapHeld_ = false;
    bool mapRebuildOwed_ = false;
    // The longest run of those pages that lies in one piece of host memory, reached without a page look-up:
    // an access at Amiga address m with m - start below `size` is at host + (m - start). `size` stops three
    // bytes short of the run's end, so that a long read or written there lies inside it; 0: no run.
    struct LinearWindow {
        uint8_t* host = nullptr;
        uint32_t start = 0;
        uint32_t size = 0;
    };
    LinearWindow dataReadWindow_;
    LinearWindow dataWriteWindow_;
    // The host page instruction words were last fetched from, cached by 4 KiB block: fetchPage_ is the
    // (unmasked) address shifted right by kFetchBits, fetchBias_ the host address minus the Amiga address.
    // Cleared whenever the map changes. Blocks smaller than the 64 KiB pages keep what a watched
    // instruction costs to the few KiB around it, and cost only an out-of-line fetch now and then where code
    // runs on into the next block.
    static constexpr uint32_t kFetchBits = 12;
    static constexpr uint32_t kFetchBlocks = (1u << 24) >> kFetchBits;
    static constexpr uint32_t kNoFetchPage = ~0u;
    uint32_t fetchPage_ = kNoFetchPage;
    // The end of that block while the instruction being executed began in it (its second word lies
    // there), else 0: the words after such an instruction lie in the block exactly when they lie below
    // its end, one comparison where the block number takes a shift and a comparison more. Set and cleared
    // together with fetchPage_, and cleared by every fetch from anywhere else but the words that the
    // table of shared memory's instructions fetches there (which never reads it; see NextShared).
    uint32_t fetchEnd_ = 0;
    uintptr_t fetchBias_ = 0;
    // Where the fetch block begins, in 64 bits so that no 32-bit address lies a block above the start of
    // no block (kNoFetchStart): a jump lands in the block when its target less this is below its size.
    static constexpr uint64_t kNoFetchStart = uint64_t(kNoFetchPage) << kFetchBits;
    uint64_t fetchStart_ = kNoFetchStart;
    // The same for the last block with a watched instruction that words were fetched from: never the fetch
    // block (each instruction there must be seen), but its words need no look-up through the page tables.
    uint32_t hookFetchPage_ = kNoFetchPage;
    uintptr_t hookFetchBias_ = 0;
    // The same for the last block of a page shared with other bus masters (SetChipBus) that words were
    // fetched from: each word there still waits for its bus slot, but needs no look-up.
    uint32_t sharedFetchPage_ = kNoFetchPage;
    uintptr_t sharedFetchBias_ = 0;
    // A jump's target in that block, while its first word waits for the bus (FetchSharedTarget).
    uint32_t sharedTarget_ = 0;
    // Where a data access in a shared page goes in host memory while chipWait answers its wait, and the
    // value a write puts there, so that its road keeps nothing but the CPU across the call.
    uint8_t* sharedData_ = nullptr;
    uint32_t sharedValue_ = 0;
    uint32_t sharedAddress_ = 0;  // and its (masked) address, for the blocks it marks written
    // The instruction table of instructions that run from there (the 68000's own, see M68000ImplT).
    using Dispatch = void (*)(M68000&, uint64_t op, uint64_t pc, uint64_t irc, uint64_t cycles, uint64_t count);
    const Dispatch* sharedDispatch_ = nullptr;
    M68000Bus bus_;

    // The instruction hook's address filter: set while the hook is narrowed. The blocks holding a watched
    // instruction (a bit each) are never cached as the fetch block, so every instruction there passes
    // NextFromNewPage, which tests one bit of the address filter (word address modulo 4096).
    bool hookFiltered_ = false;
    uint64_t hookBlocks_[kFetchBlocks / 64] = {};
    uint64_t hookBits_[64] = {};
    // Pages shared with other bus masters (SetChipBus); they take the slow paths while chipWait is set.
    // A bus cycle of the current instruction starts no earlier than the end of its last one:
    // chipInstruction_ says which instruction chipNext_ belongs to.
    uint8_t chipPages_[kPageCount] = {};
    // The host memory of the shared pages whose data accesses go straight to the wait for the bus and
    // on into the page: shared while chipWait is set, with no memory hook set (see RebuildDataPages);
    // null for every other page.
    uint8_t* sharedReadPages_[kPageCount] = {};
    uint8_t* sharedWritePages_[kPageCount] = {};
    uint64_t chipInstruction_ = ~0ull;
    uint64_t chipNext_ = 0;
    bool chipTail_ = false;  // the fetch in progress is the prefetch that ends an instruction
    M68000ChipView chipView_;
    // The slots of the view a long's first word cycle may take there with its second in the view too
    // (see SetChipView): one bound for the two tests of each long.
    uint64_t chipLongFirsts_ = 0;
    // Pages whose data accesses go to the memory hook (all when memPagesFiltered_ is clear).
    bool memPagesFiltered_ = false;
    uint8_t memPages_[kPageCount] = {};
    // The ranges themselves, first and last byte, while there are few enough to hold here: an access in a
    // watched page that touches none of them never reaches the hook (a watch near the stack would
    // otherwise call it for every push). memRangeCount_ of 0 with the pages filtered: too many, all go.
    static constexpr size_t kMemRangeSlots = 32;
    uint32_t memRangeFirst_[kMemRangeSlots] = {};
    uint32_t memRangeLast_[kMemRangeSlots] = {};
    size_t memRangeCount_ = 0;
    // The 64-byte blocks holding a byte of one of those ranges, a bit each (empty while there are no
    // exact ranges): most accesses to a watched page are turned away by one or two bits of it before
    // the ranges are looked at.
    static constexpr uint32_t kMemBlockBits = 6;
    std::vector<uint64_t> memBlocks_;
    std::vector<AddressRange> memRangesGiven_;  // as last set, to see that a call changes nothing

    InstructionHook instrHook_ = nullptr;
    void* instrHookContext_ = nullptr;
    MemoryHook memHook_ = nullptr;
    void* memHookContext_ = nullptr;
    ExceptionHook excHook_ = nullptr;
    void* excHookContext_ = nullptr;
    LineAHook lineAHook_ = nullptr;
    void* lineAHookContext_ = nullptr;

    // The blocks written since the owner last cleared them (a byte each, so that a write sets one with a
    // single store).
    uint8_t written_[kWrittenBlocks] = {};

    // The 68020's own state (untouched on the 68000; here, away from the state every instruction reaches
    // at short offsets): SR.M, the supervisor stack pointer M does not choose (see M68000Ops::GetStacks),
    // the control registers MOVEC reaches, and the address of the instruction a trace exception follows
    // (its frame holds it).
    bool master_ = false;
    uint32_t spareSp_ = 0;
    uint32_t vbr_ = 0;
    uint32_t cacr_ = 0;
    uint32_t caar_ = 0;
    uint8_t sfc_ = 0;
    uint8_t dfc_ = 0;
    uint32_t traceFrom_ = 0;
    Fpu fpu_;
    M68000MmuRegisters mmu_;
    // The memory of a 32-bit CPU above 16 MiB (MapHighMemory).
    struct HighRegion {
        uint32_t start = 0;
        uint32_t length = 0;
        uint8_t* host = nullptr;
        bool writable = false;
    };
    std::array<HighRegion, kHighRegions> high_{};
    size_t highCount_ = 0;

    // The blocks of plain memory that were the fetch block last, by the low bits of their number: a jump
    // into one of them makes it the fetch block again with no look-up through the page tables. A library
    // call leaves its block for the library's jump table, that for the function, and the function's RTS
    // goes back, each to a block of its own. Cleared with the fetch block (so never a block with a watched
    // instruction, nor one of shared memory).
    static constexpr uint32_t kRecentBlocks = 16;
    struct RecentBlock {
        uint32_t page = kNoFetchPage;
        uintptr_t bias = 0;
    };
    RecentBlock recentBlocks_[kRecentBlocks];

    // The instruction table, one entry per first word, copied into each instance: position-independent code
    // reaches a table of its own library only through an address loaded first, where one inside the
    // instance is a single indexed jump off the CPU pointer every instruction already has. Last, so that
    // the state above stays within short offsets. An entry is called with the instruction's first word and
    // the pc_, irc_, cycles_ and instructions_ it starts with, in registers from one instruction to the
    // next (see M68000Impl::Threaded).
    Dispatch dispatch_[65536];
};

}  // namespace vsl::builtin
