// A stored frame history comes back from a session archive on disk; its reader must refuse a damaged
// one without reading outside the bytes or sizing anything by a count the bytes do not hold, and what
// it accepts must hold together: a keyframe first, frames increasing, every frame rebuilt whole or not
// at all, and the same bytes written back. The delta decoder gets the same bytes as a delta.
#include "core/debug/FrameDelta.h"
#include "core/debug/FrameHistory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vsl::core::FrameHistory history;
    if (history.Deserialize(data, size, 0)) {
        if (history.Size() != 0 && !history.At(0).keyframe) __builtin_trap();
        for (size_t i = 0; i < history.Size(); ++i) {
            if (i > 0 && history.At(i).frame <= history.At(i - 1).frame) __builtin_trap();
            const std::vector<uint8_t> state = history.Reconstruct(history.At(i).frame);
            if (!state.empty() && state.size() != history.SaveStateBytes()) __builtin_trap();
        }
        const std::vector<uint8_t> written = history.Serialize();
        vsl::core::FrameHistory again;
        if (!again.Deserialize(written.data(), written.size(), history.SaveStateBytes())) __builtin_trap();
        if (again.Serialize() != written) __builtin_trap();
    } else if (history.Size() != 0 || history.BytesUsed() != 0) {
        __builtin_trap();
    }
    std::vector<uint8_t> buffer(size > 0 ? data[0] : 0, 0x5A);
    (void)vsl::core::DecodeDelta(data, size, buffer.data(), buffer.size());
    return 0;
}
