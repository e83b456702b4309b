#include "console/ConsoleMachineHooks.h"

#include "core/launch/EmulatorOptions.h"
#include "emulator/AmigaModel.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsoleMachineHooks(core::ArHost& host, EmulatorView* view, std::function<void()> settingsChanged)
{
    // Without an emulator window every preset can be chosen; none can be started.
    host.listModels = [view] {
        std::vector<core::ArHost::ModelInfo> models;
        for (const AmigaModelInfo& info : GetAllAmigaModels()) {
            const std::string reason = view != nullptr ? view->GetModelUnavailableReason(info.model) : std::string();
            models.push_back({info.name, info.description, reason.empty(), reason});
        }
        return models;
    };
    // What the next power-on hands the core: the value the core itself would be answered with (the
    // session's, the user's, then the preset's), and what the running machine reports.
    host.getMachineStatus = [view] {
        core::ArHost::MachineStatus status;
        if (view == nullptr) return status;
        const AmigaEmulator& emulator = view->GetEmulator();
        status.hasChipsetOptions = !emulator.IsCoreLoaded() || emulator.HasCoreExport("vsl_get_machine_config");
        for (const core::MachineSettingKey& setting : core::kMachineSettingKeys)
            status.configured[setting.key] = emulator.ResolveCoreVariable(setting.key);
        status.running = emulator.GetMachineConfig();
        return status;
    };
    // A core that declared none of its options yet (none loaded) is taken to have them all.
    const auto offered = [view](const char* key) {
        if (view == nullptr) return false;
        const AmigaEmulator& emulator = view->GetEmulator();
        return !emulator.IsCoreLoaded() || emulator.GetOptionDeclarations().count(key) != 0;
    };
    const auto resolve = [view](const char* key) {
        return view != nullptr ? view->GetEmulator().ResolveCoreVariable(key) : std::string("disabled");
    };
    host.getNetworkInfo = [resolve, offered] {
        core::ArHost::NetworkInfo info;
        info.bsdsocketAvailable = offered("puae_bsdsocket");
        info.bsdsocketOn = resolve("puae_bsdsocket") == "enabled";
        info.a2065Available = offered("puae_a2065");
        info.a2065Mode = resolve("puae_a2065");
        info.uaenetOn = resolve("puae_sana2") == "enabled";
        return info;
    };
    host.getSoundCardInfo = [resolve, offered] {
        return core::ArHost::SoundCardInfo{offered("puae_sound_board"), resolve("puae_sound_board")};
    };
    if (view == nullptr) return;
    host.getCurrentModelId = [view] { return view->GetCurrentModelId(); };
    host.selectModel = [view](const std::string& name, std::string& error) {
        AmigaModel model;
        if (!FindAmigaModel(name, model)) {
            error = "no machine named " + name;
            return false;
        }
        if (const std::string reason = view->GetModelUnavailableReason(model); !reason.empty()) {
            error = "the " + name + " is unavailable: " + reason;
            return false;
        }
        view->SetModel(model);
        return true;
    };
    // A value the user stores counts from now on: a session's own value for the key gives way to it,
    // as it does for a saved core option.
    host.setMachineSetting = [view, settingsChanged](const std::string& key, const std::string& value) {
        view->GetEmulator().SetSessionVariable(key, std::string());
        view->GetEmulator().SetUserVariable(key, value);
        if (settingsChanged) settingsChanged();
    };
    host.restartMachine = [view](std::string& error) { return view->RestartMachine(error); };
    host.setNetworkSetting = host.setMachineSetting;
    host.setSoundBoard = [set = host.setMachineSetting](const std::string& value) { set("puae_sound_board", value); };
}

}  // namespace vsl::ui
