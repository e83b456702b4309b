// MODEL (the machine preset) and MACHINE (the chipset settings that refine it, stored for the next
// power-on; APPLY power-cycles now).

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/launch/EmulatorOptions.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr const char* kMachineUsage =
    "Usage: MACHINE | MACHINE CHIPSET|EXTRA|AGNUS|AGNUSSIZE|DENISE|MMU (<value>) | MACHINE APPLY | MACHINE DEFAULTS";

std::string RunningSetting(const MachineConfig& running, const std::string& key)
{
    if (!running.valid) return "-";
    if (key == "puae_chipset") return ChipsetName(running.chipset);
    if (key == "puae_chipset_compatible") return ChipsetCompatibleName(running.chipsetExtra);
    if (key == "puae_agnus_model") return AgnusModelName(running.agnusModel);
    if (key == "puae_agnus_size") return AgnusSizeName(running.agnusSize);
    if (key == "puae_mmu_model") return MmuName(running);
    return DeniseModelName(running.deniseModel);
}

std::string AllowedValues(const EmulatorOptionInfo& option)
{
    std::string values;
    for (size_t i = 0; i < option.choiceCount; ++i)
        values += (i == 0 ? "" : "|") + ar::ToUpper(option.choices[i].value);
    return values;
}

}  // namespace

void ArCommandInterpreter::RestartMachineNow(const std::string& confirmation)
{
    std::string error;
    if (!m_host.restartMachine(error)) {
        Error("Error: " + (error.empty() ? std::string("could not restart") : error));
        return;
    }
    Info(confirmation);
    StateChanged();
}

void ArCommandInterpreter::CmdModel(const std::string& args)
{
    if (!m_host.listModels) {
        Error("Error: machine selection unavailable");
        return;
    }
    const std::vector<ArHost::ModelInfo> models = m_host.listModels();
    const std::string current = m_host.getCurrentModelId ? m_host.getCurrentModelId() : std::string();
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Machines (MODEL <id> selects one; a running machine restarts)");
        for (const ArHost::ModelInfo& model : models) {
            Emit(fmt::format("  {} {:<8} {}{}", model.name == current ? "*" : " ", model.name, model.description,
                             model.available ? "" : "  [unavailable: " + model.reason + "]"),
                 ArColor::Default);
        }
        return;
    }
    if (words.size() > 1) {
        Error("Usage: MODEL (<id>)");
        return;
    }
    const std::string wanted = ar::ToUpper(words[0]);
    for (const ArHost::ModelInfo& model : models) {
        if (ar::ToUpper(model.name) != wanted) continue;
        if (!model.available) {
            Error(fmt::format("Error: {} is unavailable: {}", model.name, model.reason));
            return;
        }
        std::string error;
        if (!m_host.selectModel || !m_host.selectModel(model.name, error)) {
            Error("Error: " + (error.empty() ? std::string("could not select the machine") : error));
            return;
        }
        Info(fmt::format("Machine set to {}.", model.description));
        StateChanged();
        return;
    }
    Error(fmt::format("Error: unknown machine '{}' (type MODEL for the list)", words[0]));
}

void ArCommandInterpreter::CmdMachine(const std::string& args)
{
    if (!m_host.getMachineStatus || !m_host.setMachineSetting || !m_host.restartMachine) {
        Error("Error: machine configuration unavailable");
        return;
    }
    const ArHost::MachineStatus status = m_host.getMachineStatus();
    if (!status.hasChipsetOptions) {
        Error(CoreLacks("chipset options", "core 1.86.0 or later"));
        return;
    }
    const auto configured = [&status](const char* key) {
        const auto it = status.configured.find(key);
        return it == status.configured.end() ? std::string("auto") : it->second;
    };
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        EmitTableHead("Machine (MACHINE <setting> <value> changes one; APPLY restarts with them)");
        constexpr const char* row = "  {:<14} {:<10} {:<14} {}";
        Emit(fmt::format(row, "Setting", "Keyword", "Configured", "Running"), ArColor::Default);
        for (const MachineSettingKey& setting : kMachineSettingKeys) {
            Emit(fmt::format(row, setting.label, setting.keyword, configured(setting.key),
                             RunningSetting(status.running, setting.key)),
                 ArColor::Default);
        }
        if (status.running.valid) {
            Emit(fmt::format("  {:<14} {:<10} {:<14} {} (FPU {}, MMU {}, {}-bit addressing)", "CPU", "", "",
                             status.running.cpuModel,
                             status.running.fpuModel == 0 ? std::string("none")
                                                          : std::to_string(status.running.fpuModel),
                             MmuName(status.running), AddressBits(status.running)),
                 ArColor::Default);
        } else {
            Emit("  Running is filled in once the machine is powered on.", ArColor::Default);
        }
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    if (verb == "APPLY" && words.size() == 1) {
        RestartMachineNow("Machine restarted with the configured settings.");
        return;
    }
    if (verb == "DEFAULTS" && words.size() == 1) {
        for (const MachineSettingKey& setting : kMachineSettingKeys) m_host.setMachineSetting(setting.key, "auto");
        Info("Every setting follows the model again; it takes effect at the next power-on (MACHINE APPLY restarts "
             "now).");
        StateChanged();
        return;
    }
    const MachineSettingKey* setting = FindMachineSettingByKeyword(words[0]);
    const EmulatorOptionInfo* option = setting != nullptr ? FindEmulatorOption(setting->key) : nullptr;
    if (option == nullptr || words.size() > 2) {
        Error(kMachineUsage);
        return;
    }
    if (words.size() == 1) {
        Emit(fmt::format("  {} is {} (running: {}). Values: {}", setting->keyword, configured(setting->key),
                         RunningSetting(status.running, setting->key), AllowedValues(*option)),
             ArColor::Default);
        return;
    }
    const std::string wanted = ar::ToUpper(words[1]);
    for (size_t i = 0; i < option->choiceCount; ++i) {
        if (ar::ToUpper(option->choices[i].value) != wanted) continue;
        m_host.setMachineSetting(setting->key, option->choices[i].value);
        Info(fmt::format("{} set to {}; it takes effect at the next power-on (MACHINE APPLY restarts now).",
                         setting->label, option->choices[i].label));
        StateChanged();
        return;
    }
    Error(fmt::format("Error: {} takes {}", setting->keyword, AllowedValues(*option)));
}

}  // namespace vsl::core
