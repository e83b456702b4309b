#pragma once
// The "Emulator Preferences" window: General, Appearance, System Files, the machine tabs (CPU & Chipset, RAM,
// Video, Audio, Floppy) and Hard Drives, over PreferencesModel, which holds every rule. Core options
// are edited in the model's working copy and reach the machine and the settings file with
// "Apply"; "Close" applies nothing. The General tab's settings and the Floppy tab's write
// protection are saved at once.
//
// UI thread only; Draw once a frame.

#include "ui/prefs/AppearanceTab.h"
#include "ui/prefs/OnlineIdentifyPrefs.h"
#include "ui/prefs/PreferencesModel.h"
#include "ui/prefs/SystemFilesFinder.h"

#include <functional>
#include <string>

namespace vsl::ui {

class PreferencesView {
public:
    using OnChosen = std::function<void(const std::string& pathUtf8)>;
    using Chooser = std::function<void(OnChosen onChosen)>;

    PreferencesModel model;
    // The Appearance tab: screen profile, interface size and the dense windows' text roles.
    AppearanceTab appearance;
    // The General tab's last section: online look-ups of disk images and the databases' addresses and login.
    OnlineIdentifyPrefs online;
    // Searches this computer for ROMs and copies them into the ROM folder (System Files tab).
    SystemFilesFinder finder;
    // The desktop's choosers; the answer arrives later through the callback.
    Chooser chooseFolder;
    Chooser chooseFile;
    // A file to write into (the parallel port's capture), which need not exist yet.
    Chooser chooseCaptureFile;
    // Draws the hard-drive editor inside the Hard Drives tab; empty: the tab is empty.
    std::function<void()> drawHardDrives;
    // Reads the running machine's chipset line ("Running: ..."); empty: "Running: -".
    std::function<std::string()> runningLine;

    PreferencesView();
    void Open();
    void OpenSystemFiles();
    // Opens the window on the Appearance tab.
    void OpenAppearance();
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    bool TokenRevealed() const { return m_tokenRevealed; }
    void Draw();

    // The option controls: true when the user changed the value this frame.
    bool Combo(const char* label, const char* key);
    bool Checkbox(const char* label, const char* key);

private:
    struct Control {
        const char* label;
        const char* key;
        bool checkbox;
        bool restart;
        const char* help;
    };
    void DrawControls(const char* section, const Control* first, const Control* last);
    void DrawGeneralTab();
    void DrawSystemFilesTab();
    void DrawRomTable();
    void DrawRomChoice(const char* comboId, const char* key, bool extended);
    void DrawCpuChipsetTab();
    void DrawRamTab();
    void DrawVideoTab();
    void DrawAudioTab();
    void DrawFloppyTab();
    void DrawPortsTab();
    void DrawSerialSection();
    void DrawNetworkSection();
    void DrawIdentificationSection();
    void DrawMidiSection();
    void DrawParallelSection();

    bool m_open = false;
    bool m_loadPending = true;
    bool m_selectSystemFiles = false;
    bool m_selectAppearance = false;
    bool m_askNetwork = false;
    bool m_midiListed = false;
    // The MCP token is shown while this is set; every opening of the window hides it again.
    bool m_tokenRevealed = false;
    std::string m_serialError;
};

}  // namespace vsl::ui
