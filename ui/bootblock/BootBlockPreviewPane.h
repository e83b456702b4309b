#pragma once
// The boot block viewer's Preview tab without drawing: when the preview boots (the first showing of
// the tab, Run, a new boot block or machine on screen), which machine preset it boots, and the
// capture of keyboard and mouse for the previewed Amiga.
//
// The application fills the callbacks; the view feeds one Input a frame while the picture is drawn.
// States: idle -> active (Run, the tab's first draw, a restart) -> idle (Stop, a failed start, the
// window closed). Mouse: released -> captured by a left click on the picture -> released by a middle
// click, releasing Escape, losing the focus, Stop or the application. UI thread only.

#include "ui/bootblock/BootBlockBrowser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class BootBlockPreviewPane {
public:
    // What the preview shows now.
    struct Frame {
        uint64_t texture = 0;  // 0: none
        float aspect = 4.0f / 3.0f;
        bool hasPicture = false;
    };
    // One frame of input over the picture.
    struct Input {
        bool hovered = false;
        bool focused = false;
        bool leftClicked = false;
        bool middleClicked = false;
        bool escapeReleased = false;
        std::function<bool(int hostKey)> keyDown;  // by host (GLFW) key code
        float dx = 0.0f, dy = 0.0f;
        bool left = false, right = false, middle = false;
    };

    // Filled by the application.
    std::function<void(const std::vector<uint8_t>&, const std::vector<uint8_t>&)> startPreview;
    std::function<void()> stopPreview;
    std::function<void(int32_t)> setPreviewModel;
    std::function<Frame()> getPreviewFrame;
    std::vector<std::string> previewModelNames;
    std::function<void(bool pressed, int32_t retroKey)> sendPreviewKey;
    std::function<void(int16_t dx, int16_t dy, bool left, bool right, bool middle)> setPreviewMouse;
    // Hides and locks the host pointer (true) or gives it back (false).
    std::function<void(bool captured)> setHostCursorCaptured;

    bool CanStart(const BootBlockBrowser& browser) const;
    // Boots at once when something new is on screen since the last start; true when it started.
    bool StartIfDue(const BootBlockBrowser& browser);
    void Start(const BootBlockBrowser& browser);
    void Stop();
    // A start the application could not make, or the window closed.
    void Deactivate() { active = false; }
    bool IsActive() const { return active; }

    int32_t SelectedPreset() const { return selectedPreset; }
    // Another preset boots again at the next draw, also when stopped.
    void ChoosePreset(int32_t index, BootBlockBrowser& browser);
    // The first preset whose description names the Kickstart's machine; "Any" keeps the choice.
    void ApplyPreviewModelForMachine(const std::string& kickstart);

    void HandleInput(const Input& input);
    void ReleasePreviewMouse();
    bool IsMouseCaptured() const { return mouseCaptured; }
    const std::vector<int32_t>& HeldKeys() const { return heldKeys; }

private:
    int32_t selectedPreset = 1;
    bool active = false;
    int32_t startedAt = -1;
    bool mouseCaptured = false;
    bool swallowClick = false;
    std::vector<int32_t> heldKeys;  // in the order they went down
};

}  // namespace vsl::ui
