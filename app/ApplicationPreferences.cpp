// The application's side of the "Emulator Preferences" window: its emulator, settings, choosers and
// the Hard Drives editor, the ROM folder the settings keep, and the menu rows that open it and the
// setup wizard.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/launch/SerialPortTarget.h"
#include "emulator/MachineConfigDecoding.h"
#include "servers/http/McpServer.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/UrlOpener.h"
#include "ui/prefs/PreferencesView.h"
#include "ui/prefs/UpdateView.h"
#include "ui/shell/OnboardingView.h"

#include <fmt/format.h>

namespace vsl::core {

void Application::WirePreferences()
{
    ui::EmulatorView& view = *m_emulatorView;
    AmigaEmulator& emulator = view.GetEmulator();
    // The ROM folder chosen in the window is where the machine looks for its Kickstart from the
    // start on; without one the emulator takes the program's "emulation" folder.
    if (!m_userPreferences.prefs.kickstartRomDir.empty()) {
        emulator.SetSystemDirectory(m_userPreferences.prefs.kickstartRomDir);
    }
    m_preferencesView = std::make_unique<ui::PreferencesView>();
    RestoreHostPorts(emulator, m_preferencesView->model);
    ui::PreferencesView& window = *m_preferencesView;
    window.model.emulator = &emulator;
    window.model.preferences = &m_userPreferences;
    window.online.preferences = &m_userPreferences;
    window.appearance.preferences = &m_userPreferences;
    window.appearance.fonts = &m_fontManager;
    window.appearance.getScreenProfile = [this] { return GetScreenProfile(); };
    window.appearance.setScreenProfile = [this](ScreenProfile profile) { SetScreenProfile(profile); };
    window.online.onChanged = [this] { m_identities.SetOnlineSettings(OnlineIdentifySettings()); };
    window.model.loadCore = [&view] { return view.LoadCoreForRoms(); };
    window.model.onRunWhenHiddenChanged = [&view](bool on) { view.SetRunWhenHidden(on); };
    window.model.launchMcpServer = [this]() -> std::optional<ui::PreferencesModel::LaunchMcpServer> {
        if (m_mcpLaunchGiven.empty() || !m_mcpServer || !m_mcpServer->IsRunning()) return std::nullopt;
        return ui::PreferencesModel::LaunchMcpServer{m_mcpServer->BoundPort(), m_mcpLaunchToken, m_mcpLaunchGiven};
    };
    window.chooseFolder = [this](ui::PreferencesView::OnChosen chosen) {
        m_openFileChooser.ChooseFolder(std::move(chosen));
    };
    window.chooseFile = [this](ui::PreferencesView::OnChosen chosen) { m_openFileChooser.Choose(std::move(chosen)); };
    window.chooseCaptureFile = [this](ui::PreferencesView::OnChosen chosen) {
        m_openFileChooser.ChooseCaptureFile(std::move(chosen));
    };
    window.finder.emulator = &emulator;
    window.finder.loadCore = window.model.loadCore;
    window.finder.chooseFolder = window.chooseFolder;
    window.drawHardDrives = [this] {
        if (ui::View* drives = m_views.FindByName("Hard Drives")) drives->DrawContents();
    };
    if (m_onboarding) m_onboarding->onOpenSystemFiles = [&window] { window.OpenSystemFiles(); };
    window.runningLine = [&emulator]() -> std::string {
        if (!emulator.IsCoreLoaded()) return {};
        const MachineConfig config = emulator.GetMachineConfig();
        if (!config.valid) return {};
        return fmt::format("{} on {}, Agnus {} ({}), Denise {}", ChipsetName(config.chipset),
                           ChipsetCompatibleName(config.chipsetExtra), AgnusModelName(config.agnusModel),
                           AgnusSizeName(config.agnusSize), DeniseModelName(config.deniseModel));
    };
}

void Application::RestoreHostPorts(AmigaEmulator& emulator, ui::PreferencesModel& model)
{
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (prefs.midiOutDevice >= -1 || prefs.midiInDevice >= 0) {
        emulator.SetMidiDevices(prefs.midiOutDevice, prefs.midiInDevice);
    }
    // The file the parallel port printed into last time takes its output again (appended to).
    if (!prefs.parallelOutputPath.empty()) {
        std::string error;
        if (emulator.SetParallelOutput(prefs.parallelOutputPath, error))
            Logger::Log(LogLevel::Info, "Parallel port: {}", prefs.parallelOutputPath);
        else
            Logger::Log(LogLevel::Warning, "Parallel port: {}", error);
    }
    const std::optional<SerialPortTarget> saved = SerialPortTarget::Parse(prefs.serialPort);
    if (!saved || saved->mode == SerialPortTarget::Off) return;
    // A server other machines could reach is never opened from the settings alone: the user
    // confirms it in the Ports tab at each start.
    if (saved->ListensBeyondThisComputer()) {
        Logger::Log(LogLevel::Warning,
                    "Serial port: {} would be reachable from other machines on the network; it stays closed until it "
                    "is applied in Emulator > Preferences > Ports",
                    saved->ToCoreName());
        model.heldSerialTarget = *saved;
        return;
    }
    std::string error;
    if (emulator.SetSerialPort(*saved, error)) {
        Logger::Log(LogLevel::Info, "Serial port: {}", saved->ToCoreName());
    } else {
        Logger::Log(LogLevel::Warning, "Serial port: {}", error);
    }
}

void Application::ShowUpdateCheck()
{
    if (!m_updateView) {
        m_updateView = std::make_unique<ui::UpdateView>();
        m_updateView->feedUrl = [this] { return m_userPreferences.prefs.updateFeedUrl; };
        m_updateView->openUrl = [](const std::string& url) { ui::UrlOpener::Global().Open(url); };
    }
    m_updateView->Open();
}

void Application::ShowPreferences()
{
    if (m_preferencesView) m_preferencesView->Open();
}

void Application::ShowSetupWizard()
{
    if (m_onboarding) m_onboarding->Open();
}

void Application::DrawPreferences()
{
    if (m_preferencesView) m_preferencesView->Draw();
    if (m_updateView) m_updateView->Draw();
}

}  // namespace vsl::core
