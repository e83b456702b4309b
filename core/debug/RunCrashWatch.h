#pragma once
// Watches the program a run request started for the machine going down under it, said once:
// - a RESET the machine's CPU runs after the start (the way of a reboot: a guru's and a Software
//   Failure's end in one, as a program's own ColdReboot does; a boot runs none);
// - an address error or an illegal instruction the CPU takes in user mode after the start (a task's
//   such fault is answered by the guest's alert, a guru or a Software Failure, which may hang the
//   machine with no reset at all).
// A count that goes down is another machine started since: the watch ends without a word.
//
// UI thread only; fed once a frame.

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core {

class RunCrashWatch {
public:
    // What the machine's CPU has counted so far.
    struct Counts {
        uint64_t resets = 0;
        uint64_t faults = 0;
    };
    // A run request's program was started on a machine with these counts.
    void Start(uint64_t requestId, Counts counts);
    void Stop() { m_active = false; }
    bool Active() const { return m_active; }
    uint64_t RequestId() const { return m_requestId; }
    // Once a frame with the machine's counts: the sentence that reports the crash, the first time the
    // machine resets or faults after the start (the watch then stops).
    std::optional<std::string> Update(Counts counts);

private:
    bool m_active = false;
    uint64_t m_requestId = 0;
    Counts m_counts;
};

}  // namespace vsl::core
