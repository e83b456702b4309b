#include "ui/prefs/PreferencesModel.h"

#include <fmt/format.h>

#include "app/services/SecureRandom.h"
#include "core/launch/EmulatorOptions.h"
#include "core/launch/MachineRoms.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/KickstartRoms.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vsl::ui {
namespace fs = std::filesystem;

namespace {

constexpr const char* kKickstartKey = "puae_kickstart";
constexpr const char* kExtendedKey = "puae_kickstart_ext";

// Preset Kickstart names and the names the same ROMs carry in other collections.
constexpr std::pair<std::string_view, std::string_view> kKickstarts[] = {
    {"kick31034.A1000", "amiga-os-110-ntsc.rom"},  {"kick32034.A1000", "amiga-os-110-pal.rom"},
    {"kick33180.A500", "amiga-os-120.rom"},        {"kick34005.A500", "amiga-os-130.rom"},
    {"kick37175.A500", "amiga-os-204.rom"},        {"kick37350.A600", "amiga-os-205.rom"},
    {"kick40063.A600", "amiga-os-310-a600.rom"},   {"kick39106.A1200", "amiga-os-300-a1200.rom"},
    {"kick40068.A1200", "amiga-os-310-a1200.rom"}, {"kick39106.A4000", "amiga-os-300-a4000.rom"},
    {"kick40068.A4000", "amiga-os-310-a4000.rom"}, {"kick34005.CDTV", "amiga-os-130-cdtv.rom"},
    {"kick40060.CD32", "amiga-os-310-cd32.rom"},   {"kick40060.CD32.ext", "amiga-os-310-cd32-ext.rom"},
};

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

std::string PreferencesModel::DefaultRomFolder()
{
    std::error_code ec;
    const fs::path folder = fs::canonical("./emulation", ec);
    return ec ? std::string("./emulation") : folder.string();
}

bool PreferencesModel::IsTracked(const std::string& key) const
{
    return key == kKickstartKey || key == kExtendedKey || core::FindEmulatorOption(key) != nullptr;
}

void PreferencesModel::Load()
{
    const auto take = [this](const std::string& key, std::string_view fallback) {
        if (emulator) {
            const auto& user = emulator->GetUserVariables();
            if (const auto found = user.find(key); found != user.end()) {
                working[key] = found->second;
                return;
            }
        }
        if (working.count(key) == 0) working[key] = std::string(fallback);
    };
    for (const core::EmulatorOptionInfo& row : core::GetEmulatorOptions()) {
        take(row.key, row.defaultValue ? row.defaultValue : "");
    }
    take(kKickstartKey, "auto");
    take(kExtendedKey, "auto");
    if (preferences) romFolder = preferences->prefs.kickstartRomDir;
    if (preferences) consoleFolder = preferences->prefs.consoleFileFolder;
    if (romFolder.empty()) romFolder = DefaultRomFolder();
    ScanKickstartRoms();
    if (emulator) snapshot = emulator->GetUserVariables();
}

void PreferencesModel::SyncExternalChanges()
{
    if (!emulator) return;
    const auto& user = emulator->GetUserVariables();
    for (const auto& [key, value] : user) {
        if (!IsTracked(key)) continue;
        const auto seen = snapshot.find(key);
        if (seen == snapshot.end() || seen->second != value) working[key] = value;
    }
    for (const auto& [key, value] : snapshot) {
        if (IsTracked(key) && user.count(key) == 0) working[key] = emulator->ResolveCoreVariable(key);
    }
    snapshot = user;
}

std::string PreferencesModel::KickstartForCore(const std::string& value, const std::string& romFolder)
{
    if (romFolder.empty() || value.empty() || value == "auto" || value == "aros" ||
        value.find_first_of("/\\") != std::string::npos) {
        return value;
    }
    const fs::path own = fs::path(romFolder) / value;
    if (Exists(own)) return own.string();
    for (const auto& [preset, other] : kKickstarts) {
        if (preset != value) continue;
        const fs::path alternative = fs::path(romFolder) / std::string(other);
        if (Exists(alternative)) return alternative.string();
    }
    return value;
}

void PreferencesModel::Apply()
{
    if (emulator) {
        std::unordered_map<std::string, std::string> variables(working.begin(), working.end());
        std::string& kickstart = variables[kKickstartKey];
        kickstart = KickstartForCore(kickstart, romFolder);
        emulator->SetUserVariables(variables);
        if (!romFolder.empty()) emulator->SetSystemDirectory(romFolder);
        snapshot = emulator->GetUserVariables();
    }
    if (preferences) {
        preferences->prefs.emulatorSettings = working;
        preferences->prefs.kickstartRomDir = romFolder;
        preferences->Save();
    }
}

void PreferencesModel::ResetToDefaults()
{
    if (emulator) emulator->ClearAllUserVariables();
    if (preferences) {
        preferences->prefs.emulatorSettings.clear();
        preferences->prefs.kickstartRomDir.clear();
        preferences->Save();
    }
    working.clear();
    romFolder.clear();
}

void PreferencesModel::ScanKickstartRoms()
{
    romKeyPresent = Exists(fs::path(romFolder) / "rom.key");
    encryptedRomsPresent = core::HasEncryptedRoms(romFolder);
    roms.clear();
    romsScanned = true;
    coreCanIdentify = false;
    if (!emulator) return;
    if (!emulator->IsCoreLoaded() && loadCore) loadCore();
    if (!KickstartRoms::Available(*emulator)) return;
    coreCanIdentify = true;
    roms = KickstartRoms::Scan(*emulator, romFolder);
}

std::string PreferencesModel::Value(const std::string& key) const
{
    if (const auto found = working.find(key); found != working.end()) return found->second;
    return std::string(core::EmulatorOptionDefault(key));
}

int PreferencesModel::ChoiceIndex(const std::string& key) const
{
    const core::EmulatorOptionInfo* row = core::FindEmulatorOption(key);
    if (row == nullptr) return 0;
    const std::string current = Value(key);
    for (size_t i = 0; i < row->choiceCount; ++i) {
        if (current == row->choices[i].value) return static_cast<int>(i);
    }
    return 0;
}

bool PreferencesModel::PickChoice(const std::string& key, int index)
{
    const core::EmulatorOptionInfo* row = core::FindEmulatorOption(key);
    if (row == nullptr || index < 0 || static_cast<size_t>(index) >= row->choiceCount) return false;
    working[key] = row->choices[index].value;
    return true;
}

int PreferencesModel::ThrottlePercent()
{
    std::string& text = working["puae_cpu_throttle"];
    if (text.empty()) text = "0.0";
    char* end = nullptr;
    const float tenths = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(tenths) || std::fabs(tenths) > 1e9f) {
        text = "0.0";
        return 0;
    }
    return std::clamp(static_cast<int>(tenths / 10.0f), -90, 500);
}

void PreferencesModel::SetThrottlePercent(int percent)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(std::clamp(percent, -90, 500)) * 10.0);
    working["puae_cpu_throttle"] = text;
}

std::array<bool, 4> PreferencesModel::CompatibilityBoxes(std::string_view value)
{
    const bool exact = value == "exact";
    const bool memory = exact || value == "memory";
    return {value != "normal", exact, memory, memory};
}

std::string PreferencesModel::SelectionText(const std::string& selection) const
{
    if (selection.empty() || selection == "auto") return "Automatic";
    if (selection == "aros") return "AROS (Free Kickstart)";
    for (const core::RomIdentity& rom : roms) {
        if (rom.path.string() == selection) return rom.DisplayName();
    }
    if (emulator && coreCanIdentify) {
        for (const fs::path& candidate : {fs::path(selection), fs::path(romFolder) / fs::path(selection).filename()}) {
            const auto identity = KickstartRoms::Identify(*emulator, candidate, romFolder);
            if (identity && identity->identified) return identity->DisplayName();
        }
    }
    return fs::path(selection).filename().string();
}

void PreferencesModel::PickRom(const core::RomIdentity& rom)
{
    working[IsExtendedRom(rom) ? kExtendedKey : kKickstartKey] = rom.path.string();
}

void PreferencesModel::SetRunWhenHidden(bool on)
{
    if (!preferences) return;
    preferences->prefs.emulatorRunWhenHidden = on;
    preferences->Save();
    if (onRunWhenHiddenChanged) onRunWhenHiddenChanged(on);
}

void PreferencesModel::SetOrlimarDebug(bool on)
{
    if (!preferences) return;
    preferences->prefs.orlimarDebugEnabled = on;
    preferences->Save();
    if (emulator) emulator->SetOrlimarDebugSupport(on);
}

int PreferencesModel::LaunchModeIndex(const std::string& mode)
{
    if (mode == kLaunchModes[1]) return 1;
    if (mode == kLaunchModes[2]) return 2;
    return 0;
}

void PreferencesModel::SetLaunchMode(int index)
{
    if (!preferences || index < 0 || index > 2) return;
    preferences->prefs.vislantoLaunchMode = kLaunchModes[index];
    preferences->Save();
}

void PreferencesModel::SetOpenImagesWriteProtected(bool on)
{
    if (!preferences) return;
    preferences->prefs.openImagesWriteProtected = on;
    preferences->Save();
}

void PreferencesModel::SetConsoleFileFolder(const std::string& folder)
{
    const size_t first = folder.find_first_not_of(" \t\r\n");
    const size_t last = folder.find_last_not_of(" \t\r\n");
    consoleFolder = first == std::string::npos ? std::string() : folder.substr(first, last - first + 1);
    if (!preferences) return;
    preferences->prefs.consoleFileFolder = consoleFolder;
    preferences->Save();
}

int PreferencesModel::ClampServerPort(int port)
{
    return std::clamp(port, 1024, 65535);
}

void PreferencesModel::SetMcp(bool enabled, int port, bool newToken)
{
    if (!preferences) return;
    auto& prefs = preferences->prefs;
    if (newToken || (enabled && !prefs.mcpEnabled && prefs.mcpToken.empty()))
        prefs.mcpToken = core::SecureRandomHex(16);
    prefs.mcpEnabled = enabled;
    prefs.mcpPort = ClampServerPort(port);
    preferences->Save();
}

void PreferencesModel::SetGdb(bool enabled, int port)
{
    if (!preferences) return;
    preferences->prefs.gdbEnabled = enabled;
    preferences->prefs.gdbPort = ClampServerPort(port);
    preferences->Save();
}

std::string PreferencesModel::McpConfigSnippet(const std::string& bridgePath, int port, const std::string& token)
{
    nlohmann::ordered_json server;
    server["command"] = "python3";
    server["args"] = nlohmann::ordered_json::array({bridgePath});
    server["env"]["VISLANTO_MCP_URL"] = "http://127.0.0.1:" + std::to_string(port);
    server["env"]["VISLANTO_MCP_TOKEN"] = token;
    nlohmann::ordered_json root;
    root["mcpServers"]["vislanto"] = server;
    return root.dump(2) + "\n";
}

std::string PreferencesModel::ShownMcpToken(const std::string& token, bool revealed)
{
    if (token.empty()) return "(none)";
    if (revealed) return token;
    std::string bullets;
    for (int i = 0; i < 12; ++i) bullets += "\xE2\x80\xA2";
    return bullets;
}

void PreferencesModel::LoadPorts()
{
    if (portsLoaded) return;
    if (heldSerialTarget) {
        serialWorking = *heldSerialTarget;
    } else if (emulator) {
        serialWorking = emulator->GetSerialPort();
    }
    if (emulator) parallelWorking = emulator->GetParallelOutput();
    serialDevices = core::EnumerateHostSerialDevices();
    portsLoaded = true;
}

bool PreferencesModel::CanApplyParallel() const
{
    return emulator != nullptr && parallelWorking != emulator->GetParallelOutput();
}

bool PreferencesModel::ApplyParallel(std::string& error)
{
    if (!emulator) return false;
    const bool opened = emulator->SetParallelOutput(parallelWorking, error);
    parallelApplyError = opened ? std::string() : error;
    if (preferences) {
        preferences->prefs.parallelOutputPath = parallelWorking;
        preferences->Save();
    }
    return opened;
}

std::string PreferencesModel::ParallelStatusLine() const
{
    if (!emulator) return "Status: not running";
    const core::HostPortsStatus status = emulator->GetHostPortsStatus();
    if (!status.parallelError.empty()) return "Status: " + status.parallelError;
    if (!parallelApplyError.empty()) return "Status: " + parallelApplyError;
    if (!status.parallelTarget.empty() && status.parallelOpen)
        return fmt::format("Status: {} bytes written", status.parallelBytesWritten);
    return "Status: nothing connected";
}

bool PreferencesModel::CanApplySerial() const
{
    if (serialWorking.mode == core::SerialPortTarget::Device && serialWorking.device.empty()) return false;
    if (heldSerialTarget) return true;  // the saved target was not opened at start-up
    return !emulator || !(serialWorking == emulator->GetSerialPort());
}

bool PreferencesModel::ApplySerial(bool networkConfirmed, std::string& error)
{
    if (NeedsNetworkConfirmation() && !networkConfirmed) {
        error = "Listening on " + serialWorking.host +
                " lets other machines on the network reach the Amiga's serial port; it needs your confirmation.";
        return false;
    }
    heldSerialTarget.reset();
    bool opened = true;
    if (emulator) opened = emulator->SetSerialPort(serialWorking, error);
    if (preferences) {
        preferences->prefs.serialPort = serialWorking.ToCoreName();
        preferences->Save();
    }
    return opened;
}

void PreferencesModel::SetMidiDevices(int output, int input)
{
    if (emulator) emulator->SetMidiDevices(output, input);
    if (preferences) {
        preferences->prefs.midiOutDevice = output < -2 ? -2 : output;
        preferences->prefs.midiInDevice = input < -1 ? -1 : input;
        preferences->Save();
    }
}

}  // namespace vsl::ui
