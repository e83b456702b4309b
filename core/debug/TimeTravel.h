#pragma once
// Reverse execution over the frame history: stepping back one instruction and running back to the
// previous hit of a breakpoint or to before the previous access a watchpoint watches. The machine cannot run backwards, so a backward move restores the
// recorded start of a frame and runs forward to the wanted point. A point is a frame and the machine
// cycles from that frame's start, which every replay of the frame meets again between the same two
// instructions; a scan walks a frame one instruction at a time and keeps each point it passes (and
// the PC there), so later moves in that frame go straight to their point in one run.
//
// The work goes in slices: Start* sets a move up, Continue runs it for at most a budget and answers
// whether it has finished, so a long reverse continue never holds the interface; Cancel puts the
// machine back where the move began. The scans and the held position are forgotten when the machine
// runs forward again (Forget). One thread at a time: the one that holds the machine.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

struct TimePosition {
    uint64_t frame = 0;   // the recorded frame whose start the running frame began at
    uint32_t cycles = 0;  // machine cycles since that frame's start
    uint32_t pc = 0;
    // The interrupt handlers entered since the frame's start that the CPU is still in.
    uint32_t depth = 0;
};

struct TimeTravelOps {
    // Puts the machine at the recorded start of a frame; false when the history no longer holds it.
    std::function<bool(uint64_t frame)> restoreFrameStart;
    // The recorded frames whose start can be restored.
    std::function<bool(uint64_t& first, uint64_t& last)> frameRange;
    // The recorded frame before a recorded one (frame numbers may skip); false for the first.
    std::function<bool(uint64_t frame, uint64_t& previous)> previousFrame;
    // Runs count steps (fewer when a breakpoint stops it); false when it cannot. A step is one
    // instruction or the entry into an interrupt handler, whose instructions are steps of their own.
    std::function<bool(uint32_t count)> stepInstructions;
    // Where the machine stands now.
    std::function<bool(TimePosition& position)> readPosition;
    // Optional, for a machine that can keep its steps' places as it runs: runs on from where the
    // machine stands, taking steps as stepInstructions does, until the first step at or past `limit`
    // cycles into the frame (a breakpoint or a watch may end the run sooner), and adds each step's
    // position to `steps` (frame left 0) as readPosition would have read it had the machine stopped
    // there; false when it cannot. A run that reached the frame's end says so in `frameEnded` (the
    // machine then stands at the end, which is not run: only a restore follows). A scan then runs the
    // frame in one go instead of a step at a time.
    std::function<bool(uint32_t limit, std::vector<TimePosition>& steps, bool& frameEnded)> runKeepingSteps;
    // Whether runKeepingSteps can run now (the machine loaded may keep no places); none: it always can.
    std::function<bool()> canKeepSteps;
    // Optional, both or neither: keeps the machine's state of this moment as the replay point (one at a
    // time; `at` is where the machine stands), and puts the machine back at the point kept at `at`;
    // false when it cannot (nothing changed). A move keeps a point a little before where it lands, so
    // that the moves after it in that frame run from there instead of from the frame's start.
    std::function<bool(const TimePosition& at)> keepPoint;
    std::function<bool(const TimePosition& at)> restorePoint;
    // Optional: the cycles from a recorded frame's start to the start of the recorded frame after it;
    // false when not known. A scan of a whole frame then keeps the replay point near its end too.
    std::function<bool(uint64_t frame, uint32_t& cycles)> frameCycles;
    // Optional: whether the last run (stepInstructions or runKeepingSteps) ended because a watchpoint
    // saw an access in its last step, and the address accessed; the machine then stands just after
    // that step. A reverse continue follows the watches only with it.
    std::function<bool(uint32_t& address, uint32_t& size)> runWatchHit;
};

// An address range whose accesses a reverse continue runs back to (a watchpoint's).
struct WatchedRange {
    uint32_t address = 0;
    uint32_t size = 1;
    bool operator==(const WatchedRange&) const = default;
    // Whether an access of `bytes` bytes at `at` touches the range.
    bool Touches(uint32_t at, uint32_t bytes) const
    {
        return uint64_t{at} + std::max(bytes, 1u) > address && at < uint64_t{address} + size;
    }
};

class TimeTravel {
public:
    void Init(TimeTravelOps travelOps) { ops = std::move(travelOps); }

    // Whether reverse execution can work now; the error says why not.
    bool Reachable(std::string& error) const;
    // Set up a move back from where the machine stands; false (nothing moved) with the reason.
    bool StartStepBack(std::string& error);
    // The same, saying (StoppedAtWatch) when the step back undid an access of one of the watched ranges.
    bool StartStepBack(const std::vector<WatchedRange>& watched, std::string& error);
    // Back to the latest earlier point where the PC is one of the addresses, or to the machine before
    // the latest earlier access of one of the watched ranges, whichever came later.
    bool StartReverseContinue(const std::vector<uint32_t>& addresses, const std::vector<WatchedRange>& watched,
                              std::string& error);
    // Runs the move for at most budget; true once it has finished (see Error and ReachedStart).
    bool Continue(std::chrono::microseconds budget);
    bool Busy() const { return phase != Phase::Idle; }
    // After a finished move: empty when it arrived, else why not (the machine is then back where the
    // move began, or, when a replay failed, wherever it stopped).
    const std::string& Error() const { return error; }
    // The reverse continue found no hit and stopped at the oldest recorded point.
    bool ReachedStart() const { return reachedStart; }
    // The move stopped before a watched access (a reverse continue), or stepped back over one; the
    // address accessed.
    bool StoppedAtWatch(uint32_t& address) const
    {
        address = watchStop;
        return stoppedAtWatch;
    }
    // Abandons a move in progress and puts the machine back where it began.
    void Cancel();
    // The machine ran forward: the scans no longer describe it.
    void Forget();
    // The machine is about to run on from where it stands. What the scan of its frame holds up to here,
    // and the scans of the frames before it, stay its past; a replay point is kept here, so that the
    // next move in this frame runs its scan on from here (a breakpoint a little further on, say)
    // instead of from the frame's start. Without a scan that reaches here, or a point, it forgets all.
    void RunningOn();
    // The machine stepped forward: the replay point is dropped (the scans still describe the past).
    void ForgetPoint();
    // While nothing else wants the machine: scans the frame it stands in up to where it stands, as a
    // step back from here begins, so that the step back, when it comes, runs only from the replay
    // point near here. The machine's state is kept first and the scan goes in short runs, each
    // followed by `interrupted`: when that says yes, the kept state is put back at once (or, once the
    // scan has kept its point near here instead, the short rest of the way is run). Whatever road it
    // took (a replay that failed or came elsewhere too), the machine is put back where it stood, and
    // the last move's results are as they were. True when the frame is scanned up to here (done
    // before, or now).
    bool PrepareStepBack(const std::vector<WatchedRange>& watched, const std::function<bool()>& interrupted);
    // After PrepareStepBack: the machine could not be put back where it stood (neither the state kept
    // of it nor a run there again brought it back), and stands elsewhere.
    bool LeftElsewhere() const { return leftElsewhere; }

    // Instructions run per scan slice before the clock is read again.
    static constexpr int kScanBatch = 64;
    // A scan up to where the machine stood keeps the replay point this many cycles before it; a run
    // from a frame's start to a point of its scan keeps it this many steps before the point.
    static constexpr uint32_t kPointCycles = 1024;
    static constexpr size_t kPointSteps = 64;
    // The longest run of a preparing scan between two looks at whether it is wanted.
    static constexpr uint32_t kPrepareRunCycles = 8192;

private:
    enum class Phase { Idle, Scanning };
    struct Point {
        uint32_t cycles = 0;
        uint32_t pc = 0;
        uint32_t depth = 0;  // interrupt handlers the CPU is in there (TimePosition)
        // The step that ended here made an access a watched range holds, at this address.
        bool watched = false;
        uint32_t watchAddress = 0;
    };
    // The point a step back from `end` lands on within the scan (`end` itself when none).
    static std::vector<Point>::const_iterator StepBackFrom(const std::vector<Point>& points,
                                                           std::vector<Point>::const_iterator end);
    // The points of one frame from its start, as far as a scan got.
    struct FrameScan {
        std::vector<Point> points;
        bool complete = false;  // the scan reached the frame's end
        uint32_t reached = 0;   // every point below these cycles is in points
    };

    bool Begin(bool backToHit, const std::vector<uint32_t>& addresses, const std::vector<WatchedRange>& watched,
               std::string& failure);
    // Starts scanning frame f up to limit cycles (all of it for UINT32_MAX), from where its scan
    // ends when the replay point stands there, else from the frame's start; false when the frame is
    // out of reach.
    bool BeginFrame(uint64_t f, uint32_t limit);
    // One slice of the scan; true when the frame is scanned up to the limit.
    bool ScanSlice(std::chrono::steady_clock::time_point deadline);
    // Adds a place the scan passed; true when it is at or past the limit.
    bool Keep(FrameScan& scan, const TimePosition& at);
    // After a run: notes where the machine stands when a watched range saw its last step's access, so
    // that Keep marks the point there.
    void NoteWatchHit();
    // With frame `scanFrame` scanned: a target found and reached, or the next frame back set up.
    bool Decide();
    // Puts the machine at the index-th point of a scanned frame.
    bool GoTo(uint64_t f, size_t index);
    // Whether the machine stands at `here`: its frame, cycles and PC, and its depth too when `depth`.
    bool Stands(const TimePosition& here, bool depth) const;
    // Puts the machine back at `here`, where a preparation began; false when nothing brought it there.
    bool PutBack(const TimePosition& here);
    // Keeps the replay point where the machine stands (`at`), or forgets it when that fails.
    void KeepPoint(const TimePosition& at);
    void Finish(const std::string& failure);

    TimeTravelOps ops;
    std::map<uint64_t, FrameScan> scans;
    Phase phase = Phase::Idle;
    bool toHit = false;
    std::vector<uint32_t> targets;
    // The ranges the scans marked the accesses of; scans made with other ranges are made again.
    std::vector<WatchedRange> watches;
    bool watchDue = false;  // the scan's last run ended at a watched access, at these cycles
    uint32_t watchCycles = 0;
    uint32_t watchAddress = 0;
    bool stoppedAtWatch = false;
    uint32_t watchStop = 0;
    TimePosition origin;
    uint64_t scanFrame = 0;
    uint32_t scanLimit = 0;
    std::string error;
    bool reachedStart = false;
    std::vector<TimePosition> steps;  // the places of the last run that kept them
    // The replay point: where it was kept, while it is.
    bool pointKept = false;
    TimePosition point;
    bool pointDue = false;  // the scan's run stopped where the point is to be kept
    // While a scan prepares a step back: asked after each of its runs, which it keeps short.
    const std::function<bool()>* interruption = nullptr;
    bool leftElsewhere = false;  // the last preparation could not put the machine back
};

}  // namespace vsl::core
