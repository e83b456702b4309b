/*
 * Shows a running document read as a small window at the foot of the main one and lets the user
 * cancel it. Draw keeps no state of its own: each call asks the reader whether it is reading, puts
 * its file and seconds through Text, and passes a press of the button back to it.
 */
#include "zevrok/views/ZevrokReadingLine.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/shell/RootWindow.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

namespace vsl::ui {

std::string ZevrokReadingLine::Text(const std::string& file, double seconds)
{
    // The cast drops the fraction, so 3.9 seconds show as 3; the escaped bytes are the UTF-8
    // ellipsis.
    return fmt::format("Reading {}\xe2\x80\xa6 {} s", std::filesystem::path(file).filename().string(),
                       static_cast<long long>(seconds));
}

std::string ZevrokReadingLine::Draw(core::ZevrokDocumentReader& reader)
{
    // A program without a window (the tests of the application, say) has no frame to draw into.
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!reader.Reading() || context == nullptr || !context->WithinFrameScope) return std::string();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float margin = ImGui::GetFrameHeight() * 0.5f;
    // The pivot (0, 1) pins the window's lower left corner, so it grows up and right as it sizes
    // itself to the text.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + margin, viewport->WorkPos.y + viewport->WorkSize.y - margin),
                            ImGuiCond_Always, ImVec2(0.0f, 1.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
    std::string drawn;
    if (BeginRootWindow((std::string("##") + kIdentity).c_str(), nullptr, flags)) {
        // Read once, so the text shown and the line returned give the same second.
        const double seconds = reader.Seconds();
        ImGui::TextUnformatted(Text(reader.File(), seconds).c_str());
        drawn += fmt::format("reading\t{}\t{}\n", reader.File(), static_cast<long long>(seconds));
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel##zevrokreading");
        const auto centre = ItemCentre();
        drawn += fmt::format("control\tcancel\t{}\t{}\n", int(centre[0]), int(centre[1]));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop reading the document: the one open before stays");
        if (cancel) reader.Cancel();
    }
    ImGui::End();
    return drawn;
}

}  // namespace vsl::ui
