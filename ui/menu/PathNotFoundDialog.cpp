#include "ui/menu/PathNotFoundDialog.h"

#include "ui/menu/DialogWidgets.h"

namespace vsl::ui {

PathNotFoundDialog::PathNotFoundDialog() : ModalDialog("Path Not Found", 400.0f)
{}

void PathNotFoundDialog::Open(const std::string& path, bool isDirectory)
{
    m_path = path;
    m_isDirectory = isDirectory;
    Arm();
}

void PathNotFoundDialog::DrawContents()
{
    ImGui::Text("The %s no longer exists:", m_isDirectory ? "directory" : "file");
    ImGui::Spacing();
    ImGui::TextWrapped("%s", m_path.c_str());
    ImGui::Spacing();
    if (DialogButton("OK")) {
        m_path.clear();
        Close();
    }
}

}  // namespace vsl::ui
