#pragma once
// "Update Emulator Configuration": asks before a saved configuration is replaced by the machine
// setup that runs now. A refusal keeps the dialog open with its sentence.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>

namespace vsl::ui {

class ConfigurationUpdateDialog : public ModalDialog {
public:
    // True replaces it; false with error set to a sentence.
    using OnUpdate = std::function<bool(std::string& error)>;

    ConfigurationUpdateDialog();

    // name: the configuration's name as the question shows it.
    void Open(const std::string& name, OnUpdate onUpdate);

    const std::string& Error() const { return m_error; }

private:
    void DrawContents() override;

    std::string m_name;
    std::string m_error;
    OnUpdate m_onUpdate;
};

}  // namespace vsl::ui
