#pragma once
// A point of the emulated picture as a beam position: Denise's horizontal position (low-resolution
// pixels) and line, Agnus's line and colour clock, and the L-Ref (line x 228 + colour clock). Denise
// counts eight pixels (four clocks) behind Agnus, so the first clocks of a line belong to the end of
// the line before. What the display overlay's crosshair reports. No ImGui.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct BeamPosition {
    int deniseH = 0, deniseV = 0;
    int line = 0, clock = 0;
    uint32_t lref = 0;

    // From Denise's position.
    static BeamPosition FromDenise(int h, int v);
    // From a point dx, dy pixels into a picture whose top-left shows Denise position (left, top), at
    // sx, sy screen pixels a low-resolution pixel and line.
    static BeamPosition FromScreen(float dx, float dy, int left, int top, float sx, float sy);
    // The Denise position of an L-Ref (clocks 0-3 of a line belong to the end of the previous one).
    static BeamPosition FromLRef(uint32_t lref);

    // The crosshair's label: "Denise H:%d V:%d", with a resolution factor other than 1 also
    // "NAME H:%d" (the position in that resolution's pixels), "Agnus Line:%d CCK:%d", "L-Ref: L%07X".
    std::vector<std::string> Label(const char* resolution, int factor) const;
};

}  // namespace vsl::ui
