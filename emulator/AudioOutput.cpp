#include "emulator/AudioOutput.h"

#include <chrono>
#include <vector>

namespace vsl {

AudioOutput::~AudioOutput()
{
    Close();
}

bool AudioOutput::Open(uint32_t sampleRate, uint32_t periodMs, Pull pull, std::string& error)
{
    Close();
    if (!pull) {
        error = "The sound output was opened without a source of samples.";
        return false;
    }
    m_rate = sampleRate != 0 ? sampleRate : kDefaultRate;
    if (periodMs == 0) periodMs = 10;
    m_periodFrames = m_rate * periodMs / 1000;
    if (m_periodFrames == 0) m_periodFrames = 1;
    m_pull = std::move(pull);
    m_running = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        m_running = false;
        error = std::string("The sound output thread could not start: ") + e.what() + ".";
        return false;
    }
    return true;
}

void AudioOutput::Close()
{
    if (!m_thread.joinable()) {
        m_running = false;
        return;
    }
    m_running = false;
    m_thread.join();
    m_pull = nullptr;
}

void AudioOutput::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<float> buffer(static_cast<size_t>(m_periodFrames) * 2);
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(m_periodFrames) * 1000000000LL / m_rate);
    // Periods are due on a fixed grid from the start, so the device consumes exactly real time
    // however late the thread wakes, as a sound card keeps playing while its feeder is late. Only
    // a stall of more than a second is forgotten rather than made up.
    auto due = Clock::now() + period;
    while (m_running.load()) {
        std::this_thread::sleep_until(due);
        const auto now = Clock::now();
        if (now - due > std::chrono::seconds(1)) due = now;
        while (due <= now && m_running.load()) {
            m_pull(buffer.data(), m_periodFrames);
            due += period;
        }
    }
}

}  // namespace vsl
