#pragma once
// The outcome of one kit command: whether it ran, how it ended, what it printed and reported.
//
// Threading: a plain value, moved between the worker and the UI thread.

#include "zevrok/ZevrokIssue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokKitResult {
    bool ran = false;
    bool timedOut = false;
    int32_t exitCode = -1;
    // The last of what it printed on standard output and standard error (ZevrokOutputTail).
    std::string output;
    std::string errors;
    nlohmann::json report;
    std::vector<ZevrokIssue> issues;
    double seconds = 0;

    // Ran, was not stopped, exited 0, and no issue has level "block".
    bool Ok() const;
};

}  // namespace vsl::core
