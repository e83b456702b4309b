// The emulator window's faces of the CD drive: the "CD Drive" window, the CD0 submenu of the Drives
// menu and the CD0 lamp of the activity strip. What they say comes from CdDriveSummary; what they do
// is the view's (EmulatorViewLaunches.cpp).

#include "app/services/Logger.h"
#include "core/launch/PathText.h"
#include "core/settings/UserPreferences.h"
#include "ui/disk/DriveChips.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/RootWindow.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;
using core::pathtext::Utf8;

namespace {

const ImVec4 kOrange(1.0f, 0.65f, 0.15f, 1.0f);
const ImVec4 kRed(1.0f, 0.35f, 0.35f, 1.0f);
const ImVec4 kLightGreen(0.45f, 0.85f, 0.45f, 1.0f);
const ImVec4 kGrey(0.55f, 0.55f, 0.55f, 1.0f);
const ImVec4 kIndicator(0.35f, 0.8f, 0.35f, 1.0f);
const ImVec4 kBright(0.85f, 0.85f, 0.85f, 1.0f);
constexpr const char* kExtractingTip = "A disc archive is still being extracted.";

ImVec4 ColourOf(CdDriveSummary::Tone tone)
{
    switch (tone) {
    case CdDriveSummary::Tone::Error: return kRed;
    case CdDriveSummary::Tone::Busy:
    case CdDriveSummary::Tone::Waiting: return kOrange;
    case CdDriveSummary::Tone::Ready: return kLightGreen;
    case CdDriveSummary::Tone::Idle: break;
    }
    return kGrey;
}

void TooltipAlways(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The drive lamp: a filled circle, bright green while the drive reads.
void DrawLamp(ImVec2 centre, float radius, bool lit)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(centre, radius, lit ? 0xFF00FF00u : 0xFF003C00u);
    list->AddCircle(centre, radius, 0xFF505050u);
}

}  // namespace

void EmulatorView::DrawCdDriveMenu()
{
    const CdDriveStatus cd = GetCdStatus();
    const CdDriveSummary summary(cd, IsRunning(), m_emulator->IsCdMachine());
    const std::string title = std::string(icons::kIconCompactDisc) + " CD0: " + summary.MenuName() + "###CdDriveMenu";
    if (!ImGui::BeginMenu(title.c_str())) return;
    if (ImGui::MenuItem("CD Drive...")) m_cdDriveWindowOpen = true;
    ImGui::Separator();
    if (ImGui::MenuItem("Insert Disc...", nullptr, false, !cd.extracting)) ChooseCd(PickOpenFile());
    if (cd.extracting) TooltipAlways(kExtractingTip);
    if (ImGui::MenuItem("Eject", nullptr, false, !cd.imagePath.empty() || !cd.sourcePath.empty())) EjectCd();
    ImGui::Separator();
    ImGui::TextDisabled("Image:   %s", cd.imagePath.empty() ? "-" : Utf8(cd.imagePath).c_str());
    ImGui::TextDisabled("Machine: %s", summary.MenuMachineText());
    if (cd.waitsForPowerOn && cd.coreHasDrive) {
        ImGui::TextColored(kOrange, "This machine started without a CD drive; the disc goes in at the next power-on.");
    }
    if (!cd.message.empty()) ImGui::TextColored(kRed, "%s", cd.message.c_str());
    ImGui::EndMenu();
}

void EmulatorView::DrawCdActivity()
{
    const CdDriveStatus cd = GetCdStatus();
    if (!cd.driveAvailable) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "CD0:");
    ImGui::SameLine();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    DrawLamp(ImVec2(start.x + 6.0f, start.y + line * 0.5f), 6.0f, cd.led != 0);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + line * 0.5f - 8.0f));
    if (ImGui::InvisibleButton("##CdLamp", ImVec2(16.0f, 16.0f))) m_cdDriveWindowOpen = true;
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", CdDriveSummary(cd, IsRunning(), m_emulator->IsCdMachine()).LampTooltip().c_str());
    }
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(start.x + 12.0f + 2.0f * style.ItemSpacing.x, start.y));
}

void EmulatorView::DrawCdDriveWindow()
{
    ImGui::SetNextWindowSize(ImVec2(640, 320), ImGuiCond_FirstUseEver);
    const std::string title = std::string(icons::kIconCompactDisc) + " CD Drive###CD Drive";
    if (!ui::BeginRootWindow(title.c_str(), &m_cdDriveWindowOpen)) {
        ImGui::End();
        return;
    }
    const bool running = IsRunning();
    const CdDriveStatus cd = GetCdStatus();
    const CdDriveSummary summary(cd, running, m_emulator->IsCdMachine());
    const ImVec4 tone = ColourOf(summary.StatusTone());

    DriveChip chip;
    chip.label = "CD0";
    chip.lit = summary.ChipLampLit();
    switch (summary.ChipIcon()) {
    case CdDriveSummary::Icon::Extracting:
        chip.status = icons::kIconBoxArchive;
        chip.statusColor = kOrange;
        break;
    case CdDriveSummary::Icon::Archive:
        chip.status = icons::kIconBoxArchive;
        chip.statusColor = kBright;
        break;
    case CdDriveSummary::Icon::Disc:
        chip.status = icons::kIconCompactDisc;
        chip.statusColor = kBright;
        break;
    case CdDriveSummary::Icon::None:
        chip.status = icons::kIconMinus;
        chip.statusColor = ImVec4(0.45f, 0.45f, 0.45f, 1.0f);
        break;
    }
    ChipIndicator reading;
    reading.label = icons::kIconRotateRight;
    reading.active = cd.led != 0;
    reading.color = kIndicator;
    ChipIndicator disc;
    disc.label = icons::kIconCompactDisc;
    disc.active = summary.DiscIndicatorLit();
    disc.color = kIndicator;
    chip.indicators = {reading, disc};
    chip.tooltip = summary.ChipTooltip();
    chip.caption = summary.StatusWord();
    chip.captionColor = tone;
    DrawDriveChips("CdDriveChips", {chip}, 0, nullptr);
    ImGui::Separator();
    ImGui::Spacing();
    if (summary.DiscChosen()) {
        ImGui::TextColored(tone, "%s %s", icons::kIconCompactDisc, summary.DiscName().c_str());
    } else {
        ImGui::TextDisabled("%s No disc", icons::kIconCompactDisc);
    }
    ImGui::Spacing();

    const ImGuiStyle& style = ImGui::GetStyle();
    const float column = ImGui::CalcTextSize("In the machine").x + 24.0f;
    const auto label = [column](const char* text) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text);
        ImGui::SameLine(column);
    };

    // Disc: the choice, the recent discs, Insert... and Eject.
    label("Disc");
    const std::string ejectLabel = std::string(icons::kIconEject) + " Eject";
    const float buttons = ImGui::CalcTextSize("Insert...").x + ImGui::CalcTextSize(ejectLabel.c_str()).x +
                          4.0f * style.FramePadding.x + 2.0f * style.ItemSpacing.x + ImGui::GetFrameHeight();
    const float fieldWidth = std::max(ImGui::GetContentRegionAvail().x - buttons, 2.0f * ImGui::GetFrameHeight());
    std::string source = Utf8(cd.sourcePath);
    const float fieldLeft = ImGui::GetCursorScreenPos().x;
    ImGui::SetNextItemWidth(fieldWidth);
    ImGui::InputTextWithHint("##CdSource", "no disc chosen", source.data(), source.size() + 1,
                             ImGuiInputTextFlags_ReadOnly);
    if (!source.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", source.c_str());
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginDisabled(cd.extracting);
    if (ImGui::ArrowButton("##CdRecents", ImGuiDir_Down)) ImGui::OpenPopup("##CdRecentsPopup");
    ImGui::EndDisabled();
    TooltipAlways(cd.extracting ? kExtractingTip : "Recent discs");
    const float popupWidth = ImGui::GetItemRectMax().x - fieldLeft;
    ImGui::SetNextWindowPos(ImVec2(fieldLeft, ImGui::GetItemRectMax().y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(popupWidth, 0.0f), ImVec2(popupWidth, 240.0f));
    if (ImGui::BeginPopup("##CdRecentsPopup")) {
        bool any = false;
        if (m_prefs) {
            for (const std::string& recent : m_prefs->prefs.recentFiles) {
                if (!CdDriveSummary::IsDiscFile(recent)) continue;
                any = true;
                if (ImGui::Selectable(recent.c_str())) ChooseCd(recent);
            }
        }
        if (!any) ImGui::TextDisabled("No recent discs");
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(cd.extracting);
    if (ImGui::Button("Insert...")) ChooseCd(PickOpenFile());
    ImGui::EndDisabled();
    TooltipAlways(cd.extracting ? kExtractingTip
                                : "A .cue/.ccd/.mds/.nrg/.chd/.iso, or a .7z/.zip holding one (extracted into the disc "
                                  "cache first).");
    ImGui::SameLine();
    ImGui::BeginDisabled(!summary.DiscChosen() && !cd.extracting);
    if (ImGui::Button(ejectLabel.c_str())) EjectCd();
    ImGui::EndDisabled();
    if (!summary.DiscChosen()) TooltipAlways("The drive is empty.");

    // Image: the unpacking, or the image the drive uses.
    label("Image");
    if (cd.extracting) {
        ImGui::ProgressBar(-static_cast<float>(ImGui::GetTime()), ImVec2(-1.0f, 0.0f),
                           "Extracting into the disc cache...");
    } else if (!cd.imagePath.empty()) {
        ImGui::TextUnformatted(Utf8(cd.imagePath.filename()).c_str());
        if (ImGui::IsItemHovered()) {
            std::string tip = Utf8(cd.imagePath);
            if (summary.FromArchive()) tip += "\nExtracted from the archive into the disc cache.";
            ImGui::SetTooltip("%s", tip.c_str());
        }
    } else {
        ImGui::TextDisabled("-");
    }

    label("In the machine");
    const std::string inMachine = summary.InTheMachineText();
    if (!running) {
        ImGui::TextDisabled("%s", inMachine.c_str());
    } else {
        ImGui::TextColored(ColourOf(summary.InTheMachineTone()), "%s", inMachine.c_str());
        if (cd.driveAvailable && !cd.insertedImage.empty() && ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", cd.insertedImage.c_str());
        }
    }

    label("Machine");
    const AmigaModelInfo& model = GetAmigaModelInfo(m_emulator->GetModel());
    ImGui::TextWrapped("%s - %s", model.name, summary.MachineDriveText());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", model.description);

    label("Activity");
    const float radius = 0.4f * ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    DrawLamp(ImVec2(at.x + radius, at.y + ImGui::GetFrameHeight() * 0.5f), radius, cd.led != 0);
    ImGui::Dummy(ImVec2(2.0f * radius, ImGui::GetFrameHeight()));
    ImGui::SameLine();
    ImGui::TextDisabled("%s", cd.led != 0 ? "reading" : "idle");

    ImGui::Spacing();
    ImGui::BeginDisabled(!summary.CanRestartWithDisc());
    if (ImGui::Button("Restart with Disc") && !RestartWithDisc(m_cdMessage)) {
        Logger::Log(LogLevel::Error, "CD: {}", m_cdMessage);
    }
    ImGui::EndDisabled();
    TooltipAlways(summary.RestartTooltip());
    if (cd.waitsForPowerOn) {
        ImGui::SameLine();
        ImGui::TextColored(kOrange, "This machine started without a CD drive.");
    }
    if (!m_cdMessage.empty()) {
        // Wrapped: a refusal names a file and its reason, often wider than the window.
        ImGui::PushStyleColor(ImGuiCol_Text, kRed);
        ImGui::TextWrapped("%s", m_cdMessage.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::End();
}

}  // namespace vsl::ui
