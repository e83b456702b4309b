#pragma once
// How long the host loop may sleep before its next frame. While something besides the machine
// changes every frame (an animation, injected input, a replay, a capture), a frame follows a drawn
// frame at once (vertical sync paces drawn frames; at most 60 a second where the swap does not wait).
// While only the running machine changes, the loop sleeps from a frame until the machine's next
// picture is due, at most a display frame: a frame between would build every window only to find
// nothing new. After an event (input, a window change, a wake-up posted by another thread) a few
// frames, so the interface settles; otherwise the loop sleeps in the window system's event wait,
// waking for a refresh at a slow pace (sooner while background work runs or a text field's cursor
// blinks).
//
// The loop asks WaitSeconds before each frame, waits for events at most that long (no wait at 0),
// then tells Waited how long the wait took: a wait that ended early was ended by an event.
//
// UI thread only; no window calls, so the rules are tested without a window.

namespace vsl::core {

class FramePacer {
public:
    struct Activity {
        bool continuous = false;      // the machine runs, an animation or injected input plays
        bool backgroundWork = false;  // work on other threads will hand results to a frame
        bool textInput = false;       // a text field has the keyboard (its cursor blinks)
        double pictureDue = -1.0;     // seconds until the running machine's next picture; < 0: none
        double sinceFrame = 1.0;      // seconds since the last frame began (default: long ago)
        // Besides the machine, something changes every frame (an animation, injected input, a replay,
        // a picture of the window asked for).
        bool playing = false;
    };

    // Frames drawn after an event before the loop sleeps again, and at start-up (the first frames
    // create the windows and apply layouts).
    static constexpr int kSettleFrames = 3;
    static constexpr int kStartupFrames = 30;
    static constexpr double kIdleRefreshSeconds = 1.0;
    static constexpr double kTextInputRefreshSeconds = 0.5;
    static constexpr double kBackgroundRefreshSeconds = 0.05;
    // The shortest time between frames while something runs and frames are drawn.
    static constexpr double kRunningFrameSeconds = 1.0 / 60.0;

    // The frame history plays on a paused machine, playbackDue seconds before its next frame (< 0: not
    // playing): the loop runs on and wakes for that frame, input or not.
    static void AddPlayback(Activity& activity, double playbackDue);
    // Seconds to wait for events before the next frame; 0 means draw at once.
    double WaitSeconds(const Activity& activity);
    // How long the wait asked for by WaitSeconds lasted.
    void Waited(double asked, double seconds);
    // The coming frame is only the slow refresh (its wait ran out, nothing is running): when it would
    // show the same picture as the last one presented, it need not be drawn.
    bool RefreshOnly() const { return m_refreshOnly; }
    // Whether the last frame changed the window (it was drawn and presented).
    void Presented(bool drawn) { m_lastDrawn = drawn; }

private:
    bool m_lastDrawn = true;
    int m_settleFrames = kStartupFrames;
    bool m_refreshOnly = false;
};

}  // namespace vsl::core
