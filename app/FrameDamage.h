#pragma once
// Which parts of the window a frame changes, from ImGui's draw data: the host loop redraws only those
// rectangles of its kept picture, and nothing at all when no rectangle changed.
//
// Each draw list is compared with the list at the same place in the frame before (a digest of its
// vertices, indices and commands); a list that changed, came or went damages its area in both frames.
// A list that changed only in its vertices or its commands' textures (a value redrawn in place, a
// picture of another texture), its indices and commands otherwise the same, damages only the
// triangles that changed, in both frames, and the commands whose texture changed. A list of another
// shape (a text of another length, a row more) damages, in both frames, the triangles the other frame
// does not draw alike in the same order (matched from the start, going on alike again after each
// difference), so a value of another length in a table redraws that value and what it moved.
// Textures are taken to keep their pixels while their id is the same, except the machine's picture,
// whose uploads are counted (`Picture::generation`): when that count moves, every command drawing that
// texture damages its area, and so does every command drawing a texture named among those made or
// deleted since the frame before (a new texture may carry a name drawn before, with other pixels). A
// command drawing through a callback, a new framebuffer size or a call to Invalidate makes the whole
// window damaged.
//
// What a list changed where a later list paints an opaque shape in both frames (a window stacked over
// it) is hidden: every pixel there is painted by that shape and what is drawn after it, whose own
// changes are damage of their own, so the change beneath is left out.
//
// Rectangles are in framebuffer pixels, top-left origin, as the OpenGL renderer's scissor sets them for
// the commands' clip rectangles, so a redraw confined to them paints the same pixels a whole redraw
// would. UI thread only; no OpenGL, so the rules are tested without a window.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImDrawCmd;
struct ImDrawData;
struct ImDrawList;

namespace vsl::core {

class FrameDamage {
public:
    struct Rect {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;  // exclusive
        int y1 = 0;  // exclusive
        bool Empty() const { return x1 <= x0 || y1 <= y0; }
        bool operator==(const Rect& other) const = default;
    };
    struct Picture {
        uint64_t texture = 0;     // ImTextureID of the machine's picture as a number, 0 for none
        uint64_t generation = 0;  // moves whenever that texture's pixels change
        bool opaque = false;      // every texel's alpha is 1 (what lies under it cannot show)
    };
    struct Result {
        bool whole = false;       // redraw everything
        std::vector<Rect> rects;  // otherwise these, disjoint; none when nothing changed
        bool Any() const { return whole || !rects.empty(); }
    };
    // A texel of a texture that is opaque white (the font atlas's white pixel, which every filled
    // shape samples): ImTextureID as a number (0 for none) and its texture coordinates.
    struct SolidTexel {
        uint64_t texture = 0;
        float u = 0.0f;
        float v = 0.0f;
    };
    // An opaque shape of the frame (CoveredBy, CoveredBySolid): the pixels it surely paints, and the
    // list and command that paint it.
    struct Cover {
        Rect area;
        int list = 0;
        int command = 0;
    };

    // More separate rectangles than this are merged: every rectangle costs a look over the frame's
    // commands for the opaque shapes over it, and the renderer a draw call for each command reaching it.
    static constexpr size_t kMaxRects = 16;

    // Compares this frame with the one before and remembers it. remade: the names (ImTextureID as a
    // number) of textures made or deleted since the frame before; solid: the font atlas's white texel,
    // which makes a window's background an opaque shape.
    Result Update(const ImDrawData* data, const Picture& picture, const std::vector<uint64_t>& remade,
                  const SolidTexel& solid);
    // The same without opaque backgrounds (only the machine's picture hides what lies beneath it).
    Result Update(const ImDrawData* data, const Picture& picture, const std::vector<uint64_t>& remade = {});
    // The opaque shapes of the frame last given to Update, in drawing order.
    const std::vector<Cover>& Covers() const { return m_covers; }
    // The next Update damages everything (the kept picture was lost or drawn by someone else).
    void Invalidate() { m_valid = false; }
    // The comparison of a list of another shape takes every look it counts, also where no triangle
    // near a difference shares its number with the other frame's (where it otherwise counts the looks
    // without taking them): the same damage, the slow way, for tests to compare with.
    void LookEverywhere(bool on) { m_lookEverywhere = on; }

    // The non-empty rectangles, those whose box adds at most `spare` pixels to theirs joined into it,
    // the pair adding least first, until every join would add more.
    static std::vector<Rect> JoinNear(std::vector<Rect> rects, int64_t spare);

    // Where a command's clip rectangle lets the renderer draw, in framebuffer pixels (the renderer's own
    // rounding); empty when it draws nothing.
    static Rect ScissorOf(const ImDrawData& data, const float clipRect[4]);
    // A clip rectangle whose scissor is exactly `rect`.
    static void ClipRectFor(const ImDrawData& data, const Rect& rect, float clipRect[4]);
    // The pixels an opaque picture's command surely paints over whatever lay beneath (one
    // axis-aligned quad of untinted, opaque texels: each pixel wholly inside it and its scissor);
    // empty for any other command.
    static Rect CoveredBy(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd, const Picture& picture);
    // The pixels a command's first quad surely paints in one opaque colour (a window's background is
    // the first shape of its list): an axis-aligned quad of opaque vertex colours sampling only the
    // solid texel, each pixel wholly inside it and its scissor; empty for any other command.
    static Rect CoveredBySolid(const ImDrawData& data, const ImDrawList& list, const ImDrawCmd& cmd,
                               const SolidTexel& solid);

private:
    struct CommandState {
        float clip[4] = {};
        uint64_t texture = 0;
        unsigned vtxOffset = 0;
        unsigned idxOffset = 0;
        unsigned elemCount = 0;
    };
    struct ListState {
        uint64_t digest = 0;
        Rect area;
        // What the list drew, to find the triangles that changed next frame.
        std::vector<unsigned char> vertices;  // ImDrawVert records
        std::vector<unsigned char> indices;   // ImDrawIdx
        std::vector<CommandState> commands;
        std::vector<Rect> covers;  // the areas of its opaque shapes
        // A number per triangle of what it drew (empty: not worked out), so that the next frame's
        // comparison of a list of another shape works out only its own.
        std::vector<uint64_t> hashes;
    };

    // The areas a list that kept its shape changed, appended to rects; false when its shape changed.
    static bool ChangedTriangles(const ImDrawData& data, const ImDrawList& list, const ListState& before,
                                 std::vector<Rect>& rects);
    // A list whose shape changed (a text of another length, a row more or less): the triangles the two
    // frames draw alike, in the same order, from the list's start and from its end are left out, and
    // the areas of the others, in both frames, appended to rects; false when a triangle cannot be read.
    // The list's triangle numbers are left in hashes.
    static bool ShiftedTriangles(const ImDrawData& data, const ImDrawList& list, const ListState& before,
                                 std::vector<Rect>& rects, std::vector<uint64_t>& hashes, bool lookEverywhere);
    static void Keep(const ImDrawList& list, ListState& state);
    // The parts of a rectangle the list `owner` changed that the opaque shapes of the lists after it
    // (hiders, by list: what each paints opaquely in both frames) leave to be seen, appended to out.
    static void KeepShown(const Rect& rect, size_t owner, const std::vector<std::vector<Rect>>& hiders,
                          std::vector<Rect>& out);

    bool m_valid = false;
    bool m_lookEverywhere = false;
    int m_width = 0;
    int m_height = 0;
    Picture m_picture;
    std::vector<ListState> m_lists;
    std::vector<Cover> m_covers;
};

}  // namespace vsl::core
