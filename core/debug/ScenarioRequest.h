#pragma once
// What a SCEN line or the command line asks of the program's scenarios, and the one-line answer.

#include <cstdint>
#include <string>

namespace vsl::core {

struct ScenarioRequest {
    // 0 status, 1 record, 2 stop, 3 play, 4 bless (replay and keep the result as the golden table)
    int verb = 0;
    std::string path;
    bool cold = false;  // record from a cold boot
    std::string notes;
};

struct ScenarioResult {
    bool ok = false;
    std::string message;
};

}  // namespace vsl::core
