#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to end the program the way its own Exit does, so that a
// desktop closing the program (or Ctrl+C in its terminal) keeps the layout and settings and leaves
// no temporary files. A signal handler may do almost nothing: it notes the signal and writes a byte
// into a pipe, and a thread of its own wakes the caller's loop. A second signal while the first is
// being handled ends the process at once.
//
// Threading: install and stop from the main thread; Requested() from any thread.

#include <functional>

namespace vsl::platform {

class TerminationSignals {
public:
    TerminationSignals() = delete;

    // Installs the handlers; `wake` runs on the watcher thread whenever a signal has arrived.
    static bool Install(std::function<void()> wake);
    // Ends the watcher thread and waits for it, so that `wake` never runs again (call it before
    // what `wake` reaches goes away). The handlers stay: a signal during the last saves is still
    // noted rather than ending the process half-way. Harmless when not installed or already stopped;
    // an exit that skips it stops the watcher as the process ends.
    static void StopWatching();
    // The signal that asked for the end, or 0.
    static int Requested();
};

}  // namespace vsl::platform
