#pragma once
// What every modal dialog of the program shares: opening on request (from a menu row, a key or a
// callback, at any point of the frame), centring on the main viewport, and Begin/End around the
// body. A concrete dialog holds its own inputs and result callback, takes them in its Open, and
// supplies only its body; the body calls Close when the dialog is done.
//
// Owned by whoever offers the dialog (the menu, the application). UI thread only; Draw once a frame.

#include <imgui.h>

#include <string>

namespace vsl::ui {

class ModalDialog {
public:
    // minWidth: the body is at least this wide, in pixels at the interface's base font size.
    // centreEveryFrame false: centred when it appears, then the user may move it.
    ModalDialog(std::string title, float minWidth, bool centreEveryFrame = true);
    virtual ~ModalDialog() = default;

    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    void Draw();

    // Shown in the last Draw, or about to open on the next one.
    bool IsOpen() const;
    const std::string& Title() const { return m_title; }

protected:
    // Shows the dialog from the next Draw on (concrete dialogs call it from their Open).
    void Arm() { m_armed = true; }
    // Closes the dialog; only from DrawContents.
    void Close();
    virtual void DrawContents() = 0;
    // Window flags of this dialog; sized to its contents unless it says otherwise.
    virtual ImGuiWindowFlags Flags() const { return ImGuiWindowFlags_AlwaysAutoResize; }
    // A close button in the title bar, closing the dialog like Close.
    virtual bool HasCloseButton() const { return false; }

private:
    std::string m_title;
    float m_minWidth;
    bool m_centreEveryFrame;
    bool m_armed = false;
    bool m_shown = false;
};

}  // namespace vsl::ui
