#pragma once
// The Emulator menu's "Configurations" submenu: the machine model, the user's .uae files and the
// custom configurations with their save, update, load, rename and delete operations.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

struct ConfigurationsMenuState {
    std::string currentModelId = "A500";
    // Empty result: the model can be chosen; otherwise why not.
    std::function<std::string(const std::string& modelId)> getModelUnavailableReason;
    std::function<void(const std::string& modelId)> onSelectModel;
    std::function<void(const std::string& path)> onLoadUaeConfig;
    std::string activeUaeConfigName;
    // Drops the active .uae file and restarts the machine without it.
    std::function<void()> onClearUaeConfig;
    std::vector<std::pair<std::string, std::string>> customConfigurations;  // (name, path)
    std::string activeCustomConfigurationName;
    // The configuration callbacks return false with error filled when they fail.
    std::function<bool(const std::string& name, std::string& error)> onSaveCustomConfiguration;
    std::function<bool(const std::string& path, std::string& error)> onUpdateCustomConfiguration;
    std::function<bool(const std::string& path, std::string& error)> onLoadCustomConfiguration;
    std::function<bool(const std::string& path, std::string& error)> onDeleteCustomConfiguration;
    std::function<bool(const std::string& path, const std::string& newName, std::string& error)>
        onRenameCustomConfiguration;
};

}  // namespace vsl::ui
