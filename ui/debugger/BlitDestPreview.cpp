#include "ui/debugger/BlitDestPreview.h"

#include <imgui.h>

#include <cmath>

namespace vsl::ui {

const BlitDestPreview::Entry* BlitDestPreview::Acquire(const core::BlitRecord& record)
{
    if (!record.destWords || record.destWords->empty()) return nullptr;
    const void* key = record.destWords.get();
    if (auto found = m_entries.find(key); found != m_entries.end()) {
        found->second.lastUsedFrame = m_frame;
        return &found->second;
    }
    Entry entry;
    if (!BlitDestLayout::Build(record, entry.layout)) return nullptr;
    entry.picture = std::make_unique<PictureTexture>(m_textures);
    entry.picture->Set(entry.layout.Rgba(), static_cast<int>(entry.layout.width), static_cast<int>(entry.layout.rows));
    entry.layout.cells.clear();
    entry.layout.cells.shrink_to_fit();
    entry.words = record.destWords->size();
    entry.lastUsedFrame = m_frame;
    return &m_entries.emplace(key, std::move(entry)).first->second;
}

bool BlitDestPreview::Thumbnail(const core::BlitRecord& record, float maxWidth, float maxHeight)
{
    const Entry* entry = Acquire(record);
    if (!entry) return false;
    float width = 0.0f, height = 0.0f;
    BlitDestLayout::Fit(static_cast<float>(entry->layout.width), static_cast<float>(entry->layout.rows), maxWidth,
                        maxHeight, width, height);
    entry->picture->DrawSized(ImVec2(width, height));
    return true;
}

void BlitDestPreview::Detail(const core::BlitRecord& record, float maxWidth, float maxHeight)
{
    const Entry* entry = Acquire(record);
    if (!entry) {
        ImGui::TextDisabled("No destination data captured for this blit.");
        return;
    }
    float width = 0.0f, height = 0.0f;
    BlitDestLayout::Fit(static_cast<float>(entry->layout.width), static_cast<float>(entry->layout.rows), maxWidth,
                        maxHeight, width, height);
    // A checkerboard shows through where no word was written.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(at, ImVec2(at.x + width, at.y + height), true);
    for (float y = 0.0f; y < height; y += 8.0f)
        for (float x = 0.0f; x < width; x += 8.0f) {
            const bool even = (static_cast<int>(x / 8.0f) + static_cast<int>(y / 8.0f)) % 2 == 0;
            draw->AddRectFilled(ImVec2(at.x + x, at.y + y), ImVec2(at.x + x + 8.0f, at.y + y + 8.0f),
                                even ? IM_COL32(44, 44, 48, 255) : IM_COL32(58, 58, 62, 255));
        }
    draw->PopClipRect();
    entry->picture->DrawSized(ImVec2(width, height));
    ImGui::Text("%ux%u px  from $%06X  stride %u bytes  (%zu words)", entry->layout.width, entry->layout.rows,
                entry->layout.baseAddress, entry->layout.strideBytes, entry->words);
    if (entry->layout.truncated)
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.2f, 1.0f),
                           "Capture truncated \xe2\x80\x94 showing the start of the blit only.");
}

void BlitDestPreview::BeginFrame()
{
    ++m_frame;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (m_frame - it->second.lastUsedFrame > kKeepFrames)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

}  // namespace vsl::ui
