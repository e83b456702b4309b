#include "ui/shell/ModalDialog.h"

#include <utility>

namespace vsl::ui {

ModalDialog::ModalDialog(std::string title, float minWidth, bool centreEveryFrame)
    : m_title(std::move(title)), m_minWidth(minWidth), m_centreEveryFrame(centreEveryFrame)
{}

void ModalDialog::Draw()
{
    if (m_armed) {
        ImGui::OpenPopup(m_title.c_str());
        m_armed = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(),
                            m_centreEveryFrame ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool keepOpen = true;
    m_shown = ImGui::BeginPopupModal(m_title.c_str(), HasCloseButton() ? &keepOpen : nullptr, Flags());
    if (!m_shown) return;
    if (m_minWidth > 0.0f) ImGui::Dummy(ImVec2(m_minWidth, 0.0f));
    DrawContents();
    ImGui::EndPopup();
}

bool ModalDialog::IsOpen() const
{
    return m_armed || m_shown;
}

void ModalDialog::Close()
{
    ImGui::CloseCurrentPopup();
    m_shown = false;
}

}  // namespace vsl::ui
