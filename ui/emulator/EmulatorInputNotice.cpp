#include "ui/emulator/EmulatorInputNotice.h"

namespace vsl::ui {

void EmulatorInputNotice::CaptureStarted(Clock::time_point now)
{
    m_captureShown = true;
    m_captureAt = now;
    m_keysShown = false;
}

void EmulatorInputNotice::CaptureEnded()
{
    m_captureShown = false;
}

void EmulatorInputNotice::KeysNotTaken(Clock::time_point now)
{
    m_keysShown = true;
    m_keysAt = now;
}

std::string EmulatorInputNotice::Text(bool paused, bool captured, Clock::time_point now) const
{
    if (paused) return kPaused;
    if (captured) return m_captureShown && now - m_captureAt < kShownFor ? kCaptured : "";
    return m_keysShown && now - m_keysAt < kShownFor ? kNotCaptured : "";
}

}  // namespace vsl::ui
