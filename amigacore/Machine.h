#pragma once
// The emulated Amiga of the built-in core: memory map, CPU, the OCS chips (two CIAs, Agnus, copper,
// blitter, Denise, Paula), the floppy drive lines, the keyboard and the ports, on one colour-clock time
// base, and the picture.
//
// Time: one running colour-clock counter (PAL: 313 lines of 227 clocks); the CPU gets two clock
// cycles per colour clock. RunFrame() runs the CPU between chip events (copper steps, line fetch and
// render, blitter end, CIA timer underflows, keyboard bytes) until the frame ends or a CPU hook stops
// it; a stopped frame resumes at the same point on the next call.
//
// Memory (24-bit): chip RAM at 0 (mirrored up to $1FFFFF), fast RAM at $200000 (a Zorro II memory
// board to autoconfig, FastRamBoard.h), slow RAM at $C00000,
// CIAs at $BFxxxx, custom chips at $DFF000, the extension ROM at $E00000 and the Kickstart at $F80000
// (a 256 KiB one mirrored at $FC0000). After reset the Kickstart also appears at 0 (reads only; writes
// reach chip RAM) until CIA-A's OVL bit is cleared.
//
// Threading: one thread (the frontend's, inside the libretro calls).

#include "amigacore/CoreAbi.h"
#include "amigacore/DisplayOptions.h"
#include "amigacore/chips/ChipFields.h"
#include "amigacore/chips/agnus/Agnus.h"
#include "amigacore/chips/agnus/DmaSlots.h"
#include "amigacore/chips/blitter/Blitter.h"
#include "amigacore/chips/cia/Cia.h"
#include "amigacore/chips/copper/Copper.h"
#include "amigacore/chips/denise/Compositor.h"
#include "amigacore/chips/denise/Denise.h"
#include "amigacore/chips/gayle/Gayle.h"
#include "amigacore/chips/paula/Paula.h"
#include "amigacore/cpu/M68000.h"
#include "amigacore/debug/DebugMonitor.h"
#include "amigacore/debug/DebugResources.h"
#include "amigacore/events/BlitVisMap.h"
#include "amigacore/events/EventLog.h"
#include "amigacore/expansion/FastRamBoard.h"
#include "amigacore/expansion/IdePort.h"
#include "amigacore/floppy/DiskController.h"
#include "amigacore/floppy/FloppyDrive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl::builtin {

class DriveBoard;

// The chips the model has: the original ones of the Amiga 500, the enhanced Agnus (up to 2 MiB of
// chip RAM, its id in VPOSR, the larger blits) and Denise (DENISEID, BPLCON3) of the A500+, A600
// and A2000, or the A1200's AGA chips: Alice (the enhanced Agnus' features, its own id, eight
// planes and FMODE's wider fetches), Lisa and Gayle's id; its CPU is a 68EC020.
enum class Chipset : uint8_t { Ocs, Ecs, Aga };

struct MachineConfig {
    Chipset chipset = Chipset::Ocs;
    uint32_t chipBytes = 512 * 1024;
    uint32_t slowBytes = 512 * 1024;
    uint32_t fastBytes = 0;
    // The A4000's board: the AGA chips, the fast RAM on the motherboard below $08000000 in place of
    // the fast RAM board, no Gayle, its IDE port (IdePort.h).
    bool a4000 = false;
    // The processor; the 68000 stands for the machine's own (the A1200's 68EC020 with AGA, the
    // A4000's 68030). A 68030 or 68040 has a 32-bit address bus.
    M68000Model cpu = M68000Model::MC68000;
    // RAM without autoconfig at $A80000 (up to 1 MiB), which AROS finds by probing: given when AROS
    // stands in for a missing Kickstart, since it needs more than the 1 MiB that Kickstart 1.3 does.
    uint32_t rangerBytes = 0;
    // The Kickstart (256 or 512 KiB) and the extension ROM at $E00000 (512 KiB); an empty Kickstart
    // boots the core's own small boot ROM.
    std::vector<uint8_t> kickstart;
    std::vector<uint8_t> extended;
};

class Machine {
public:
    static constexpr int kLinesPerFrame = 313;
    static constexpr int kClocksPerLine = 227;
    static constexpr uint32_t kClocksPerFrame = kLinesPerFrame * kClocksPerLine;
    static constexpr double kColourClockHz = 3546895.0;
    static constexpr double kFramesPerSecond = kColourClockHz / kClocksPerFrame;
    static constexpr int kPictureWidth = Compositor::kWidth;
    static constexpr int kPictureHeight = Compositor::kHeight;

    static constexpr uint32_t kChipWindow = 0x200000;
    static constexpr uint32_t kFastBase = 0x200000;
    static constexpr uint32_t kSlowBase = 0xC00000;
    static constexpr uint32_t kRangerBase = 0xA80000;
    static constexpr uint32_t kRangerSize = 0x100000;
    static constexpr uint32_t kExtendedBase = 0xE00000;
    static constexpr uint32_t kExtendedSize = 0x80000;
    static constexpr uint32_t kRomBase = 0xF80000;
    static constexpr uint32_t kRomSize = 0x80000;
    static constexpr uint32_t kCustomBase = 0xDFF000;
    // The A4000's motherboard fast RAM ends here (up to 16 MiB below it).
    static constexpr uint32_t kA4000FastTop = 0x08000000;
    static constexpr uint32_t kA4000FastMax = 0x01000000;

    // Sizes are rounded down to whole 64 KiB pages and clamped to what the map has room for.
    // customShadow (256 entries) receives every custom register write; it must outlive the machine.
    Machine(const MachineConfig& config, CustomStorageEntry* customShadow);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Power-on: clears RAM, sets the overlay, resets chips and CPU. The clock keeps running.
    void HardReset();
    // The reset line (keyboard reset): chips and CPU start again, memory is kept.
    void WarmReset();

    // Runs to the end of the current frame; false when a CPU hook stopped it first.
    bool RunFrame();

    M68000& Cpu() { return cpu_; }
    const MachineConfig& Config() const { return config_; }
    bool HasKickstart() const { return !config_.kickstart.empty(); }
    // Whether the machine has the enhanced chips' features: the ECS models, and the AGA ones, which
    // keep them.
    bool Ecs() const { return config_.chipset != Chipset::Ocs; }
    bool Aga() const { return config_.chipset == Chipset::Aga; }
    // The A4000's board (MachineConfig::a4000).
    bool A4000() const { return config_.a4000; }
    // The highest address the processor reaches: $FFFFFF on a 24-bit bus (the 68000 and 68EC020 ignore
    // an address's top eight bits), $FFFFFFFF on the 68030's and 68040's 32-bit bus.
    uint32_t AddressMask() const { return M68000::WideModel(config_.cpu) ? 0xFFFFFFFFu : 0xFFFFFFu; }
    // The Agnus id VPOSR shows in bits 8-14: 0 for the original PAL Agnus, $20 for the enhanced
    // PAL one (the 1 MiB and the 2 MiB part alike), $23 for the A1200's PAL Alice.
    uint16_t AgnusId() const { return Aga() ? 0x23 : Ecs() ? 0x20 : 0x00; }

    // Time base: low 32 bits of the running counter, the counter at the start of the frame in
    // progress, and the beam position inside that frame.
    uint32_t Clock() const { return static_cast<uint32_t>(clock_); }
    uint32_t FrameStartClock() const { return static_cast<uint32_t>(frameStart_); }
    int Line() const { return static_cast<int>((Now() - frameStart_) / kClocksPerLine); }
    int LinePosition() const { return static_cast<int>((Now() - frameStart_) % kClocksPerLine); }
    // Colour clocks from the frame's start to now; inside a CPU hook, to where the CPU has come (what
    // the clock shows once the hook stops the machine there).
    uint32_t ClocksIntoFrame() const { return static_cast<uint32_t>(Now() - frameStart_); }
    // When the running blit would end if nobody took more slots from it, as the machine finds it and
    // (plain) as the slot-by-slot walk does; kNever while its DMA is off.
    uint64_t ForecastBlitEnd(bool plain) { return plain ? PredictBlitEndPlain() : PredictBlitEnd(); }

    // The picture of the last completed frame. A frame is composed when its picture is first asked
    // for, so frames no one looks at (a headless or fast-forwarded run) cost no compose.
    const uint32_t* Picture() const
    {
        if (pictureBehind_) ComposePicture();
        return picture_.data();
    }
    // Lisa's 256 colour registers as 24-bit RGB (all 0 on the other chips).
    const std::array<uint32_t, Denise::kAgaColours>& AgaColours() const { return denise_.AgaColors(); }
    // Bitplane n + 1 is shown while bit n of `planes` is set, sprite n while bit n of `sprites` is;
    // they take effect at the next compose (the next picture asked for after a frame, or Redraw).
    void SetDisplayMasks(uint8_t planes, uint8_t sprites) { compositor_.SetMasks(planes, sprites); }
    // Composes the last completed frame again into the picture, without running the machine.
    void Redraw() { ComposePicture(); }
    // How many times a picture has been composed (frame ends whose picture was asked for, and redraws).
    uint64_t PicturesComposed() const { return picturesComposed_; }
    // The picture and write switches of the debugger (DisplayOptions.h): the palette view takes effect
    // at the next compose, the others as the machine runs on.
    void SetDisplayOptions(const DisplayOptions& options);
    const DisplayOptions& GetDisplayOptions() const { return displayOptions_; }
    // The map of which blit wrote each shown pixel (BlitVisMap.h): switching it on starts it empty,
    // RestartBlitVis empties it again; off frees it.
    void SetBlitVis(bool on);
    void RestartBlitVis();
    const BlitVisMap& BlitVis() const { return blitVis_; }

    // Stereo 44.1 kHz frames Paula produced; the host takes them (and clears the list) after a frame.
    std::vector<int16_t>& AudioOut() { return paula_.AudioOut(); }

    // Serial bytes sent since the last drain.
    size_t DrainSerial(uint8_t* out, size_t capacity) { return paula_.DrainSerial(out, capacity); }
    uint64_t SerialSent() const { return paula_.SerialSent(); }
    // The RESET instructions the CPU has run since the machine was made (a reboot runs one).
    uint64_t BusResets() const { return busResets_; }
    // The address errors and illegal instructions the CPU has taken in user mode since the machine was
    // made (a task's such fault ends in an alert: a guru, a Software Failure).
    uint64_t CpuFaults() const { return cpu_.Faults(); }
    // A printer on the parallel port that takes everything: while connected, each byte the CPU writes
    // to CIA-A's port B with all its lines outputs is printed and acknowledged on /FLAG, and CIA-B's
    // status lines read ready (BUSY and POUT low, SEL high). Unconnected, the lines float high, as
    // with no printer, and nothing is taken.
    void SetParallelCapture(bool on) { parallelCapture_ = on; }
    // Bytes printed since the last drain.
    size_t DrainParallel(uint8_t* out, size_t capacity);
    void SetAudioChannelMask(unsigned mask) { paula_.SetChannelMask(mask); }
    void SetPlainSilence(bool on) { paula_.SetPlainSilence(on); }  // Paula.h: the frames of a silence one by one
    bool AudioLedFilter() const { return paula_.LedFilter(); }
    void SetAudioFilterMode(Paula::FilterMode mode) { paula_.SetFilterMode(mode); }
    void SetAudioTraceEnabled(bool on) { paula_.SetTraceEnabled(on); }
    size_t TakeAudioTrace(int channel, AudioTraceRecord* out, size_t capacity)
    {
        return paula_.TakeTrace(channel, out, capacity);
    }
    void ClearAudioTrace() { paula_.ClearTrace(); }

    // Memory as the CPU sees it, without side effects on chip registers (those read as 0).
    uint16_t PeekWord(uint32_t address) const;
    // Host byte backing a guest address of RAM or ROM, or null. The caller may write through it: the
    // 4 KiB block of the address counts as written.
    uint8_t* HostByte(uint32_t address);

    // RAM written since the last ClearWritten, by 4 KiB block of the 24-bit address space (chip RAM
    // through any of its mirrors): the CPU, the blitter, disk DMA, the expansion board, the debugger
    // and NoteWritten all set it. AllWritten: every byte of RAM must count as written (a reset, a
    // state load, memory written without its address).
    void NoteWritten(uint32_t address, uint32_t length) { cpu_.NoteWritten(address, length); }
    void NoteAllWritten()
    {
        allWritten_ = true;
        allMarked_ = true;
    }
    const uint8_t* WrittenBlocks() const { return cpu_.WrittenBlocks(); }
    bool AllWritten() const { return allWritten_; }
    void ClearWritten()
    {
        // What was written stays in the record since the mark, which ClearWritten does not end.
        const uint8_t* written = cpu_.WrittenBlocks();
        for (uint32_t i = 0; i < M68000::kWrittenBlocks; ++i) marked_[i] |= written[i];
        cpu_.ClearWritten();
        allWritten_ = false;
    }
    // A second record of the same writes, kept apart from the one above: the blocks written since the
    // last ClearMarks, whatever ClearWritten cleared meanwhile (a block may count that was written just
    // before the mark). AllMarked: every byte of RAM must count as written since the mark.
    const uint8_t* MarkedBlocks()
    {
        const uint8_t* written = cpu_.WrittenBlocks();
        for (uint32_t i = 0; i < M68000::kWrittenBlocks; ++i) markedNow_[i] = marked_[i] | written[i];
        return markedNow_.data();
    }
    bool AllMarked() const { return allMarked_; }
    void ClearMarks()
    {
        marked_.fill(0);
        allMarked_ = false;
    }

    struct Bank {
        uint8_t* host = nullptr;
        uint32_t start = 0;
        uint32_t size = 0;
    };
    Bank ChipBank() { return {chip_.data(), 0, static_cast<uint32_t>(chip_.size())}; }
    Bank SlowBank() { return {slow_.empty() ? nullptr : slow_.data(), kSlowBase, static_cast<uint32_t>(slow_.size())}; }
    // The fast RAM board's at $200000, or the A4000's motherboard RAM.
    uint32_t FastBase() const { return A4000() ? kA4000FastTop - static_cast<uint32_t>(fast_.size()) : kFastBase; }
    Bank FastBank()
    {
        return {fast_.empty() ? nullptr : fast_.data(), FastBase(), static_cast<uint32_t>(fast_.size())};
    }
    Bank RangerBank()
    {
        return {ranger_.empty() ? nullptr : ranger_.data(), kRangerBase, static_cast<uint32_t>(ranger_.size())};
    }
    Bank RomBank() { return {rom_.data(), kRomBase, kRomSize}; }
    Bank ExtendedBank()
    {
        return {extended_.empty() ? nullptr : extended_.data(), kExtendedBase, static_cast<uint32_t>(extended_.size())};
    }

    // Chip registers as a CPU access reaches them (with their side effects), and as the debugger
    // looks at them (without).
    uint16_t ReadCustom(uint32_t address);
    uint16_t PeekCustom(uint32_t address) const;
    void WriteCustom(uint32_t address, uint16_t value);
    uint8_t ReadCia(uint32_t address);
    uint8_t PeekCia(uint32_t address) const;
    void WriteCia(uint32_t address, uint8_t value);
    CiaState CiaSnapshot() const
    {
        CatchUpCias();
        return {ciaA_.Snapshot(), ciaB_.Snapshot()};
    }
    bool OverlayActive() const { return overlay_; }

    // Input from the host. Keys are Amiga raw key codes (0-$67); Ctrl with both Amiga keys resets.
    void KeyEvent(int rawKey, bool down);
    void MouseMoved(int port, int dx, int dy);
    void SetButtons(int port, bool fire, bool second);
    void SetJoystick(int port, bool up, bool down, bool left, bool right);
    bool KeyboardIdle() const { return keyQueue_.empty() && !keyAwaitingAck_; }

    // Floppy drives DF0-DF3 (DF0 is always present; the others when switched on).
    static constexpr int kDrives = 4;
    // The host's hand on a drive (a disk in or out, a device bound): the index pulse is looked for anew.
    FloppyDrive& Drive(int index)
    {
        indexMemo_.valid = false;
        return drives_[static_cast<size_t>(index & 3)];
    }
    // Called after a disk write changed sectors of a drive's image: drive, track, the sectors taken.
    std::function<void(int drive, int track, const std::vector<int>& sectors)> diskWritten;
    // Whether disk DMA wrote to the drive since the last call (a write in progress counts).
    bool TakeWriteActivity(int drive);
    // The power LED (CIA-A port A bit 1 low: bright; the audio filter follows the same line).
    bool PowerLed() const { return !(ciaA_.PortAOutput() & 0x02); }

    // The chips' register and state lists, and their saved bytes, for the debugger and save states.
    std::vector<ChipField> DescribeChip(const char* name);
    std::vector<uint8_t> SaveChips();
    // The length of what SaveChips writes, counted without writing it (the CIAs caught up as it does).
    size_t SavedChipsSize();
    bool LoadChips(const std::vector<uint8_t>& bytes) { return LoadChips(bytes.data(), bytes.size()); }
    bool LoadChips(const uint8_t* bytes, size_t size);

    // The expansion board of the hard drives (owned by the caller, who keeps it alive while it is
    // attached); null takes it off the bus. A reset returns it to its unconfigured state.
    void AttachDriveBoard(DriveBoard* board);
    // The IDE port (the A4000's, or the A1200's Gayle's) and its two drive positions (IdePort::Attach;
    // the caller owns the drives).
    bool HasIdePort() const { return A4000() || HasGayle(); }
    IdePort& Ide() { return ide_; }

    // The per-frame event logs (null: nothing is recorded); the log must outlive the machine or be
    // detached first. Its CPU trace switch takes effect through SetCpuTrace.
    void SetEventLog(EventLog* log);
    EventLog* Events() { return events_; }
    void SetCpuTrace(bool on);

    // One-shot breakpoint: stops before the instruction at address, or after budget instructions.
    bool ArmOneShot(uint32_t address, uint32_t budget);
    void CancelOneShot();
    int OneShotStatus(uint32_t* stopAddress, uint32_t* progress) const;

    // The debugger: its state, and its commands (which may change what the CPU hooks must see).
    DebugMonitor& Debug() { return debug_; }
    bool DebugCommand(const std::string& text, std::string& out);
    // Hands the CPU the hooks the one-shot break and the debugger now need, and nothing more; called
    // after every change to either.
    void RefreshCpuHooks();

    // The debug ROM page at $F00000 with the debug gate (DebugResources.h), mapped while switched on
    // (off at construction); and the resources programs registered through it, emptied by a reset.
    void SetDebugBootRom(bool on);
    // While on, the CPU stops right after the instruction that sends a line feed to the serial port
    // (the end of a debug output line), so that the host can look at the line before the program goes
    // on; RunFrame then answers false and the next call goes on from there. TakeSerialLineStop says
    // whether the last stop was one of these, once.
    void SetSerialLineStop(bool on) { serialLineStop_ = on; }
    bool TakeSerialLineStop()
    {
        const bool taken = serialLineStopped_;
        serialLineStopped_ = false;
        return taken;
    }
    bool DebugBootRom() const { return !debugRom_.empty(); }
    // On (as built), the 68000 answers most of its chip bus cycles from the slot tables itself; off,
    // each asks the machine by a call. The machine runs the same either way; tests compare the two.
    void SetCpuChipView(bool on) { cpuChipView_ = on; }
    // Whether the view found the slots of the line after the one asked about last ahead and the machine
    // has not settled yet whether they count as found (a test pauses the machine there).
    bool LookingAhead() const { return lookAheadLine_ >= 0; }
    // On (as built), the CIAs' timers are counted down only when an underflow is due, a CIA is read or
    // written, or someone looks at them; off, at every pass over the events (and each pass then finds
    // the next event from all of them again, instead of from the times it looked at). The machine runs
    // the same either way; tests compare the two.
    void SetLazyCias(bool on)
    {
        CatchUpCias();
        lazyCias_ = on;
    }
    // Whether the running blit and the 68000's slot beside it are walked clock by clock (the reference
    // the line walks are checked against) instead of a line of slots at a time, and the copper's next
    // slot is looked for slot by slot.
    void SetPlainContention(bool on) { plainContention_ = on; }
    // Whether a line's slots are found again from all the registers they follow (the reference) instead
    // of from what every line shares and the line's own sprites, and built each time instead of taken
    // from the kinds of line built before. The machine runs the same either way; tests compare the two.
    void SetPlainLineSlots(bool on);
    DebugResources& Resources() { return resources_; }

private:
    friend class MachineState;  // saves and restores the whole state
    static uint8_t BusRead8(void* context, uint32_t address);
    // The A1200's Gayle id register (the A4000 has none).
    bool HasGayle() const { return Aga() && !A4000(); }
    static uint16_t BusRead16(void* context, uint32_t address);
    static void BusWrite8(void* context, uint32_t address, uint8_t value);
    static void BusWrite16(void* context, uint32_t address, uint16_t value);
    static void BusReset(void* context);
    static bool InstructionHook(void* context, M68000& cpu, uint32_t pc);
    static uint32_t MemoryHook(void* context, M68000& cpu, const M68000MemoryAccess& access);
    static bool ExceptionHook(void* context, M68000& cpu, int vector, uint32_t pc);
    // The chip bus: the CPU cycles a 68000 bus cycle that would start at `cycle` waits for a slot
    // (DmaSlots.h has the rules); the slot it gets is booked for it.
    static uint32_t ChipBusWait(void* context, uint64_t cycle);
    // ChipBusWait's answer, with the chip view opened for what comes after (or closed).
    uint32_t ChipBusWaitOf(uint64_t cycle);
    // Lets the CPU answer its bus cycles on the line asked about last from the slot tables itself
    // while nothing else can keep it off the bus there (M68000ChipView), else closes that view. `clock`:
    // the colour clock the CPU stands at (its bus cycles so far took no slot after it).
    [[gnu::always_inline]] inline void OpenChipView(uint64_t clock);
    // Opens the view on the line asked about last, up to a waiting copper's wake (`copperNext`, past
    // the line's first clock), and on the line after it too when the wake lies beyond the first and
    // ViewsNextLine lets it: the 68000 then goes on from one line to the next without a call.
    [[gnu::always_inline]] void SetLineView(uint64_t copperNext, uint64_t clock)
    {
        M68000ChipView view;
        view.base = static_cast<uint64_t>(cpuCycleOffset_) + 2 * slotLineStart_ - 1;
        view.lineStart = slotLineStart_;
        uint64_t slots = kClocksPerLine;
        if (copperNext - slotLineStart_ > static_cast<uint64_t>(kClocksPerLine) && ViewsNextLine(clock)) {
            slots = 2 * kClocksPerLine;
        }
        view.span = 2 * slots;
        view.lineSlots = std::min<uint64_t>(slots, copperNext - slotLineStart_);
        view.freeAhead = slotLineFreeAhead_;
        view.bookings = bookings_.data();
        cpu_.SetChipView(view);
    }
    // Whether the line after the one asked about last, in the same frame, has its slots under the
    // registers as they are now (found now, as a look ahead, when not yet and the CPU at `clock` has
    // not reached it) and leaves its first slot free: the free-ahead tables of the two lines, one
    // after the other, then answer as one line's (the first line's last slots, none of them free,
    // lead to the second's first).
    bool ViewsNextLine(uint64_t clock)
    {
        const int next = slotLine_ + 1;
        if (next >= kLinesPerFrame) return false;
        if (lineSlotsVersion_[static_cast<size_t>(next)] != slotsVersion_) {
            if (clock - slotLineStart_ >= static_cast<uint64_t>(kClocksPerLine)) return false;
            LookAhead(next);
        }
        return FreeAheadOf(next)[0] == 0;
    }
    // A line's slots found before anybody asks about it, for the view: noted as a look ahead until the
    // machine would have found them itself (ResolveLookAhead).
    [[gnu::noinline]] void LookAhead(int line);
    // The slots a line's look ahead found count as found from when the 68000 took a slot on the line
    // through the view (or anybody asked about the line since): the machine would have found them then,
    // under what they followed then. A line nobody asked about yet is left to be found again when first
    // asked about, as it was before the look ahead: what its slots follow may change unseen before
    // then (ahead of a change like that, and whenever the line asked about last moves elsewhere, this
    // settles which it is).
    void ResolveLookAhead();
    // Whether the 68000 booked a slot in [from, to).
    bool CpuBookedIn(uint64_t from, uint64_t to) const;
    // At the start of a run: a 68000 that has taken a slot on the line after the one asked about last
    // through the view (its look ahead) is on that line; it becomes the line asked about last, so that
    // the view goes on from there. One gone past that line settles its look ahead.
    void FollowCpuOntoLookAhead(uint64_t clock);
    // Something the lines' slots follow may have changed without moving slotsVersion_ on.
    void NoteUnseenSlotChange()
    {
        unseenSlotChange_ = true;
        if (lookAheadLine_ >= 0) ResolveLookAhead();
    }
    uint8_t* FreeAheadOf(int line) { return &lineFreeAhead_[static_cast<size_t>(line) * kClocksPerLine]; }
    [[gnu::noinline]] uint32_t CpuSlotWait(uint64_t cycle);
    // The first clock at or after `clock` whose slot the display leaves free (`limit` when there is none
    // before it), found from the lines' free-ahead tables.
    uint64_t NextDisplayFree(uint64_t clock, uint64_t limit);
    // The clock of the slot the 68000 gets, from `clock` on, while a blit runs or a copper fetch is due.
    [[gnu::noinline]] uint64_t ContendedCpuSlot(uint64_t clock);
    // ContendedCpuSlot's answer with the blitter's nasty bit on and no copper fetch due, looked for
    // before `until` (the waiting copper's wake): `until` when there is none before it.
    uint64_t CpuSlotBehindNastyBlit(uint64_t clock, uint64_t until);
    // The first clock from `clock` (`limit` when there is none before it) whose slot the display leaves
    // free and nobody but the 68000 booked.
    uint64_t FirstCpuFree(uint64_t clock, uint64_t limit);
    // The owners of the line's slots by fixed DMA and bitplanes, under the registers as they are now.
    [[gnu::always_inline]] inline const DmaSlots::Line& LineSlots(int line);
    // LineSlots' reference road (SetPlainLineSlots), out of the roads that ask so that its line of
    // free-ahead counts takes no room in theirs.
    [[gnu::noinline]] void FindPlainLineSlots(int line);
    // What Agnus fetches on the line, from the registers as they are now.
    DmaSlots::LineDma LineDmaOf(int line);
    // What the DMA of every line shares under some registers and disk transfer: the DMA of a line
    // inside the bitplane window and of one outside it, both without sprites, and the window's lines,
    // with a serial number of its own.
    struct SharedLineDma {
        Agnus::SlotRegisters registers;
        bool diskTransfer = false;
        uint32_t serial = 0;  // 0 for none
        int firstInside = 0, stopInside = 0;
        DmaSlots::LineDma inside, outside;
    };
    // The shared DMA under the registers and the disk's transfer as they are now: the one found last
    // while Agnus' registers were not written since and BPLCON0 and the transfer are what they were
    // then; else one kept from before when they were the same then (a frame's copper list switches
    // between a few displays), else one found from them in place of the oldest kept.
    const SharedLineDma& SharedDma()
    {
        const bool transfer = disk_.CurrentPhase() == DiskController::Phase::Transfer;
        if (agnus_.SlotRegisterWrites() != sharedDmaWrites_ || denise_.Bplcon0() != sharedDmaBplcon0_ ||
            transfer != sharedDmaTransfer_) [[unlikely]] {
            FindSharedDma(transfer);
        }
        return sharedDma_[static_cast<size_t>(sharedDmaNow_)];
    }
    void FindSharedDma(bool transfer);
    // The slots of a line with this DMA, and their FreeAhead: copied from a kind of line built before,
    // else built (and kept as a kind in place of the oldest).
    void TakeLineKind(const DmaSlots::LineDma& dma, DmaSlots::Line& slots, uint8_t* freeAhead);
    // The fixed DMA's or the bitplanes' user of the slot at a clock (kSlotFree when they leave it).
    uint8_t DisplaySlot(uint64_t clock)
    {
        // Most questions are about the line of the one before.
        if (clock - slotLineStart_ < static_cast<uint64_t>(kClocksPerLine) && slotLineFrame_ == frameStart_ &&
            lineSlotsVersion_[static_cast<size_t>(slotLine_)] == slotsVersion_) {
            return lineSlots_[static_cast<size_t>(slotLine_)][static_cast<size_t>(clock - slotLineStart_)];
        }
        return DisplaySlotOfLine(clock);
    }
    // DisplaySlot for a clock on another line than the last one asked about.
    uint8_t DisplaySlotOfLine(uint64_t clock);
    // DisplaySlotOfLine in the function that asks (the 68000's bus cycles on a new line).
    [[gnu::always_inline]] inline uint8_t LookAtLine(uint64_t clock);
    // The copper's, the blitter's or the 68000's booking of a slot (kSlotFree when none).
    uint8_t Booked(uint64_t clock) const;
    bool SlotFree(uint64_t clock) { return DisplaySlot(clock) == kSlotFree && Booked(clock) == kSlotFree; }
    void Book(uint64_t clock, uint8_t user, uint32_t address, bool event);
    // Clears the bookings nobody asks about any more: those before the clock now and before the
    // running blit's position (every booking first takes the blit up to its slot; the 68000 asks
    // from at most two clocks back).
    void ForgetPastBookings();
    // The first slot at or after `from` the copper may fetch in: an even one that is free.
    uint64_t CopperSlot(uint64_t from)
    {
        // Most often `from` itself, on the line DisplaySlot looked at last (whose first clock is even).
        const uint64_t inLine = from - slotLineStart_;
        if (inLine < static_cast<uint64_t>(kClocksPerLine) && (inLine & 1) == 0 && slotLineFrame_ == frameStart_ &&
            !plainContention_ && lineSlotsVersion_[static_cast<size_t>(slotLine_)] == slotsVersion_ &&
            lineSlots_[static_cast<size_t>(slotLine_)][static_cast<size_t>(inLine)] == kSlotFree &&
            Booked(from) == kSlotFree) [[likely]] {
            return from;
        }
        return CopperSlotFrom(from);
    }
    // CopperSlot slot by slot, on any line.
    uint64_t CopperSlotFrom(uint64_t from);
    // The slots the copper's next fetches will take, read ahead from its list and kept free for it:
    // the 68000 and the blitter may run ahead of the copper (by an instruction of the 68000's, or
    // while it waits for a slot). CopperTakes is asked about clocks in rising order.
    // A copper that waits is forecast from its wake (Alice's wake takes a free slot of its own first).
    struct CopperForecast {
        uint64_t next = Copper::kNever;  // the next slot it fetches in
        uint32_t address = 0;            // the instruction of that fetch
        bool second = false;             // the fetch is the instruction's second word
        bool waking = false;             // the slot is Alice's copper's wake, the fetch comes after it
        int instructions = 0;
    };
    CopperForecast StartCopperForecast();
    // The earliest clock StartCopperForecast's first slot can be (its slot is the first free one from there).
    uint64_t CopperFetchesFrom() const
    {
        if (const uint64_t from = copper_.PendingFetch(); from != Copper::kNever) return from;
        const uint64_t wake = copper_.NextTime();
        return wake == Copper::kNever || copper_.alice ? wake : wake + 2;
    }
    bool CopperTakes(CopperForecast& forecast, uint64_t clock);
    // The running blit takes the slots before `to` that its cycles need and nobody of higher
    // priority holds; its idle cycles pass without the bus.
    void AdvanceBlit(uint64_t to);
    // AdvanceBlit's walk a clock at a time (the reference).
    void AdvanceBlitPlain(uint64_t to);
    // The running blit (DMA on) from clock `t`, where its next cycle stands, on to `to` with no copper
    // fetch among the slots, a line of slots at a time: each cycle on the bus takes the first slot the
    // display leaves free and nobody booked. With `yieldToCpu` it stops at the first cycle off the bus
    // whose slot the 68000 could have. Returns where it stopped; blitPos_ is the caller's to set.
    uint64_t WalkBlit(uint64_t t, uint64_t to, bool yieldToCpu);
    // Whether the running blit, advanced to `clock`, wants the bus in that slot.
    bool BlitterWants(uint64_t clock) const;
    bool BlitFinished() const { return blitCycles_ >= blitTotal_; }
    // Whether cycle `cycles` of the running blit reaches memory: those of its words do as the cycle
    // table says; the end of its pipeline does not (each word of each channel is one access).
    static constexpr uint32_t kBlitTail = 2;
    bool BlitCycleUsesBus(uint32_t cycles) const
    {
        return cycles + kBlitTail < blitTotal_ && ((blitCycleBus_ >> (cycles % blitCycleLength_)) & 1);
    }
    // When the running blit ends if nobody takes more slots from it: walked a line of slots at a
    // time, and (the reference) a slot at a time.
    uint64_t PredictBlitEnd();
    uint64_t PredictBlitEndPlain();
    // What a whole line of these slots does to the running blit's cycles when it comes in at its first
    // slot at place `phase` of its word and no slot of the line is booked: the cycles it passes
    // (`cycles`) and the place it leaves at (`phase`). Kept for the few kinds of line a frame has.
    void BlitAcrossLine(const DmaSlots::Line& slots, uint32_t& phase, uint32_t& cycles);
    // The latest clock any booking in the ring stands for (every later clock is free of bookings).
    uint64_t LastBookedClock() const;
    // The clock the running blit ends at as far as known now (its true end once it has ended).
    uint64_t BlitDoneClock();
    static bool LineAHook(void* context, M68000& cpu, uint32_t pc, uint16_t opcode);
    // The colour clock of the next armed beam break, or ~0 when none.
    uint64_t BeamBreakClock() const;

    // HostByte for a read: the block does not count as written.
    uint8_t* HostByteUnmarked(uint32_t address);
    void WireChips();
    void MapMemory();
    void SetOverlay(bool on);
    void ResetChips();
    uint64_t Now() const;
    uint64_t NextEvent() const;
    // Takes the events due now; returns NextEvent as it leaves them.
    // (Both in RunFrame's loop, once each per pass.)
    [[gnu::always_inline]] inline uint64_t ProcessEvents();
    void RenderLine(int line);
    // The blit map's marks of the words the line's bitplanes fetched (kept out of RenderLine, which
    // seldom needs it).
    [[gnu::noinline]] void MapFetchedWords(int line);
    // RecordLineSlots of the line's slots as they are now, out of RenderLine for the same reason.
    [[gnu::noinline]] void RecordSlotsOfLine(int line);
    void StartFrame();
    void SyncCias(uint64_t now);
    // Brings the CIAs to the last pass over the events, where the plain road leaves them: what
    // anybody looking at them from outside sees. No underflow lies on the way (one due there was
    // taken there).
    void CatchUpCias() const { const_cast<Machine*>(this)->SyncCias(ciaShownAt_); }
    // When the next CIA timer underflow is due (kept from the last change of the CIAs' timers).
    uint64_t CiaEvent() const
    {
        if (ciaEventStale_) {
            ciaEvent_ = CiaUnderflowClock();
            ciaEventStale_ = !lazyCias_;
        }
        return ciaEvent_;
    }
    uint64_t CiaUnderflowClock() const;
    void StartBlit(uint64_t now);
    void Reschedule();
    void FollowCiaPorts();
    uint8_t CiaAPortInput() const;
    void SendNextKey(uint64_t now);
    // The drive whose data the disk controller sees (the lowest selected one), or null.
    FloppyDrive* SelectedDrive();
    void StartDiskDma(uint64_t now);
    // Plans the transfer over the track at the speed the drive serves it (a live device's mode).
    void PlanDiskTransfer(uint64_t now, const std::vector<uint16_t>& track, FloppyDrive* drive, bool dma);
    // A read armed before its live drive had read the track starts once the track is there.
    void RetryAwaitingDisk(uint64_t now);
    static constexpr uint64_t kSmartSpeedFactor = 10;
    // The longest a stalling live drive holds the machine for one track.
    static constexpr int kStallMs = 5000;
    void RunDisk(uint64_t now);
    // When the selected, spinning drive next passes its index hole (kNever when none spins).
    uint64_t NextIndexPulse() const
    {
        if ((ciaB_.PortBOutput() & 0x78) == 0x78) return ~0ull;  // no drive selected, as most of the time
        const IndexMemo& memo = indexMemo_;
        if (memo.valid && memo.indexDone == indexDone_ && clock_ >= memo.from && clock_ <= memo.due) return memo.next;
        return SelectedIndexPulse();
    }
    uint64_t SelectedIndexPulse() const;
    uint16_t ReadChipWord(uint32_t address) const;
    void WriteChipWord(uint32_t address, uint16_t value);
    // A word the blitter's channel D writes (the blitter's writeChip).
    static void BlitterWrite(void* context, uint32_t address, uint16_t value);
    // A line of the words channel D wrote straight to chip RAM (the blitter's rowWritten).
    static void BlitterRowWritten(void* context, uint32_t address, uint32_t bytes);
    void WriteRegister(uint32_t offset, uint16_t value, uint64_t now);
    [[gnu::always_inline]] inline bool RunCpuUntil(uint64_t clock);

    // Event logging (MachineEvents.cpp); each is called only while a log is attached.
    static void CopperExecuted(void* context, uint32_t address, uint16_t first, uint16_t second, uint64_t at);
    static bool CopperFetchBreak(void* context, uint32_t address);
    // The copper's MOVEs, its wait for the blitter and its slots on the chip bus.
    static void CopperWrite(void* context, uint32_t offset, uint16_t value);
    static uint64_t CopperBlitterDone(void* context);
    static uint64_t CopperBusSlot(void* context, uint64_t from);
    static void CopperBookSlot(void* context, uint64_t slot, uint32_t address, bool first);
    void RecordRegisterWrite(uint32_t offset, uint16_t value, uint64_t now);
    BlitRecord BlitStarting(uint64_t now);
    void BlitRecorded(BlitRecord& record, uint64_t now, uint64_t end);
    // The running blit ended at `end`: its record (when still in the frame in progress) says so.
    void BlitEnded(uint64_t end);
    void RecordBlitWord(uint32_t address, uint16_t value);
    void RecordIdle(uint64_t at, bool start);
    // After a CPU slice that began at cycle `sliceStart`: opens or closes the idle marker of a STOP.
    void FollowIdle(uint64_t sliceStart);
    void TraceInstruction(uint32_t pc);
    void RecordLineSlots(int line, const DmaSlots::Line& slots);
    void RecordDiskTransfer(uint64_t now, uint32_t startPointer, uint32_t words, bool writing,
                            const FloppyDrive* drive);
    void UpdateInstructionHook();

    MachineConfig config_;
    CustomStorageEntry* shadow_;
    DriveBoard* driveBoard_ = nullptr;
    std::vector<uint8_t> chip_;
    std::vector<uint8_t> slow_;
    std::vector<uint8_t> ranger_;
    std::vector<uint8_t> fast_;
    FastRamBoard fastBoard_;  // first in the autoconfig chain, before the drive board
    Gayle gayle_;             // answers on the AGA machine only
    IdePort ide_;             // answers on the A4000 and the A1200
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> extended_;
    std::vector<uint8_t> debugRom_;  // empty while the debug ROM is off
    // What the 68000 reads where nothing answers below the ROM (see MapMemory): zeros, never written.
    std::vector<uint8_t> openBus_ = std::vector<uint8_t>(M68000::kPageSize, 0);
    DebugResources resources_;
    uint32_t chipMask_ = 0;
    bool allWritten_ = true;
    std::array<uint8_t, M68000::kWrittenBlocks> marked_{};
    std::array<uint8_t, M68000::kWrittenBlocks> markedNow_{};
    bool allMarked_ = true;
    M68000 cpu_;
    bool overlay_ = true;

    Cia ciaA_, ciaB_;
    Paula paula_;
    Agnus agnus_;
    Copper copper_;
    Blitter blitter_;
    Denise denise_;
    Compositor compositor_;
    DisplayOptions displayOptions_;
    BlitVisMap blitVis_;
    std::unique_ptr<Agnus::LineFetch> fetch_ = std::make_unique<Agnus::LineFetch>();

    // What every 68000 bus cycle on the chip bus looks at, together in one cache line: among it the
    // line DisplaySlot looked at last (its first clock, the frame it belongs to, where its slots as they
    // were under slotLineVersion_ leave the next free one, and its number).
    alignas(64) uint64_t frameStart_ = 0;
    int64_t cpuCycleOffset_ = 0;  // CPU cycles minus twice the colour clock
    EventLog* events_ = nullptr;
    uint64_t slotLineStart_ = ~0ull;
    uint64_t slotLineFrame_ = ~0ull;
    const uint8_t* slotLineFreeAhead_ = nullptr;  // DmaSlots::FreeAhead of the line's slots
    uint32_t slotsVersion_ = 1;  // moves on with every change of what the lines' slots follow (lineSlots_)
    uint32_t slotLineVersion_ = 0;
    bool blitBusy_ = false;
    int slotLine_ = 0;
    uint64_t clock_ = 0;
    bool inCpu_ = false;
    bool internalStop_ = false;
    uint64_t lineEvent_ = 0;
    int lineEventLine_ = 0;
    uint64_t ciaTicks_ = 0;  // E-clock ticks the CIAs have been advanced to
    // Lazy counting: the clock of the last pass over the events (the CIAs as the world sees them),
    // and CiaEvent's answer, good until something changes the timers (stale: to be found again).
    uint64_t ciaShownAt_ = 0;
    mutable uint64_t ciaEvent_ = 0;
    mutable bool ciaEventStale_ = true;
    bool lazyCias_ = true;
    uint64_t blitEnd_ = 0;
    // The running blit on the bus: the slots before blitPos_ are decided, blitCycles_ of its
    // blitTotal_ cycles are done (each of blitCycleLength_ cycles per word uses the bus when its bit
    // of blitCycleBus_ is set). blitEnd_ is its end once it has ended and a lower bound before.
    uint64_t blitPos_ = 0;
    uint32_t blitCycles_ = 0;
    uint32_t blitTotal_ = 0;
    uint8_t blitCycleLength_ = 2;
    uint8_t blitCycleBus_ = 0;
    // BlitAcrossLine's answers, by the line's slots and the blit's cycle table: for each place in the
    // word a line is come in at (bit set in `known`), the cycles passed and the place left at.
    struct BlitLineRun {
        DmaSlots::Line slots{};
        uint8_t length = 0;
        uint8_t bus = 0;
        uint8_t known = 0;
        std::array<uint8_t, 4> cycles{};
        std::array<uint8_t, 4> phase{};
    };
    static constexpr int kBlitLineRuns = 8;
    std::array<BlitLineRun, kBlitLineRuns> blitLineRuns_{};
    int blitLineRunCount_ = 0;
    int blitLineRunLast_ = 0;    // the one answered from last
    int oldestBlitLineRun_ = 0;  // the next one to give way to a new kind
    // Its record in the log of the frame that began at blitRecordFrame_ (index, or -1 for none).
    int32_t blitRecord_ = -1;
    uint64_t blitRecordFrame_ = 0;
    // The slots the copper, the blitter and the 68000 have taken, around the clock now: each entry
    // the clock times 16 plus the DmaSlotUser, at the clock modulo the ring's size.
    static constexpr size_t kBookingRing = 1024;
    std::array<uint64_t, kBookingRing> bookings_{};
    static_assert(kBookingRing == M68000ChipView::kRingSize && kSlotFree == M68000ChipView::kFree &&
                  kSlotCpu == M68000ChipView::kCpu);
    bool cpuChipView_ = true;
    bool plainContention_ = false;
    // The slot owners of each line of the frame, built when first asked for and again after a change
    // of the registers they follow (which moves slotsVersion_ on).
    std::vector<DmaSlots::Line> lineSlots_ = std::vector<DmaSlots::Line>(kLinesPerFrame);
    // FreeAhead of each (kClocksPerLine a line, one line after the other: the view looks through two).
    std::vector<uint8_t> lineFreeAhead_ = std::vector<uint8_t>(size_t{kLinesPerFrame} * kClocksPerLine);
    std::vector<uint32_t> lineSlotsVersion_ = std::vector<uint32_t>(kLinesPerFrame, 0);
    // The line whose slots LookAhead found (-1 for none), its first clock, the version they were found
    // under and the line's version before.
    int lookAheadLine_ = -1;
    uint64_t lookAheadStart_ = 0;
    uint32_t lookAheadVersion_ = 0;
    uint32_t lookAheadWas_ = 0;
    int64_t lookAheadOffset_ = 0;  // cpuCycleOffset_ then
    // Whether something the lines' slots follow may have changed without moving slotsVersion_ on (the
    // sprites' state, a frame's start, a reset, a load, the disk's transfer starting) since the line
    // that last moved it on for the sprites.
    bool unseenSlotChange_ = true;
    std::vector<DmaSlots::LineDma> lineDma_ =
        std::vector<DmaSlots::LineDma>(kLinesPerFrame, DmaSlots::LineDma{.planes = -1});  // none built yet
    // What each line's slots were built from: the serial of the shared DMA, whether the line was
    // inside the window (bit 8) and the sprites that fetch on it (bits 0-7); kNoLineKey before any.
    static constexpr uint64_t kNoLineKey = ~0ull;
    std::vector<uint64_t> lineKey_ = std::vector<uint64_t>(kLinesPerFrame, kNoLineKey);
    static constexpr int kSharedLineDmas = 4;
    std::array<SharedLineDma, kSharedLineDmas> sharedDma_{};
    int sharedDmaNow_ = 0;              // the one found last, with what it was found under:
    uint64_t sharedDmaWrites_ = ~0ull;  // Agnus::SlotRegisterWrites
    uint16_t sharedDmaBplcon0_ = 0;
    bool sharedDmaTransfer_ = false;
    int oldestSharedDma_ = 0;  // the one to give up next
    uint32_t sharedDmaSerial_ = 0;
    // A frame has few kinds of line (outside the window or inside, the sprites' first line, lines with
    // a sprite or without): the slots of the last ones built, by their DMA.
    struct LineKind {
        DmaSlots::LineDma dma;
        DmaSlots::Line slots{}, freeAhead{};
    };
    static constexpr int kLineKinds = 8;
    std::array<LineKind, kLineKinds> lineKinds_{};
    int lineKindCount_ = 0;
    int oldestLineKind_ = 0;
    bool plainLineSlots_ = false;
    bool longFrame_ = true;

    std::array<FloppyDrive, kDrives> drives_{FloppyDrive(true), FloppyDrive(), FloppyDrive(), FloppyDrive()};
    DiskController disk_;
    std::array<bool, kDrives> writeActivity_{};
    uint64_t indexDone_ = 0;  // the last index pulse sent to CIA-B
    // NextIndexPulse's last answer (`next`), found at the clock `from` after the last pulse sent, with
    // the first whole revolution at or after that clock (`due`; kNever when no disk spins). It stands
    // for every clock up to `due` until a pulse is sent or the drives may have changed: a change of
    // CIA-B's port (selection, motor, steps), a reset, and anything the host did between two frames
    // (a disk inserted or ejected, a device bound, a state loaded) make it `valid` no longer.
    struct IndexMemo {
        bool valid = false;
        uint64_t from = 0;
        uint64_t indexDone = 0;
        uint64_t due = 0;
        uint64_t next = 0;
    };
    mutable IndexMemo indexMemo_;
    uint8_t lastPrb_ = 0xFF;
    bool lastSerialOut_ = false;

    // Keyboard: bytes waiting for the CIA, sent one at a time with the CPU's handshake between.
    std::deque<uint8_t> keyQueue_;
    bool keyAwaitingAck_ = false;
    uint64_t keyNext_ = 0;
    int resetKeys_ = 0;       // Ctrl, left Amiga, right Amiga held
    uint64_t busResets_ = 0;  // not saved: what the host saw run, never read by the machine

    std::array<uint16_t, 2> joyCounter_{};
    std::array<uint16_t, 2> joyDirections_{};
    std::array<bool, 2> fire_{};
    std::array<bool, 2> second_{};
    std::array<bool, 2> mouseMode_{{true, false}};

    void ComposePicture() const
    {
        compositor_.Compose(picture_.data());
        pictureBehind_ = false;
        ++picturesComposed_;
    }
    // Composed on demand from the compositor's last completed frame: behind while a frame ended
    // without its picture being asked for.
    mutable std::vector<uint32_t> picture_;
    mutable bool pictureBehind_ = false;
    mutable uint64_t picturesComposed_ = 0;

    bool cpuTrace_ = false;
    bool copperWriting_ = false;  // a register write in progress comes from the copper
    uint64_t copperTime_ = 0;     // the clock of the copper instruction last fetched
    uint32_t copperAddress_ = 0;
    uint8_t copperList_ = 1;  // the list the copper runs: 1 after COPJMP1 or the frame's start, 2 after COPJMP2
    bool idleOpen_ = false;   // an idle marker was opened by STOP and not yet closed
    uint64_t idleStopCycle_ = 0;
    uint64_t diskArmed_ = 0;  // when the disk transfer in progress was armed, and by whom
    uint32_t diskArmedPc_ = 0;
    bool diskArmedByCopper_ = false;
    uint8_t diskArmedDrive_ = 0;
    // A read was armed on a live drive that had not read its track yet (not kept in a save state: a
    // live drive's tracks are the device's, not the machine's).
    bool diskAwaitingTrack_ = false;

    struct OneShot {
        int status = kOneShotIdle;
        uint32_t address = 0;
        uint32_t budget = 0;
        uint32_t progress = 0;
        uint32_t stopAddress = 0;
    } oneShot_;

    DebugMonitor debug_;
    uint64_t beamDone_ = ~0ull;        // the clock of the last beam break taken
    bool debugStopRequested_ = false;  // a break found outside the CPU hooks (disk DMA)
    bool serialLineStop_ = false;
    bool serialLineStopped_ = false;
    bool parallelCapture_ = false;
    std::deque<uint8_t> parallelOut_;
    uint32_t diskSequence_ = 0;
};

}  // namespace vsl::builtin
