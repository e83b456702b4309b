#include "app/Application.h"

#include "app/LaunchOptions.h"
#include "app/MenuContext.h"
#include "app/PrivateFeaturesFlag.h"
#include "app/StartupLog.h"
#include "app/WindowRegistry.h"
#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "emulator/AmigaEmulator.h"
#include "ui/menu/Toolbar.h"
#include "ui/shell/CentredModal.h"
#include "ui/shell/FontRoles.h"
#include "ui/shell/FontScaleSteps.h"
#include "ui/shell/SvgImage.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vsl::core {

namespace {

constexpr const char* kLogoPath = "assets/logo/vislanto_wide_thin.svg";
constexpr int kLogoHeight = 128;

bool OkButton()
{
    return ImGui::Button("OK", ImVec2(120.0f * ImGui::GetFontSize() / 16.0f, 0));
}

}  // namespace

Application::Application()
{
    m_workspaceManager.Load();
    m_transitionManager = std::make_unique<ui::WorkspaceTransitionManager>();

    PrivateFeaturesFlag() = m_userPreferences.prefs.privateFeatures || GetLaunchOptions().privateFeatures;
    if (PrivateFeaturesFlag()) {
        Logger::Log(LogLevel::Info, "Startup: private features (Zevrok, drOsk engine tools) shown");
    }

    m_aboutView = std::make_unique<ui::AboutView>(&m_textureManager);
    m_logView = std::make_unique<ui::LogView>();

    // From here on every message also goes into the log window, including those logged before the
    // application existed. No other thread runs yet, so nothing falls between the two calls.
    auto forward = [view = m_logView.get()](LogLevel level, const std::string& text) { view->AddEntry(level, text); };
    StartupLog::DrainInto(forward);
    Logger::SetCallback(forward);
}

Application::~Application()
{
    Shutdown();
}

void Application::Initialize(ImGuiIO& io, GLFWwindow* window, float displayScale)
{
    m_window = window;
    m_io = &io;
    glfwGetWindowPos(window, &m_windowedX, &m_windowedY);
    glfwGetWindowSize(window, &m_windowedWidth, &m_windowedHeight);

    m_baseStyle = ImGui::GetStyle();
    if (displayScale > 1.0f) m_displayScale = displayScale;

    LoadFonts(io, displayScale);
    LoadLogoTexture();
    m_transitionManager->Initialize();
    m_transitionManager->duration = m_userPreferences.prefs.transitionDuration;

    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (prefs.showLog) m_logView->Restore();

    m_pendingFocusWindow = prefs.focusedWindow;
    m_pendingFocusFrames = 2;
}

// ---------------------------------------------------------------------------------------------
// Frame driver

void Application::ApplyPendingInterfaceChanges()
{
    m_uiInput.Apply();
}

void Application::RunFrame()
{
    RunFrameDrawWorkspace();
    RunFrameDrawSharedViews();
    RunFrameFinishFrame();
}

void Application::RunFrameDrawWorkspace()
{
    RenderToolbar(m_toolbarScale);
}

void Application::RenderToolbar(float scale)
{
    ui::Toolbar::Draw(MenuContext::MakeToolbar(*this), scale);
}

void Application::RunFrameDrawSharedViews()
{
    DrawErrorModal();
    DrawVirusAlertModal();
    m_unsavedChangesDialog.Draw();
    if (m_aboutView) m_aboutView->Draw();
}

void Application::RunFrameFinishFrame()
{
    if (m_logView) m_logView->Draw();
    UpdateFocusedWindowTracking();
}

// ---------------------------------------------------------------------------------------------
// Exit, shutdown

std::vector<UnsavedDocument> Application::ChangedDocuments() const
{
    // The application holds no documents yet; disk documents join here with their save action.
    return {};
}

bool Application::HasUnsavedChanges() const
{
    return !ChangedDocuments().empty();
}

void Application::RequestExit()
{
    QueueExitQuestions(m_unsavedChangesDialog, ChangedDocuments(), [this] { m_exitConfirmed = true; });
}

void Application::Shutdown()
{
    if (m_shutDown) return;
    m_shutDown = true;

    // Log lines of threads still ending go to the console only, never into a destroyed window.
    Logger::SetCallback({});

    m_aboutView.reset();
    m_logView.reset();
    // Its textures, buffers and programs go while the OpenGL context still exists.
    m_transitionManager.reset();

    m_textureManager.ReleaseAll();
    m_logoTexture = 0;
}

// ---------------------------------------------------------------------------------------------
// Fonts and interface scaling

void Application::LoadFonts(ImGuiIO& io, float displayScale)
{
    m_io = &io;
    (void)displayScale;  // the application's display scale is already set from it
    RebuildFontAtlas();
}

bool Application::RebuildFontAtlas()
{
    if (!m_io) return false;
    const FontPrefs& fonts = m_userPreferences.prefs.fonts;
    m_fontManager.RebuildAtlas(*m_io, fonts.uiScale * m_displayScale, fonts);
    m_fontNames.clear();
    for (const ui::FontInfo& info : m_fontManager.GetAvailableFonts()) m_fontNames.push_back(info.name);
    ui::FontRoles& roles = ui::GlobalFontRoles();
    roles.Configure(fonts, m_fontManager);
    m_io->FontDefault = roles.fonts[0];
    return true;
}

bool Application::ApplyPendingFontSettings()
{
    ui::FontRoles& roles = ui::GlobalFontRoles();
    const auto now = m_now();
    // Wheel steps rebuild the atlas; they wait (and add up) while the last rebuild is recent.
    if (ui::AnySteps(roles.pendingSteps) && now - m_lastWheelRebuild >= kWheelRebuildInterval) {
        const auto steps = roles.TakePendingSteps();
        m_userPreferences.SetFontPrefs(ui::ApplyFontSteps(m_userPreferences.prefs.fonts, steps));
        m_lastWheelRebuild = now;
    }

    const FontPrefs current = m_userPreferences.prefs.fonts;
    if (m_appliedFonts && ui::SameFontSettings(*m_appliedFonts, current)) return false;

    if (!m_appliedFonts || m_appliedFonts->uiScale != current.uiScale) {
        ImGuiStyle style = m_baseStyle;
        std::copy(std::begin(ImGui::GetStyle().Colors), std::end(ImGui::GetStyle().Colors), std::begin(style.Colors));
        style.ScaleAllSizes(current.uiScale * m_displayScale);
        ImGui::GetStyle() = style;
    }

    if (m_appliedFonts && !m_keepTableWidths) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
            if (ImGuiTable* table = g.Tables.TryGetMapData(i)) ImGui::TableSetColumnWidthAutoAll(table);
        }
    }

    // The atlas built at start-up already matches the first settings; later changes rebuild it.
    const bool rebuild = m_appliedFonts.has_value();
    if (rebuild) RebuildFontAtlas();
    m_appliedFonts = current;
    m_keepTableWidths = false;
    return rebuild;
}

void Application::StepUiScale(int direction)
{
    FontPrefs fonts = m_userPreferences.prefs.fonts;
    fonts.uiScale = ui::StepUiScale(fonts.uiScale, direction);
    m_userPreferences.SetFontPrefs(fonts);
}

void Application::SetTransitionDuration(float seconds)
{
    m_userPreferences.prefs.transitionDuration = seconds;
    m_userPreferences.Save();
    if (m_transitionManager) m_transitionManager->duration = seconds;
}

void Application::SetCurrentFont(const std::string& name)
{
    m_userPreferences.prefs.fontName = name;
    m_userPreferences.Save();
}

// ---------------------------------------------------------------------------------------------
// Screen profiles

ScreenProfile Application::GetScreenProfile() const
{
    return ParseScreenProfile(m_userPreferences.prefs.screenProfile).value_or(ScreenProfile::Hires);
}

void Application::SetScreenProfile(ScreenProfile profile)
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    const std::string previous = prefs.screenProfile;
    const std::string next = ScreenProfileName(profile);
    const bool changed = !previous.empty() && previous != next;
    bool restored = false;
    if (changed) {
        // The profile in force keeps its values at the top level; the other one's wait in the map.
        prefs.screenProfiles[previous] = m_userPreferences.CurrentScreenProfilePrefs();
        auto saved = prefs.screenProfiles.find(next);
        if (saved != prefs.screenProfiles.end()) {
            m_userPreferences.ApplyScreenProfilePrefs(saved->second);
            prefs.screenProfiles.erase(saved);
            restored = true;
        }
    }
    prefs.screenProfile = next;
    m_userPreferences.Save();
    Logger::Log(LogLevel::Info, "Screen profile: {} (settings {})", profile == ScreenProfile::Lores ? "Lores" : "Hires",
                restored ? "restored" : "carried over");
    if (changed && onScreenProfileChanged) onScreenProfileChanged();
}

// ---------------------------------------------------------------------------------------------
// Window registry and focus

bool* Application::WindowOpenFlag(std::string_view name)
{
    if (name == "Log" && m_logView) return m_logView->OpenFlag();
    return nullptr;
}

std::vector<ui::WindowState> Application::GetWindowStates()
{
    return WindowRegistry::Build([this](std::string_view name) { return WindowOpenFlag(name); },
                                 PrivateFeaturesFlag(), nullptr);
}

std::vector<ui::WindowState> Application::GetMenuWindowStates()
{
    return WindowRegistry::Build([this](std::string_view name) { return WindowOpenFlag(name); },
                                 PrivateFeaturesFlag(), nullptr, WindowRegistry::Missing::Keep);
}

void Application::UpdateFocusedWindowTracking()
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return;

    if (!m_pendingFocusWindow.empty()) {
        if (m_pendingFocusFrames > 0) {
            --m_pendingFocusFrames;
        } else {
            if (ImGuiWindow* window = ImGui::FindWindowByName(m_pendingFocusWindow.c_str())) ImGui::FocusWindow(window);
            m_pendingFocusWindow.clear();
        }
    }

    ImGuiWindow* window = context->NavWindow;
    while (window && (window->Flags & ImGuiWindowFlags_ChildWindow) && window->ParentWindow) window = window->ParentWindow;
    if (!window || (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip))) return;
    const std::string_view name = window->Name;
    if (name == "##MainMenuBar" || name.rfind("WindowOverViewport", 0) == 0) return;
    m_focusedWindow = name;
}

void Application::FocusWindow()
{
    if (!m_window) return;
    if (glfwGetWindowAttrib(m_window, GLFW_ICONIFIED) == GLFW_TRUE) glfwRestoreWindow(m_window);
    glfwFocusWindow(m_window);
}

// ---------------------------------------------------------------------------------------------
// Modals and small operations

void Application::ShowError(const std::string& message)
{
    m_errorMessage = message;
    m_showErrorModal = true;
}

void Application::DrawErrorModal()
{
    if (!ui::BeginCentredModal("Error", m_showErrorModal)) return;
    const float unit = ImGui::GetFontSize() / 16.0f;
    ImGui::Dummy(ImVec2(400.0f * unit, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 400.0f * unit);
    ImGui::TextWrapped("%s", m_errorMessage.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    if (OkButton()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void Application::DrawVirusAlertModal()
{
    if (!ui::BeginCentredModal("Virus Detected!", m_showVirusAlert)) return;
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 80, 80, 255));
    ImGui::TextUnformatted("WARNING: Bootblock virus detected!");
    ImGui::PopStyleColor();
    ImGui::Separator();
    // The boot block's name, class and notes join here once disk documents are part of the program.
    ImGui::Separator();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
    ImGui::TextWrapped("This disk contains a bootblock virus. The disk has been loaded but you should exercise caution.");
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    if (OkButton()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

bool Application::LoadAdf(const std::string& path)
{
    Logger::Log(LogLevel::Info, "Loading {}...", path);
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        Logger::Log(LogLevel::Error, "Failed to open file: {}", path);
        ShowError("Could not open the file " + path + ".");
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Logger::Log(LogLevel::Error, "Failed to read file: {}", path);
        ShowError("Could not read the file " + path + ".");
        return false;
    }
    AdfHandler handler;
    if (!handler.Mount(std::move(bytes))) {
        Logger::Log(LogLevel::Error, "Failed to mount ADF: {}", path);
        ShowError("Could not mount " + path + ": it is not a disk image this program can read.");
        return false;
    }
    m_userPreferences.AddRecentFile(path);
    const DiskInfo info = handler.GetDiskInfo();
    Logger::Log(LogLevel::Info, "Mounted {} (volume \"{}\", {} blocks); disk documents are not part of the program yet, "
                "so it is not kept open",
                path, info.volumeName, handler.GetTotalBlocks());
    return true;
}

void Application::ShowAbout()
{
    if (!m_aboutView) return;
    m_aboutView->coreVersion = AmigaEmulator::ProbeVersion(AmigaEmulator::GetDefaultCorePath());
    m_aboutView->Open();
}

void Application::LoadLogoTexture()
{
    std::error_code ec;
    if (!std::filesystem::exists(kLogoPath, ec)) {
        Logger::Log(LogLevel::Error, "Logo SVG not found: {}", kLogoPath);
        return;
    }
    const std::unique_ptr<ui::SvgImage> image = ui::SvgImage::Load(kLogoPath);
    if (!image) {
        Logger::Log(LogLevel::Error, "Failed to parse SVG: {}", kLogoPath);
        return;
    }
    if (!(image->Width() > 0) || !(image->Height() > 0)) {
        Logger::Log(LogLevel::Error, "SVG has zero dimensions: {}", kLogoPath);
        return;
    }
    const int width = static_cast<int>(image->Width() * kLogoHeight / image->Height() + 0.5);
    std::vector<unsigned char> pixels;
    if (width <= 0 || !image->Rasterise(width, kLogoHeight, kLogoHeight / image->Height(), pixels)) {
        Logger::Log(LogLevel::Error, "Failed to create SVG rasterizer");
        return;
    }
    m_logoAspect = static_cast<float>(width) / static_cast<float>(kLogoHeight);
    m_logoTexture = m_textureManager.CreateTexture(pixels.data(), width, kLogoHeight);
    if (m_logoTexture == 0) Logger::Log(LogLevel::Error, "Failed to create GL texture for logo");
    else Logger::Log(LogLevel::Info, "Logo texture loaded ({}x{})", width, kLogoHeight);
}

void Application::SetCoreVerboseLog(bool on)
{
    m_userPreferences.prefs.coreVerboseLog = on;
    m_userPreferences.Save();
    Logger::Log(LogLevel::Info, "Core log output {}", on ? "enabled" : "disabled");
}

UiLogSnapshot Application::GetLogSnapshot(int count, const std::string& level) const
{
    return m_logView ? m_logView->Snapshot(count, level) : UiLogSnapshot{};
}

void Application::StoreViewSettings()
{
    if (m_logView) m_userPreferences.prefs.showLog = m_logView->IsOpen();
}

void Application::SetWindowedPosition(int x, int y)
{
    m_windowedX = x;
    m_windowedY = y;
}

void Application::SetWindowedSize(int width, int height)
{
    m_windowedWidth = width;
    m_windowedHeight = height;
}

}  // namespace vsl::core
