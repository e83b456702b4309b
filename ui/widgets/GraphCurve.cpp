#include "ui/widgets/GraphCurve.h"

#include <algorithm>

namespace vsl::ui {

void GraphCurve::FillUnder(ImDrawList* list, const ImVec2* points, int count, float bottom, ImU32 colour, ImVec2 white)
{
    const int segments = count - 1;
    if (segments <= 0) return;
    // Per run of segments one rectangle, and per segment at most one quadrilateral.
    const int runs = (segments + kRunSegments - 1) / kRunSegments;
    const int reservedIdx = (runs + segments) * 6;
    const int reservedVtx = (runs + segments) * 4;
    list->PrimReserve(reservedIdx, reservedVtx);
    int used = 0;
    for (int first = 0; first < segments; first += kRunSegments) {
        const int last = std::min(segments, first + kRunSegments);
        // The run's lowest point: below it the run is one rectangle down to the bottom edge.
        float level = points[first].y;
        for (int j = first + 1; j <= last; ++j) level = std::max(level, points[j].y);
        if (level < bottom) {
            list->PrimRectUV(ImVec2(points[first].x, level), ImVec2(points[last].x, bottom), white, white, colour);
            ++used;
        }
        // Above it, each segment down to that height (a segment lying on it covers nothing more).
        for (int j = first; j < last; ++j) {
            const ImVec2 a = points[j];
            const ImVec2 b = points[j + 1];
            if (a.y == level && b.y == level) continue;
            list->PrimQuadUV(a, b, ImVec2(b.x, level), ImVec2(a.x, level), white, white, white, white, colour);
            ++used;
        }
    }
    list->PrimUnreserve(reservedIdx - used * 6, reservedVtx - used * 4);
}

int GraphCurve::DropLevelInterior(ImVec2* points, int count)
{
    if (count <= 2) return count;
    int kept = 1;
    for (int j = 1; j + 1 < count; ++j) {
        // A point between two of its own height lies on the straight line joining them.
        if (points[j].y == points[kept - 1].y && points[j].y == points[j + 1].y) continue;
        points[kept++] = points[j];
    }
    points[kept++] = points[count - 1];
    return kept;
}

}  // namespace vsl::ui
