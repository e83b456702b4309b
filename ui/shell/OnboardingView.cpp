#include "ui/shell/OnboardingView.h"

#include "app/services/Logger.h"
#include "core/launch/SystemFileScan.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {
using core::Logger;
using core::LogLevel;
namespace fs = std::filesystem;

namespace {

float Scale()
{
    return ImGui::GetFontSize() / 16.0f;
}

void Greyed(const char* text)
{
    ImGui::TextDisabled("%s", text);
}

// A bullet whose text wraps at the page's edge (ImGui's BulletText does not wrap); its lines
// continue under the first one, beside the bullet.
void BulletWrapped(const char* text)
{
    ImGui::Bullet();
    ImGui::SameLine();
    ImGui::TextUnformatted(text);
}

}  // namespace

OnboardingView::OnboardingView()
{
    model.startSearch = [this] {
        if (!finder.Scanning() && !finder.Result()) finder.Scan();
    };
    finder.romFolder = [this] { return model.romFolder; };
}

void OnboardingView::Draw()
{
    if (!model.open) return;
    finder.Poll();
    const char* id = "Setup###SetupWizard";
    if (!ImGui::IsPopupOpen(id)) {
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
        ImGui::OpenPopup(id);
        m_appeared = true;
        m_placeAfterFrames = 2;
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowSize(ImVec2(800 * Scale(), 560 * Scale()));
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    // The wizard stays inside the program's window: a window made smaller than the wizard shrinks it,
    // and one that no longer holds where it stands moves it back in (its buttons stay reachable).
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), viewport->WorkSize);
    if (m_moveInside) {
        ImGui::SetNextWindowPos(ImVec2(m_insideX, m_insideY), ImGuiCond_Always);
        m_moveInside = false;
    }
    bool keep = true;
    if (ImGui::BeginPopupModal(id, &keep, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        // Judged once the window has its place (not in the frames it appears in), and again after
        // every change of the program's window.
        const bool resized = viewport->WorkSize.x != m_workWidth || viewport->WorkSize.y != m_workHeight;
        m_workWidth = viewport->WorkSize.x;
        m_workHeight = viewport->WorkSize.y;
        if (resized) m_placeAfterFrames = 2;
        if (m_placeAfterFrames > 0 && --m_placeAfterFrames == 0) {
            const ImVec2 at = ImGui::GetWindowPos();
            const ImVec2 size = ImGui::GetWindowSize();
            const ImVec2 low = viewport->WorkPos;
            const ImVec2 high(low.x + viewport->WorkSize.x, low.y + viewport->WorkSize.y);
            const float x = std::max(low.x, std::min(at.x, high.x - size.x));
            const float y = std::max(low.y, std::min(at.y, high.y - size.y));
            if (x != at.x || y != at.y) {
                m_moveInside = true;
                m_insideX = x;
                m_insideY = y;
            }
        }
        DrawSteps();
        ImGui::Separator();
        ImGui::Spacing();
        const ImGuiStyle& style = ImGui::GetStyle();
        const float rest = ImGui::GetFrameHeightWithSpacing() + 2 * style.ItemSpacing.y;
        if (ImGui::BeginChild("##page", ImVec2(0, -rest))) {
            ImGui::PushTextWrapPos(0.0f);
            switch (model.page) {
            case core::SetupWizardModel::Welcome: DrawWelcome(); break;
            case core::SetupWizardModel::SystemFiles: DrawFiles(); break;
            case core::SetupWizardModel::Machine: DrawMachines(); break;
            case core::SetupWizardModel::Workbench: DrawWorkbench(); break;
            case core::SetupWizardModel::Controls: DrawControls(); break;
            default: DrawDone(); break;
            }
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        ImGui::Separator();
        const bool last = model.page == core::SetupWizardModel::Done;
        if (!last && ImGui::Button("Skip setup")) model.Finish();
        const float button = 90 * Scale();
        if (!last) ImGui::SameLine();
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 2 * button - style.ItemSpacing.x - style.WindowPadding.x);
        ImGui::BeginDisabled(model.page == 0);
        if (ImGui::Button("Back", ImVec2(button, 0))) model.EnterPage(model.page - 1);
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (last) {
            if (ImGui::Button("Finish", ImVec2(button, 0))) model.Finish();
        } else if (ImGui::Button("Next", ImVec2(button, 0))) {
            model.EnterPage(model.page + 1);
        }
        if (!model.open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!keep && model.open) model.Finish();
}

void OnboardingView::DrawSteps()
{
    for (int i = 0; i < static_cast<int>(core::SetupWizardModel::kPageNames.size()); ++i) {
        if (i) {
            ImGui::SameLine();
            Greyed(">");
            ImGui::SameLine();
        }
        if (i == model.page) {
            ImGui::TextUnformatted(core::SetupWizardModel::kPageNames[i]);
        } else {
            Greyed(core::SetupWizardModel::kPageNames[i]);
        }
    }
}

void OnboardingView::DrawWelcome()
{
    ImGui::SetWindowFontScale(1.3f);
    ImGui::TextUnformatted("Welcome to Vislanto");
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Spacing();
    ImGui::TextUnformatted(
        "Vislanto looks inside Amiga disks and runs them on an emulated Amiga, with a debugger beside it.");
    ImGui::Spacing();
    ImGui::TextUnformatted(
        "It comes without the Amiga's own system software - the Kickstart ROMs and Workbench - because they "
        "are still sold. Bring your own: Amiga Forever, AmigaOS 3.2, or ROMs and disks read from your own Amiga.");
    ImGui::Spacing();
    ImGui::TextUnformatted(
        "The next pages find them on this computer, set up a machine and show the controls. Anything chosen here can "
        "be changed later in Emulator > Preferences > System Files, and this wizard runs again from Help > Setup "
        "Wizard.");
}

void OnboardingView::DrawFiles()
{
    ImGui::TextUnformatted(
        "Vislanto looks in the folders of Amiga Forever, FS-UAE and WinUAE that it finds, and in any you add. "
        "Every ROM is recognised by its contents, whatever its file name; the ticked ones are copied into "
        "Vislanto's ROM folder under the names its machines load. The originals are left as they are.");
    ImGui::Spacing();
    finder.Draw();
}

void OnboardingView::DrawMachines()
{
    ImGui::TextUnformatted(
        "The machine Vislanto starts. Each needs its Kickstart in the ROM folder; the ones that have it can be "
        "picked.");
    ImGui::Spacing();
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##machines", 3, flags)) {
        ImGui::TableSetupColumn("Machine", ImGuiTableColumnFlags_WidthStretch, 0.3f);
        ImGui::TableSetupColumn("Kickstart", ImGuiTableColumnFlags_WidthStretch, 0.25f);
        ImGui::TableSetupColumn("ROM folder", ImGuiTableColumnFlags_WidthStretch, 0.45f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < model.machines.size(); ++i) {
            const core::MachineChoice& row = model.machines[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::BeginDisabled(!row.Ready());
            if (ImGui::Selectable(row.title.c_str(), model.IsSelected(row), ImGuiSelectableFlags_SpanAllColumns)) {
                model.Select(row.modelId);
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.kickstart.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.RomFolderText().c_str());
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (model.ReadyCount() > 0) {
        if (!model.selectedModelId.empty())
            ImGui::TextDisabled("Next sets the machine to %s.", model.selectedModelId.c_str());
        return;
    }
    ImGui::TextUnformatted(core::SetupWizardModel::kNoMachineText);
    ImGui::BulletText("Amiga Forever");
    ImGui::SameLine();
    Greyed("- every Kickstart and Workbench, licensed");
    ImGui::BulletText("AmigaOS 3.2");
    ImGui::SameLine();
    Greyed("- the current Kickstart and Workbench");
    ImGui::BulletText("the ROM of your own Amiga, read out with a ROM dumping tool");
}

void OnboardingView::DrawWorkbench()
{
    ImGui::TextUnformatted(
        "Workbench is the Amiga's desktop. Games and demos mostly boot from their own disks and need none; for "
        "the desktop, open a Workbench floppy or make a Workbench hardfile the first hard drive (DH0). Both are "
        "used where they are, not copied.");
    ImGui::Spacing();
    std::vector<core::FoundDisk> disks;
    std::vector<core::FoundHardfile> hardfiles;
    if (finder.Result()) {
        disks = finder.Result()->disks;
        hardfiles = finder.Result()->hardfiles;
    }
    std::stable_partition(disks.begin(), disks.end(),
                          [](const core::FoundDisk& disk) { return core::IsWorkbenchVolume(disk.volume); });
    const bool nothingFound = disks.empty() && hardfiles.empty();
    ImGui::BeginDisabled(nothingFound);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##workbench", 4, flags, ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 10))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##do", ImGuiTableColumnFlags_WidthFixed, 100 * Scale());
        ImGui::TableSetupColumn("Kind", ImGuiTableColumnFlags_WidthFixed, 70 * Scale());
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, 0.35f);
        ImGui::TableSetupColumn("Folder", ImGuiTableColumnFlags_WidthStretch, 0.65f);
        ImGui::TableHeadersRow();
        int rowId = 0;
        for (const core::FoundHardfile& hardfile : hardfiles) {
            ImGui::PushID(rowId++);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("Use as DH0")) model.UseAsDh0(hardfile.path);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("hardfile");
            ImGui::TableNextColumn();
            ImGui::Text("%s (%llu MB)", hardfile.path.filename().string().c_str(),
                        static_cast<unsigned long long>(hardfile.size >> 20));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(hardfile.path.parent_path().string().c_str());
            ImGui::PopID();
        }
        for (const core::FoundDisk& disk : disks) {
            ImGui::PushID(rowId++);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("Open") && onOpenDisk) onOpenDisk(disk.path.string());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("floppy");
            ImGui::TableNextColumn();
            ImGui::Text("%s  %s", disk.volume.c_str(), disk.path.filename().string().c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(disk.path.parent_path().string().c_str());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    if (nothingFound) {
        if (finder.Scanning()) {
            Greyed("Still looking...");
        } else if (finder.Result()) {
            Greyed("No Workbench disks or hardfiles were found. Floppies run without one: open any disk image with "
                   "File > Open Disk Image...");
        } else {
            Greyed("Nothing looked for yet - see System files.");
        }
    }
    if (!model.dh0Path.empty()) {
        ImGui::Spacing();
        ImGui::Text("DH0 is %s. A Workbench 3.x hardfile wants an Amiga 1200 or 4000.", model.dh0Path.c_str());
        if (model.dh0ReadOnly) {
            Greyed("The file is read-only, so DH0 is too: Workbench starts, but cannot save to it. Use a writable "
                   "copy for that (Emulator > Hard Drives).");
        }
    }
}

void OnboardingView::DrawControls()
{
    ImGui::TextUnformatted("Mouse");
    BulletWrapped("Click the emulator's screen to hand the mouse to the Amiga. F12 or the middle button takes it "
                  "back.");
    ImGui::Spacing();
    ImGui::TextUnformatted("Joystick");
    BulletWrapped("A gamepad shows up under Emulator > Controller, to be used as a joystick or as a CD32 pad. Without "
                  "one, the keyboard can be the joystick:");
    if (keyboardJoystick) {
        ImGui::Indent();
        bool on = keyboardJoystick();
        if (ImGui::Checkbox("Keyboard joystick: the cursor keys, A and S to fire", &on) && setKeyboardJoystick) {
            setKeyboardJoystick(on);
        }
        ImGui::Unindent();
    }
    ImGui::Spacing();
    ImGui::TextUnformatted("Disks");
    BulletWrapped("File > Open Disk Image... (Ctrl+O), or drop an ADF on the window, then Emulator > Run.");
}

void OnboardingView::DrawDone()
{
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##summary", 2, flags)) {
        ImGui::TableSetupColumn("##k", ImGuiTableColumnFlags_WidthFixed, 150 * Scale());
        ImGui::TableSetupColumn("##v", ImGuiTableColumnFlags_WidthStretch);
        auto row = [](const char* key, const std::string& value) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            Greyed(key);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(value.c_str());
        };
        row("ROM folder", model.romFolder.string());
        // Ready is "has its Kickstart": a machine the emulator can be starts without one, on AROS.
        const int ready = model.ReadyCount();
        const auto onAros = std::count_if(model.machines.begin(), model.machines.end(), [](const auto& machine) {
            return !machine.Ready() && machine.unavailable.empty();
        });
        // Counted among the machines the emulator can be: the others (the Machine page says why) have
        // nothing to be ready for.
        const auto runnable = std::count_if(model.machines.begin(), model.machines.end(),
                                            [](const auto& machine) { return machine.unavailable.empty(); });
        row("Machines ready", std::to_string(ready) + " of " + std::to_string(runnable) + " have their Kickstart" +
                                  (onAros > 0 ? "; " + std::to_string(onAros) + " more start on AROS" : ""));
        row("Machine", model.MachineSummary());
        row("DH0", model.Dh0Summary());
        ImGui::EndTable();
    }
    if (model.ReadyCount() == 0) {
        ImGui::Spacing();
        ImGui::TextUnformatted(
            "No Kickstart was found, so the machine starts on AROS, the free Kickstart replacement.");
    }
    ImGui::Spacing();
    ImGui::Spacing();
    if (ImGui::Button(model.StartButtonLabel().c_str())) {
        model.Finish();
        if (onStartMachine) onStartMachine();
    }
    ImGui::SameLine();
    if (ImGui::Button("Preferences > System Files")) {
        model.Finish();
        if (onOpenSystemFiles) onOpenSystemFiles();
    }
}

}  // namespace vsl::ui
