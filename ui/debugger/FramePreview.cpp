#include "ui/debugger/FramePreview.h"

#include <imgui.h>

namespace vsl::ui {

void FramePreview::SetRange(uint64_t first, uint64_t last)
{
    if (first != m_rangeFirst || last != m_rangeLast) m_requestedFrame = ~0ull;
    m_rangeFirst = first;
    m_rangeLast = last;
}

bool FramePreview::Refresh(uint64_t frame, const Fetch& fetch)
{
    if (!fetch) return false;
    if (frame != m_requestedFrame) {
        int width = 0, height = 0;
        uint64_t nearest = 0;
        if (!fetch(frame, m_pixels, width, height, nearest) || width <= 0 || height <= 0 ||
            m_pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
            return false;
        m_rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
            m_rgba[i * 4] = m_pixels[i * 3];
            m_rgba[i * 4 + 1] = m_pixels[i * 3 + 1];
            m_rgba[i * 4 + 2] = m_pixels[i * 3 + 2];
            m_rgba[i * 4 + 3] = 255;
        }
        m_texture.Set(m_rgba, width, height);
        ++m_fetches;
        m_requestedFrame = frame;
        m_shownFrame = nearest;
        m_width = width;
        m_height = height;
    }
    return m_width > 0;
}

std::string FramePreview::Note(uint64_t frame) const
{
    return frame == m_shownFrame ? std::string() : "nearest preview: frame " + std::to_string(m_shownFrame);
}

bool FramePreview::Draw(uint64_t frame, const Fetch& fetch, float width)
{
    if (!Refresh(frame, fetch) || m_texture.Width() <= 0) return false;
    ImGui::BeginGroup();
    m_texture.DrawSized(ImVec2(width, width * 0.75f));
    const std::string note = Note(frame);
    if (!note.empty()) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::TextDisabled("%s", note.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::EndGroup();
    return true;
}

}  // namespace vsl::ui
