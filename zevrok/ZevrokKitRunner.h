#pragma once
// Runs one command of a kit as a Python child program: in a fresh private run folder of its own,
// with the report path as its last argument, the kit's environment (ZevrokKitEnvironment), no
// input and a time limit. It is done when the child ends, and then (or at the time limit) everything
// it started is ended with it, also what left its process group; its output is kept as a bounded
// tail of each stream. The run
// folder is removed afterwards, whatever happened. Only a script inside the kit's folder is run.
//
// Threading: blocks its caller (a kit job's worker) until the child has ended; a watchdog thread of
// its own ends it at the time-out, and another thread may cancel it through `subprocess`.

#include "app/services/Subprocess.h"
#include "zevrok/ZevrokKitInfo.h"
#include "zevrok/ZevrokKitResult.h"
#include "zevrok/ZevrokTools.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// `scratch` is where the run folder is made (ZevrokScratchDir of no document when empty); a null
// `subprocess` runs the child on a handle of the runner's own. Once `stop` is set the command is
// ended, whenever that happens, and reported as stopped.
ZevrokKitResult ZevrokRunKit(const ZevrokKitInfo& kit, const ZevrokTools& tools, const std::string& command,
                             const std::vector<std::string>& extra, int32_t timeoutMs, Subprocess* subprocess,
                             const std::string& scratch, const std::atomic<bool>* stop = nullptr);

}  // namespace vsl::core
