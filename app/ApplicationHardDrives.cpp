// The application's side of DH0 and DH1: the saved drives restored from the preferences into the
// emulator's service, the Hard Drives window with its choosers and documents, and the per-frame
// hand-over of the guest's drive activity.

#include "app/Application.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/drives/HardDrivesView.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::WireHardDrives()
{
    ui::EmulatorView& view = *m_emulatorView;
    AmigaEmulator& emulator = view.GetEmulator();
    m_hardDriveSetup = std::make_unique<ui::HardDriveSetup>(emulator.HostMounts(), &m_userPreferences);
    ui::HardDriveSetup& setup = *m_hardDriveSetup;
    setup.SetStartProfile([&view](const EmulatorLaunchProfile& profile, std::string& error) {
        return view.StartHostMountProfile(profile, error);
    });
    setup.SetConfiguredProfile([&emulator] { return emulator.CreateLaunchProfile(std::nullopt); });
    setup.SetIsRunning([&view] { return view.IsRunning(); });
    // An open hard-disk image follows the machine's drives: locked while the guest may write it.
    hardDriveMounts = [&view, &emulator] {
        return HardDriveMountsOf(emulator.HostMounts(), view.IsRunning(), std::chrono::steady_clock::now());
    };
    setup.RestoreFromPreferences();

    // The emulator window's Drives menu reaches DH0/DH1 through the same setup as the window.
    ui::EmulatorView::HardDriveMenu menu;
    menu.openWindow = [this] {
        if (bool* open = m_views.OpenFlag("Hard Drives")) *open = true;
    };
    menu.pickHardfile = [this, &setup](int drive) {
        m_openFileChooser.Choose([&setup, drive](const std::string& path) { setup.MountHardfile(drive, path); });
    };
    menu.hasPendingRestart = [&setup] { return setup.HasPendingRestart(); };
    menu.applyAndRestart = [&setup](std::string& error) { return setup.ApplyHostMountsAndRestart(error); };
    view.SetHardDriveMenu(std::move(menu));

    ui::HardDrivesView& window = m_views.Add<ui::HardDrivesView>(nullptr, setup, &m_tasks);
    window.chooseFolder = [this](ui::HardDrivesView::OnChosen chosen) {
        m_openFileChooser.ChooseFolder(std::move(chosen));
    };
    window.chooseFile = [this](ui::HardDrivesView::OnChosen chosen) { m_openFileChooser.Choose(std::move(chosen)); };
    window.modelId = [&view] { return view.GetCurrentModelId(); };
    window.openDocument = [this](const HostDirectoryMount& mount) {
        if (mount.backingType == HostMountBacking::Hardfile) {
            OpenImage(mount.hardfilePath.string());
        } else {
            OpenHostDirectoryDocument(mount.path.string(), mount.readOnly, mount.device, mount.volumeLabel);
        }
    };
}

void Application::PollHardDrives()
{
    if (!m_emulatorView || !m_hardDriveSetup) return;
    m_emulatorView->PollLaunchAwaitingUnpack();
    m_emulatorView->GetEmulator().PollHostMountActivity();
    const std::string notice = m_emulatorView->GetEmulator().HostMounts().TakeNotice();
    if (!notice.empty()) m_emulatorView->ShowMachineNotice(notice, true);
    if (m_hardDriveSetup->windowOpenRequested) {
        m_hardDriveSetup->windowOpenRequested = false;
        if (bool* open = m_views.OpenFlag("Hard Drives")) *open = true;
    }
}

}  // namespace vsl::core
