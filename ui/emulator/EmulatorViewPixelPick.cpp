// Pixel pick: another window asks the user to click one pixel of the emulator's picture and gets its
// colour back. The pixel is the frame's own (the picture's scaling and filters do not change it).

#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

namespace vsl::ui {

void EmulatorView::BeginPixelPick(std::function<void(bool picked, uint32_t rgba)> callback)
{
    if (m_pixelPick) {
        // Moved out first: the old callback may start a pick of its own.
        std::function<void(bool, uint32_t)> previous = std::move(m_pixelPick);
        m_pixelPick = nullptr;
        m_pickPixels.clear();
        m_lastPick = PixelPickResult{};
        previous(false, 0);
    }
    m_pixelPick = std::move(callback);
}

void EmulatorView::EndPixelPick(bool taken, uint32_t rgba)
{
    std::function<void(bool, uint32_t)> callback = std::move(m_pixelPick);
    m_pixelPick = nullptr;
    m_pickPixels.clear();
    m_pixelPickFrame = ImGui::GetFrameCount();
    if (!taken) m_lastPick = PixelPickResult{};
    if (callback) callback(taken, taken ? rgba : 0);
}

void EmulatorView::DrawPixelPick(ImVec2 pictureMin, ImVec2 pictureMax, bool hovered)
{
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ||
        (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        EndPixelPick(false, 0);
        return;
    }
    const float spanX = pictureMax.x - pictureMin.x;
    const float spanY = pictureMax.y - pictureMin.y;
    if (!hovered || spanX <= 0.0f || spanY <= 0.0f) return;
    int w = 0, h = 0;
    if (!m_emulator->CaptureFrameRGBA(m_pickPixels, w, h) || w <= 0 || h <= 0 || m_pickPixels.empty()) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int x =
        std::clamp(static_cast<int>(std::floor((mouse.x - pictureMin.x) / spanX * static_cast<float>(w))), 0, w - 1);
    const int y =
        std::clamp(static_cast<int>(std::floor((mouse.y - pictureMin.y) / spanY * static_cast<float>(h))), 0, h - 1);
    const uint8_t* pixel =
        &m_pickPixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    const uint8_t red = pixel[0], green = pixel[1], blue = pixel[2];

    const ImVec2 cell(spanX / static_cast<float>(w), spanY / static_cast<float>(h));
    const ImVec2 corner(pictureMin.x + static_cast<float>(x) * cell.x, pictureMin.y + static_cast<float>(y) * cell.y);
    const ImVec2 size(std::max(cell.x, 1.0f), std::max(cell.y, 1.0f));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRect(ImVec2(corner.x - 2.0f, corner.y - 2.0f), ImVec2(corner.x + size.x + 2.0f, corner.y + size.y + 2.0f),
                  IM_COL32(0, 0, 0, 255), 0.0f, 0, 1.0f);
    list->AddRect(ImVec2(corner.x - 1.0f, corner.y - 1.0f), ImVec2(corner.x + size.x + 1.0f, corner.y + size.y + 1.0f),
                  IM_COL32(255, 255, 255, 255), 0.0f, 0, 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    ImGui::BeginTooltip();
    const float frame = ImGui::GetFrameHeight();
    ImGui::ColorButton("##pick", ImVec4(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f),
                       ImGuiColorEditFlags_NoTooltip, ImVec2(2.0f * frame, frame));
    ImGui::SameLine();
    ImGui::Text("#%02X%02X%02X  at %d,%d", red, green, blue, x, y);
    ImGui::TextDisabled("Click to take it, Esc or right-click to cancel");
    ImGui::EndTooltip();

    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
    PixelPickResult result;
    result.taken = true;
    result.x = x;
    result.y = y;
    result.rgba = uint32_t(red) << 24 | uint32_t(green) << 16 | uint32_t(blue) << 8 | 0xFF;
    // Where the beam drew it, when the picture's place on the beam is known.
    if (m_rasterMap.valid) {
        result.beamKnown = true;
        result.clock = static_cast<int>(
            std::floor(m_rasterMap.imageLeft + (x + 0.5f) * m_rasterMap.imageWidth / static_cast<float>(w)));
        result.line = static_cast<int>(
            std::floor(m_rasterMap.imageTop + (y + 0.5f) * m_rasterMap.imageHeight / static_cast<float>(h)));
    }
    m_lastPick = result;
    EndPixelPick(true, result.rgba);
}

std::string EmulatorView::DescribePicture() const
{
    std::ostringstream out;
    out << "picture\t" << m_pictureMin[0] << "\t" << m_pictureMin[1] << "\t" << m_pictureMax[0] << "\t"
        << m_pictureMax[1] << "\t" << m_emulator->GetFrameWidth() << "\t" << m_emulator->GetFrameHeight() << "\n";
    if (m_perfOverlay)
        for (const PerfOverlayRow& row : m_perfOverlayRows) out << "perfrow\t" << row.text << "\n";
    out << "pick\t" << (m_pixelPick ? "pending" : "idle") << "\n";
    out << "captured\t" << (m_mouseCaptured ? 1 : 0) << "\n";
    if (!m_noticeMessage.empty())
        out << "notice\t" << (m_noticeFailed ? "failed" : "ok") << "\t" << m_noticeRect[0] << "\t" << m_noticeRect[1]
            << "\t" << m_noticeRect[2] << "\t" << m_noticeRect[3] << "\t" << m_noticeMessage << "\n";
    if (m_lastPick.taken) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06X", m_lastPick.rgba >> 8);
        out << "picked\t" << m_lastPick.x << "\t" << m_lastPick.y << "\t" << colour << "\t"
            << (m_lastPick.beamKnown ? std::to_string(m_lastPick.line) : "-") << "\t"
            << (m_lastPick.beamKnown ? std::to_string(m_lastPick.clock) : "-") << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
