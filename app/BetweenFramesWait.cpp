#include "app/BetweenFramesWait.h"

#include <algorithm>

namespace vsl::core {

BetweenFramesWait::Result BetweenFramesWait::Run(const Steps& steps, double seconds)
{
    Result result;
    result.asked = seconds;
    const double start = steps.now();
    double end = start + seconds;
    bool waitFirst = true;
    for (;;) {
        const double left = end - steps.now();
        if (left <= 0.0) break;
        if (waitFirst) steps.wait(left);
        const double now = steps.now();
        const auto budget = std::min(kTurnBudget, std::chrono::duration_cast<std::chrono::microseconds>(
                                                      std::chrono::duration<double>(std::max(0.0, end - now))));
        const Turn turn = steps.serve(budget);
        if (turn == Turn::NotOurs) break;
        if (result.answeredTurns++ == 0) {
            end = std::min(end, now + kAfterCallSeconds);
            result.asked = end - start;
        }
        // Calls still waiting were announced already: their wake-ups will not come again.
        waitFirst = turn == Turn::Answered;
    }
    result.seconds = steps.now() - start;
    return result;
}

}  // namespace vsl::core
