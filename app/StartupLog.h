#pragma once
// Keeps the log lines written before the application exists (start-up, command line, core check),
// so that the log window shows every line of the session. main installs it first thing; the
// application takes the kept lines when it registers its own observer.
//
// Threading: only the main thread logs before the application exists; the lock still guards the
// kept lines. At most 10,000 lines are kept, the oldest dropped first.

#include "app/services/Logger.h"

#include <functional>
#include <string>

namespace vsl::core {

class StartupLog {
public:
    // Makes the logger's observer keep every line.
    static void Install();
    // Hands every kept line, oldest first, to sink and forgets them.
    static void DrainInto(const std::function<void(LogLevel, const std::string&)>& sink);
};

}  // namespace vsl::core
