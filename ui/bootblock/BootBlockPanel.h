#pragma once
// The one- or two-line panel under a hex view that shows the boot block: what the boot-block
// database knows of it (class in the class's colour, bootable, Kickstart, CRC32, name), or
// "Unknown Bootblock" with an "Add" button that opens the modal "Add to Brainfile" dialog. The
// dialog's Save hands the edited record to onAddToBrainfile.
//
// Held by the block editor base, so every hex block editor carries one. UI thread only.

#include "core/bootblock/BootBlockInfo.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

class BootBlockPanel {
public:
    struct ClassRow {
        const char* label;
        const char* code;
    };
    static constexpr ClassRow kClassList[7] = {
        {"Standard (s)", "s"}, {"Game (ga)", "ga"},     {"Intro (i)", "i"},    {"Demo (ds)", "ds"},
        {"Virus (v)", "v"},    {"Depacker (dp)", "dp"}, {"Loader (bl)", "bl"},
    };

    // The two texts of the panel's line: the coloured class (or "Unknown Bootblock") and the rest.
    struct Texts {
        std::string first;
        std::string second;
    };
    static Texts TextsFor(const core::BootBlockInfo& info);

    // Touches neither the draft nor the dialog: an open dialog keeps what was typed.
    void SetBootBlockInfo(const core::BootBlockInfo& info) { shown = info; }
    const core::BootBlockInfo& Shown() const { return shown; }

    // Room under the hex view for the owner's row and this panel (two lines for a named boot block).
    float GetBottomHeight(bool showsBootBlock) const;
    // The panel, right-aligned on the owner's last row; nothing unless the boot block is shown.
    void Draw(bool showsBootBlock);
    void DrawAddDialog();

    // What "Add" does: a fresh draft carrying the shown boot block's CRC32.
    void OpenAddDialog();
    void ChooseClass(int32_t index);
    // Save (calls onAddToBrainfile when set) and Cancel; both close the dialog.
    void SaveDialog();
    void CancelDialog() { dialogOpen = false; }

    bool IsDialogOpen() const { return dialogOpen; }
    const core::BootBlockInfo& Draft() const { return draft; }
    core::BootBlockInfo& Draft() { return draft; }
    int32_t ClassIndex() const { return classIndex; }

    std::function<void(const core::BootBlockInfo&)> onAddToBrainfile;

private:
    core::BootBlockInfo shown;
    bool dialogOpen = false;
    bool popupRequested = false;
    core::BootBlockInfo draft;
    int32_t classIndex = 0;
};

}  // namespace vsl::ui
