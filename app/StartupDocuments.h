#pragma once
// The disk images named on the command line: each opens as a document by the road every other
// open takes, in the order given, so the last one is active.
//
// UI thread, once at start-up, before the first frame.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class Application;

class StartupDocuments {
public:
    // Opens each path; one that does not exist is logged and shown once the window can show it.
    // The id of the first document opened (the one the machine boots), 0 when none opened.
    static uint32_t Open(const std::vector<std::string>& paths, Application& app);
};

}  // namespace vsl::core
