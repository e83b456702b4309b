#pragma once
// The line the emulator's picture shows about where the mouse and keys go: that the Amiga has them
// and how to take them back, that it does not have them while paused, and that keys typed into the
// window before the picture was clicked went nowhere. The view reports what happens; this decides
// what is shown, so it needs no window.

#include <chrono>
#include <string>

namespace vsl::ui {

class EmulatorInputNotice {
public:
    using Clock = std::chrono::steady_clock;
    // How long a notice stays after what caused it.
    static constexpr std::chrono::seconds kShownFor{5};

    void CaptureStarted(Clock::time_point now);
    void CaptureEnded();
    // Keys typed into the emulator window while the Amiga did not have them.
    void KeysNotTaken(Clock::time_point now);

    // The notice for the machine's state; empty for none.
    std::string Text(bool paused, bool captured, Clock::time_point now) const;

    static constexpr const char* kCaptured = "The Amiga has the mouse and keys: middle click or F12 gives them back";
    static constexpr const char* kPaused = "Paused: keys and mouse do not reach the Amiga until it runs again (F5)";
    static constexpr const char* kNotCaptured = "Keys are not going to the Amiga: click its picture first";

private:
    bool m_captureShown = false;
    Clock::time_point m_captureAt{};
    bool m_keysShown = false;
    Clock::time_point m_keysAt{};
};

}  // namespace vsl::ui
