#pragma once
// The host loop's wait between two frames, with the tool calls that arrive during it answered as
// they come instead of at the next frame's start. A call's arrival wakes the wait (the servers post
// an event); the application answers what may run between frames and the wait goes on to its end,
// so the frames keep their pace however many calls come. Any other wake (input, a window change, a
// call that needs the frame, a GDB packet) ends the wait as before. Once a call was answered the wait
// ends within one 60 Hz frame, so the window shows the calls soon also while the machine is paused.
//
// UI thread only; no window calls of its own, so the rules are tested without a window.

#include <chrono>
#include <functional>

namespace vsl::core {

class BetweenFramesWait {
public:
    // What one turn of serving found.
    enum class Turn {
        NotOurs,   // nothing for the wait to answer: an event, a time-out, a call that needs the frame
        Answered,  // every call that may run here is answered (or the wake was one of an answered call)
        More,      // calls that may run here still wait (the turn's time ran out)
    };

    struct Steps {
        std::function<double()> now;               // seconds, a steady clock
        std::function<void(double seconds)> wait;  // waits for events at most that long
        std::function<Turn(std::chrono::microseconds budget)> serve;
    };

    struct Result {
        double asked = 0.0;    // the wait it turned out to be: shorter once calls were answered
        double seconds = 0.0;  // how long it lasted
        int answeredTurns = 0;
    };

    // The longest one turn of serving runs before the wait looks at its clock again.
    static constexpr std::chrono::microseconds kTurnBudget{2000};
    // After the first call answered, the wait lasts at most this much longer.
    static constexpr double kAfterCallSeconds = 1.0 / 60.0;

    // Waits up to `seconds`, answering calls as they arrive; tell FramePacer::Waited the result's
    // asked and seconds.
    static Result Run(const Steps& steps, double seconds);
};

}  // namespace vsl::core
