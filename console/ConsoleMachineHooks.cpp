#include "console/ConsoleMachineHooks.h"

#include "core/launch/EmulatorOptions.h"
#include "emulator/AmigaModel.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsoleMachineHooks(core::ArHost& host, EmulatorView* view, std::function<void()> settingsChanged)
{
    if (view == nullptr) return;
    host.listModels = [view] {
        std::vector<core::ArHost::ModelInfo> models;
        for (const AmigaModelInfo& info : GetAllAmigaModels()) {
            const std::string reason = view->GetModelUnavailableReason(info.model);
            models.push_back({info.name, info.description, reason.empty(), reason});
        }
        return models;
    };
    host.getCurrentModelId = [view] { return view->GetCurrentModelId(); };
    host.selectModel = [view](const std::string& name, std::string& error) {
        AmigaModel model;
        if (!FindAmigaModel(name, model)) {
            error = "no machine named " + name;
            return false;
        }
        view->SetModel(model);
        return true;
    };
    host.getMachineStatus = [view] {
        core::ArHost::MachineStatus status;
        status.hasChipsetOptions = true;
        const AmigaEmulator& emulator = view->GetEmulator();
        for (const core::MachineSettingKey& setting : core::kMachineSettingKeys) {
            const auto it = emulator.GetUserVariables().find(setting.key);
            status.configured[setting.key] = it != emulator.GetUserVariables().end()
                                                 ? it->second
                                                 : std::string(core::EmulatorOptionDefault(setting.key));
        }
        if (view->IsRunning()) status.running = emulator.GetMachineConfig();
        return status;
    };
    host.setMachineSetting = [view, settingsChanged](const std::string& key, const std::string& value) {
        view->GetEmulator().SetUserVariable(key, value);
        if (settingsChanged) settingsChanged();
    };
    host.restartMachine = [view](std::string& error) { return view->RestartMachine(error); };
    // A core variable as the next power-on resolves it: the user's value, else the core's default.
    const auto resolve = [view](const std::string& key, const std::string& fallback) {
        const AmigaEmulator& emulator = view->GetEmulator();
        if (const auto set = emulator.GetUserVariables().find(key); set != emulator.GetUserVariables().end())
            return set->second;
        const auto declared = emulator.GetOptionDeclarations().find(key);
        return declared != emulator.GetOptionDeclarations().end() && !declared->second.defaultValue.empty()
                   ? declared->second.defaultValue
                   : fallback;
    };
    const auto offered = [view](const char* key) {
        const AmigaEmulator& emulator = view->GetEmulator();
        return !emulator.IsCoreLoaded() || emulator.GetOptionDeclarations().count(key) != 0;
    };
    host.getNetworkInfo = [resolve, offered] {
        core::ArHost::NetworkInfo info;
        info.bsdsocketAvailable = offered("puae_bsdsocket");
        info.bsdsocketOn = resolve("puae_bsdsocket", "disabled") == "enabled";
        info.a2065Available = offered("puae_a2065");
        info.a2065Mode = resolve("puae_a2065", "disabled");
        info.uaenetOn = resolve("puae_sana2", "disabled") == "enabled";
        return info;
    };
    host.setNetworkSetting = host.setMachineSetting;
    host.getSoundCardInfo = [resolve, offered] {
        return core::ArHost::SoundCardInfo{offered("puae_sound_board"), resolve("puae_sound_board", "disabled")};
    };
    host.setSoundBoard = [set = host.setMachineSetting](const std::string& value) { set("puae_sound_board", value); };
}

}  // namespace vsl::ui
