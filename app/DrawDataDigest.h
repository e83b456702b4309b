#pragma once
// A digest of everything ImGui asks the renderer to draw in one frame (display size and scale, every
// list's vertices, indices and commands with their clip rectangles and textures). Two frames with the
// same digest put the same picture on screen unless a texture's contents changed, so a refresh frame
// whose digest equals the last presented one need not be drawn again.

#include <cstdint>

struct ImDrawData;
struct ImDrawList;

namespace vsl::core {

class DrawDataDigest {
public:
    DrawDataDigest() = delete;

    // 0 for no draw data, or when a command draws through a callback (the frame must be drawn).
    static uint64_t Of(const ImDrawData* data);
    // The same for one list alone (its vertices, indices and commands).
    static uint64_t OfList(const ImDrawList* list);
};

}  // namespace vsl::core
