#include "ui/menu/FormatDiskDialog.h"

#include "ui/menu/DialogWidgets.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuRows.h"

#include <cfloat>
#include <utility>

namespace vsl::ui {

FormatDiskDialog::FormatDiskDialog() : ModalDialog("Format Disk", 380.0f, false)
{}

void FormatDiskDialog::Open(const std::string& target, const std::string& label, bool ofs, OnFormat onFormat)
{
    m_target = target;
    CopyToBuffer(m_label, sizeof(m_label), label);
    m_ofs = ofs;
    m_onFormat = std::move(onFormat);
    Arm();
}

void FormatDiskDialog::DrawContents()
{
    ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.35f, 1.0f), "%s  Everything on this disk will be erased.",
                       icons::kIconTriangleExclamation);
    ImGui::TextWrapped("%s", m_target.empty() ? "The active disk image is reformatted in place." : m_target.c_str());
    ImGui::TextDisabled("The image is rewritten in memory - the file on disk changes");
    ImGui::TextDisabled("only when you save it.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextUnformatted("Volume label:");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##formatlabel", m_label, sizeof(m_label));
    ImGui::Spacing();
    ImGui::TextUnformatted("Filesystem:");
    ImGui::SameLine();
    if (ImGui::RadioButton("OFS", m_ofs)) m_ofs = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("FFS", !m_ofs)) m_ofs = false;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (DialogButton("Format", m_allowed && static_cast<bool>(m_onFormat))) {
        m_onFormat(m_label, m_ofs);
        Close();
    }
    if (CancelButton()) Close();
}

}  // namespace vsl::ui
