#include "ui/shell/LogView.h"

#include "ui/shell/FontRoles.h"
#include "ui/shell/IconGlyphs.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

namespace {

struct LevelStyle {
    const char* tag;
    ImVec4 colour;
};

LevelStyle StyleOf(core::LogLevel level)
{
    switch (level) {
    case core::LogLevel::Info: return {"[INFO]  ", ImVec4(0.4f, 0.8f, 1.0f, 1.0f)};
    case core::LogLevel::Warning: return {"[WARN]  ", ImVec4(1.0f, 0.8f, 0.2f, 1.0f)};
    case core::LogLevel::Error: return {"[ERROR] ", ImVec4(1.0f, 0.3f, 0.3f, 1.0f)};
    case core::LogLevel::Debug: break;
    }
    return {"[DEBUG] ", ImVec4(0.6f, 0.6f, 0.6f, 1.0f)};
}

void FilterCheckbox(const char* label, core::LogLevel level, bool* value)
{
    ImGui::PushStyleColor(ImGuiCol_Text, StyleOf(level).colour);
    ImGui::Checkbox(label, value);
    ImGui::PopStyleColor();
}

}  // namespace

LogView::LogView() : View({"Log", kIdentity, ICON_VSL_LOG " Log", "", ICON_VSL_LOG, ImVec2(600, 300)})
{}

int LogView::FilterMask() const
{
    return (m_showInfo ? LogBuffer::kInfoBit : 0) | (m_showWarn ? LogBuffer::kWarnBit : 0) |
           (m_showError ? LogBuffer::kErrorBit : 0) | (m_showDebug ? LogBuffer::kDebugBit : 0);
}

void LogView::DrawContents()
{
    if (ImGui::Button("Clear")) Clear();
    ImGui::SameLine();
    ImGui::Checkbox("Auto-scroll", &m_autoScroll);
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    FilterCheckbox("Info", core::LogLevel::Info, &m_showInfo);
    ImGui::SameLine();
    FilterCheckbox("Warn", core::LogLevel::Warning, &m_showWarn);
    ImGui::SameLine();
    FilterCheckbox("Error", core::LogLevel::Error, &m_showError);
    ImGui::SameLine();
    FilterCheckbox("Debug", core::LogLevel::Debug, &m_showDebug);
    ImGui::Separator();

    PushFontRole(FontRole::Console);
    ImGui::BeginChild("LogScrollRegion", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    m_buffer.WithVisibleRows(FilterMask(), [&](const std::deque<LogEntry>& entries, const std::vector<int>& rows) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const LogEntry& entry = entries[static_cast<std::size_t>(rows[static_cast<std::size_t>(row)])];
                const LevelStyle style = StyleOf(entry.level);
                ImGui::PushStyleColor(ImGuiCol_Text, style.colour);
                ImGui::TextUnformatted(style.tag);
                ImGui::SameLine(0, 0);
                ImGui::TextUnformatted(entry.message.data(), entry.message.data() + entry.message.size());
                ImGui::PopStyleColor();
            }
        }
        clipper.End();
        ImGui::PopStyleVar();
        if (m_autoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    });
    ImGui::EndChild();
    PopFontRole();
}

}  // namespace vsl::ui
