#pragma once
// The "About" modal: logo, product name and version, the emulator core's version when one is
// known, the project's links, the notice that no Kickstart ROMs come with the program, and the
// libraries, fonts and ROMs the build ships (the same entries as the third-party notices, each with
// its licence and a link), and a button that shows, in the credits' place, the third-party notices
// file the build puts beside the program. Close or Escape closes it. The application sets the core
// version before each Open.
//
// UI thread only; Draw once a frame.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class TextureManager;

class AboutView : public ModalDialog {
public:
    explicit AboutView(TextureManager* textureManager);

    void Open() { Arm(); }
    void LoadLogoTexture();

    std::string coreVersion;  // empty hides the core line
    // Opens a link's address (the program's opener); empty: a click copies the address.
    std::function<void(const std::string&)> openUrl;

    // The notices file beside the program (absolute); empty or missing: the box says so.
    std::string noticesPath;
    static constexpr const char* kNoticesName = "THIRD_PARTY_NOTICES.md";

    // Whether the notices are shown, and what is shown: the file's text, or why there is none.
    bool NoticesShown() const { return noticesShown; }
    const std::string& NoticesText() const { return noticesText; }

    // One entry of the "Built with:" list: what it is, its licence, and its project's address.
    struct Credit {
        std::string name;
        std::string licence;
        std::string address;
    };
    const std::vector<Credit>& Libraries() const { return libraries; }

    static constexpr const char* kLogoPath = "assets/logo/vislanto_wide.svg";
    static constexpr int kLogoHeight = 256;

    unsigned int LogoTexture() const { return logoTexture; }
    float LogoAspect() const { return logoAspect; }

private:
    void DrawContents() override;
    void ToggleNotices();
    ImGuiWindowFlags Flags() const override { return ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize; }
    bool HasCloseButton() const override { return true; }

    std::string productName = "VISLanto";
    std::string version = "0.9.3";
    std::string projectUrl;
    std::vector<Credit> libraries;
    TextureManager* textureManager = nullptr;
    unsigned int logoTexture = 0;
    float logoAspect = 1.0f;
    bool logoTried = false;
    bool noticesShown = false;
    bool noticesRead = false;
    std::string noticesText;
};

}  // namespace vsl::ui
