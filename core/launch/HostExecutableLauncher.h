#pragma once
// The fast compile-and-run launch: an Amiga program (a HUNK executable) that was just built on the
// host starts on the emulated machine straight from its host folder. The launcher checks the file,
// makes a small boot folder whose "S/startup-sequence" runs the program from DH1, and describes the
// launch as a profile: DH0 is that boot folder (writable), DH1 the program's own folder (read-only).
//
// Stateless; any thread (it touches only the files it is given).

#include "core/launch/EmulatorLaunchProfile.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vsl::core {

struct HostExecutableLaunchFiles {
    std::filesystem::path program;          // weakly canonical
    std::filesystem::path programFolder;    // its parent: DH1
    std::filesystem::path workspace;        // as the caller gave it
    std::filesystem::path bootFolder;       // workspace/dh0: DH0
    std::filesystem::path startupSequence;  // bootFolder/S/startup-sequence
    EmulatorLaunchProfile profile;
};

class HostExecutableLauncher {
public:
    // Whether the host file may be launched; false with one sentence in error (cleared first).
    static bool ValidateHunk(const std::filesystem::path& program, std::string& error);
    // The script that runs the program from DH1: "DH1:<name>" in double quotes and a line feed, then
    // "CD DH1:" and a line feed, so that the shell ends with one prompt in the program's folder. The
    // name is the one the guest reads (ISO 8859-1), not the host's UTF-8.
    static std::string BuildStartupSequence(const std::string& programName);
    // After the program took the machine down: the boot folder of `workspace` no longer starts it, so
    // the reboot that follows comes up without running it again. False with the reason.
    static bool RetireStartupSequence(const std::filesystem::path& workspace, std::string& error);
    // Checks the program, makes workspace/dh0/S, writes the startup-sequence and describes the
    // launch; empty with one sentence in error. An existing boot folder is reused as it is.
    static std::optional<HostExecutableLaunchFiles> Prepare(const std::filesystem::path& program,
                                                            const std::filesystem::path& workspace, std::string& error);
};

}  // namespace vsl::core
