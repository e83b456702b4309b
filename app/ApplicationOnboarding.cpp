// The application's side of the setup wizard: its hooks to the emulator view, the hard drives and
// the documents, and the start-up decision whether it opens.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "emulator/AmigaModel.h"
#include "emulator/KickstartRoms.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/OnboardingView.h"

namespace vsl::core {

void Application::WireOnboarding()
{
    m_onboarding = std::make_unique<ui::OnboardingView>();
    ui::EmulatorView& view = *m_emulatorView;
    SetupWizardModel& model = m_onboarding->model;
    model.preferences = &m_userPreferences;
    // The emulator's folder once its core is loaded (identification needs the core), else the
    // program's "emulation" folder where it will be.
    model.prepare = [&view, &model] {
        view.LoadCoreForRoms();
        std::error_code ec;
        model.romFolder = view.GetRomDirectory().empty() ? std::filesystem::absolute("emulation", ec)
                                                         : std::filesystem::path(view.GetRomDirectory());
    };
    model.romFolder = std::filesystem::absolute("emulation");
    model.currentModel = [&view] { return view.GetCurrentModelId(); };
    model.setModel = [&view](const std::string& id) {
        AmigaModel preset;
        if (!FindAmigaModel(id, preset)) return false;
        view.SetModel(preset);
        return true;
    };
    model.unavailableReason = [&view](const std::string& id) {
        AmigaModel preset;
        return FindAmigaModel(id, preset) ? view.GetCoreModelRefusal(preset) : std::string();
    };
    model.configuredMounts = [this] { return m_hardDriveSetup->GetConfiguredHostMounts(); };
    model.setConfiguredMounts = [this](const std::array<HostDirectoryMount, 2>& mounts) {
        m_hardDriveSetup->SetConfiguredHostMounts(mounts, true);
    };
    const AmigaEmulator& emulator = view.GetEmulator();
    model.identify = [&emulator](const std::filesystem::path& file, const std::filesystem::path& keyFolder) {
        return KickstartRoms::Identify(emulator, file, keyFolder);
    };
    ui::SystemFilesFinder& finder = m_onboarding->finder;
    finder.emulator = &view.GetEmulator();
    finder.loadCore = [&view] { return view.LoadCoreForRoms(); };
    finder.chooseFolder = [this](ui::SystemFilesFinder::OnChosen chosen) {
        m_openFileChooser.ChooseFolder(std::move(chosen));
    };
    m_onboarding->onOpenDisk = [this](const std::string& path) { OpenImage(path); };
    m_onboarding->keyboardJoystick = [&view] { return view.IsKeyboardJoystickEnabled(); };
    m_onboarding->setKeyboardJoystick = [this, &view](bool on) {
        view.SetKeyboardJoystickEnabled(on);
        m_userPreferences.prefs.keyboardJoystick = on;
        m_userPreferences.Save();
    };
    m_onboarding->onStartMachine = [&view] {
        if (view.PowerOn()) {
            Logger::Log(LogLevel::Info, "Setup wizard: the machine started");
        } else {
            Logger::Log(LogLevel::Error, "Setup wizard: the machine could not start");
        }
    };
}

void Application::HoldOnboardingForKeptCopy()
{
    // The copy the user just went back to is shown in front, as a disk the command line opens is; a
    // wizard already owed this run (waiting for the box) is taken back and owed to the next start.
    const bool withdrawn = m_onboarding && m_onboarding->Withdraw();
    if (!withdrawn && m_onboardingDecided) return;
    m_onboardingHeld = true;
    if (!withdrawn) return;
    Logger::Log(LogLevel::Info, "Setup wizard: held until the next start without a disk (a kept copy was opened)");
    m_userPreferences.prefs.onboardingHeld = true;
    m_userPreferences.Save();
}

void Application::MaybeStartOnboarding()
{
    // Only a fresh profile meets the wizard at start-up; later it is a menu row away.
    if (!m_onboarding) return;
    m_onboardingDecided = true;
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    if (m_userPreferences.fileFoundAtLoad && !prefs.onboardingHeld) {
        Logger::Log(LogLevel::Info, "Setup wizard: not shown (the profile has its settings)");
        return;
    }
    // A first start that opens a disk or runs a machine from the command line shows them in front,
    // not a dialog over them; the settings keep the wizard owed, and it opens at the next start without one.
    if (m_onboardingHeld) {
        Logger::Log(LogLevel::Info,
                    "Setup wizard: held until the next start without a disk (the command line opens a disk or runs "
                    "a machine)");
        // Else the settings file this run leaves would make the next start look like an old profile's.
        if (!prefs.onboardingHeld) {
            prefs.onboardingHeld = true;
            m_userPreferences.Save();
        }
        return;
    }
    if (prefs.onboardingHeld) {
        prefs.onboardingHeld = false;
        m_userPreferences.Save();
    }
    if (m_onboarding->model.ShouldOpenAtStart()) {
        m_onboarding->Open();
    } else {
        Logger::Log(LogLevel::Info, "Setup wizard: not shown (setup is done)");
    }
}

}  // namespace vsl::core
