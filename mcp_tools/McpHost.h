#pragma once
// The callbacks through which the tool groups reach the rest of the program. The application
// fills the record once while it sets up the tool server; every member may be empty, and a tool
// whose member is empty answers that it is unavailable.
//
// Threading: every callback runs on the UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct McpHost {
    // The running emulator frontend, or null.
    std::function<AmigaEmulator*()> getEmulator;

    // Run control of the emulator window.
    std::function<bool()> isRunning;
    std::function<bool()> isPaused;
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void()> stepInstruction;
    std::function<bool()> stepOver;

    // One console command line in, its output out.
    std::function<std::string(const std::string&)> executeConsole;

    // Documents, by their place in the document list.
    std::function<bool(const std::string& path, bool force, bool reload)> loadDocument;
    std::function<std::vector<std::string>()> listDocuments;
    std::function<void(int32_t index)> runDocument;
    std::function<bool(int32_t index, bool force)> closeDocument;
    std::function<void()> markMemoryRegionsDirty;

    std::string appVersion;
};

}  // namespace vsl::core
