#pragma once
// The tools a kit runs with: the Python interpreter and the folder of compressor programs, and the
// versions this computer really has of Python, its lz4 module and the salvador compressor (data
// packed with another version would not be the bytes the production's build writes).
//
// Threading: ZevrokProbeTools blocks its caller while the children run (each for at most its time
// limit): call it from a worker, never from the interface thread.

#include <string>

namespace vsl::core {

struct ZevrokTools {
    std::string python;    // empty: "python" from the search path
    std::string toolsDir;  // empty: none

    bool operator==(const ZevrokTools&) const = default;
};

struct ZevrokToolVersions {
    bool ok = false;
    std::string python;
    std::string lz4;
    std::string salvador;
    std::string error;
};

// The interpreter as run: the configured one, or "python".
std::string ZevrokPythonOf(const ZevrokTools& tools);

// Asks Python for its version and its lz4 module's, and salvador in the tools folder for its own;
// a probe that runs past timeLimitMs is ended and counts as failed.
ZevrokToolVersions ZevrokProbeTools(const ZevrokTools& tools, int timeLimitMs = 15000);

}  // namespace vsl::core
