#pragma once
// Everything the "Emulator Preferences" window decides, without a frame: the working copy of the
// core options (every row of the option table plus the Kickstart and extended ROM) with its load,
// its pick-up of changes made elsewhere, Apply and Reset to Defaults; the ROM folder and the ROMs
// identified in it; the rules of the controls (which entry a combo shows, what a box or the speed
// slider writes); and the preferences the General and Floppy tabs save at once.
//
// Core options reach the emulator and the settings file only through Apply; closing the window
// applies nothing. UI thread only.

#include "core/launch/RomIdentity.h"
#include "core/launch/SerialPortTarget.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vsl {
class AmigaEmulator;
namespace core {
class UserPreferences;
}
}  // namespace vsl

namespace vsl::ui {

class PreferencesModel {
public:
    // Both may be null: without an emulator only the settings are written, without settings only
    // the emulator.
    AmigaEmulator* emulator = nullptr;
    core::UserPreferences* preferences = nullptr;
    // Loads the emulator's core when none is loaded, so ROMs can be identified before any machine ran.
    std::function<bool()> loadCore;
    // Told at once when "Continue running when window is hidden" changes.
    std::function<void(bool)> onRunWhenHiddenChanged;
    // The tool server of this run when it was given a token or a port for this launch only
    // (--mcp-token-file, --mcp-token, VISLANTO_MCP_TOKEN, --mcp-port): the settings' token and port
    // are then not the ones it takes.
    struct LaunchMcpServer {
        int port = 0;
        std::string token;
        std::string given;  // what gave them, "--mcp-token-file" or "--mcp-token-file and --mcp-port"
    };
    // Empty when the server runs from the settings or does not run.
    std::function<std::optional<LaunchMcpServer>()> launchMcpServer;

    // The core options being edited, key to value text.
    std::map<std::string, std::string> working;
    // The emulator's user variables as last seen.
    std::unordered_map<std::string, std::string> snapshot;
    std::string romFolder;  // UTF-8

    bool romKeyPresent = false;
    bool encryptedRomsPresent = false;
    bool coreCanIdentify = false;
    bool romsScanned = false;
    std::vector<core::RomIdentity> roms;

    // Fills the working copy (the emulator's user variable, else an unapplied edit, else the
    // default), the ROM folder (the saved one, else the program's "emulation" folder), scans the
    // ROMs and takes the snapshot.
    void Load();
    // Takes over the options something else changed in the emulator since the last look.
    void SyncExternalChanges();
    // The working copy into the emulator (a bare Kickstart name found in the ROM folder as its
    // path) and, unresolved, into the settings file with the ROM folder.
    void Apply();
    // Forgets every user option and the saved ROM folder; the next Load shows the defaults.
    void ResetToDefaults();
    void ScanKickstartRoms();

    // The working value, else the option's default (empty for neither).
    std::string Value(const std::string& key) const;
    // The entry a combo shows: the first value equal to the current one, else 0.
    int ChoiceIndex(const std::string& key) const;
    // Stores the value of entry index; false for a key without choices or an index outside them.
    bool PickChoice(const std::string& key, int index);
    bool IsEnabled(const std::string& key) const { return Value(key) == "enabled"; }
    void SetEnabled(const std::string& key, bool on) { working[key] = on ? "enabled" : "disabled"; }

    // The CPU speed in whole percent (-90..500); a text that is no number becomes "0.0".
    int ThrottlePercent();
    void SetThrottlePercent(int percent);
    // The four read-only boxes under the compatibility mode: CPU compatible, cycle-exact CPU,
    // memory cycle exact, blitter cycle exact.
    static std::array<bool, 4> CompatibilityBoxes(std::string_view value);

    // What the core receives for a Kickstart choice: a bare preset name found in the ROM folder
    // (under its own name or its other common name) becomes that path; anything else is unchanged.
    static std::string KickstartForCore(const std::string& value, const std::string& romFolder);
    // The text a Kickstart or extended-ROM choice shows.
    std::string SelectionText(const std::string& selection) const;
    static bool IsExtendedRom(const core::RomIdentity& rom) { return (rom.kind & 0xC00) != 0; }
    // A clicked ROM row becomes the Kickstart or, for an extended ROM, the extended ROM.
    void PickRom(const core::RomIdentity& rom);

    // Settings saved at once (no Apply).
    void SetRunWhenHidden(bool on);
    void SetOrlimarDebug(bool on);
    void SetLaunchMode(int index);
    static int LaunchModeIndex(const std::string& mode);
    void SetOpenImagesWriteProtected(bool on);
    // The Debugger Console's file folder as typed (white space trimmed; empty: the default); saved at once.
    std::string consoleFolder;
    void SetConsoleFileFolder(const std::string& folder);
    // Server settings: ports clamped to 1024..65535; enabling MCP without a token makes one.
    void SetMcp(bool enabled, int port, bool newToken);
    void SetGdb(bool enabled, int port);
    static int ClampServerPort(int port);
    // The Claude Desktop configuration for the MCP bridge script.
    static std::string McpConfigSnippet(const std::string& bridgePath, int port, const std::string& token);
    // The token as the General tab shows it: "(none)", the token itself when revealed, else bullets
    // that say nothing of it, not even its length.
    static std::string ShownMcpToken(const std::string& token, bool revealed);

    // The Ports tab: a working copy of the serial target, taken from the emulator once (or from a
    // saved target held back at start-up because it would listen beyond this computer).
    core::SerialPortTarget serialWorking;
    bool portsLoaded = false;
    std::vector<std::string> serialDevices;
    std::optional<core::SerialPortTarget> heldSerialTarget;
    void LoadPorts();
    // "Apply Serial Port" is offered: the working target differs from the machine's and is complete.
    bool CanApplySerial() const;
    // A server other machines on the network could reach asks the user first, every time.
    bool NeedsNetworkConfirmation() const { return serialWorking.ListensBeyondThisComputer(); }
    // Opens the working target and saves it as "serialPort"; refused (nothing changed) when it needs
    // the user's confirmation and has not got it. False with a sentence when refused or not opened.
    bool ApplySerial(bool networkConfirmed, std::string& error);
    // The Ports tab's parallel port: the capture file being edited (empty: nothing connected), taken
    // from the machine with the serial target.
    std::string parallelWorking;
    // Why the last Apply Parallel Port did not connect the file; empty once one did.
    std::string parallelApplyError;
    // "Apply Parallel Port" is offered: the edited file is not the one the machine prints into.
    bool CanApplyParallel() const;
    // Connects the machine's parallel port to the edited file (empty: disconnects) and saves it as
    // "parallelOutputPath"; false with the reason when the file could not be opened (its reason
    // also shows in the port's status).
    bool ApplyParallel(std::string& error);
    // The parallel port's status line: "Status: not running" with no machine, the output's error,
    // the bytes written into a connected file, or "Status: nothing connected".
    std::string ParallelStatusLine() const;
    // The MIDI pair, at once into the machine and the settings.
    void SetMidiDevices(int output, int input);
    static int ClampTcpPort(int port) { return port < 1 ? 1 : port > 65535 ? 65535 : port; }

    static constexpr const char* kLaunchModes[3] = {"automatic", "host_directory", "bootable_adf"};

private:
    bool IsTracked(const std::string& key) const;
    static std::string DefaultRomFolder();
};

}  // namespace vsl::ui
