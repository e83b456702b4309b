#include "ui/shell/KeptDocumentsDialog.h"

#include "ui/shell/CentredModal.h"

#include <fmt/format.h>
#include <imgui.h>

namespace vsl::ui {

namespace {

std::string ItemCentre()
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    return fmt::format("{}\t{}", static_cast<int>((min.x + max.x) / 2), static_cast<int>((min.y + max.y) / 2));
}

}  // namespace

void KeptDocumentsDialog::Offer(std::vector<core::KeptCopy> copies, std::string folder)
{
    m_copies = std::move(copies);
    m_folder = std::move(folder);
    m_message.clear();
    m_pending = !m_copies.empty();
}

void KeptDocumentsDialog::Draw()
{
    m_described.clear();
    // Never over another question (the first start's, the setup wizard's): it waits its turn.
    if (m_pending && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(kPopupName);
        m_pending = false;
    }
    CentreNextWindow(ImGuiCond_Appearing);
    m_shown = ImGui::BeginPopupModal(kPopupName, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (!m_shown) return;
    const float em = ImGui::GetFontSize();
    ImGui::Dummy(ImVec2(30.0f * em, 0.0f));
    ImGui::TextUnformatted("The program was ended with unsaved changes and kept a copy of each changed");
    ImGui::TextUnformatted("document. Open a copy to go on with it, and save it where it belongs.");
    ImGui::Spacing();
    int remove = -1;
    if (ImGui::BeginTable("##kept", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        for (size_t i = 0; i < m_copies.size(); ++i) {
            const core::KeptCopy& copy = m_copies[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::Text("%s, kept %s", copy.document.c_str(), copy.keptAt.c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", copy.path.string().c_str());
            m_described += fmt::format("copy\t{}\t{}\t{}\n", i, copy.document, copy.keptAt);
            ImGui::TableNextColumn();
            if (ImGui::Button("Open") && onOpen) {
                onOpen(copy.path.string());
                remove = static_cast<int>(i);
            }
            m_described += fmt::format("open\t{}\t{}\n", i, ItemCentre());
            ImGui::TableNextColumn();
            if (ImGui::Button("Discard") && onDiscard) {
                std::string error;
                if (onDiscard(copy.path, error))
                    remove = static_cast<int>(i);
                else
                    m_message = error;
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete this copy; it cannot be undone");
            m_described += fmt::format("discard\t{}\t{}\n", i, ItemCentre());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (remove >= 0) m_copies.erase(m_copies.begin() + remove);
    if (!m_message.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", m_message.c_str());
        m_described += fmt::format("message\t{}\n", m_message);
    }
    ImGui::TextDisabled("Kept in %s", m_folder.c_str());
    ImGui::Separator();
    if (ImGui::Button("Show Folder") && onShowFolder) onShowFolder();
    m_described += fmt::format("showfolder\t{}\n", ItemCentre());
    ImGui::SameLine();
    const bool close = ImGui::Button("Close");
    ImGui::SetItemDefaultFocus();
    m_described += fmt::format("close\t{}\n", ItemCentre());
    if (close || m_copies.empty() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        ImGui::CloseCurrentPopup();
        m_copies.clear();
    }
    ImGui::EndPopup();
}

}  // namespace vsl::ui
