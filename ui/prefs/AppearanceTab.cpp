#include "ui/prefs/AppearanceTab.h"

#include "core/settings/UserPreferences.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontManager.h"
#include "ui/shell/FontRoles.h"
#include "ui/shell/FontScaleSteps.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace vsl::ui {

namespace {

constexpr const char* kSample = "MOVE.L D0,(A0)+ ; $C0FFEE";

void AppearanceHeading(const char* title)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
    ImGui::Spacing();
}

void AppearanceHelp(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

int Percent(float scale)
{
    return int(std::lround(scale * 100.0f));
}

const char* DefaultFaceText(int role)
{
    return role == 0 ? "System monospace" : "Interface font";
}

}  // namespace

float AppearanceTab::CrispSize(float pixels)
{
    return std::max(8.0f, std::round(pixels / 8.0f) * 8.0f);
}

bool AppearanceTab::IsPixelFace(const std::string& face)
{
    for (const char* pixel : {"Topaz", "MicroKnight", "P0T-NOoDLE", "mO'sOul", "pixel"})
        if (face.find(pixel) != std::string::npos) return true;
    return false;
}

void AppearanceTab::Store(bool save)
{
    core::FontPrefs fonts = preferences->prefs.fonts;
    preferences->SetFontPrefs(fonts, save);
}

void AppearanceTab::Draw()
{
    m_described.clear();
    if (preferences == nullptr) return;
    DrawScreenProfile();
    // The live interface font is drawn at the stored scale; the sizes below follow the one shown.
    const float stored = preferences->prefs.fonts.uiScale > 0.0f ? preferences->prefs.fonts.uiScale : 1.0f;
    const float basePixels = ImGui::GetFontSize() / stored;
    DrawInterfaceSize(basePixels);
    DrawRoleTable(basePixels);
    DrawSelectedRole(basePixels);
}

void AppearanceTab::DrawScreenProfile()
{
    if (!getScreenProfile || !setScreenProfile) return;
    AppearanceHeading("Screen profile");
    const core::ScreenProfile current = getScreenProfile();
    if (ImGui::RadioButton("Hires (large screens)", current == core::ScreenProfile::Hires) &&
        current != core::ScreenProfile::Hires)
        setScreenProfile(core::ScreenProfile::Hires);
    ImGui::SameLine();
    if (ImGui::RadioButton("Lores (small screens)", current == core::ScreenProfile::Lores) &&
        current != core::ScreenProfile::Lores)
        setScreenProfile(core::ScreenProfile::Lores);
    AppearanceHelp("Workspace layouts, the text sizes below, the main window's size and table column widths are kept "
                   "per profile. Switching swaps them all.\nAlso in View > Screen Profile.");
    ImGui::TextDisabled("The sizes below belong to the %s profile.",
                        current == core::ScreenProfile::Lores ? "Lores" : "Hires");
}

void AppearanceTab::DrawInterfaceSize(float basePixels)
{
    core::FontPrefs& fonts = preferences->prefs.fonts;
    const float effective = m_pendingScale > 0.0f ? m_pendingScale : fonts.uiScale;
    const float font = ImGui::GetFontSize();
    AppearanceHeading("Interface size");
    if (ImGui::Button((std::string(icons::kIconMinus) + "##uismaller").c_str())) {
        fonts.uiScale = StepUiScale(fonts.uiScale, -1);
        m_pendingScale = -1.0f;
        Store();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Smaller (Ctrl+-)");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(font * 220.0f / 16.0f);
    int percent = Percent(effective);
    if (ImGui::SliderInt("##uiscale", &percent, 75, 200, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        m_pendingScale = float(SnapPercent(percent)) / 100.0f;
    if (ImGui::IsItemDeactivatedAfterEdit() && m_pendingScale > 0.0f) {
        fonts.uiScale = m_pendingScale;
        m_pendingScale = -1.0f;
        Store();
    }
    ImGui::SameLine();
    if (ImGui::Button((std::string(icons::kIconPlus) + "##uilarger").c_str())) {
        fonts.uiScale = StepUiScale(fonts.uiScale, 1);
        m_pendingScale = -1.0f;
        Store();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Larger (Ctrl+=)");
    ImGui::SameLine();
    ImGui::BeginDisabled(fonts.uiScale == 1.0f && m_pendingScale < 0.0f);
    if (ImGui::Button("100%##uireset")) {
        m_pendingScale = -1.0f;
        fonts.uiScale = 1.0f;
        Store();
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Reset (Ctrl+0)");
    ImGui::SameLine();
    const float shown = m_pendingScale > 0.0f ? m_pendingScale : fonts.uiScale;
    ImGui::TextDisabled("%.0f px", basePixels * shown);
    AppearanceHelp("Zooms the whole interface: text, padding, buttons and spacing grow together, so a larger size is "
                   "never a cramped one. The slider applies when you let go.\nFrom anywhere: Ctrl+= / Ctrl+- / Ctrl+0, "
                   "or View > Text Size.");
    m_described += fmt::format("uiscale\t{}\t{:.0f}\n", Percent(shown), basePixels * shown);
}

void AppearanceTab::DrawRoleTable(float basePixels)
{
    const core::FontPrefs& fonts = preferences->prefs.fonts;
    const float effective = m_pendingScale > 0.0f ? m_pendingScale : fonts.uiScale;
    const float interfacePixels = basePixels * effective;
    AppearanceHeading("Text in dense windows");
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_BordersInnerV;
    if (!ImGui::BeginTable("##fontroles", 4, flags)) return;
    ImGui::TableSetupColumn("Role", ImGuiTableColumnFlags_WidthStretch, 0.24f);
    ImGui::TableSetupColumn("Font", ImGuiTableColumnFlags_WidthStretch, 0.24f);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 0.16f);
    ImGui::TableSetupColumn("Sample", ImGuiTableColumnFlags_WidthStretch, 0.36f);
    ImGui::TableHeadersRow();
    for (int role = 0; role < int(core::FontPrefs::kRoleCount); ++role) {
        const core::FontRolePrefs& settings = fonts.roles[size_t(role)];
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::PushID(role);
        if (ImGui::Selectable(FontRoleName(FontRole(role)), m_selectedRole == role,
                              ImGuiSelectableFlags_SpanAllColumns))
            m_selectedRole = role;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", FontRoleWindows(FontRole(role)));
        ImGui::PopID();
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(settings.face.empty() ? DefaultFaceText(role) : settings.face.c_str());
        ImGui::TableSetColumnIndex(2);
        const int percent = role == 0 ? Percent(effective) : Percent(settings.scale);
        const float pixels = role == 0 ? interfacePixels : interfacePixels * settings.scale;
        ImGui::Text("%d%%  %.0f px", percent, pixels);
        ImGui::TableSetColumnIndex(3);
        const std::string& face = !settings.face.empty() || role == 0 ? settings.face : fonts.roles[0].face;
        ImFont* sample = !face.empty() && this->fonts != nullptr ? this->fonts->GetFont(face) : nullptr;
        if (sample != nullptr) ImGui::PushFont(sample);
        const float factor = role == 0 ? effective / (fonts.uiScale > 0.0f ? fonts.uiScale : 1.0f) : settings.scale;
        ImGui::SetWindowFontScale(factor);
        ImGui::TextUnformatted(kSample);
        ImGui::SetWindowFontScale(1.0f);
        if (sample != nullptr) ImGui::PopFont();
        m_described += fmt::format("role\t{}\t{}\t{}\n", role, settings.face.empty() ? "-" : settings.face, percent);
    }
    ImGui::EndTable();
}

void AppearanceTab::DrawSelectedRole(float basePixels)
{
    core::FontPrefs& fonts = preferences->prefs.fonts;
    const int role = std::clamp(m_selectedRole, 0, int(core::FontPrefs::kRoleCount) - 1);
    core::FontRolePrefs& settings = fonts.roles[size_t(role)];
    const float font = ImGui::GetFontSize();
    const float effective = m_pendingScale > 0.0f ? m_pendingScale : fonts.uiScale;
    const float interfacePixels = basePixels * effective;
    ImGui::Spacing();
    ImGui::TextUnformatted(FontRoleName(FontRole(role)));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", FontRoleWindows(FontRole(role)));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();

    ImGui::SetNextItemWidth(font * 300.0f / 16.0f);
    if (ImGui::BeginCombo("Font##roleface", settings.face.empty() ? DefaultFaceText(role) : settings.face.c_str())) {
        if (ImGui::Selectable(DefaultFaceText(role), settings.face.empty())) {
            settings.face.clear();
            Store();
        }
        if (this->fonts != nullptr) {
            ImGui::Separator();
            for (const std::string& face : this->fonts->GetSelectableFaces()) {
                ImFont* own = this->fonts->GetFont(face);
                if (own != nullptr) ImGui::PushFont(own);
                if (ImGui::Selectable(face.c_str(), face == settings.face)) {
                    settings.face = face;
                    Store();
                }
                if (own != nullptr) ImGui::PopFont();
            }
        }
        ImGui::EndCombo();
    }
    AppearanceHelp("Topaz, MicroKnight, P0T-NOoDLE and mO'sOul are pixel fonts, drawn on an 8 px grid: they are "
                   "sharpest at 8, 16, 24 or 32 px. Snap moves the size to the nearest of those.");

    ImGui::SetNextItemWidth(font * 300.0f / 16.0f);
    ImGui::BeginDisabled(role == 0);
    int percent = role == 0 ? Percent(effective) : Percent(settings.scale);
    if (ImGui::SliderInt("Size (% of interface)##rolesize", &percent, 60, 200, "%d%%", ImGuiSliderFlags_AlwaysClamp) &&
        role != 0) {
        // Stored while dragging so the windows show the size at once; saved when let go.
        settings.scale = float(SnapPercent(percent)) / 100.0f;
        Store(false);
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && role != 0) Store();
    ImGui::EndDisabled();
    if (role == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("The interface is sized by Interface size, above.");

    ImGui::SameLine();
    const float pixels = role == 0 ? interfacePixels : interfacePixels * settings.scale;
    const float crisp = CrispSize(pixels);
    const std::string& face = !settings.face.empty() || role == 0 ? settings.face : fonts.roles[0].face;
    const bool pixelFace = IsPixelFace(face);
    ImGui::BeginDisabled(!pixelFace || std::fabs(pixels - crisp) <= 0.5f);
    if (ImGui::Button("Snap to crisp size")) {
        if (role > 0) {
            settings.scale = crisp / interfacePixels;
        } else {
            fonts.uiScale = crisp / basePixels;
        }
        m_pendingScale = -1.0f;
        Store();
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (pixelFace)
            ImGui::SetTooltip("%.0f px -> %.0f px", pixels, crisp);
        else
            ImGui::SetTooltip("For pixel fonts (Topaz, MicroKnight, ...).");
    }

    ImGui::Spacing();
    if (ImGui::Button("Reset this role")) {
        settings.face.clear();
        settings.scale = 1.0f;
        Store();
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset all appearance")) {
        fonts.uiScale = 1.0f;
        for (core::FontRolePrefs& each : fonts.roles) each = core::FontRolePrefs{};
        m_pendingScale = -1.0f;
        Store();
    }
    ImGui::Spacing();
    ImGui::TextDisabled("Ctrl+wheel over a dense window resizes its role's text.");
    m_described += fmt::format("selected\t{}\n", role);
}

std::string AppearanceTab::Describe() const
{
    return m_described;
}

}  // namespace vsl::ui
