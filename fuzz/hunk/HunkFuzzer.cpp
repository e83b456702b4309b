// Hunk files come from disks and host folders; the parser must refuse any of them without reading
// outside the buffer or reserving memory a length field asks for.
#include "core/disk/content/HunkParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const auto result = vsl::core::HunkParser::Parse(bytes);
    if (result.valid && !result.error.empty()) {
        __builtin_trap();
    }
    for (const auto& hunk : result.hunks) {
        (void)vsl::core::HunkParser::GetMemoryFlagsString(hunk.memoryFlags);
    }
    (void)vsl::core::HunkParser::DetectResidentType(bytes);
    return 0;
}
