// A scenario file comes from anywhere (a colleague, a CI artefact, a download); its reader must refuse
// a truncated or hostile one with a reason, without reading outside the bytes or sizing anything by a
// count the bytes do not hold, and what it accepts must hold together: one golden entry per frame or
// none, and the same scenario read back from what it writes.
#include "core/debug/ScenarioFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vsl::core::ScenarioFile file;
    std::string error;
    if (file.Deserialize(data, size, error)) {
        if (!error.empty()) __builtin_trap();
        if (file.manifest.frameCount != file.inputs.size()) __builtin_trap();
        if (!file.golden.frames.empty() && file.golden.frames.size() != file.inputs.size()) __builtin_trap();
        std::string why;
        const std::vector<uint8_t> written = file.Serialize(why);
        // Text that is not UTF-8 is read as it stands but refused by the writer.
        if (written.empty()) return 0;
        vsl::core::ScenarioFile again;
        if (!again.Deserialize(written.data(), written.size(), why)) __builtin_trap();
        if (again.inputs.size() != file.inputs.size() || again.seedState != file.seedState) __builtin_trap();
        if (again.Serialize() != written) __builtin_trap();
    } else {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        if (!file.inputs.empty() || !file.seedState.empty() || !file.golden.frames.empty()) __builtin_trap();
    }
    return 0;
}
