#pragma once
// The tracker's Music window: how the samples of the demo's music are packed. It lists the samples
// the kit's check reports (size, 8-bit packed, 4-bit deltas, signal to noise, worst error), lets the
// user set each to Auto, 8-bit or 4-bit and move the auto dB bar, shows the bytes saved, and
// listens to the module as it is and as the Amiga will play it, whole or one sample at a time.
//
// Every change goes through the session, with undo shared with the key edits. UI thread only.

#include "ui/shell/View.h"
#include "zevrok/ZevrokSession.h"

#include <string>

namespace vsl::ui {

class ZevrokMusicView : public View {
public:
    static constexpr const char* kName = "Zevrok Music";
    static constexpr const char* kIdentity = "ZevrokMusic";

    explicit ZevrokMusicView(core::ZevrokSession* session);

    void DrawContents() override;
    void DrawSong();

    // For checking from outside: the window ("window\tx\ty\tw\th"), the totals line ("totals\t<text>"),
    // each sample row ("sample\tnumber\tname\tpacked as\tx\ty" with the centre of its setting combo)
    // and the controls drawn ("control\t<name>\tx\ty").
    std::string Describe() const { return IsOpen() ? m_lastDrawn : std::string(); }

private:
    void DrawHeader();
    void DrawSamples();
    // Starts a header part after the first: on this line behind a rule, or on the next line.
    void NextPart(const char* id, float textWidth = -1);
    void EndPart(const char* id);

    core::ZevrokSession* m_session;
    bool m_showNeverPlayed = false;
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
