#include "ui/menu/ConfigurationUpdateDialog.h"

#include "ui/menu/DialogWidgets.h"

#include <utility>

namespace vsl::ui {

ConfigurationUpdateDialog::ConfigurationUpdateDialog() : ModalDialog("Update Emulator Configuration", 400.0f)
{}

void ConfigurationUpdateDialog::Open(const std::string& name, OnUpdate onUpdate)
{
    m_name = name;
    m_error.clear();
    m_onUpdate = std::move(onUpdate);
    Arm();
}

void ConfigurationUpdateDialog::DrawContents()
{
    ImGui::TextWrapped("Replace \"%s\" with the current machine setup? Its saved model, settings, drives and disk "
                       "media will be overwritten.",
                       m_name.c_str());
    ErrorLine(m_error);
    ImGui::Spacing();
    if (DialogButton("Update") && m_onUpdate) {
        std::string error;
        if (m_onUpdate(error)) {
            m_error.clear();
            Close();
        } else {
            m_error = error;
        }
    }
    if (CancelButton()) {
        m_error.clear();
        Close();
    }
}

}  // namespace vsl::ui
