#pragma once
// The desktop's chooser for the host paths file operations ask for (a folder, several files, one
// file, a file name to save under), run as a child process: zenity, else kdialog. Blocks the calling
// thread until the user closes it; the program runs it as a background task. When neither program
// can be started the result says so and the caller offers its own small path dialog.
//
// Tests replace the chooser with a hook that answers at once.
//
// Threading: any thread, one chooser at a time. The hook is process-wide and not synchronised: set
// it while no chooser runs.

#include "app/services/CancelToken.h"
#include "core/disk/HostPathChooser.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct HostPathDialogResult {
    core::HostPathAnswer answer;
    bool unavailable = false;  // no chooser program could be started
};

class HostPathDialog {
public:
    using Hook = std::function<core::HostPathAnswer(const core::HostPathRequest& request)>;

    static HostPathDialogResult Run(const core::HostPathRequest& request, core::CancelToken* cancel = nullptr);
    // Replaces the chooser; an empty hook restores it.
    static void SetHook(Hook hook);
    static bool HasHook();
    // The command lines tried in order for a request.
    static std::vector<std::vector<std::string>> Commands(const core::HostPathRequest& request);
};

}  // namespace vsl::ui
