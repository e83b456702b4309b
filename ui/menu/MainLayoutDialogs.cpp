// The application-level dialogs the menu arms: missing paths, workspaces, the screen profile,
// emulator configurations, new and formatted disks, and the in-program open dialog.

#include "ui/menu/MainLayout.h"

#include "ui/menu/IconsFontAwesome6.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string>

namespace vsl::ui {
namespace {

constexpr float kButtonWidth = 120.0f;
const ImVec4 kErrorColour(1.0f, 0.35f, 0.35f, 1.0f);

// Opens popup title when armed and begins it centred; false when it is not open this frame.
bool BeginDialog(const char* title, bool& armed, float minWidth, bool centreEveryFrame = true)
{
    if (armed) {
        ImGui::OpenPopup(title);
        armed = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(),
                            centreEveryFrame ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    ImGui::Dummy(ImVec2(minWidth, 0.0f));
    return true;
}

// A full-width name field that takes the focus when its dialog appears; true on Enter.
bool NameField(const char* id, char* buffer, size_t size)
{
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    return ImGui::InputText(id, buffer, size,
                            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
}

bool Button(const char* label, bool enabled = true)
{
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label, ImVec2(kButtonWidth, 0.0f));
    ImGui::EndDisabled();
    return pressed;
}

bool CancelButton()
{
    ImGui::SameLine();
    return Button("Cancel");
}

void ErrorLine(const std::string& error)
{
    if (error.empty()) return;
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
    ImGui::TextWrapped("%s", error.c_str());
    ImGui::PopStyleColor();
}

// A combo over names; index is kept inside the list.
void NameCombo(const char* id, const std::vector<std::string>& names, int& index, const char* emptyText)
{
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* preview = names.empty() ? emptyText : names[static_cast<size_t>(index)].c_str();
    if (!ImGui::BeginCombo(id, preview)) return;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool selected = static_cast<int>(i) == index;
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(names[i].c_str(), selected)) index = static_cast<int>(i);
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void ClampIndex(int& index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= size) index = 0;
}

// Runs a configuration callback from a dialog: true (close) on success; an unset callback keeps
// the dialog open without an error.
bool RunConfigurationCall(bool available, const std::function<bool(std::string&)>& call)
{
    if (!available) return false;
    std::string error;
    if (call(error)) {
        MainLayout::s_emulatorConfigurationError.clear();
        return true;
    }
    MainLayout::s_emulatorConfigurationError = error;
    return false;
}

// A configuration dialog that asks for a name: the name field, the shared error line, the
// confirming button (or Enter) and "Cancel". True in the frame it closes.
bool NamedConfigurationDialog(const char* title, const char* fieldId, char* buffer, size_t size, const char* confirm,
                              bool& armed, bool available, const std::function<bool(std::string&)>& call)
{
    if (!BeginDialog(title, armed, 360.0f)) return false;
    ImGui::TextUnformatted("Configuration name:");
    const bool enter = NameField(fieldId, buffer, size);
    ErrorLine(MainLayout::s_emulatorConfigurationError);
    ImGui::Spacing();
    const bool hasName = buffer[0] != '\0';
    const bool confirmed = Button(confirm, hasName);
    bool close = (confirmed || (enter && hasName)) && RunConfigurationCall(available, call);
    if (CancelButton()) {
        MainLayout::s_emulatorConfigurationError.clear();
        close = true;
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return close;
}

}  // namespace

void MainLayout::DrawDialogs(const DrawContext& context)
{
    const WorkspaceMenuState& workspaces = context.workspaceMenu;

    if (BeginDialog("Path Not Found", s_showFileNotFound, 400.0f)) {
        ImGui::Text("The %s no longer exists:", s_notFoundPathIsDirectory ? "directory" : "file");
        ImGui::Spacing();
        ImGui::TextWrapped("%s", s_fileNotFoundPath.c_str());
        ImGui::Spacing();
        if (Button("OK")) {
            s_fileNotFoundPath.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (BeginDialog("Save Workspace", s_showSaveWorkspaceDialog, 300.0f)) {
        ImGui::TextUnformatted("Workspace name:");
        const bool enter = NameField("##wsname", s_workspaceNameBuf, sizeof(s_workspaceNameBuf));
        ImGui::Spacing();
        const bool hasName = s_workspaceNameBuf[0] != '\0';
        const bool confirmed = Button("Save", hasName);
        if (confirmed || (enter && hasName)) {
            if (workspaces.onSaveWorkspace) workspaces.onSaveWorkspace(s_workspaceNameBuf);
            ImGui::CloseCurrentPopup();
        }
        if (CancelButton()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    bool suggest = workspaces.suggestProfile && !ImGui::IsPopupOpen("Screen Profile");
    if (BeginDialog("Screen Profile", suggest, 26.0f * ImGui::GetFontSize())) {
        const bool lores = workspaces.suggestedProfile == core::ScreenProfile::Lores;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 26.0f * ImGui::GetFontSize());
        ImGui::Text("This screen suits the %s profile.", lores ? "Lores" : "Hires");
        ImGui::Spacing();
        ImGui::TextDisabled("Vislanto keeps separate window layouts and text sizes for large and small screens. "
                            "Switch any time from View > Screen Profile.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        ImGui::Spacing();
        const ImVec2 size(8.0f * ImGui::GetFontSize(), 0.0f);
        const core::ScreenProfile first = lores ? core::ScreenProfile::Lores : core::ScreenProfile::Hires;
        const core::ScreenProfile second = lores ? core::ScreenProfile::Hires : core::ScreenProfile::Lores;
        // The keyboard cursor starts on the suggested answer, so Enter (or Space) takes it unless the
        // user moves to the other one first.
        if (ImGui::IsWindowAppearing()) ImGui::GetCurrentContext()->NavDisableHighlight = false;
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
        std::optional<core::ScreenProfile> answer;
        for (const core::ScreenProfile profile : {first, second}) {
            if (profile == second) ImGui::SameLine();
            if (ImGui::Button(profile == core::ScreenProfile::Lores ? "Use Lores" : "Use Hires", size)) answer = profile;
            if (profile == first) ImGui::SetItemDefaultFocus();
            if (enter && !answer && ImGui::IsItemFocused()) answer = profile;
        }
        if (answer) {
            if (workspaces.onSetScreenProfile) workspaces.onSetScreenProfile(*answer);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    NamedConfigurationDialog("Save Emulator Configuration", "##emuconfigname", s_emulatorConfigurationNameBuf,
                             sizeof(s_emulatorConfigurationNameBuf), "Save", s_showSaveEmulatorConfigurationDialog,
                             static_cast<bool>(context.onSaveCustomConfiguration), [&](std::string& error) {
                                 return context.onSaveCustomConfiguration(s_emulatorConfigurationNameBuf, error);
                             });
    if (NamedConfigurationDialog("Rename Emulator Configuration", "##renameemuconfigname",
                                 s_renameEmulatorConfigurationNameBuf, sizeof(s_renameEmulatorConfigurationNameBuf),
                                 "Rename", s_showRenameEmulatorConfigurationDialog,
                                 static_cast<bool>(context.onRenameCustomConfiguration), [&](std::string& error) {
                                     return context.onRenameCustomConfiguration(
                                         s_renameEmulatorConfigurationPath, s_renameEmulatorConfigurationNameBuf, error);
                                 })) {
        s_renameEmulatorConfigurationPath.clear();
    }

    if (BeginDialog("Update Emulator Configuration", s_showUpdateEmulatorConfigurationDialog, 400.0f)) {
        ImGui::TextWrapped("Replace \"%s\" with the current machine setup? Its saved model, settings, drives and disk "
                           "media will be overwritten.",
                           s_updateEmulatorConfigurationName.c_str());
        ErrorLine(s_emulatorConfigurationError);
        ImGui::Spacing();
        if (Button("Update") &&
            RunConfigurationCall(static_cast<bool>(context.onUpdateCustomConfiguration), [&](std::string& error) {
                return context.onUpdateCustomConfiguration(s_updateEmulatorConfigurationPath, error);
            })) {
            ImGui::CloseCurrentPopup();
        }
        if (CancelButton()) {
            s_emulatorConfigurationError.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (BeginDialog("Emulator Configuration Error", s_showEmulatorConfigurationErrorDialog, 400.0f)) {
        ImGui::TextWrapped("%s", s_emulatorConfigurationError.c_str());
        ImGui::Spacing();
        if (Button("OK")) {
            s_emulatorConfigurationError.clear();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (BeginDialog("New Disk", s_showNewDiskDialog, 360.0f, false)) {
        // An index past the end of a list that shrank (since the last opening, or while open)
        // selects the first entry.
        ClampIndex(s_newDiskTemplateIdx, context.diskTemplates.size());
        ClampIndex(s_newDiskBootBlockIdx, context.bootBlockNames.size());
        ImGui::TextUnformatted("Filesystem:");
        NameCombo("##fs", context.diskTemplates, s_newDiskTemplateIdx, "No templates found");
        ImGui::Spacing();
        ImGui::TextUnformatted("Volume label:");
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##label", s_newDiskLabel, sizeof(s_newDiskLabel));
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (context.bootBlockNames.empty()) {
            s_newDiskBootable = false;
            ImGui::BeginDisabled();
            ImGui::Checkbox("Bootable", &s_newDiskBootable);
            ImGui::EndDisabled();
            ImGui::SameLine();
            ImGui::TextDisabled("(library empty)");
        } else {
            ImGui::Checkbox("Bootable", &s_newDiskBootable);
            if (s_newDiskBootable) {
                ImGui::TextUnformatted("Boot block:");
                NameCombo("##bb", context.bootBlockNames, s_newDiskBootBlockIdx, "");
                ImGui::Checkbox("Create empty S/startup-sequence", &s_newDiskEmptyStartup);
                ImGui::TextDisabled("Installs the boot block; a self-booting disk also needs");
                ImGui::TextDisabled("its system files / matching track data.");
            }
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        const bool canCreate = !context.diskTemplates.empty() && static_cast<bool>(context.onCreateDisk);
        if (Button("Create...", canCreate)) {
            const bool bootable = s_newDiskBootable && !context.bootBlockNames.empty();
            const std::string bootBlock =
                bootable ? context.bootBlockNames[static_cast<size_t>(s_newDiskBootBlockIdx)] : std::string();
            context.onCreateDisk(context.diskTemplates[static_cast<size_t>(s_newDiskTemplateIdx)], s_newDiskLabel,
                                 bootable, bootBlock, bootable && s_newDiskEmptyStartup);
            ImGui::CloseCurrentPopup();
        }
        if (CancelButton()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginDialog("Format Disk", s_showFormatDiskDialog, 380.0f, false)) {
        ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.35f, 1.0f), "%s  Everything on this disk will be erased.",
                           icons::kIconTriangleExclamation);
        ImGui::TextWrapped("%s", s_formatDiskTarget.empty() ? "The active disk image is reformatted in place."
                                                            : s_formatDiskTarget.c_str());
        ImGui::TextDisabled("The image is rewritten in memory - the file on disk changes");
        ImGui::TextDisabled("only when you save it.");
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        ImGui::TextUnformatted("Volume label:");
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##formatlabel", s_formatDiskLabel, sizeof(s_formatDiskLabel));
        ImGui::Spacing();
        ImGui::TextUnformatted("Filesystem:");
        ImGui::SameLine();
        if (ImGui::RadioButton("OFS", s_formatDiskUseOFS)) s_formatDiskUseOFS = true;
        ImGui::SameLine();
        if (ImGui::RadioButton("FFS", !s_formatDiskUseOFS)) s_formatDiskUseOFS = false;
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (Button("Format", context.canFormatDisk && static_cast<bool>(context.onFormatDisk))) {
            context.onFormatDisk(s_formatDiskLabel, s_formatDiskUseOFS);
            ImGui::CloseCurrentPopup();
        }
        if (CancelButton()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    if (BeginDialog("Open File", s_showOpenFallback, 480.0f)) {
        ImGui::TextUnformatted("Path of the file to open:");
        const bool enter = NameField("##openpath", s_openFallbackPath, sizeof(s_openFallbackPath));
        ImGui::Spacing();
        const bool hasPath = s_openFallbackPath[0] != '\0';
        const bool confirmed = Button("Open", hasPath && static_cast<bool>(context.onOpenFile));
        if (confirmed || (enter && hasPath)) {
            if (context.onOpenFile) context.onOpenFile(s_openFallbackPath);
            ImGui::CloseCurrentPopup();
        }
        if (CancelButton()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace vsl::ui
