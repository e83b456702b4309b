#include "ui/menu/Toolbar.h"
#include "ui/shell/RootWindow.h"

#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MainLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace vsl::ui {
namespace {

struct ToolAction {
    const char* icon;
    const char* id;
    const char* tooltip;
    bool enabled;
    const std::function<void()>* action;
};

// Draws one button on the current line; true when it was pressed while usable.
bool ToolButton(const char* icon, const char* id, const char* tooltip, bool enabled, float size)
{
    const std::string label = std::string(icon) + id;
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label.c_str(), ImVec2(size, size));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tooltip);
    ImGui::SameLine();
    return pressed && enabled;
}

void ActionButton(const ToolAction& button, float size)
{
    const bool usable = button.enabled && static_cast<bool>(*button.action);
    if (ToolButton(button.icon, button.id, button.tooltip, usable, size)) (*button.action)();
}

void Divider()
{
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

}  // namespace

Toolbar::Enabled Toolbar::EnableRules(const ToolbarContext& context)
{
    const bool doc = context.hasDocument;
    const bool disk = doc && context.documentIsDiskImage;
    const EditMenuState& files = context.fileList;
    const bool running = context.emulatorRunning;
    const bool paused = running && context.emulatorPaused;
    Enabled on;
    on.save = disk && context.documentHasUnsavedChanges;
    on.saveAs = disk;
    on.newFolder = doc && files.canNewFolder;
    on.remove = doc && files.canDelete;
    on.scrub = doc && files.canScrub;
    on.rename = doc && files.canRename;
    on.permissions = doc && files.canPermissions;
    on.restore = doc && files.canRestore;
    on.exportFiles = doc && files.canExport;
    on.find = doc || running;
    // The play button always can be pressed, as long as the machine's service is there.
    const std::function<void()>& play = !running ? context.onRun : paused ? context.onResume : context.onTogglePause;
    on.playPause = static_cast<bool>(play);
    on.stop = running;
    on.stepFrameBack = running && context.frameHistoryCanStepBack;
    on.stepFrame = paused;
    on.debuggerConsole = static_cast<bool>(context.onToggleDebuggerConsole);
    return on;
}

void Toolbar::Draw(const ToolbarContext& context, float scale)
{
    const float button = 32.0f * scale;
    const float height = Height(scale);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * scale, 8.0f * scale));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 8.0f * scale));
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
    ui::BeginRootWindow("Toolbar", nullptr, flags);
    viewport->WorkPos.y += height;
    viewport->WorkSize.y -= height;

    const Enabled on = EnableRules(context);
    const EditMenuState& files = context.fileList;
    const bool running = context.emulatorRunning;
    const bool paused = running && context.emulatorPaused;

    ActionButton({icons::kIconFolderOpen, "##Open", "Open Disk", true, &context.onChooseFile}, button);
    ActionButton({icons::kIconFloppyDisk, "##Save", "Save Disk", on.save, &context.onSave}, button);
    ActionButton({icons::kIconFileExport, "##SaveAs", "Save As...", on.saveAs, &context.onSaveAs}, button);
    Divider();
    ActionButton({icons::kIconFolderPlus, "##NewFolder", "New Folder", on.newFolder, &files.onNewFolder}, button);
    ActionButton({icons::kIconTrash, "##Delete", "Delete", on.remove, &files.onDelete}, button);
    ActionButton({icons::kIconEraser, "##Scrub", "Scrub", on.scrub, &files.onScrub}, button);
    ActionButton({icons::kIconPen, "##Rename", "Rename", on.rename, &files.onRename}, button);
    ActionButton({icons::kIconLock, "##Permissions", "Permissions", on.permissions, &files.onPermissions}, button);
    ActionButton({icons::kIconRotateLeft, "##Restore", "Restore", on.restore, &files.onRestore}, button);
    ActionButton({icons::kIconFileExport, "##Export", "Export...", on.exportFiles, &files.onExport}, button);
    Divider();
    ActionButton({icons::kIconMagnifyingGlass, "##Find", "Find", on.find, &context.onFind}, button);
    ActionButton({icons::kIconChevronLeft, "##Prev", "Find Previous", on.find, &context.onFindPrevious}, button);
    ActionButton({icons::kIconChevronRight, "##Next", "Find Next", on.find, &context.onFindNext}, button);
    Divider();

    if (!running) {
        if (ToolButton(icons::kIconPlay, "##PlayPause", "Run in Emulator", on.playPause, button)) {
            context.onRun();
            ImGui::SetWindowFocus(kEmulatorWindow);
        }
    } else if (paused) {
        if (ToolButton(icons::kIconPlay, "##PlayPause", "Resume Emulator", on.playPause, button)) {
            context.onResume();
            ImGui::SetWindowFocus(kEmulatorWindow);
        }
    } else if (ToolButton(icons::kIconPause, "##PlayPause", "Pause Emulator", on.playPause, button)) {
        context.onTogglePause();
    }
    ActionButton({icons::kIconStop, "##Stop", "Stop Emulator", on.stop, &context.onStop}, button);
    ActionButton({icons::kIconRotateRight, "##Reset", "Reset Emulator", on.stop, &context.onReset}, button);
    ActionButton({icons::kIconEject, "##Eject", "Eject Disk from Emulator", on.stop, &context.onEject}, button);
    Divider();
    const std::string stepBackTip = context.frameHistoryCanStepBack || context.stepFrameBackUnavailableReason.empty()
                                        ? std::string("Step Frame Back (Shift+F6)")
                                        : "Step Frame Back - " + context.stepFrameBackUnavailableReason;
    ActionButton(
        {icons::kIconBackwardStep, "##StepFrameBack", stepBackTip.c_str(), on.stepFrameBack, &context.onStepFrameBack},
        button);
    ActionButton({icons::kIconForwardStep, "##StepFrame", "Step Frame", on.stepFrame, &context.onStepFrame}, button);
    ActionButton(
        {icons::kIconAngleRight, "##StepInstruction", "Step Instruction", on.stepFrame, &context.onStepInstruction},
        button);
    ActionButton({icons::kIconAnglesRight, "##StepOver", "Step Over", on.stepFrame, &context.onStepOver}, button);
    ActionButton({icons::kIconMicrochip, "##DebuggerConsole", "Toggle Debugger Console", on.debuggerConsole,
                  &context.onToggleDebuggerConsole},
                 button);

    if (context.logoTexture != nullptr) {
        const ImVec2 logo(context.logoAspect * button, button);
        const float x = ImGui::GetWindowContentRegionMax().x - logo.x;
        if (ImGui::GetCursorPosX() < x) {
            ImGui::SetCursorPos(ImVec2(x, ImGui::GetWindowContentRegionMin().y));
            ImGui::Image(context.logoTexture, logo, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
        }
    } else {
        ImGui::NewLine();
    }
    ImGui::End();
    ImGui::PopStyleVar(4);
}

}  // namespace vsl::ui
