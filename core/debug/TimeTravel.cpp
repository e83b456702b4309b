#include "core/debug/TimeTravel.h"

#include <algorithm>
#include <limits>

namespace vsl::core {

namespace {

constexpr uint32_t kWholeFrame = std::numeric_limits<uint32_t>::max();
const char* const kNoHistory = "no frames are recorded yet; enable frame history";

}  // namespace

bool TimeTravel::Reachable(std::string& failure) const
{
    if (!ops.restoreFrameStart || !ops.frameRange || !ops.previousFrame || !ops.stepInstructions || !ops.readPosition) {
        failure = "reverse execution needs frame history and instruction stepping";
        return false;
    }
    uint64_t first = 0, last = 0;
    if (!ops.frameRange(first, last)) {
        failure = kNoHistory;
        return false;
    }
    return true;
}

bool TimeTravel::StartStepBack(std::string& failure)
{
    return Begin(false, {}, watches, failure);
}

bool TimeTravel::StartStepBack(const std::vector<WatchedRange>& watched, std::string& failure)
{
    return Begin(false, {}, watched, failure);
}

bool TimeTravel::StartReverseContinue(const std::vector<uint32_t>& addresses, const std::vector<WatchedRange>& watched,
                                      std::string& failure)
{
    if (addresses.empty() && watched.empty()) {
        failure = "no breakpoints to reverse-continue to";
        return false;
    }
    if (!watched.empty() && !ops.runWatchHit) {
        failure = "reverse-continue stops only at breakpoints; watchpoints are not followed backwards";
        return false;
    }
    return Begin(true, addresses, watched, failure);
}

bool TimeTravel::Begin(bool backToHit, const std::vector<uint32_t>& addresses, const std::vector<WatchedRange>& watched,
                       std::string& failure)
{
    if (Busy()) {
        failure = "a reverse move is already running";
        return false;
    }
    if (!Reachable(failure)) return false;
    TimePosition now;
    if (!ops.readPosition(now)) {
        failure = "cannot read where the machine stands";
        return false;
    }
    uint64_t first = 0, last = 0;
    ops.frameRange(first, last);
    if (now.frame < first || now.frame > last) {
        failure = "frame " + std::to_string(now.frame) + " is not in the recorded history (" + std::to_string(first) +
                  "-" + std::to_string(last) + ")";
        return false;
    }
    // The running frame's start is the recorded end of the frame before, filed under the counter the
    // machine shows while it runs.
    if (now.frame == first && now.cycles == 0) {
        failure = "no more reverse history";
        return false;
    }
    toHit = backToHit;
    targets = addresses;
    // The scans marked the accesses of other ranges: they are made again.
    if (watched != watches) {
        scans.clear();
        watches = watched;
    }
    origin = now;
    error.clear();
    reachedStart = false;
    stoppedAtWatch = false;
    uint64_t previous = 0;
    if (now.cycles == 0) {
        if (!ops.previousFrame(now.frame, previous) || !BeginFrame(previous, kWholeFrame)) {
            failure = "no more reverse history";
            return false;
        }
    } else if (!BeginFrame(now.frame, now.cycles)) {
        failure = "frame " + std::to_string(now.frame) + " is no longer in the recorded history";
        return false;
    }
    return true;
}

bool TimeTravel::BeginFrame(uint64_t f, uint32_t limit)
{
    uint64_t first = 0, last = 0;
    if (!ops.frameRange(first, last) || f < first || f > last) return false;
    scanFrame = f;
    scanLimit = limit;
    phase = Phase::Scanning;
    pointDue = false;
    watchDue = false;
    FrameScan& scan = scans[f];
    if (scan.complete || scan.reached >= limit) return true;
    // The replay point where the scan ends (the machine ran on from there): the scan goes on from it.
    if (pointKept && point.frame == f && !scan.points.empty() && scan.points.back().cycles == point.cycles &&
        scan.reached == point.cycles && ops.restorePoint(point))
        return true;
    // Scanned again from the frame's start: a scan is only ever made whole from there.
    scan = FrameScan();
    if (!ops.restoreFrameStart(f)) {
        scans.erase(f);
        return false;
    }
    return true;
}

bool TimeTravel::Keep(FrameScan& scan, const TimePosition& at)
{
    if (scan.points.empty() || at.cycles > scan.points.back().cycles)
        scan.points.push_back({at.cycles, at.pc, at.depth});
    scan.reached = at.cycles;
    // The place a run stopped at a watched access is the step's end: that point made the access.
    if (watchDue && scan.points.back().cycles == watchCycles) {
        watchDue = false;
        scan.points.back().watched = true;
        scan.points.back().watchAddress = watchAddress;
    }
    return at.cycles >= scanLimit;
}

void TimeTravel::NoteWatchHit()
{
    watchDue = false;
    uint32_t address = 0, size = 0;
    if (watches.empty() || !ops.runWatchHit || !ops.runWatchHit(address, size)) return;
    const auto range =
        std::find_if(watches.begin(), watches.end(), [&](const WatchedRange& r) { return r.Touches(address, size); });
    if (range == watches.end()) return;
    // The address told is inside the range, where the debugger looks for its watchpoint.
    address = std::max(address, range->address);
    TimePosition stand;
    if (!ops.readPosition(stand)) return;
    watchDue = true;
    watchCycles = stand.cycles;
    watchAddress = address;
}

bool TimeTravel::ScanSlice(std::chrono::steady_clock::time_point deadline)
{
    FrameScan& scan = scans[scanFrame];
    if (scan.complete || scan.reached >= scanLimit) return true;
    const bool keeping = ops.runKeepingSteps && (!ops.canKeepSteps || ops.canKeepSteps());
    do {
        for (int i = 0; i < kScanBatch; ++i) {
            TimePosition at;
            if (!ops.readPosition(at)) {
                Finish("cannot read where the machine stands");
                return false;
            }
            if (at.frame != scanFrame) {
                scan.complete = true;
                scan.reached = kWholeFrame;
                return true;
            }
            if (Keep(scan, at)) return true;
            if (pointDue) {
                pointDue = false;
                KeepPoint(at);
            }
            if (keeping) {
                // The places the steps passed are those a step at a time would stop at; where the run
                // ended (a frame's end, a watch) is read as a step's stop is. A scan up to where the
                // machine stood, or over a whole frame of known length, stops first a little before its
                // end, to keep the replay point there.
                uint32_t end = scanLimit;
                if (end == kWholeFrame && ops.frameCycles && !ops.frameCycles(scanFrame, end)) end = kWholeFrame;
                const bool point = ops.keepPoint && end != kWholeFrame && uint64_t{at.cycles} + kPointCycles < end;
                const uint32_t limit = point ? end - kPointCycles : scanLimit;
                const uint32_t runTo =
                    interruption != nullptr
                        ? uint32_t(std::min<uint64_t>(limit, uint64_t{at.cycles} + kPrepareRunCycles))
                        : limit;
                steps.clear();
                bool frameEnded = false;
                if (!ops.runKeepingSteps(runTo, steps, frameEnded)) {
                    Finish("replay failed after " + std::to_string(scan.points.size()) + " instructions");
                    return false;
                }
                NoteWatchHit();
                for (const TimePosition& step : steps) {
                    if (Keep(scan, step)) return true;
                }
                if (frameEnded) {
                    scan.complete = true;
                    scan.reached = kWholeFrame;
                    return true;
                }
                // Only where the run came to the place of the point: a run a breakpoint or a watch ended
                // on the way (a breakpoint in a loop ends every round of it) goes on to there first,
                // instead of keeping the machine's whole state at every stop.
                pointDue = point && !steps.empty() && steps.back().cycles >= limit;
                if (interruption != nullptr && (*interruption)()) return false;
                continue;
            }
            if (!ops.stepInstructions(1)) {
                Finish("replay failed after " + std::to_string(scan.points.size()) + " instructions");
                return false;
            }
            NoteWatchHit();
            if (interruption != nullptr && (*interruption)()) return false;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool TimeTravel::Decide()
{
    const FrameScan& scan = scans[scanFrame];
    // Points strictly before the limit; the point at the limit is where the move began.
    const auto end = std::lower_bound(scan.points.begin(), scan.points.end(), scanLimit,
                                      [](const Point& point, uint32_t cycles) { return point.cycles < cycles; });
    auto hit = end;
    bool watch = false;
    // The step from a point to the next made a watched access: the machine before it is a stop. The
    // point where the move began counts (the step to it may have made one), none after it.
    const auto last = end != scan.points.end() && end->cycles == scanLimit ? end + 1 : end;
    if (toHit) {
        for (auto it = end; it != scan.points.begin();) {
            --it;
            if (it + 1 < last && (it + 1)->watched) {
                hit = it;
                watch = true;
                watchStop = (it + 1)->watchAddress;
                break;
            }
            if (std::find(targets.begin(), targets.end(), it->pc) != targets.end()) {
                hit = it;
                break;
            }
        }
    } else if (end != scan.points.begin()) {
        hit = StepBackFrom(scan.points, end);
        // A step back over a watched access says so, as the step forward over it stops at the watch:
        // the debugger then sees the value the access changed go back.
        for (auto it = hit; it != end && it + 1 < last && !watch; ++it) {
            watch = (it + 1)->watched;
            watchStop = (it + 1)->watchAddress;
        }
    }
    if (hit != end) {
        if (!GoTo(scanFrame, static_cast<size_t>(hit - scan.points.begin()))) {
            Finish("replay of frame " + std::to_string(scanFrame) + " did not reach its point");
        } else {
            Finish("");
            stoppedAtWatch = watch;
        }
        return true;
    }
    uint64_t previous = 0;
    if (!ops.previousFrame(scanFrame, previous)) {
        if (!toHit) {
            Finish("no more reverse history");
            return true;
        }
        // Nothing earlier to run back to: the oldest recorded point, said so.
        reachedStart = true;
        Finish(GoTo(scanFrame, 0) ? "" : "replay of frame " + std::to_string(scanFrame) + " did not reach its start");
        return true;
    }
    if (!BeginFrame(previous, kWholeFrame)) {
        Finish("frame " + std::to_string(previous) + " is no longer in the recorded history");
        return true;
    }
    return false;
}

std::vector<TimeTravel::Point>::const_iterator TimeTravel::StepBackFrom(const std::vector<Point>& points,
                                                                        std::vector<Point>::const_iterator end)
{
    // A step forward runs through an interrupt its flow takes, so a step back from that flow passes
    // over the handler too; inside a handler (the run stopped there) it goes back through the
    // handler's own instructions, and from its first to where the flow was when the interrupt came.
    // An instruction an interrupt came before runs when its handler returns: its place before the
    // handler is where a step stands that came to it there (a frame's start, a stop), as forward.
    const uint32_t depth = end == points.end() ? UINT32_MAX : end->depth;
    for (auto it = end; it != points.begin();) {
        --it;
        if (it->depth > depth) continue;
        auto before = it;
        while (before != points.begin() && (before - 1)->depth > it->depth) --before;
        if (before != it && before != points.begin() && (before - 1)->depth == it->depth && (before - 1)->pc == it->pc)
            return before - 1;
        return it;
    }
    return end;
}

bool TimeTravel::GoTo(uint64_t f, size_t index)
{
    const FrameScan& scan = scans[f];
    if (index >= scan.points.size()) return false;
    const uint32_t wanted = scan.points[index].cycles;
    // From the replay point when it lies in this frame at or before the target, else from the frame's
    // start, keeping a point a few steps before the target on the way.
    const bool fromPoint =
        pointKept && point.frame == f && point.cycles <= wanted && ops.restorePoint && ops.restorePoint(point);
    if (!fromPoint && !ops.restoreFrameStart(f)) return false;
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    size_t pointAt = !fromPoint && ops.keepPoint && index > kPointSteps ? index - kPointSteps : kNone;
    // A breakpoint on the way ends a run early; the next run goes on from there.
    for (size_t runs = 0; runs <= index + 2; ++runs) {
        TimePosition at;
        if (!ops.readPosition(at) || at.frame != f) return false;
        const auto reached =
            std::lower_bound(scan.points.begin(), scan.points.end(), at.cycles,
                             [](const Point& point, uint32_t cycles) { return point.cycles < cycles; });
        const size_t done = static_cast<size_t>(reached - scan.points.begin());
        const bool onPoint = reached != scan.points.end() && reached->cycles == at.cycles;
        if (pointAt != kNone && done >= pointAt) {
            if (done == pointAt && onPoint) KeepPoint(at);
            pointAt = kNone;
        }
        if (at.cycles == wanted) return true;
        if (at.cycles > wanted) return false;
        if (!onPoint || done >= index) return false;
        const size_t to = pointAt != kNone ? pointAt : index;
        if (!ops.stepInstructions(static_cast<uint32_t>(to - done))) return false;
    }
    return false;
}

void TimeTravel::KeepPoint(const TimePosition& at)
{
    pointKept = ops.keepPoint && ops.keepPoint(at);
    if (pointKept) point = at;
}

bool TimeTravel::Continue(std::chrono::microseconds budget)
{
    if (phase == Phase::Idle) return true;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        if (phase == Phase::Idle) return true;
        if (!ScanSlice(deadline)) return phase == Phase::Idle;
        if (Decide()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

void TimeTravel::Finish(const std::string& failure)
{
    phase = Phase::Idle;
    error = failure;
    if (failure.empty()) return;
    // A move that found nothing goes back to where it began, as far as the history allows.
    if (origin.cycles == 0) {
        ops.restoreFrameStart(origin.frame);
        return;
    }
    auto scan = scans.find(origin.frame);
    if (scan == scans.end()) return;
    const auto at = std::lower_bound(scan->second.points.begin(), scan->second.points.end(), origin.cycles,
                                     [](const Point& point, uint32_t cycles) { return point.cycles < cycles; });
    if (at != scan->second.points.end() && at->cycles == origin.cycles)
        GoTo(origin.frame, static_cast<size_t>(at - scan->second.points.begin()));
}

void TimeTravel::Cancel()
{
    if (!Busy()) return;
    Finish("the reverse move was interrupted");
}

void TimeTravel::Forget()
{
    if (Busy()) return;
    scans.clear();
    ForgetPoint();
}

void TimeTravel::RunningOn()
{
    if (Busy()) return;
    TimePosition here;
    const auto scan =
        ops.keepPoint && ops.restorePoint && ops.readPosition && ops.readPosition(here) && here.cycles != 0
            ? scans.find(here.frame)
            : scans.end();
    // Only a scan that passed here (a place of it is where the machine stands) describes the frame so far.
    const auto end = scan == scans.end()
                         ? std::vector<Point>::iterator()
                         : std::upper_bound(scan->second.points.begin(), scan->second.points.end(), here.cycles,
                                            [](uint32_t cycles, const Point& p) { return cycles < p.cycles; });
    if (scan == scans.end() || end == scan->second.points.begin() || (end - 1)->cycles != here.cycles ||
        (end - 1)->pc != here.pc || (end - 1)->depth != here.depth) {
        Forget();
        return;
    }
    // The frames after this one are run anew.
    scans.erase(std::next(scan), scans.end());
    FrameScan& kept = scan->second;
    kept.points.erase(end, kept.points.end());
    kept.complete = false;
    kept.reached = here.cycles;
    pointDue = false;
    KeepPoint(here);
    if (!pointKept) Forget();
}

bool TimeTravel::PrepareStepBack(const std::vector<WatchedRange>& watched, const std::function<bool()>& interrupted)
{
    leftElsewhere = false;
    if (Busy() || !ops.keepPoint || !ops.restorePoint) return false;
    std::string failure;
    TimePosition here;
    if (!Reachable(failure) || !ops.readPosition(here) || here.cycles == 0) return false;
    const auto known = scans.find(here.frame);
    if (watched == watches && known != scans.end() && (known->second.complete || known->second.reached >= here.cycles))
        return true;
    // A run on from a place the scan passed kept the point there, and the scan goes on from it: over a
    // short way in one run, which nothing waits behind for long; a longer one is left to the step back,
    // since keeping the machine's state here would take the place of that point.
    const bool fromPoint = watched == watches && pointKept && point.frame == here.frame && known != scans.end() &&
                           !known->second.points.empty() && known->second.points.back().cycles == point.cycles &&
                           known->second.reached == point.cycles && point.cycles < here.cycles;
    if (fromPoint && here.cycles - point.cycles > kPrepareRunCycles) return false;
    // The last move's answers stay what they were: GDB may still ask about them.
    const std::string lastError = error;
    const bool lastReachedStart = reachedStart, lastStoppedAtWatch = stoppedAtWatch;
    const uint32_t lastWatchStop = watchStop;
    // Whatever road the preparation took, the machine is to stand where it stood when it ends: the
    // debugger is then told of the stop and reads the registers there.
    const auto end = [&](bool prepared) {
        phase = Phase::Idle;
        interruption = nullptr;
        error = lastError;
        reachedStart = lastReachedStart;
        stoppedAtWatch = lastStoppedAtWatch;
        watchStop = lastWatchStop;
        leftElsewhere = !prepared && !PutBack(here);
        return prepared;
    };
    // Else the machine as it stands, to come back to at once when something wants the machine.
    if (!fromPoint) {
        KeepPoint(here);
        if (!pointKept) return false;
    }
    if (!Begin(false, {}, watched, failure)) return end(false);
    interruption = &interrupted;
    while (phase == Phase::Scanning) {
        if (ScanSlice(std::chrono::steady_clock::time_point::max())) break;
        if (phase != Phase::Scanning) break;
        // Not scanned this far: the scan is made again from the frame's start when wanted, and the
        // state kept puts the machine back at once.
        if (pointKept && point.frame == here.frame && point.cycles == here.cycles) return end(false);
        // The point near here replaced the state kept: the short rest of the way brings the machine back.
        interruption = nullptr;
    }
    // A replay that failed left the machine where it stopped, and one may have come elsewhere (past
    // here, say): only a scan that stands here again is a preparation.
    return end(phase == Phase::Scanning && Stands(here, true));
}

bool TimeTravel::Stands(const TimePosition& here, bool depth) const
{
    TimePosition at;
    return ops.readPosition(at) && at.frame == here.frame && at.cycles == here.cycles && at.pc == here.pc &&
           (!depth || at.depth == here.depth);
}

bool TimeTravel::PutBack(const TimePosition& here)
{
    // The same moment of the same frame is the same machine: the depth a live run left may be one
    // that a replay from the frame's start counts anew.
    if (Stands(here, false)) return true;
    // The state kept of it, while the preparation still holds that.
    if (pointKept && point.frame == here.frame && point.cycles == here.cycles && ops.restorePoint(here) &&
        Stands(here, false))
        return true;
    // Else the run there again: along the scan's points when they reach here, else a step at a time
    // from the replay point before here or from the frame's start.
    const auto scan = scans.find(here.frame);
    if (scan != scans.end()) {
        const auto& points = scan->second.points;
        const auto at = std::lower_bound(points.begin(), points.end(), here.cycles,
                                         [](const Point& p, uint32_t cycles) { return p.cycles < cycles; });
        if (at != points.end() && at->cycles == here.cycles &&
            GoTo(here.frame, static_cast<size_t>(at - points.begin())) && Stands(here, false))
            return true;
    }
    const bool fromPoint =
        pointKept && point.frame == here.frame && point.cycles < here.cycles && ops.restorePoint(point);
    if (!fromPoint && !ops.restoreFrameStart(here.frame)) return false;
    // Every step takes cycles: no more steps than cycles lie between.
    for (uint32_t step = 0; step <= here.cycles; ++step) {
        TimePosition at;
        if (!ops.readPosition(at) || at.frame != here.frame || at.cycles >= here.cycles) break;
        if (!ops.stepInstructions(1)) return false;
    }
    return Stands(here, false);
}

void TimeTravel::ForgetPoint()
{
    if (Busy()) return;
    pointKept = false;
    pointDue = false;
}

}  // namespace vsl::core
