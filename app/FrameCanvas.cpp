#include "app/FrameCanvas.h"
#include "app/services/TextureChanges.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <vector>

namespace vsl::core {

namespace {

// The colour behind every window.
constexpr float kBackground[4] = {0.45f, 0.55f, 0.60f, 1.00f};

}  // namespace

FrameCanvas::~FrameCanvas()
{
    if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
    if (m_colour != 0) glDeleteRenderbuffers(1, &m_colour);
}

bool FrameCanvas::Resize(int width, int height)
{
    if (m_framebuffer != 0 && width == m_width && height == m_height) return true;
    if (m_framebuffer == 0) glGenFramebuffers(1, &m_framebuffer);
    if (m_colour == 0) glGenRenderbuffers(1, &m_colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_width = complete ? width : 0;
    m_height = complete ? height : 0;
    m_damage.Invalidate();
    return complete;
}

// Draws the commands from (firstList, firstCommand) on, each confined to the rectangle: the pixels
// inside come out as a whole redraw paints them. Earlier commands are left out.
void FrameCanvas::DrawCommands(ImDrawData* data, const FrameDamage::Rect& rect, int firstList, int firstCommand)
{
    m_keptClips.clear();
    m_partLists.clear();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        ImVector<ImDrawCmd>& commands = data->CmdLists[i]->CmdBuffer;
        bool draws = false;
        for (int c = 0; c < commands.Size; ++c) {
            ImDrawCmd& cmd = commands[c];
            m_keptClips.push_back(cmd.ClipRect);
            FrameDamage::Rect inside;
            if (i > firstList || (i == firstList && c >= firstCommand)) {
                const FrameDamage::Rect scissor = FrameDamage::ScissorOf(*data, &cmd.ClipRect.x);
                inside = {std::max(scissor.x0, rect.x0), std::max(scissor.y0, rect.y0), std::min(scissor.x1, rect.x1),
                          std::min(scissor.y1, rect.y1)};
            }
            draws = draws || !inside.Empty() || cmd.UserCallback != nullptr;
            FrameDamage::ClipRectFor(*data, inside, &cmd.ClipRect.x);
        }
        if (draws) m_partLists.push_back(data->CmdLists[i]);
    }
    // Only the lists with something inside the rectangle go to the renderer: each list it is given
    // has its vertices uploaded, drawn or not.
    if (!m_partLists.empty()) {
        ImDrawData part = *data;
        part.CmdLists = m_partLists.data();
        part.CmdListsCount = static_cast<int>(m_partLists.size());
        part.TotalVtxCount = part.TotalIdxCount = 0;
        for (const ImDrawList* list : m_partLists) {
            part.TotalVtxCount += list->VtxBuffer.Size;
            part.TotalIdxCount += list->IdxBuffer.Size;
        }
        ImGui_ImplOpenGL3_RenderDrawData(&part);
    }
    size_t next = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) cmd.ClipRect = m_keptClips[next++];
    }
}

void FrameCanvas::DrawRect(ImDrawData* data, const FrameDamage::Rect& rect, const FrameDamage::Picture& picture,
                           int depth)
{
    // The last opaque shape over part of the rectangle (the machine's picture, a window's background)
    // hides everything drawn before it there: that part is drawn from its command on.
    int coverList = -1;
    int coverCommand = 0;
    FrameDamage::Rect covered;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList& list = *data->CmdLists[i];
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            FrameDamage::Rect area = FrameDamage::CoveredBy(*data, list, cmd, picture);
            if (area.Empty()) area = FrameDamage::CoveredBySolid(*data, list, cmd, m_solid);
            const FrameDamage::Rect inside{std::max(area.x0, rect.x0), std::max(area.y0, rect.y0),
                                           std::min(area.x1, rect.x1), std::min(area.y1, rect.y1)};
            if (inside.Empty()) continue;
            coverList = i;
            coverCommand = c;
            covered = inside;
        }
    }
    if (coverList < 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x0, m_height - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        DrawCommands(data, rect, 0, 0);
        return;
    }
    DrawCommands(data, covered, coverList, coverCommand);
    // The rest of the rectangle: up to four bands around the covered part, each looked at the same
    // way a few levels deep (every level costs a pass over the lists), then drawn whole.
    const FrameDamage::Rect parts[] = {{rect.x0, rect.y0, rect.x1, covered.y0},
                                       {rect.x0, covered.y1, rect.x1, rect.y1},
                                       {rect.x0, covered.y0, covered.x0, covered.y1},
                                       {covered.x1, covered.y0, rect.x1, covered.y1}};
    for (const FrameDamage::Rect& part : parts) {
        if (part.Empty()) continue;
        if (depth < kCoverDepth) {
            DrawRect(data, part, picture, depth + 1);
            continue;
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(part.x0, m_height - part.y1, part.x1 - part.x0, part.y1 - part.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        DrawCommands(data, part, 0, 0);
    }
}

void FrameCanvas::CopyToTarget(unsigned target, int backBufferAge)
{
    // The target holds the frame presented backBufferAge frames ago: this frame's changes and those of
    // the frames presented since then bring it up to date.
    std::vector<FrameDamage::Rect> rects;
    bool whole = !m_targetKnown || backBufferAge <= 0 || static_cast<size_t>(backBufferAge) > m_presented.size() + 1 ||
                 m_last.whole;
    for (int i = 0; i + 1 < backBufferAge && !whole; ++i) {
        const FrameDamage::Result& before = m_presented[static_cast<size_t>(i)];
        whole = before.whole;
        rects.insert(rects.end(), before.rects.begin(), before.rects.end());
    }
    rects.insert(rects.end(), m_last.rects.begin(), m_last.rects.end());
    m_presented.insert(m_presented.begin(), m_last);
    if (m_presented.size() > kKeptPresents) m_presented.resize(kKeptPresents);
    m_targetKnown = true;
    m_copiedWhole = whole;
    m_copied = whole ? std::vector<FrameDamage::Rect>() : std::move(rects);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glDisable(GL_SCISSOR_TEST);
    if (whole) {
        glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        // Rectangles are top-left based, the framebuffers bottom-left.
        for (const FrameDamage::Rect& r : m_copied) {
            glBlitFramebuffer(r.x0, m_height - r.y1, r.x1, m_height - r.y0, r.x0, m_height - r.y1, r.x1,
                              m_height - r.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool FrameCanvas::Present(ImDrawData* data, const FrameDamage::Picture& picture, unsigned target, int backBufferAge)
{
    if (data == nullptr || !data->Valid) return false;
    const int width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    if (width <= 0 || height <= 0) return false;
    const bool kept = Resize(width, height);
    // A texture made or deleted may carry a name drawn before, with other pixels: what draws that name
    // is drawn again, everything when the names are not known.
    const uint64_t textures = TexturesMadeOrDeleted();
    std::vector<uint64_t> remade;
    if (textures != m_textures) {
        if (TexturesMadeOrDeletedBetween(m_textures, textures, m_remadeNames)) {
            // The renderer's texture identifiers carry the OpenGL name as a number.
            remade.assign(m_remadeNames.begin(), m_remadeNames.end());
        } else {
            m_damage.Invalidate();
        }
    }
    m_textures = textures;
    m_last = m_damage.Update(data, picture, remade);
    const FrameDamage::Result& damage = m_last;
    if (!kept) {
        // No offscreen picture: the window is drawn whole, as it is.
        Invalidate();
        m_copiedWhole = true;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        return true;
    }
    if (!damage.Any()) return false;

    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    if (damage.whole) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
    } else {
        const ImFontAtlas* atlas = ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().Fonts : nullptr;
        m_solid = atlas != nullptr
                      ? FrameDamage::SolidTexel{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(atlas->TexID)),
                                                atlas->TexUvWhitePixel.x, atlas->TexUvWhitePixel.y}
                      : FrameDamage::SolidTexel{};
        for (const FrameDamage::Rect& rect : damage.rects) DrawRect(data, rect, picture, 0);
    }
    CopyToTarget(target, backBufferAge);
    return true;
}

}  // namespace vsl::core
