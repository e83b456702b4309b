#pragma once
// Watches the program a run request started for the machine going down under it: a RESET the machine's
// CPU runs after the start (the way of a reboot: a guru's and a Software Failure's end in one, as a
// program's own ColdReboot does; a boot runs none) is the run's failure, said once. A count that goes
// down is another machine started since: the watch ends without a word.
//
// UI thread only; fed once a frame.

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core {

class RunCrashWatch {
public:
    // A run request's program was started on a machine that has run `resets` RESET instructions.
    void Start(uint64_t requestId, uint64_t resets);
    void Stop() { m_active = false; }
    bool Active() const { return m_active; }
    uint64_t RequestId() const { return m_requestId; }
    // Once a frame with the machine's RESET count: the sentence that reports the crash, the first time
    // the machine resets after the start (the watch then stops).
    std::optional<std::string> Update(uint64_t resets);

private:
    bool m_active = false;
    uint64_t m_requestId = 0;
    uint64_t m_resets = 0;
};

}  // namespace vsl::core
