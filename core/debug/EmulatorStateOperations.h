#pragma once
// Saving the running machine under a name and restoring it: the checks around the named-state store
// (a valid name, a running machine, the same core version and document), in sentences the console and
// the tools pass on. A state is the machine as it stands at the save, also when it stopped part-way
// through a frame (after steps or steps back); a load gives back exactly that.
//
// Threading: UI thread only, like the emulator and the store.

#include "core/debug/EmulatorStateStore.h"

#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct StateOpResult {
    bool ok = false;
    std::string error;
    std::string warning;  // a save kept in memory only
    std::string name;
    uint64_t bytes = 0;
    uint64_t frame = 0;
    bool persisted = false;
    std::string coreVersion;
    std::string document;
    std::string created;
};

StateOpResult SaveEmulatorState(AmigaEmulator& emulator, EmulatorStateStore& store, const std::string& name,
                                const std::string& document, bool persist);
StateOpResult LoadEmulatorState(AmigaEmulator& emulator, EmulatorStateStore& store, const std::string& name,
                                const std::string& document);

}  // namespace vsl::core
