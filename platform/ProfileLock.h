#pragma once
// Marks a profile folder as in use by this process, so that a second instance started on the same
// folder does not run beside the first and overwrite its settings and layouts at exit.
//
// The mark is an advisory lock (flock) on a file in the folder, holding the owner's process id. The
// kernel drops the lock when the process ends, however it ends, so a crashed run never leaves the
// folder locked; the file itself stays. The descriptor is not inherited by child processes.

#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>

namespace vsl::platform {

class ProfileLock {
public:
    // The lock file's name inside the profile folder.
    static constexpr const char* kFileName = "vislanto.lock";

    // Takes the folder's lock. False when another open lock holds it (holderPid then names its
    // process, 0 when the file does not say) or when the file cannot be opened (error says why).
    bool Acquire(const std::filesystem::path& folder, int& holderPid, std::string& error);
    bool IsHeld() const { return m_fd.IsValid(); }

private:
    UniqueFd m_fd;
};

}  // namespace vsl::platform
