#include "app/FrameDamage.h"

#include "app/DrawDataDigest.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vsl::core {

namespace {

using Rect = FrameDamage::Rect;

int FramebufferWidth(const ImDrawData& data)
{
    return static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
}

int FramebufferHeight(const ImDrawData& data)
{
    return static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
}

Rect Intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rect Union(const Rect& a, const Rect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

int64_t Area(const Rect& r)
{
    return r.Empty() ? 0 : static_cast<int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
}

bool Touch(const Rect& a, const Rect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Vertex bounds widened to whole framebuffer pixels: a pixel is painted only when its centre lies
// inside a triangle, so these hold every pixel painted.
Rect PixelBounds(const ImDrawData& data, float minX, float minY, float maxX, float maxY)
{
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    return {static_cast<int>(std::floor((minX - off.x) * scale.x)) - 1,
            static_cast<int>(std::floor((minY - off.y) * scale.y)) - 1,
            static_cast<int>(std::ceil((maxX - off.x) * scale.x)) + 1,
            static_cast<int>(std::ceil((maxY - off.y) * scale.y)) + 1};
}

// The pixels one command can paint: its scissor, narrowed to its vertices' bounds (a pixel is painted
// only when its centre lies inside a triangle, so the bounds widened to whole pixels hold them all).
Rect CommandArea(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd)
{
    const Rect scissor = FrameDamage::ScissorOf(data, &cmd.ClipRect.x);
    if (scissor.Empty() || cmd.ElemCount == 0) return {};
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    const unsigned end = std::min<unsigned>(cmd.IdxOffset + cmd.ElemCount, static_cast<unsigned>(list.IdxBuffer.Size));
    for (unsigned i = cmd.IdxOffset; i < end; ++i) {
        const unsigned vertex = cmd.VtxOffset + list.IdxBuffer.Data[i];
        if (vertex >= static_cast<unsigned>(list.VtxBuffer.Size)) return scissor;
        const ImVec2 pos = list.VtxBuffer.Data[vertex].pos;
        minX = std::min(minX, pos.x);
        minY = std::min(minY, pos.y);
        maxX = std::max(maxX, pos.x);
        maxY = std::max(maxY, pos.y);
    }
    if (minX > maxX) return {};
    return Intersect(scissor, PixelBounds(data, minX, minY, maxX, maxY));
}

// The pixels a triangle at these corners (in either of two frames) can paint, within its scissor.
Rect TriangleArea(const ImDrawData& data, const Rect& scissor, const ImVec2* corners, int count)
{
    float minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxX = std::max(maxX, corners[i].x);
        maxY = std::max(maxY, corners[i].y);
    }
    return Intersect(scissor, PixelBounds(data, minX, minY, maxX, maxY));
}

// More separate runs of changed triangles than this in one list are taken as one.
constexpr size_t kMaxTriangleRuns = 64;

// The areas of a list's changed triangles, in drawing order, gathered into runs: an area that touches
// the run before it joins that run. A run ends with its command (End).
class TriangleRuns {
public:
    void Add(const Rect& area)
    {
        if (!m_run.Empty() && Touch(m_run, area)) {
            m_run = Union(m_run, area);
        } else {
            End();
            m_run = area;
        }
    }
    void End()
    {
        if (!m_run.Empty()) m_runs.push_back(m_run);
        m_run = Rect();
    }
    // The runs, or one area holding them all when there are too many.
    void AppendTo(std::vector<Rect>& rects)
    {
        End();
        if (m_runs.size() > kMaxTriangleRuns) {
            Rect all;
            for (const Rect& r : m_runs) all = Union(all, r);
            m_runs.assign(1, all);
        }
        rects.insert(rects.end(), m_runs.begin(), m_runs.end());
    }

private:
    std::vector<Rect> m_runs;
    Rect m_run;
};

Rect ListArea(const ImDrawData& data, const ImDrawList& list)
{
    Rect area;
    for (const ImDrawCmd& cmd : list.CmdBuffer) area = Union(area, CommandArea(data, list, cmd));
    return area;
}

bool Overlap(const Rect& a, const Rect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Folds rectangles that touch (or, with `overlapOnly`, share a pixel) into one, until none does.
std::vector<Rect> Fold(std::vector<Rect> rects, bool overlapOnly)
{
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects.size() && !merged; ++j) {
                if (overlapOnly ? !Overlap(rects[i], rects[j]) : !Touch(rects[i], rects[j])) continue;
                rects[i] = Union(rects[i], rects[j]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    return rects;
}

// The parts of `r` outside `cut` (up to four bands) appended to `out`.
void Subtract(const Rect& r, const Rect& cut, std::vector<Rect>& out)
{
    if (!Overlap(r, cut)) {
        out.push_back(r);
        return;
    }
    const Rect i = Intersect(r, cut);
    if (r.y0 < i.y0) out.push_back({r.x0, r.y0, r.x1, i.y0});
    if (i.y1 < r.y1) out.push_back({r.x0, i.y1, r.x1, r.y1});
    if (r.x0 < i.x0) out.push_back({r.x0, i.y0, i.x0, i.y1});
    if (i.x1 < r.x1) out.push_back({i.x1, i.y0, r.x1, i.y1});
}

// The same pixels as disjoint rectangles: each takes what the ones before it left. Two that lie side by
// side with a common edge as long as both are one. Empty when more than `most` would be needed.
std::vector<Rect> Disjoint(const std::vector<Rect>& rects, size_t most)
{
    std::vector<Rect> out;
    std::vector<Rect> pieces, next;
    for (const Rect& r : rects) {
        pieces.assign(1, r);
        for (const Rect& kept : out) {
            next.clear();
            for (const Rect& piece : pieces) Subtract(piece, kept, next);
            pieces.swap(next);
            if (pieces.empty()) break;
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
        if (out.size() > most) return {};
    }
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < out.size() && !joined; ++i) {
            for (size_t j = i + 1; j < out.size() && !joined; ++j) {
                const Rect u = Union(out[i], out[j]);
                if (Area(u) != Area(out[i]) + Area(out[j])) continue;
                out[i] = u;
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    return out;
}

// The two rectangles (of at least two) whose box adds the least area to theirs, and that area.
struct CheapestPair {
    size_t first = 0;
    size_t second = 1;
    int64_t added = std::numeric_limits<int64_t>::max();
};
CheapestPair Cheapest(const std::vector<Rect>& rects)
{
    CheapestPair best;
    for (size_t i = 0; i < rects.size(); ++i) {
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const int64_t cost = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
            if (cost < best.added) best = {i, j, cost};
        }
    }
    return best;
}

// The pair folded into its box, in the first one's place.
void Join(std::vector<Rect>& rects, const CheapestPair& pair)
{
    rects[pair.first] = Union(rects[pair.first], rects[pair.second]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(pair.second));
}

// Rectangles that overlap are split into disjoint ones (the union of two overlapping windows can be
// much more than the two: windows stacked over each other), then the pair that costs the least extra
// area is folded into one until at most `limit` remain.
std::vector<Rect> Merge(std::vector<Rect> rects, size_t limit)
{
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.Empty(); }), rects.end());
    constexpr size_t kMostPieces = 64;
    std::vector<Rect> split = Disjoint(rects, kMostPieces);
    rects = split.empty() ? Fold(std::move(rects), false) : std::move(split);
    while (rects.size() > limit) {
        Join(rects, Cheapest(rects));
        // A merge can make the result overlap a third rectangle.
        rects = Fold(std::move(rects), true);
    }
    return rects;
}

}  // namespace

std::vector<Rect> FrameDamage::JoinNear(std::vector<Rect> rects, int64_t spare)
{
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.Empty(); }), rects.end());
    while (rects.size() > 1) {
        const CheapestPair pair = Cheapest(rects);
        if (pair.added > spare) break;
        Join(rects, pair);
    }
    return rects;
}

Rect FrameDamage::ScissorOf(const ImDrawData& data, const float clipRect[4])
{
    // The OpenGL renderer's own arithmetic: origin bottom-left, each value truncated.
    const int fbHeight = FramebufferHeight(data);
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    const float minX = (clipRect[0] - off.x) * scale.x;
    const float minY = (clipRect[1] - off.y) * scale.y;
    const float maxX = (clipRect[2] - off.x) * scale.x;
    const float maxY = (clipRect[3] - off.y) * scale.y;
    if (maxX <= minX || maxY <= minY) return {};
    const int x = static_cast<int>(minX);
    const int y = static_cast<int>(static_cast<float>(fbHeight) - maxY);
    const int width = static_cast<int>(maxX - minX);
    const int height = static_cast<int>(maxY - minY);
    const Rect scissor{x, fbHeight - y - height, x + width, fbHeight - y};
    return Intersect(scissor, {0, 0, FramebufferWidth(data), fbHeight});
}

void FrameDamage::ClipRectFor(const ImDrawData& data, const Rect& rect, float clipRect[4])
{
    if (rect.Empty()) {
        clipRect[0] = clipRect[1] = clipRect[2] = clipRect[3] = 0.0f;
        return;
    }
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    clipRect[0] = static_cast<float>(rect.x0) / scale.x + off.x;
    clipRect[1] = static_cast<float>(rect.y0) / scale.y + off.y;
    clipRect[2] = static_cast<float>(rect.x1) / scale.x + off.x;
    clipRect[3] = static_cast<float>(rect.y1) / scale.y + off.y;
}

namespace {

// The pixels the command's first two triangles surely paint: they make one axis-aligned quad, every
// pixel wholly inside it and the command's scissor, with opaque vertex colours; `texel` says whether
// the quad's texels are opaque and untinted too (given the six vertices). Empty otherwise.
template <typename Texels>
Rect OpaqueQuadOf(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd, const Texels& texel)
{
    if (cmd.UserCallback != nullptr || cmd.ElemCount < 6) return {};
    if (cmd.IdxOffset + 6 > static_cast<unsigned>(list.IdxBuffer.Size)) return {};
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    ImVec2 corner[6];
    const ImDrawVert* vertices[6];
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned vertex = cmd.VtxOffset + list.IdxBuffer.Data[cmd.IdxOffset + i];
        if (vertex >= static_cast<unsigned>(list.VtxBuffer.Size)) return {};
        const ImDrawVert& v = list.VtxBuffer.Data[vertex];
        if ((v.col >> IM_COL32_A_SHIFT & 0xFF) != 0xFF) return {};
        vertices[i] = &v;
        corner[i] = v.pos;
        minX = std::min(minX, v.pos.x);
        minY = std::min(minY, v.pos.y);
        maxX = std::max(maxX, v.pos.x);
        maxY = std::max(maxY, v.pos.y);
    }
    if (!texel(vertices)) return {};
    // Two triangles that fill their bounds: each has three distinct corners of the bounds, and
    // together they hold all four.
    int seen = 0;
    for (int t = 0; t < 2; ++t) {
        int corners = 0;
        for (int i = 0; i < 3; ++i) {
            const ImVec2 p = corner[t * 3 + i];
            if ((p.x != minX && p.x != maxX) || (p.y != minY && p.y != maxY)) return {};
            const int bit = 1 << ((p.x == maxX ? 1 : 0) + (p.y == maxY ? 2 : 0));
            corners |= bit;
            seen |= bit;
        }
        if (__builtin_popcount(static_cast<unsigned>(corners)) != 3) return {};
    }
    if (seen != 15) return {};
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    const Rect inside{
        static_cast<int>(std::ceil((minX - off.x) * scale.x)), static_cast<int>(std::ceil((minY - off.y) * scale.y)),
        static_cast<int>(std::floor((maxX - off.x) * scale.x)), static_cast<int>(std::floor((maxY - off.y) * scale.y))};
    const Rect covered = Intersect(inside, FrameDamage::ScissorOf(data, &cmd.ClipRect.x));
    return covered.Empty() ? Rect{} : covered;
}

}  // namespace

Rect FrameDamage::CoveredBy(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd,
                            const Picture& picture)
{
    if (!picture.opaque || picture.texture == 0 || cmd.ElemCount != 6 ||
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)) != picture.texture)
        return {};
    return OpaqueQuadOf(data, list, cmd, [](const ImDrawVert* const*) { return true; });
}

Rect FrameDamage::CoveredBySolid(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd,
                                 const SolidTexel& solid)
{
    if (solid.texture == 0 || static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)) != solid.texture)
        return {};
    return OpaqueQuadOf(data, list, cmd, [&solid](const ImDrawVert* const* vertices) {
        for (int i = 0; i < 6; ++i)
            if (vertices[i]->uv.x != solid.u || vertices[i]->uv.y != solid.v) return false;
        return true;
    });
}

void FrameDamage::Keep(const ImDrawList& list, ListState& state)
{
    const auto* vertices = reinterpret_cast<const unsigned char*>(list.VtxBuffer.Data);
    const auto* indices = reinterpret_cast<const unsigned char*>(list.IdxBuffer.Data);
    state.vertices.assign(vertices, vertices + static_cast<size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    state.indices.assign(indices, indices + static_cast<size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    state.commands.resize(static_cast<size_t>(list.CmdBuffer.Size));
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list.CmdBuffer[c];
        CommandState& kept = state.commands[static_cast<size_t>(c)];
        std::memcpy(kept.clip, &cmd.ClipRect.x, sizeof kept.clip);
        kept.texture = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId));
        kept.vtxOffset = cmd.VtxOffset;
        kept.idxOffset = cmd.IdxOffset;
        kept.elemCount = cmd.ElemCount;
    }
}

bool FrameDamage::ChangedTriangles(const ImDrawData& data, const ImDrawList& list, const ListState& before,
                                   std::vector<Rect>& rects)
{
    const size_t vertexBytes = static_cast<size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
    const size_t indexBytes = static_cast<size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx);
    if (before.vertices.size() != vertexBytes || before.indices.size() != indexBytes ||
        before.commands.size() != static_cast<size_t>(list.CmdBuffer.Size))
        return false;
    if (indexBytes != 0 && std::memcmp(before.indices.data(), list.IdxBuffer.Data, indexBytes) != 0) return false;
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list.CmdBuffer[c];
        const CommandState& kept = before.commands[static_cast<size_t>(c)];
        if (cmd.UserCallback != nullptr || std::memcmp(kept.clip, &cmd.ClipRect.x, sizeof kept.clip) != 0 ||
            kept.vtxOffset != cmd.VtxOffset || kept.idxOffset != cmd.IdxOffset || kept.elemCount != cmd.ElemCount)
            return false;
    }
    TriangleRuns runs;
    const auto* now = reinterpret_cast<const unsigned char*>(list.VtxBuffer.Data);
    const unsigned char* was = before.vertices.data();
    const auto vertexCount = static_cast<unsigned>(list.VtxBuffer.Size);
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list.CmdBuffer[c];
        const Rect scissor = ScissorOf(data, &cmd.ClipRect.x);
        if (scissor.Empty()) continue;
        // Another texture changes every pixel the command paints.
        const bool all = before.commands[static_cast<size_t>(c)].texture !=
                         static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId));
        const unsigned end =
            std::min<unsigned>(cmd.IdxOffset + cmd.ElemCount, static_cast<unsigned>(list.IdxBuffer.Size));
        for (unsigned i = cmd.IdxOffset; i + 2 < end; i += 3) {
            unsigned vertex[3];
            bool changed = all;
            for (int k = 0; k < 3; ++k) {
                vertex[k] = cmd.VtxOffset + list.IdxBuffer.Data[i + static_cast<unsigned>(k)];
                if (vertex[k] >= vertexCount) return false;
                changed = changed || std::memcmp(now + vertex[k] * sizeof(ImDrawVert),
                                                 was + vertex[k] * sizeof(ImDrawVert), sizeof(ImDrawVert)) != 0;
            }
            if (!changed) continue;
            ImVec2 corners[6];
            for (int k = 0; k < 3; ++k) {
                ImDrawVert old;
                std::memcpy(&old, was + vertex[k] * sizeof(ImDrawVert), sizeof old);
                corners[k] = list.VtxBuffer.Data[vertex[k]].pos;
                corners[k + 3] = old.pos;
            }
            const Rect area = TriangleArea(data, scissor, corners, 6);
            if (!area.Empty()) runs.Add(area);
        }
        runs.End();
    }
    runs.AppendTo(rects);
    return true;
}

namespace {

// One frame's triangles of a list, in the order they are drawn, each with its command's clip
// rectangle and texture.
class Triangles {
public:
    struct Command {
        const float* clip = nullptr;
        uint64_t texture = 0;
        unsigned vtxOffset = 0;
        unsigned idxOffset = 0;
        size_t first = 0;  // the list's number of its first triangle
    };

    Triangles(const unsigned char* vertices, size_t vertexCount, const ImDrawIdx* indices, size_t indexCount)
        : m_vertices(vertices), m_vertexCount(vertexCount), m_indices(indices), m_indexCount(indexCount)
    {}
    void Add(const float* clip, uint64_t texture, unsigned vtxOffset, unsigned idxOffset, unsigned elemCount)
    {
        m_commands.push_back({clip, texture, vtxOffset, idxOffset, m_count});
        m_count += elemCount / 3;
    }
    size_t Count() const { return m_count; }
    const Command& CommandOf(size_t triangle) const
    {
        // The triangles are mostly asked for in order: the command last found, or the one after it.
        for (size_t c = m_last; c < m_commands.size() && c <= m_last + 1; ++c) {
            if (Holds(c, triangle)) return m_commands[m_last = c];
        }
        const auto after = std::upper_bound(m_commands.begin(), m_commands.end(), triangle,
                                            [](size_t t, const Command& c) { return t < c.first; });
        m_last = static_cast<size_t>(after - 1 - m_commands.begin());
        return *(after - 1);
    }
    // A number for each triangle that two alike triangles share (their vertices, clip rectangle and
    // texture); one that cannot be read gets a number of its own.
    std::vector<uint64_t> Hashes() const
    {
        std::vector<uint64_t> hashes(m_count);
        size_t triangle = 0;
        for (size_t c = 0; c < m_commands.size(); ++c) {
            const Command& command = m_commands[c];
            const size_t end = c + 1 < m_commands.size() ? m_commands[c + 1].first : m_count;
            uint64_t base = 1469598103934665603ull ^ command.texture;
            for (int k = 0; k < 4; ++k) {
                uint32_t word = 0;
                std::memcpy(&word, command.clip + k, sizeof word);
                base = (base ^ word) * 1099511628211ull;
            }
            for (; triangle < end; ++triangle) {
                const unsigned char* corners[3];
                if (!Vertices(triangle, command, corners)) {
                    hashes[triangle] = ~uint64_t{0} - triangle;
                    continue;
                }
                uint64_t hash = base;
                for (const unsigned char* corner : corners) {
                    for (size_t k = 0; k < sizeof(ImDrawVert); k += 4) {
                        uint32_t word = 0;
                        std::memcpy(&word, corner + k, sizeof word);
                        hash = (hash ^ word) * 1099511628211ull;
                    }
                }
                hashes[triangle] = hash;
            }
        }
        return hashes;
    }
    // The three vertex records of a triangle, or false when its indices lie outside the lists.
    bool Vertices(size_t triangle, const Command& command, const unsigned char* corners[3]) const
    {
        const size_t index = command.idxOffset + (triangle - command.first) * 3;
        if (index + 3 > m_indexCount) return false;
        for (size_t k = 0; k < 3; ++k) {
            const size_t vertex = command.vtxOffset + static_cast<size_t>(m_indices[index + k]);
            if (vertex >= m_vertexCount) return false;
            corners[k] = m_vertices + vertex * sizeof(ImDrawVert);
        }
        return true;
    }

private:
    // Command c is the one the triangle belongs to (the last command holding a first at or before it).
    bool Holds(size_t c, size_t triangle) const
    {
        return m_commands[c].first <= triangle && (c + 1 == m_commands.size() || triangle < m_commands[c + 1].first);
    }

    const unsigned char* m_vertices;
    size_t m_vertexCount;
    const ImDrawIdx* m_indices;
    size_t m_indexCount;
    std::vector<Command> m_commands;
    size_t m_count = 0;
    mutable size_t m_last = 0;  // the command CommandOf found last
};

// Whether any of the numbers a[0..na) is one of b[0..nb) (nb at most kSharedMost). Few pairs are
// compared in turn; more go through a small table of b's numbers, each of a's looked up once.
constexpr size_t kSharedMost = 64;
bool AnyShared(const uint64_t* a, size_t na, const uint64_t* b, size_t nb)
{
    if (na * nb <= 2 * (na + nb) || nb > kSharedMost) {
        bool any = false;
        for (size_t x = 0; x < na; ++x) {
            for (size_t y = 0; y < nb; ++y) any |= a[x] == b[y];
        }
        return any;
    }
    // Open addressing, at most a quarter full: a number's slot from its top bits, then the next free.
    constexpr size_t kSlots = 4 * kSharedMost;
    const auto slotOf = [](uint64_t number) {
        return static_cast<size_t>((number * 0x9E3779B97F4A7C15ull) >> 56) % kSlots;
    };
    std::array<uint64_t, kSlots> numbers;
    std::array<bool, kSlots> used{};
    for (size_t y = 0; y < nb; ++y) {
        size_t slot = slotOf(b[y]);
        while (used[slot] && numbers[slot] != b[y]) slot = (slot + 1) % kSlots;
        used[slot] = true;
        numbers[slot] = b[y];
    }
    for (size_t x = 0; x < na; ++x) {
        for (size_t slot = slotOf(a[x]); used[slot]; slot = (slot + 1) % kSlots) {
            if (numbers[slot] == a[x]) return true;
        }
    }
    return false;
}

// Both triangles paint the same pixels (the same vertices, clip rectangle and texture); false also
// when either cannot be read.
bool SameTriangle(const Triangles& a, size_t ta, const Triangles& b, size_t tb)
{
    const Triangles::Command& ca = a.CommandOf(ta);
    const Triangles::Command& cb = b.CommandOf(tb);
    if (ca.texture != cb.texture || std::memcmp(ca.clip, cb.clip, 4 * sizeof(float)) != 0) return false;
    const unsigned char* va[3];
    const unsigned char* vb[3];
    if (!a.Vertices(ta, ca, va) || !b.Vertices(tb, cb, vb)) return false;
    for (int k = 0; k < 3; ++k)
        if (std::memcmp(va[k], vb[k], sizeof(ImDrawVert)) != 0) return false;
    return true;
}

}  // namespace

bool FrameDamage::ShiftedTriangles(const ImDrawData& data, const ImDrawList& list, const ListState& before,
                                   std::vector<Rect>& rects, std::vector<uint64_t>& hashes, bool lookEverywhere)
{
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        if (cmd.UserCallback != nullptr) return false;
    Triangles now(reinterpret_cast<const unsigned char*>(list.VtxBuffer.Data), static_cast<size_t>(list.VtxBuffer.Size),
                  list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.Size));
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        now.Add(&cmd.ClipRect.x, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)), cmd.VtxOffset,
                cmd.IdxOffset, cmd.ElemCount);
    Triangles was(before.vertices.data(), before.vertices.size() / sizeof(ImDrawVert),
                  reinterpret_cast<const ImDrawIdx*>(before.indices.data()), before.indices.size() / sizeof(ImDrawIdx));
    for (const CommandState& kept : before.commands)
        was.Add(kept.clip, kept.texture, kept.vtxOffset, kept.idxOffset, kept.elemCount);
    // The triangles of each frame the other draws alike, matched in order: where the two differ, the
    // nearest place both go on alike again (within kMaxSkip triangles of each, kConfirm triangles
    // alike in a row) is taken, the triangles skipped on the way changed. Any matching in order
    // leaves every pixel outside the changed triangles painted by the same triangles in the same
    // order in both frames.
    constexpr size_t kMaxSkip = 32;
    constexpr size_t kConfirm = 3;
    constexpr size_t kMaxLooks = 400000;  // beyond this the list's area is taken
    hashes = now.Hashes();
    const std::vector<uint64_t>& nowHash = hashes;
    // The frame before worked its numbers out when its list changed shape too.
    std::vector<uint64_t> worked;
    if (before.hashes.size() != was.Count()) worked = was.Hashes();
    const std::vector<uint64_t>& wasHash = before.hashes.size() == was.Count() ? before.hashes : worked;
    const size_t nowCount = nowHash.size(), wasCount = wasHash.size();
    std::vector<char> nowChanged(nowCount, 0), wasChanged(wasCount, 0);
    const auto alike = [&](size_t i, size_t j) { return nowHash[i] == wasHash[j] && SameTriangle(now, i, was, j); };
    const auto goesOnAlike = [&](size_t i, size_t j) {
        for (size_t k = 0; k < kConfirm; ++k) {
            if (i + k >= nowCount || j + k >= wasCount) return i + k >= nowCount && j + k >= wasCount;
            if (nowHash[i + k] != wasHash[j + k]) return false;
        }
        return true;
    };
    size_t looks = 0;
    size_t i = 0, j = 0;
    // A look that found no place from (i, j) tried every place within kMaxSkip of both; from
    // (i + 1, j + 1) the places it tried are tried again only where one is kMaxSkip further on, in the
    // same order, so the place taken is the one a whole look takes (a run of changed triangles, a
    // graph redrawn, costs a few looks a triangle instead of a thousand).
    bool missed = false;
    size_t missedI = 0, missedJ = 0;
    while (i < nowCount && j < wasCount) {
        if (alike(i, j)) {
            ++i, ++j;
            continue;
        }
        size_t skipNow = 1, skipWas = 1;
        bool found = false;
        const auto look = [&](size_t di, size_t dj) {
            ++looks;
            if (!goesOnAlike(i + di, j + dj)) return false;
            skipNow = di, skipWas = dj;
            found = true;
            return true;
        };
        // A look fails at its first triangle when that triangle's number differs from the other
        // frame's. Where every place to look lies inside both lists and no first triangle there shares
        // its number with the other frame's, no look can find a place: the looks are counted, not taken
        // (a list that scrolled shares almost no numbers near each miss).
        const bool inside = i + kMaxSkip < nowCount && j + kMaxSkip < wasCount;
        if (missed && i == missedI + 1 && j == missedJ + 1) {
            // The places (d, kMaxSkip) and (kMaxSkip, d), d up to kMaxSkip.
            if (!lookEverywhere && inside && !AnyShared(&nowHash[i], kMaxSkip + 1, &wasHash[j + kMaxSkip], 1) &&
                !AnyShared(&nowHash[i + kMaxSkip], 1, &wasHash[j], kMaxSkip)) {
                looks += 2 * kMaxSkip + 1;
            } else {
                for (size_t sum = kMaxSkip; sum <= 2 * kMaxSkip && !found; ++sum) {
                    if (!look(sum - kMaxSkip, kMaxSkip) && sum != 2 * kMaxSkip) look(kMaxSkip, sum - kMaxSkip);
                }
            }
        } else if (!lookEverywhere && inside && !AnyShared(&nowHash[i], kMaxSkip + 1, &wasHash[j + 1], kMaxSkip) &&
                   !AnyShared(&nowHash[i + 1], kMaxSkip, &wasHash[j], 1)) {
            // Every place (di, dj) up to kMaxSkip but (0, 0).
            looks += (kMaxSkip + 1) * (kMaxSkip + 1) - 1;
        } else {
            for (size_t sum = 1; sum <= 2 * kMaxSkip && !found; ++sum) {
                for (size_t di = sum > kMaxSkip ? sum - kMaxSkip : 0; di <= std::min(sum, kMaxSkip) && !found; ++di)
                    look(di, sum - di);
            }
        }
        if (looks > kMaxLooks) return false;
        missed = !found;
        missedI = i, missedJ = j;
        for (size_t k = 0; k < skipNow && i < nowCount; ++k) nowChanged[i++] = 1;
        for (size_t k = 0; k < skipWas && j < wasCount; ++k) wasChanged[j++] = 1;
    }
    for (; i < nowCount; ++i) nowChanged[i] = 1;
    for (; j < wasCount; ++j) wasChanged[j] = 1;
    TriangleRuns runs;
    for (const auto& [frame, changed] : {std::pair{&now, &nowChanged}, std::pair{&was, &wasChanged}}) {
        for (size_t t = 0; t < frame->Count(); ++t) {
            if ((*changed)[t] == 0) continue;
            const Triangles::Command& command = frame->CommandOf(t);
            const Rect scissor = ScissorOf(data, command.clip);
            if (scissor.Empty()) continue;
            const unsigned char* vertices[3];
            if (!frame->Vertices(t, command, vertices)) return false;
            ImVec2 corners[3];
            for (int k = 0; k < 3; ++k) {
                ImDrawVert vertex;
                std::memcpy(&vertex, vertices[k], sizeof vertex);
                corners[k] = vertex.pos;
            }
            const Rect area = TriangleArea(data, scissor, corners, 3);
            if (!area.Empty()) runs.Add(area);
        }
        runs.End();
    }
    runs.AppendTo(rects);
    return true;
}

void FrameDamage::KeepShown(const Rect& rect, size_t owner, const std::vector<std::vector<Rect>>& hiders,
                            std::vector<Rect>& out)
{
    // Each opaque shape after the owner takes its pixels out; a rectangle that would fall into many
    // pieces, or keep most of itself, stays whole (every piece costs a draw of what reaches it).
    constexpr size_t kMostPieces = 4;
    std::vector<Rect> pieces(1, rect), next;
    for (size_t j = owner + 1; j < hiders.size() && !pieces.empty(); ++j) {
        for (const Rect& hider : hiders[j]) {
            next.clear();
            for (const Rect& piece : pieces) Subtract(piece, hider, next);
            if (next.size() > kMostPieces) continue;
            pieces.swap(next);
            if (pieces.empty()) break;
        }
    }
    int64_t left = 0;
    for (const Rect& piece : pieces) left += Area(piece);
    if (left * 4 > Area(rect) * 3) {
        out.push_back(rect);
        return;
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
}

FrameDamage::Result FrameDamage::Update(const ImDrawData* data, const Picture& picture,
                                        const std::vector<uint64_t>& remade)
{
    return Update(data, picture, remade, SolidTexel{});
}

FrameDamage::Result FrameDamage::Update(const ImDrawData* data, const Picture& picture,
                                        const std::vector<uint64_t>& remade, const SolidTexel& solid)
{
    Result result;
    m_covers.clear();
    if (data == nullptr || !data->Valid) {
        m_valid = false;
        return result;
    }
    const int width = FramebufferWidth(*data);
    const int height = FramebufferHeight(*data);
    bool whole = !m_valid || width != m_width || height != m_height;
    const bool pictureMoved = picture.texture != 0 && picture.generation != m_picture.generation;

    std::vector<Rect> rects;
    std::vector<ListState> lists(static_cast<size_t>(data->CmdListsCount));
    // The frame's opaque shapes, in drawing order.
    for (size_t i = 0; i < lists.size(); ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            Rect area = CoveredBy(*data, list, cmd, picture);
            if (area.Empty()) area = CoveredBySolid(*data, list, cmd, solid);
            if (area.Empty()) continue;
            m_covers.push_back({area, static_cast<int>(i), c});
            lists[i].covers.push_back(area);
        }
    }
    // Where each list's damage starts in rects.
    std::vector<size_t> firstRect(lists.size() + 1, 0);
    for (size_t i = 0; i < lists.size(); ++i) {
        firstRect[i] = rects.size();
        const ImDrawList& list = *data->CmdLists[i];
        ListState& state = lists[i];
        state.digest = DrawDataDigest::OfList(&list);
        if (state.digest == 0) whole = true;
        if (whole) continue;
        // A texture made again under a name the list draws: where it draws that texture (in a list
        // that changed in part too, whose unchanged triangles are not redrawn otherwise).
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const auto texture = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId));
            if (texture != 0 && std::find(remade.begin(), remade.end(), texture) != remade.end())
                rects.push_back(CommandArea(*data, list, cmd));
        }
        if (i < m_lists.size() && m_lists[i].digest == state.digest) {
            state.area = m_lists[i].area;
        } else {
            state.area = ListArea(*data, list);
            if (i >= m_lists.size() ||
                (!ChangedTriangles(*data, list, m_lists[i], rects) &&
                 !ShiftedTriangles(*data, list, m_lists[i], rects, state.hashes, m_lookEverywhere))) {
                rects.push_back(state.area);
                if (i < m_lists.size()) rects.push_back(m_lists[i].area);
            }
        }
        if (!pictureMoved) continue;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cmd.TextureId)) == picture.texture)
                rects.push_back(CommandArea(*data, list, cmd));
        }
    }
    firstRect[lists.size()] = rects.size();
    for (size_t i = lists.size(); i < m_lists.size() && !whole; ++i) rects.push_back(m_lists[i].area);

    if (!whole) {
        // The pixels each list paints opaquely in both frames hide the changes of the lists before it.
        const size_t both = std::min(lists.size(), m_lists.size());
        std::vector<std::vector<Rect>> hiders(both);
        bool any = false;
        for (size_t j = 0; j < both; ++j) {
            for (const Rect& now : lists[j].covers) {
                for (const Rect& was : m_lists[j].covers) {
                    const Rect common = Intersect(now, was);
                    if (common.Empty()) continue;
                    hiders[j].push_back(common);
                    any = true;
                }
            }
        }
        if (any) {
            std::vector<Rect> shown;
            for (size_t i = 0; i < lists.size(); ++i) {
                for (size_t r = firstRect[i]; r < firstRect[i + 1]; ++r) KeepShown(rects[r], i, hiders, shown);
            }
            shown.insert(shown.end(), rects.begin() + static_cast<std::ptrdiff_t>(firstRect[lists.size()]),
                         rects.end());
            rects.swap(shown);
        }
    }

    if (whole) {
        // The areas are needed for the next frame's comparison.
        for (size_t i = 0; i < lists.size(); ++i) lists[i].area = ListArea(*data, *data->CmdLists[i]);
        result.whole = true;
    } else {
        result.rects = Merge(std::move(rects), kMaxRects);
        if (result.rects.size() == 1 && result.rects[0] == Rect{0, 0, width, height}) {
            result.rects.clear();
            result.whole = true;
        }
    }
    // What each list drew, into the buffers the frame before used.
    for (size_t i = 0; i < lists.size(); ++i) {
        if (i < m_lists.size()) {
            std::swap(lists[i].vertices, m_lists[i].vertices);
            std::swap(lists[i].indices, m_lists[i].indices);
            std::swap(lists[i].commands, m_lists[i].commands);
            // The same digest: the buffers taken over already hold what the list draws, and so do
            // its triangle numbers.
            if (lists[i].digest != 0 && lists[i].digest == m_lists[i].digest) {
                std::swap(lists[i].hashes, m_lists[i].hashes);
                continue;
            }
        }
        Keep(*data->CmdLists[i], lists[i]);
    }
    // A frame with a callback is drawn whole again next time: the callback may draw differently.
    m_valid = std::none_of(lists.begin(), lists.end(), [](const ListState& l) { return l.digest == 0; });
    m_width = width;
    m_height = height;
    m_picture = picture;
    m_lists = std::move(lists);
    return result;
}

}  // namespace vsl::core
