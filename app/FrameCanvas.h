#pragma once
// The window's picture kept in an offscreen framebuffer, so a frame redraws only what changed
// (FrameDamage's rectangles: typically the machine's picture alone) and a frame where nothing changed
// draws and presents nothing. A drawn frame is copied into the window's back buffer: whole when the
// back buffer's contents are not known, else only what changed since the frame it holds (its age, as
// the window system tells it: 1 for the frame presented last, 2 for the one before). A back buffer
// that holds the frame presented last takes what changed drawn straight into it, without the copy; the
// kept picture is then drawn whole when it is next copied from.
//
// UI thread, with the window's OpenGL context current; destroy it while the context still exists.

#include "app/FrameDamage.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace vsl::core {

class FrameCanvas {
public:
    FrameCanvas() = default;
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;
    ~FrameCanvas();

    // Draws what changed since the last call into the kept picture and copies it into the target
    // framebuffer (0: the current window's back buffer). False when nothing changed: the target was
    // not touched and the window needs no swap.
    // backBufferAge: how many presented frames ago the target's pixels were this canvas's (0: not
    // known, so it is copied whole).
    bool Present(ImDrawData* data, const FrameDamage::Picture& picture, unsigned target = 0, int backBufferAge = 0);
    // The next Present draws everything (someone else drew into the window, or it was exposed).
    void Invalidate()
    {
        m_damage.Invalidate();
        BackBufferDrawnElsewhere();
    }
    // Someone else drew into the window's back buffer after a Present: the next copies it whole.
    void BackBufferDrawnElsewhere()
    {
        m_presented.clear();
        m_targetKnown = false;
    }
    // What the last drawn Present copied into the target: these rectangles (framebuffer pixels, top-left
    // origin), or all of it.
    const std::vector<FrameDamage::Rect>& CopiedRects() const { return m_copied; }
    bool CopiedWhole() const { return m_copiedWhole; }
    // What the last Present found changed.
    const FrameDamage::Result& LastDamage() const { return m_last; }
    // How many vertices the last drawn Present gave the renderer.
    int LastVerticesDrawn() const { return m_verticesDrawn; }

private:
    bool Resize(int width, int height);
    // A piece of a damaged rectangle and the command its redraw starts from: an opaque shape there
    // hides everything drawn before it. A piece no such shape covers is cleared and drawn whole.
    struct Part {
        FrameDamage::Rect rect;
        int firstList = 0;
        int firstCommand = 0;
        bool clear = false;
    };
    // Splits the rectangle into parts around the opaque shapes over it (FrameDamage::Covers), appended
    // to m_parts.
    void CollectParts(const FrameDamage::Rect& rect, int depth);
    // How many levels of bands around opaque shapes a rectangle is split into.
    static constexpr int kCoverDepth = 1;
    // Redraws every part in one renderer pass: each list's commands are given once per part they
    // reach, confined to it, with only the triangles that can paint a pixel there and only the
    // vertices those triangles use (a software renderer uploads and transforms every vertex it is
    // given, which for a big list is most of the cost of a small change).
    void DrawParts(ImDrawData* data);
    // Gathers the vertices the list's part commands use into m_partVertices[i], their indices and
    // offsets renumbered to match; false (nothing changed) when a callback of the list may draw from
    // its vertices or a command names a vertex the list does not have.
    bool GatherVertices(const ImDrawList& list, size_t i);
    // The pixel bounds of the list's triangles, filled for a command the first time a part needs it.
    const FrameDamage::Rect* TriangleBounds(const ImDrawData& data, const ImDrawList& list, int command);
    void CopyToTarget(unsigned target, int backBufferAge);
    // Notes this frame's changes as the newest presented (m_presented keeps kKeptPresents).
    void KeepPresented();

    FrameDamage m_damage;
    FrameDamage::Result m_last;
    std::vector<ImVec4> m_keptClips;
    std::vector<Part> m_parts;
    std::vector<ImDrawList*> m_partLists;              // the lists the parts draw
    std::vector<ImVector<ImDrawCmd>> m_partCommands;   // per list: its commands for the parts
    std::vector<ImVector<ImDrawIdx>> m_partIndices;    // per list: the triangles those commands draw
    std::vector<ImVector<ImDrawVert>> m_partVertices;  // per list: the vertices those triangles use
    std::vector<char> m_gathered;                      // per list: m_partVertices holds its vertices
    std::vector<int> m_vertexPlace;                    // of the list at hand: a vertex's place among them, or -1
    std::vector<FrameDamage::Rect> m_triangleBounds;   // of the list at hand, by triangle
    std::vector<FrameDamage::Rect> m_scissors;         // of its commands
    std::vector<char> m_commandBounded;                // which of its commands have their bounds filled
    std::vector<unsigned> m_remadeNames;
    // What the latest presented frames changed, the newest first (at most kKeptPresents).
    std::vector<FrameDamage::Result> m_presented;
    static constexpr size_t kKeptPresents = 3;
    bool m_targetKnown = false;  // the target held a frame this canvas copied, or one presented after it
    bool m_keptBehind = false;   // frames were drawn straight into the target since the kept picture's last
    std::vector<FrameDamage::Rect> m_copied;
    bool m_copiedWhole = true;
    unsigned m_framebuffer = 0;
    unsigned m_colour = 0;
    uint64_t m_textures = 0;
    int m_width = 0;
    int m_height = 0;
    int m_verticesDrawn = 0;
};

}  // namespace vsl::core
