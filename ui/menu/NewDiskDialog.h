#pragma once
// "New Disk": a blank disk image from a template, with a volume label and, when the boot block
// library has any, a boot block and an empty startup-sequence. The choices are kept from one
// opening to the next.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class NewDiskDialog : public ModalDialog {
public:
    using OnCreate = std::function<void(const std::string& templateName, const std::string& volumeLabel, bool bootable,
                                        const std::string& bootBlockName, bool emptyStartupSequence)>;

    // The choices the dialog keeps between openings.
    struct Choices {
        int templateIndex = 0;
        bool bootable = false;
        int bootBlockIndex = 0;
        bool emptyStartup = false;
    };

    NewDiskDialog();

    // bootBlocks empty: "Bootable" is unavailable. An empty onCreate leaves "Create..." disabled.
    void Open(std::vector<std::string> templates, std::vector<std::string> bootBlocks, OnCreate onCreate);

    Choices& GetChoices() { return m_choices; }

private:
    void DrawContents() override;

    std::vector<std::string> m_templates;
    std::vector<std::string> m_bootBlocks;
    OnCreate m_onCreate;
    Choices m_choices;
    char m_label[64] = "Empty";
};

}  // namespace vsl::ui
