#include "app/FrameCanvas.h"
#include "app/services/TextureChanges.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vsl::core {

namespace {

// The colour behind every window: 115, 140, 153. Its red is a quarter above 115 so that every road
// of a clear gives 115, whether the driver rounds the colour or truncates it: 0.45 is 114.75, which
// Mesa's software renderer made 115 in a whole clear and 114 in a scissored one of a window without
// a depth buffer, so that a part drawn again stood a shade off the rest.
constexpr float kBackground[4] = {115.25f / 255.0f, 0.55f, 0.60f, 1.00f};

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

void FrameCanvas::CollectParts(const FrameDamage::Rect& rect, int depth)
{
    // The last opaque shape over part of the rectangle (the machine's picture, a window's background)
    // hides everything drawn before it there: that part is drawn from its command on.
    int coverList = -1;
    int coverCommand = 0;
    FrameDamage::Rect covered;
    for (const FrameDamage::Cover& cover : m_damage.Covers()) {
        const FrameDamage::Rect inside{std::max(cover.area.x0, rect.x0), std::max(cover.area.y0, rect.y0),
                                       std::min(cover.area.x1, rect.x1), std::min(cover.area.y1, rect.y1)};
        if (inside.Empty()) continue;
        coverList = cover.list;
        coverCommand = cover.command;
        covered = inside;
    }
    if (coverList < 0) {
        m_parts.push_back({rect, 0, 0, true});
        return;
    }
    m_parts.push_back({covered, coverList, coverCommand, false});
    // The rest of the rectangle: up to four bands around the covered part, each looked at the same
    // way a few levels deep (every level costs a pass over the opaque shapes), then drawn whole.
    const FrameDamage::Rect parts[] = {{rect.x0, rect.y0, rect.x1, covered.y0},
                                       {rect.x0, covered.y1, rect.x1, rect.y1},
                                       {rect.x0, covered.y0, covered.x0, covered.y1},
                                       {covered.x1, covered.y0, rect.x1, covered.y1}};
    for (const FrameDamage::Rect& part : parts) {
        if (part.Empty()) continue;
        if (depth < kCoverDepth) {
            CollectParts(part, depth + 1);
        } else {
            m_parts.push_back({part, 0, 0, true});
        }
    }
}

const FrameDamage::Rect* FrameCanvas::TriangleBounds(const ImDrawData& data, const ImDrawList& list, int command)
{
    const ImDrawCmd& cmd = list.CmdBuffer[command];
    if (m_commandBounded[static_cast<size_t>(command)] == 0) {
        m_commandBounded[static_cast<size_t>(command)] = 1;
        const ImVec2 off = data.DisplayPos;
        const ImVec2 scale = data.FramebufferScale;
        const auto vertices = static_cast<unsigned>(list.VtxBuffer.Size);
        for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
            float minX = std::numeric_limits<float>::max();
            float minY = minX;
            float maxX = std::numeric_limits<float>::lowest();
            float maxY = maxX;
            bool known = true;
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned vertex = cmd.VtxOffset + list.IdxBuffer.Data[cmd.IdxOffset + t + k];
                if (vertex >= vertices) {
                    known = false;
                    break;
                }
                const ImVec2 pos = list.VtxBuffer.Data[vertex].pos;
                minX = std::min(minX, pos.x);
                minY = std::min(minY, pos.y);
                maxX = std::max(maxX, pos.x);
                maxY = std::max(maxY, pos.y);
            }
            // A pixel is painted only when its centre lies inside the triangle: the bounds widened to
            // whole pixels, and one more, hold every pixel it paints. A triangle that cannot be read
            // is taken to reach everywhere.
            m_triangleBounds[(cmd.IdxOffset + t) / 3] =
                known ? FrameDamage::Rect{static_cast<int>(std::floor((minX - off.x) * scale.x)) - 1,
                                          static_cast<int>(std::floor((minY - off.y) * scale.y)) - 1,
                                          static_cast<int>(std::ceil((maxX - off.x) * scale.x)) + 1,
                                          static_cast<int>(std::ceil((maxY - off.y) * scale.y)) + 1}
                      : FrameDamage::Rect{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
        }
    }
    return m_triangleBounds.data() + cmd.IdxOffset / 3;
}

void FrameCanvas::DrawParts(ImDrawData* data)
{
    for (const Part& part : m_parts) {
        if (!part.clear) continue;
        glEnable(GL_SCISSOR_TEST);
        glScissor(part.rect.x0, m_height - part.rect.y1, part.rect.x1 - part.rect.x0, part.rect.y1 - part.rect.y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    const auto lists = static_cast<size_t>(data->CmdListsCount);
    if (m_partCommands.size() < lists) {
        m_partCommands.resize(lists);
        m_partIndices.resize(lists);
        m_partVertices.resize(lists);
    }
    m_gathered.assign(lists, 0);
    m_partLists.clear();
    for (size_t i = 0; i < lists; ++i) {
        ImDrawList& list = *data->CmdLists[i];
        ImVector<ImDrawCmd>& commands = m_partCommands[i];
        ImVector<ImDrawIdx>& indices = m_partIndices[i];
        commands.resize(0);
        indices.resize(0);
        m_triangleBounds.resize(static_cast<size_t>(list.IdxBuffer.Size) / 3 + 1);
        m_commandBounded.assign(static_cast<size_t>(list.CmdBuffer.Size), 0);
        // Where each command may draw, and all of them together (a list with a callback reaches
        // everywhere).
        m_scissors.resize(static_cast<size_t>(list.CmdBuffer.Size));
        FrameDamage::Rect reach{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            const FrameDamage::Rect scissor = FrameDamage::ScissorOf(*data, &cmd.ClipRect.x);
            m_scissors[static_cast<size_t>(c)] = scissor;
            if (cmd.UserCallback != nullptr) {
                reach = {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
            } else if (!scissor.Empty()) {
                reach = {std::min(reach.x0, scissor.x0), std::min(reach.y0, scissor.y0), std::max(reach.x1, scissor.x1),
                         std::max(reach.y1, scissor.y1)};
            }
        }
        // Part by part, each list's commands in their order: the parts do not overlap, so every pixel
        // is painted by the same commands in the same order as in a whole redraw.
        bool callbacksTaken = false;
        for (const Part& part : m_parts) {
            if (static_cast<int>(i) < part.firstList) continue;
            if (reach.x1 <= part.rect.x0 || part.rect.x1 <= reach.x0 || reach.y1 <= part.rect.y0 ||
                part.rect.y1 <= reach.y0) {
                continue;
            }
            const bool takeCallbacks = !callbacksTaken;
            callbacksTaken = true;
            const int first = static_cast<int>(i) == part.firstList ? part.firstCommand : 0;
            for (int c = first; c < list.CmdBuffer.Size; ++c) {
                const ImDrawCmd& cmd = list.CmdBuffer[c];
                if (cmd.UserCallback != nullptr) {
                    // Drawn once, where it stands.
                    if (takeCallbacks) commands.push_back(cmd);
                    continue;
                }
                const FrameDamage::Rect& scissor = m_scissors[static_cast<size_t>(c)];
                const FrameDamage::Rect inside{std::max(scissor.x0, part.rect.x0), std::max(scissor.y0, part.rect.y0),
                                               std::min(scissor.x1, part.rect.x1), std::min(scissor.y1, part.rect.y1)};
                if (inside.Empty() || cmd.ElemCount < 3 ||
                    cmd.IdxOffset + cmd.ElemCount > static_cast<unsigned>(list.IdxBuffer.Size)) {
                    continue;
                }
                const FrameDamage::Rect* bounds = TriangleBounds(*data, list, c);
                const auto start = static_cast<unsigned>(indices.Size);
                for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
                    const FrameDamage::Rect& b = bounds[t / 3];
                    if (b.x1 <= inside.x0 || inside.x1 <= b.x0 || b.y1 <= inside.y0 || inside.y1 <= b.y0) continue;
                    const ImDrawIdx* triangle = list.IdxBuffer.Data + cmd.IdxOffset + t;
                    indices.push_back(triangle[0]);
                    indices.push_back(triangle[1]);
                    indices.push_back(triangle[2]);
                }
                const auto count = static_cast<unsigned>(indices.Size) - start;
                if (count == 0) continue;
                ImDrawCmd piece = cmd;
                FrameDamage::ClipRectFor(*data, inside, &piece.ClipRect.x);
                piece.IdxOffset = start;
                piece.ElemCount = count;
                // Joined to the command before when it draws alike, right after it.
                if (!commands.empty()) {
                    ImDrawCmd& last = commands.back();
                    if (last.UserCallback == nullptr && last.TextureId == piece.TextureId &&
                        last.VtxOffset == piece.VtxOffset && last.IdxOffset + last.ElemCount == start &&
                        std::memcmp(&last.ClipRect, &piece.ClipRect, sizeof piece.ClipRect) == 0) {
                        last.ElemCount += count;
                        continue;
                    }
                }
                commands.push_back(piece);
            }
        }
        if (!commands.empty()) {
            m_partLists.push_back(&list);
            m_gathered[i] = GatherVertices(list, i);
        }
    }
    m_verticesDrawn = 0;
    if (m_partLists.empty()) return;
    // The renderer is given only the lists with something to draw (each list it is given has its
    // vertices uploaded), with their commands, indices and vertices for the parts in place of their own.
    const auto swapParts = [&] {
        for (size_t i = 0; i < lists; ++i) {
            if (m_partCommands[i].empty()) continue;
            data->CmdLists[i]->CmdBuffer.swap(m_partCommands[i]);
            data->CmdLists[i]->IdxBuffer.swap(m_partIndices[i]);
            if (m_gathered[i]) data->CmdLists[i]->VtxBuffer.swap(m_partVertices[i]);
        }
    };
    swapParts();
    ImDrawData part = *data;
    part.CmdLists = m_partLists.data();
    part.CmdListsCount = static_cast<int>(m_partLists.size());
    part.TotalVtxCount = part.TotalIdxCount = 0;
    for (const ImDrawList* list : m_partLists) {
        part.TotalVtxCount += list->VtxBuffer.Size;
        part.TotalIdxCount += list->IdxBuffer.Size;
    }
    m_verticesDrawn = part.TotalVtxCount;
    ImGui_ImplOpenGL3_RenderDrawData(&part);
    swapParts();
}

bool FrameCanvas::GatherVertices(const ImDrawList& list, size_t i)
{
    ImVector<ImDrawCmd>& commands = m_partCommands[i];
    ImVector<ImDrawIdx>& indices = m_partIndices[i];
    const auto listVertices = static_cast<unsigned>(list.VtxBuffer.Size);
    // A list whose callbacks may draw from its vertices, or a command naming a vertex the list does
    // not have, is given the list's vertices as they are.
    for (const ImDrawCmd& cmd : commands) {
        if (cmd.UserCallback != nullptr && cmd.UserCallback != ImDrawCallback_ResetRenderState) return false;
        if (cmd.UserCallback != nullptr) continue;
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            if (cmd.VtxOffset + indices.Data[cmd.IdxOffset + k] >= listVertices) return false;
        }
    }
    ImVector<ImDrawVert>& vertices = m_partVertices[i];
    vertices.resize(0);
    m_vertexPlace.assign(listVertices, -1);
    // Indices reach as far as ImDrawIdx counts: where the renderer takes a vertex offset, commands
    // whose vertices would reach further start a run of their own at a new offset. Without one the
    // list itself has no more vertices than an index reaches, and neither have the gathered ones.
    constexpr size_t kIndexReach = size_t{std::numeric_limits<ImDrawIdx>::max()} + 1;
    const bool takesOffsets = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0;
    int base = 0;
    for (ImDrawCmd& cmd : commands) {
        if (cmd.UserCallback != nullptr) continue;
        if (takesOffsets &&
            static_cast<size_t>(vertices.Size - base) + std::min<size_t>(cmd.ElemCount, kIndexReach) > kIndexReach) {
            base = vertices.Size;
        }
        ImDrawIdx* index = indices.Data + cmd.IdxOffset;
        for (unsigned k = 0; k < cmd.ElemCount; ++k) {
            const unsigned vertex = cmd.VtxOffset + index[k];
            int& place = m_vertexPlace[vertex];
            // A vertex gathered for an earlier run is gathered again for this one.
            if (place < base) {
                place = vertices.Size;
                vertices.push_back(list.VtxBuffer.Data[vertex]);
            }
            index[k] = static_cast<ImDrawIdx>(place - base);
        }
        cmd.VtxOffset = static_cast<unsigned>(base);
    }
    return true;
}

void FrameCanvas::KeepPresented()
{
    m_presented.insert(m_presented.begin(), m_last);
    if (m_presented.size() > kKeptPresents) m_presented.resize(kKeptPresents);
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
    KeepPresented();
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
    // A target that holds the frame presented last takes the changed parts drawn straight into it (no
    // copy); the kept picture then misses them, and is drawn whole the next time it is copied from.
    const bool direct = kept && m_targetKnown && backBufferAge == 1;
    if (!direct && m_keptBehind) m_damage.Invalidate();
    const ImFontAtlas* atlas = ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().Fonts : nullptr;
    const FrameDamage::SolidTexel solid =
        atlas != nullptr ? FrameDamage::SolidTexel{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(atlas->TexID)),
                                                   atlas->TexUvWhitePixel.x, atlas->TexUvWhitePixel.y}
                         : FrameDamage::SolidTexel{};
    m_last = m_damage.Update(data, picture, remade, solid);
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
        m_verticesDrawn = data->TotalVtxCount;
        return true;
    }
    if (!damage.Any()) return false;

    if (direct && !damage.whole) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
        glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        m_parts.clear();
        for (const FrameDamage::Rect& rect : damage.rects) CollectParts(rect, 0);
        DrawParts(data);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_keptBehind = true;
        KeepPresented();
        m_copiedWhole = false;
        m_copied = damage.rects;
        return true;
    }
    m_keptBehind = false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    if (damage.whole) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        m_verticesDrawn = data->TotalVtxCount;
    } else {
        m_parts.clear();
        for (const FrameDamage::Rect& rect : damage.rects) CollectParts(rect, 0);
        DrawParts(data);
    }
    CopyToTarget(target, backBufferAge);
    return true;
}

}  // namespace vsl::core
