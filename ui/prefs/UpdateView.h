#pragma once
// The "Check for Updates" modal: opening it starts a release check against the feed address of the
// settings; each frame shows whether the check runs, whether this build is up to date, whether a
// newer release exists (with its release page), or why the check failed.
//
// UI thread only; Draw once a frame. The checker's thread is joined with the window.

#include "core/update/UpdateChecker.h"
#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>

namespace vsl::ui {

class UpdateView : public ModalDialog {
public:
    UpdateView();

    core::UpdateChecker checker;
    // The settings' feed address, read at each opening; and the releases page (may be empty).
    std::function<std::string()> feedUrl;
    std::string releasesPage;
    // Opens a web page; unset: the link buttons only close the window.
    std::function<void(const std::string&)> openUrl;

    void Open();

private:
    void DrawContents() override;
    ImGuiWindowFlags Flags() const override { return ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize; }
    bool HasCloseButton() const override { return true; }
};

}  // namespace vsl::ui
