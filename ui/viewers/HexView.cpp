#include "ui/viewers/HexView.h"

#include <imgui.h>

#include <cstdio>

namespace vsl::ui {

std::string HexView::FormatLine(const std::vector<uint8_t>& bytes, size_t offset)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%04zx: ", offset);
    std::string line = buffer;
    std::string text;
    for (size_t i = 0; i < kBytesPerLine; ++i) {
        if (i == 8) line += ' ';
        if (offset + i < bytes.size()) {
            const uint8_t b = bytes[offset + i];
            std::snprintf(buffer, sizeof(buffer), "%02x ", b);
            line += buffer;
            text += b >= 32 && b < 127 ? char(b) : '.';
        } else {
            line += "   ";
        }
    }
    return line + "| " + text;
}

void HexView::Draw(const char* id, const std::vector<uint8_t>& bytes)
{
    ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const size_t lines = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
    const float charWidth = ImGui::CalcTextSize("0").x;
    const ImU32 normal = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    ImGuiListClipper clipper;
    clipper.Begin(int(lines));
    while (clipper.Step()) {
        for (int l = clipper.DisplayStart; l < clipper.DisplayEnd; ++l) {
            const size_t offset = size_t(l) * kBytesPerLine;
            const std::string line = FormatLine(bytes, offset);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImDrawList* draw = ImGui::GetWindowDrawList();
            // Offset, then each byte on its own so zero bytes can be dimmed, then the characters.
            draw->AddText(at, normal, line.c_str(), line.c_str() + 6);
            for (size_t i = 0; i < kBytesPerLine && offset + i < bytes.size(); ++i) {
                const size_t column = 6 + i * 3 + (i >= 8 ? 1 : 0);
                draw->AddText(ImVec2(at.x + float(column) * charWidth, at.y), bytes[offset + i] == 0 ? dim : normal,
                              line.c_str() + column, line.c_str() + column + 2);
            }
            const size_t bar = line.find('|');
            draw->AddText(ImVec2(at.x + float(bar) * charWidth, at.y), normal, line.c_str() + bar);
            ImGui::Dummy(ImVec2(float(line.size()) * charWidth, ImGui::GetTextLineHeight()));
        }
    }
    clipper.End();
    ImGui::EndChild();
}

}  // namespace vsl::ui
