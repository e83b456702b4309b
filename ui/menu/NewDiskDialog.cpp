/*
 * Collects the settings for a new disk and hands them to the onCreate callback. Open replaces the
 * lists and the callback but leaves m_choices and m_label alone, so earlier choices come back at
 * the next opening. DrawContents first brings the indices in line with the lists, then draws the
 * fields, and on "Create..." passes the result on before closing.
 */
#include "ui/menu/NewDiskDialog.h"

#include "ui/menu/DialogWidgets.h"

#include <cfloat>
#include <utility>

namespace vsl::ui {

NewDiskDialog::NewDiskDialog() : ModalDialog("New Disk", 360.0f, false)
{}

void NewDiskDialog::Open(std::vector<std::string> templates, std::vector<std::string> bootBlocks, OnCreate onCreate)
{
    m_templates = std::move(templates);
    m_bootBlocks = std::move(bootBlocks);
    m_onCreate = std::move(onCreate);
    Arm();
}

void NewDiskDialog::DrawContents()
{
    // An index past the end of a list that shrank since the last opening selects the first entry.
    ClampIndex(m_choices.templateIndex, m_templates.size());
    ClampIndex(m_choices.bootBlockIndex, m_bootBlocks.size());
    ImGui::TextUnformatted("Filesystem:");
    NameCombo("##fs", m_templates, m_choices.templateIndex, "No templates found");
    ImGui::Spacing();
    ImGui::TextUnformatted("Volume label:");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##label", m_label, sizeof(m_label));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (m_bootBlocks.empty()) {
        // Removes a tick left from an opening that had boot blocks, so the disabled box shows
        // unticked.
        m_choices.bootable = false;
        ImGui::BeginDisabled();
        ImGui::Checkbox("Bootable", &m_choices.bootable);
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::TextDisabled("(library empty)");
    } else {
        ImGui::Checkbox("Bootable", &m_choices.bootable);
        if (m_choices.bootable) {
            ImGui::TextUnformatted("Boot block:");
            NameCombo("##bb", m_bootBlocks, m_choices.bootBlockIndex, "");
            ImGui::Checkbox("Create empty S/startup-sequence", &m_choices.emptyStartup);
            ImGui::TextDisabled("Installs the boot block; a self-booting disk also needs");
            ImGui::TextDisabled("its system files / matching track data.");
        }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Requires a template because the button's branch indexes m_templates, and a callback because
    // calling an empty one throws.
    const bool canCreate = !m_templates.empty() && static_cast<bool>(m_onCreate);
    if (DialogButton("Create...", canCreate)) {
        // The emptyStartup tick survives while its box is hidden, so it is combined with bootable
        // below. With Bootable off and emptyStartup still on, the callback gets false, an empty
        // boot block name and false.
        const bool bootable = m_choices.bootable && !m_bootBlocks.empty();
        const std::string bootBlock =
            bootable ? m_bootBlocks[static_cast<std::size_t>(m_choices.bootBlockIndex)] : std::string();
        m_onCreate(m_templates[static_cast<std::size_t>(m_choices.templateIndex)], m_label, bootable, bootBlock,
                   bootable && m_choices.emptyStartup);
        Close();
    }
    if (CancelButton()) Close();
}

}  // namespace vsl::ui
