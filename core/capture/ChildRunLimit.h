#pragma once
// Runs a program through a Subprocess and cancels it (with its process tree) when it outlives a
// time limit. Blocks the calling thread for at most about timeoutMs; no thread outlives the call.

#include "app/services/Subprocess.h"

#include <string>
#include <vector>

namespace vsl::core {

int RunWithTimeout(Subprocess& subprocess, const std::vector<std::string>& arguments,
                   const Subprocess::LineCallback& onLine, int timeoutMs, bool& timedOut);

}  // namespace vsl::core
