#include "ui/prefs/UpdateView.h"

namespace vsl::ui {

UpdateView::UpdateView() : ModalDialog("Check for Updates", 360.0f)
{}

void UpdateView::Open()
{
    Arm();
    checker.Start(core::kVislantoVersion, feedUrl ? feedUrl() : std::string(), releasesPage);
}

void UpdateView::DrawContents()
{
    const core::UpdateChecker::Result result = checker.GetResult();
    ImGui::Text("This version: %s", core::kVislantoVersion);
    ImGui::Spacing();
    switch (result.state) {
    case core::UpdateChecker::Idle:
    case core::UpdateChecker::Checking: ImGui::TextUnformatted("Checking GitHub for the latest release..."); break;
    case core::UpdateChecker::UpToDate:
        ImGui::Text("VISLanto is up to date. The latest release is %s.", result.latestVersion.c_str());
        break;
    case core::UpdateChecker::UpdateAvailable:
        ImGui::Text("VISLanto %s is available.", result.latestVersion.c_str());
        ImGui::TextDisabled("Download the zip for your system from the release page.");
        break;
    case core::UpdateChecker::Failed:
        ImGui::TextUnformatted("Could not check for updates.");
        ImGui::TextDisabled("%s", result.error.c_str());
        break;
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (result.state == core::UpdateChecker::UpdateAvailable) {
        if (ImGui::Button("Open Release Page", ImVec2(160, 0))) {
            if (openUrl) openUrl(result.releaseUrl);
            Close();
            return;
        }
        ImGui::SameLine();
    } else if (result.state == core::UpdateChecker::Failed && !releasesPage.empty()) {
        if (ImGui::Button("Open Releases", ImVec2(160, 0))) {
            if (openUrl) openUrl(releasesPage);
            Close();
            return;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Close", ImVec2(120, 0))) Close();
}

}  // namespace vsl::ui
