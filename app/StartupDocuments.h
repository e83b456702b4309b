#pragma once
// The files named on the command line: each opens by the road every other open takes, in the order
// given, so the last disk image is active; a CD image goes into the CD drive.
//
// UI thread, once at start-up, before the first frame.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class Application;

class StartupDocuments {
public:
    // Opens each path; one that does not exist, or is refused (a disc that is no disc of its kind),
    // is logged and shown once the window can show it.
    // The id of the first document opened (the one the machine boots), 0 when none opened.
    static uint32_t Open(const std::vector<std::string>& paths, Application& app);
};

}  // namespace vsl::core
