#pragma once
// The core's own debugger: breakpoint and memory-watch slots set by short command texts, the special
// breaks (CPU exceptions, beam position, boot block, disk DMA), single steps, write-protected ranges,
// and the record of why the machine last stopped.
//
// The machine asks it before watched instructions (Machine narrows the CPU's instruction hook to the
// addresses CodeAddresses() names, or asks before every instruction while EveryInstruction() holds),
// for data accesses in watched pages, and for exceptions. A stop makes Machine::RunFrame return inside
// the frame; the next call goes on from the same instruction and beam position.
//
// Command texts (fields separated by blanks, numbers in hexadecimal unless said):
//   fo <slot> PC == <address> FFFFFFFF 0 [N<ignore count, decimal>] [H<condition slot>]
//   fo <slot> <register> <op> <value> <mask>     a condition slot (op: == != < > <= >=); it never stops alone
//   fr <slot> / fd                                clears one breakpoint slot / all of them
//   fl                                            lists the breakpoint slots ("<slot>: PC == XXXXXXXX ...")
//   f <address> [<end>]                           runs until the PC reaches the address (or the range)
//   w <slot> <address> <size> <source> <access> [V <value>] / w <slot> / w   sets, clears, lists watches
//   t [<count, decimal>] / z / g [<address>]      steps instructions / steps over / continues (the last
//                                                 drops a step, step over or run to a range not yet ended)
//   ti <count, decimal>                           steps instructions and interrupt entries alike: each
//                                                 instruction run and each handler entered is one step
//   tq / tz                                       tells / forgets the interrupt handlers those steps are in
//                                                 ("depth <n> resume <the innermost one's return PC>")
//   tr <clocks>                                   steps as ti does without stopping at each, keeping each
//                                                 step's place (TakeStepPlaces), until the first step at or
//                                                 past <clocks> colour clocks into the frame, where it
//                                                 stops; or until the frame's end, where it stops before
//                                                 the end is run (the place kFrameEndPlace says so). A
//                                                 breakpoint or watch still stops it; the next tr goes on
//                                                 from there. Any other step command (tz included) ends it.
//   r / r <register> <value>                      shows / sets the registers
//                                                 (with an FPU also FP0-FP7, as 24 hex digits of the
//                                                 68881's memory format, and FPCR, FPSR, FPIAR)
//   c / d <address> [<lines, decimal>] / m <address> [<lines, decimal>]   CIAs, disassembly, memory
// A text the debugger does not understand is refused and changes nothing.
//
// Threading: the machine's thread.

#include "amigacore/CoreAbi.h"
#include "amigacore/cpu/M68000.h"
#include "amigacore/events/EventRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class Machine;

class DebugMonitor {
public:
    static constexpr int kSlots = 20;

    // Why the machine last stopped; none until something stops it.
    enum class StopCause { None, Breakpoint, Watch, Step, Exception, Beam, Bootblock, Disk, OneShot };

    // --- Commands -----------------------------------------------------------------------------
    // Runs one command; false (out holds the reason) when it is refused, and then nothing changed.
    bool Command(Machine& machine, const std::string& text, std::string& out);
    // The highest address commands take and dumps wrap at: the machine's ($FFFFFF on a 24-bit bus).
    void SetAddressLimit(uint32_t limit) { addressLimit_ = limit; }

    // --- What the machine asks ----------------------------------------------------------------
    // Whether the CPU must ask before every instruction (steps, ranges, the boot-block break).
    bool EveryInstruction() const;
    // The instruction addresses the hook must see otherwise (breakpoints, execute watches, step over).
    std::vector<uint32_t> CodeAddresses() const;
    // Data ranges the memory hook must see (watches and protected ranges); empty: no memory hook.
    std::vector<M68000::AddressRange> DataRanges() const;
    // Exceptions are watched for the exception breaks, and during a single step for its interrupts.
    bool WantsExceptions() const { return exceptionMask_ != 0 || stepping_ || rawSteps_ != 0; }
    // Called before the instruction at pc; true stops before it.
    bool OnInstruction(Machine& machine, uint32_t pc);
    // Called for each data access of the watched pages; M68000 hook bits.
    uint32_t OnMemory(Machine& machine, const M68000MemoryAccess& access);
    // Called after an exception's frame is built (returnPc: the PC it stacked; returnSsp: the supervisor
    // stack pointer once its RTE has taken the frame off; fromUser: it came into user mode code, whose
    // stack pointer was usp);
    // true stops at the handler. An interrupt taken during a single step is run through: the step
    // counts the instructions of the flow it interrupted, not those of its handler or of the tasks the
    // handler's exit switched to.
    bool OnException(int vector, uint32_t returnPc, uint32_t returnSsp, bool fromUser, uint32_t usp);
    // Called when disk DMA starts; true stops the machine.
    bool OnDiskDma(const DiskDmaRecord& transfer);
    // Called before the copper fetches the instruction at address; true stops the machine before it
    // (a copper watch: source COP or ALL, read or execute access).
    bool OnCopperFetch(uint32_t address);
    bool WatchesCopper() const { return copperWatches_; }
    // What becomes of a copper write of `value` to custom register `offset` under the protected ranges:
    // false drops it; true writes `value`, replaced by the held value where a range holds one.
    bool FilterRegisterWrite(uint32_t offset, uint16_t& value) const;
    // The beam position to stop at, or -1 when none (line, colour clock).
    int BeamLine() const { return beamLine_; }
    int BeamCycle() const { return beamCycle_; }
    void BeamReached()
    {
        Stop(StopCause::Beam);
        beamHit_ = true;
    }
    void OneShotReached() { Stop(StopCause::OneShot); }

    // --- What the frontend asks ---------------------------------------------------------------
    // Takes and clears the pending-break indication.
    bool TakeBreakPending();
    // Re-arms after the frontend has looked: clears the pending indication.
    void Arm() { breakPending_ = false; }
    StopCause LastCause() const { return cause_; }
    // The watch hit that caused the last stop, if it was one.
    bool LastWatchHit(MemwatchHitRecord& hit) const;

    void ArmExceptions(uint64_t mask) { exceptionMask_ = mask; }
    bool TakeExceptionHit(int& vector);
    void ArmBeam(int line, int cycle);
    bool TakeBeamHit();
    // While held (a recorded frame run again instruction by instruction), the breaks that stop the chips
    // between two instructions (the beam position, a copper fetch, a disk transfer) let the machine run
    // on: a frame run again must end its instructions where the frame did, not where a break would
    // stop it a second time.
    void HoldChipBreaks(bool held) { chipBreaksHeld_ = held; }
    bool ChipBreaksHeld() const { return chipBreaksHeld_; }
    void ArmBootblock(bool on) { bootblockArmed_ = on, bootblockHit_ = false; }
    bool BootblockArmed() const { return bootblockArmed_; }
    uint32_t BootblockEntry() const { return bootblockEntry_; }
    bool TakeBootblockHit();
    void ArmDisk(int access, int cylinder, int side, int sector, uint32_t low, uint32_t high);
    bool DiskArmed() const { return diskAccess_ >= 0; }
    bool TakeDiskHit(DiskDmaRecord& transfer);
    // Replaces the write-protected ranges; false (nothing changed) for a malformed entry.
    bool SetProtections(const ProtectRecord* entries, int count);
    int ProtectionCount() const { return static_cast<int>(protections_.size()); }

    // Where a step of tr stood: colour clocks into the frame, the PC, the interrupt handlers it is in
    // (what a stop there would show: the frame position, the PC, tq's depth).
    struct StepPlace {
        uint32_t clocks = 0;
        uint32_t pc = 0;
        uint32_t depth = 0;
    };
    // At most this many places wait to be taken; a tr that would keep more stops there.
    static constexpr size_t kMostStepPlaces = 1u << 17;
    // The clocks of the place that ends the places of a frame whose end tr reached.
    static constexpr uint32_t kFrameEndPlace = 0xFFFFFFFF;
    // Called when the running frame has come to its end, before the end is run; true holds the machine
    // there (tr reached it), stopped, until the next run.
    bool HoldsFrameEnd();
    // Moves up to `max` of the kept places, oldest first, to `out` (three words each: clocks, PC,
    // depth); how many.
    size_t TakeStepPlaces(uint32_t* out, size_t max);

    // The flows the interrupts "ti" entered took the CPU from, innermost last (what "tq" reports): a
    // frontend that puts the machine back at a moment of a frame puts these back with it.
    struct RawFlow {
        uint32_t returnPc = 0, returnSsp = 0;
        bool fromUser = false;
        uint32_t usp = 0;
    };
    const std::vector<RawFlow>& RawFlows() const { return rawFlows_; }
    void SetRawFlows(const std::vector<RawFlow>& flows) { rawFlows_ = flows; }

    // Forgets everything (a new machine).
    void Reset()
    {
        const uint32_t limit = addressLimit_;  // the machine's, which a reset keeps
        *this = DebugMonitor();
        addressLimit_ = limit;
    }

private:
    uint32_t addressLimit_ = 0xFFFFFF;
    void UpdateCopperWatches();
    // Whether a PC breakpoint or an execute watch is set (OnInstruction looks for one only then).
    void UpdateCodeStops();
    struct Breakpoint {
        bool used = false;
        bool isCondition = false;
        uint32_t address = 0;  // PC breakpoints
        uint32_t ignore = 0;
        int conditionSlot = -1;
        // Condition slots: register index (0-7 D, 8-15 A, 16 PC, 17 SR), comparison, value, mask.
        int reg = 0;
        int op = 0;
        uint32_t value = 0;
        uint32_t mask = 0xFFFFFFFF;
    };
    struct Watch {
        bool used = false;
        uint32_t address = 0;
        uint32_t size = 1;
        unsigned access = 0;  // 1 read, 2 write, 4 execute
        bool cpu = true;      // the CPU is the agent (the copper is watched through OnCopperFetch)
        bool hasValue = false;
        uint32_t value = 0;
        std::string source;
    };

    void Stop(StopCause cause)
    {
        cause_ = cause;
        breakPending_ = true;
        watchHitValid_ = false;  // the caller of a watch stop sets it again
    }
    bool ConditionHolds(const Breakpoint& condition, const M68000Registers& regs) const;
    void ListBreakpoints(std::string& out) const;
    void ListWatches(std::string& out) const;
    bool CommandBreakpoint(const std::vector<std::string>& words, std::string& out);
    bool CommandWatch(const std::vector<std::string>& words, std::string& out);
    bool CommandRegisters(Machine& machine, const std::vector<std::string>& words, std::string& out);
    // "FP0"-"FP7" as 0-7, "FPCR", "FPSR", "FPIAR" as 8-10, else -1.
    static int FpuRegisterIndex(const std::string& name);
    // r FPn <24 hex digits> or r FPCR|FPSR|FPIAR <hex>: writes one of the FPU's registers.
    static bool CommandFpuRegister(Fpu& fpu, int index, const std::string& text, std::string& out);
    bool CommandStep(Machine& machine, const std::vector<std::string>& words, std::string& out);
    void Dump(Machine& machine, const std::string& command, uint32_t address, int lines, std::string& out) const;

    std::array<Breakpoint, kSlots> breakpoints_{};
    std::array<Watch, kSlots> watches_{};

    // Steps: an instruction count to reach, the address after a call, a PC range.
    bool stepping_ = false;
    uint64_t stepUntil_ = 0;
    bool stepInHandler_ = false;  // an interrupt came during the step; its handler runs unstopped
    uint32_t stepReturnPc_ = 0, stepReturnSsp_ = 0, stepReturnUsp_ = 0;
    bool stepReturnUser_ = false;
    uint64_t stepPassedOver_ = 0;  // the handlers' instructions, which the step does not count
    bool stepOver_ = false;
    uint32_t stepOverTarget_ = 0;
    bool rangeArmed_ = false;
    uint32_t rangeLow_ = 0, rangeHigh_ = 0;
    // Steps of "ti" left, and the flows the interrupts they entered took the CPU from, innermost last.
    uint32_t rawSteps_ = 0;
    static constexpr size_t kMostFlows = 16;
    std::vector<RawFlow> rawFlows_;
    // tr: its steps are kept until one reaches `placesUntil_` clocks into the frame it began in.
    bool keepingPlaces_ = false;
    uint32_t placesUntil_ = 0;
    uint32_t placesFrame_ = 0;
    std::vector<StepPlace> places_;
    size_t placesTaken_ = 0;

    uint64_t exceptionMask_ = 0;
    int exceptionHit_ = -1;
    int beamLine_ = -1, beamCycle_ = -1;
    bool beamHit_ = false;
    bool chipBreaksHeld_ = false;
    bool bootblockArmed_ = false, bootblockHit_ = false;
    uint32_t bootblockEntry_ = 0;
    int diskAccess_ = -1, diskCylinder_ = -1, diskSide_ = -1, diskSector_ = -1;
    uint32_t diskLow_ = 0, diskHigh_ = 0;
    bool diskHit_ = false;
    DiskDmaRecord diskTransfer_{};
    std::vector<ProtectRecord> protections_;
    bool copperWatches_ = false;      // some watch has source COP or ALL with read or execute access
    bool codeStops_ = false;          // some PC breakpoint or CPU execute watch is set
    bool protectsRegisters_ = false;  // some protected range touches the custom registers

    bool breakPending_ = false;
    StopCause cause_ = StopCause::None;
    bool watchHitValid_ = false;
    MemwatchHitRecord watchHit_{};
};

}  // namespace vsl::builtin
