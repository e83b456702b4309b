#include "ui/menu/Toolbar.h"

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
    ImGui::Begin("Toolbar", nullptr, flags);
    viewport->WorkPos.y += height;
    viewport->WorkSize.y -= height;

    const bool doc = context.hasDocument;
    const bool disk = doc && context.documentIsDiskImage;
    const EditMenuState& files = context.fileList;
    const bool running = context.emulatorRunning;
    const bool paused = running && context.emulatorPaused;
    const bool canFind = doc || running;

    if (ToolButton(icons::kIconFolderOpen, "##Open", "Open Disk", true, button)) MainLayout::OpenFileWithDialog(context.onOpenFile);
    ActionButton({icons::kIconFloppyDisk, "##Save", "Save Disk", disk && context.documentHasUnsavedChanges,
                  &context.onSave},
                 button);
    ActionButton({icons::kIconFileExport, "##SaveAs", "Save As...", disk, &context.onSaveAs}, button);
    Divider();
    ActionButton({icons::kIconFolderPlus, "##NewFolder", "New Folder", doc && files.canNewFolder, &files.onNewFolder},
                 button);
    ActionButton({icons::kIconTrash, "##Delete", "Delete", doc && files.canDelete, &files.onDelete}, button);
    ActionButton({icons::kIconEraser, "##Scrub", "Scrub", doc && files.canScrub, &files.onScrub}, button);
    ActionButton({icons::kIconPen, "##Rename", "Rename", doc && files.canRename, &files.onRename}, button);
    ActionButton({icons::kIconLock, "##Permissions", "Permissions", doc && files.canPermissions, &files.onPermissions},
                 button);
    ActionButton({icons::kIconRotateLeft, "##Restore", "Restore", doc && files.canRestore, &files.onRestore}, button);
    ActionButton({icons::kIconFileExport, "##Export", "Export...", doc && files.canExport, &files.onExport}, button);
    Divider();
    ActionButton({icons::kIconMagnifyingGlass, "##Find", "Find", canFind, &context.onFind}, button);
    ActionButton({icons::kIconChevronLeft, "##Prev", "Find Previous", canFind, &context.onFindPrevious}, button);
    ActionButton({icons::kIconChevronRight, "##Next", "Find Next", canFind, &context.onFindNext}, button);
    Divider();

    if (!running) {
        if (ToolButton(icons::kIconPlay, "##PlayPause", "Run in Emulator", true, button) && context.onRun) {
            context.onRun();
            ImGui::SetWindowFocus(kEmulatorWindow);
        }
    } else if (paused) {
        if (ToolButton(icons::kIconPlay, "##PlayPause", "Resume Emulator", true, button) && context.onResume) {
            context.onResume();
            ImGui::SetWindowFocus(kEmulatorWindow);
        }
    } else if (ToolButton(icons::kIconPause, "##PlayPause", "Pause Emulator", true, button) && context.onTogglePause) {
        context.onTogglePause();
    }
    ActionButton({icons::kIconStop, "##Stop", "Stop Emulator", running, &context.onStop}, button);
    ActionButton({icons::kIconRotateRight, "##Reset", "Reset Emulator", running, &context.onReset}, button);
    ActionButton({icons::kIconEject, "##Eject", "Eject Disk from Emulator", running, &context.onEject}, button);
    Divider();
    ActionButton({icons::kIconBackwardStep, "##StepFrameBack",
                  context.frameHistoryCanStepBack ? "Step Frame Back (Shift+F6)"
                                                  : "Step Frame Back - open a debugger window to record",
                  running && context.frameHistoryCanStepBack, &context.onStepFrameBack},
                 button);
    ActionButton({icons::kIconForwardStep, "##StepFrame", "Step Frame", paused, &context.onStepFrame}, button);
    ActionButton({icons::kIconAngleRight, "##StepInstruction", "Step Instruction", paused, &context.onStepInstruction},
                 button);
    ActionButton({icons::kIconAnglesRight, "##StepOver", "Step Over", paused, &context.onStepOver}, button);
    ActionButton({icons::kIconMicrochip, "##DebuggerConsole", "Toggle Debugger Console", true,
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
