#pragma once
// The screenshots of one walk, held in memory for its pixel checks and written as PNG files for the
// people who look at them. The last few pictures are held; a picture is written when it is let go of
// (the oldest when a new one comes, all of them at Flush()). A wait that takes picture after picture
// under one name until one shows what it waits for writes only the last, which is what the file would
// hold in the end anyway.

#include "tests/app/ScreenGrab.h"

#include <deque>
#include <filesystem>

namespace vsl::test {

class ScreenShots {
public:
    ScreenShots() = default;
    ScreenShots(const ScreenShots&) = delete;
    ScreenShots& operator=(const ScreenShots&) = delete;
    ~ScreenShots() { Flush(); }

    // Takes the whole screen of the X server display names (nullptr: $DISPLAY's) as png's picture;
    // false when the server could not be read.
    bool Take(const std::filesystem::path& png, const char* display);
    // png's picture: the one taken last under that name, else the file read back; nullptr when there
    // is neither.
    const ScreenGrab* Find(const std::filesystem::path& png);
    // Lets go of the pictures held for files in folder without writing them (a scratch folder about
    // to be removed).
    void Discard(const std::filesystem::path& folder);
    // Writes the pictures not yet written and lets go of all of them (a picture that cannot be
    // written fails the running test).
    void Flush();

private:
    struct Held {
        std::filesystem::path png;
        ScreenGrab grab;
        bool written = false;
    };

    // Writes one held picture to its file unless it is there already.
    static void Write(Held& held);
    // Lets go of the oldest pictures beyond the few kept (written first).
    void Trim();

    // The pictures taken or read last, newest first; a few full screens at most. Any may be unwritten.
    std::deque<Held> m_held;
};

}  // namespace vsl::test
