/*
 * Keeps recent screen pictures in a deque, newest first, and puts off writing their PNG files.
 * Take and Find add at the front and call Trim, which saves and drops from the back; Flush saves
 * and drops the rest.
 */
#include "tests/app/ScreenShots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace vsl::test {
namespace {

// A full 1600 x 1200 screen is 5.8 MB; the checks look at the last few pictures.
constexpr size_t kHeld = 10;

}  // namespace

void ScreenShots::Write(Held& held)
{
    if (held.written) return;
    // Set before saving, so a failed save is reported once and not tried again.
    held.written = true;
    std::string error;
    if (!held.grab.SavePng(held.png, error)) ADD_FAILURE() << error;
}

bool ScreenShots::Take(const std::filesystem::path& png, const char* display)
{
    std::string error;
    std::optional<ScreenGrab> grab = ScreenGrab::OfRoot(display, error);
    // Returning before the erase keeps the picture already held under this name.
    if (!grab) return false;
    // An earlier picture of this name is replaced unwritten.
    std::erase_if(m_held, [&](const Held& held) { return held.png == png; });
    m_held.push_front(Held{png, std::move(*grab)});
    Trim();
    return true;
}

const ScreenGrab* ScreenShots::Find(const std::filesystem::path& png)
{
    const auto held = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.png == png; });
    // The pointer leads into m_held, so use it before the next call that changes the deque.
    if (held != m_held.end()) return &held->grab;
    std::string error;
    std::optional<ScreenGrab> read = ScreenGrab::FromPng(png, error);
    if (!read) return nullptr;
    // Marked written because it came from the file.
    m_held.push_front(Held{png, std::move(*read), true});
    Trim();
    return &m_held.front().grab;
}

void ScreenShots::Trim()
{
    while (m_held.size() > kHeld) {
        Write(m_held.back());
        m_held.pop_back();
    }
}

void ScreenShots::Discard(const std::filesystem::path& folder)
{
    std::erase_if(m_held, [&](const Held& held) {
        const std::filesystem::path inside = held.png.lexically_relative(folder);
        // For folder /t/a, /t/a/x.png gives "x.png" and is dropped, while /t/b/x.png gives
        // "../b/x.png" and stays.
        return !inside.empty() && *inside.begin() != "..";
    });
}

void ScreenShots::Flush()
{
    for (Held& held : m_held) Write(held);
    m_held.clear();
}

}  // namespace vsl::test
