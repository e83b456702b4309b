#pragma once
// What the document service tells its observers: a document was added, changed or removed. The
// observer looks the document up by id (a removed one is gone already).

#include <cstdint>

namespace vsl::core {

struct DocumentNotice {
    enum class Kind { Added, Changed, Removed };
    // Why a document changed: an edit through a window or a tool, the machine writing to a disk in
    // a drive, a save (the image is clean now, and may have a new file), or its settings (the write
    // protection, the machine's lock, the partition shown) with its image untouched.
    enum class Cause { Edited, MachineWrite, Saved, Settings };
    Kind kind = Kind::Changed;
    uint32_t id = 0;
    Cause cause = Cause::Edited;
};

}  // namespace vsl::core
