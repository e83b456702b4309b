#pragma once
// The tracker's Control window: the production document beside the disk with its Save, the kit's
// jobs (push, inject, write a new disk, check) and the tool settings, the banner that asks the user
// to trust a kit that has never run on this machine, and the line of job messages.
//
// The window keeps no state of record: everything it shows it reads each frame from the session,
// and every action is one session call or one callback the application installed. The banner's
// button is the only place in the program that calls the session's TrustKit.
//
// UI thread only; drawn after the session's per-frame update.

#include "ui/debugger/FramePreview.h"
#include "ui/shell/View.h"
#include "zevrok/ZevrokKeyCounts.h"
#include "zevrok/ZevrokSession.h"
#include "zevrok/views/ZevrokTimeline.h"

#include <functional>
#include <string>
#include <utility>

namespace vsl::ui {

class ZevrokControlView : public View {
public:
    static constexpr const char* kName = "Zevrok Control";
    static constexpr const char* kIdentity = "ZevrokControl";

    explicit ZevrokControlView(core::ZevrokSession* session, TextureManager* textures = nullptr);

    // Stores the two tool settings (Python interpreter, tools folder).
    std::function<void(const std::string& python, const std::string& tools)> applyTools;
    // The tool settings as configured (Python interpreter, tools folder).
    std::function<std::pair<std::string, std::string>()> currentTools;
    std::function<void()> openMemory;
    std::function<void()> openMusic;
    // Shows a played row in the key grid.
    std::function<void(int row)> showRow;
    // The first seekable and the last machine frame of the frame history; false when there is none.
    std::function<bool(uint64_t& first, uint64_t& last)> historyRange;
    // Rewinds the emulator to a machine frame of the frame history.
    std::function<void(uint64_t frame)> seekFrame;
    // The recorded thumbnail nearest to a machine frame.
    FramePreview::Fetch frameThumbnail;

    void DrawContents() override;
    void DrawToolbar();
    void DrawTrustBanner();
    // The banner's sentence for an untrusted kit; worded so that no wrapped line starts with a comma
    // (a wrap may fall after a closing quote).
    static std::string TrustBannerText(const std::string& production, const std::string& folder,
                                       const std::string& hash);
    void DrawMessages();
    // The scrolling lower part: the cards, the timeline and the groups.
    void DrawInfo();
    void DrawFileCard();
    void DrawSongCard();
    void DrawKeysCard();
    void DrawKitCard();
    void DrawLiveCard();
    void DrawGroups();
    // Song frames as "MM:SS.hh" at the song's rate.
    std::string Time(uint32_t frames) const;
    const core::ZevrokKeyCounts& Counts() const { return m_counts; }

    // For checking from outside: the window ("window\tx\ty\tw\th"), the centres of the controls drawn
    // ("control\t<name>\tx\ty"), the kit state ("kit\t<state>"), the tooltip shown ("tooltip\t<text>") and whether the tools were probed
    // ("tools\tprobed"), an injected press refused ("refused\t<text>"), the timeline strip's lines ("timeline", "playhead", "drag") and the cards'
    // values ("card\t<card>\t<label>\t<value>").
    std::string Describe() const { return IsOpen() ? m_lastDrawn : std::string(); }

private:
    void Note(const char* name);
    // Whether a control that trusts the kit or picks the programs it runs was pressed by the user: a
    // press in a frame of injected input (a tool, the servers, a replay) is refused, and said so.
    bool PressedByUser(bool pressed, const char* what);
    // The tooltip of the item just drawn, shown also while it is disabled.
    void Tip(const std::string& text);
    // Starts a toolbar group after the first: on this line behind a divider, or on the next line
    // when the group's width last frame does not fit.
    void NextGroup(const char* id);
    void EndGroup(const char* id);
    // One labelled row of a card; the tooltip shows on the value, also while disabled.
    void CardRow(const char* card, const char* label, const std::string& value, const ImVec4* colour = nullptr,
                 const std::string& tip = std::string());

    core::ZevrokSession* m_session;
    char m_pythonText[512] = {};
    char m_toolsText[512] = {};
    std::string m_refusedPress;
    core::ZevrokKeyCounts m_counts;
    FramePreview m_preview;
    zev::TimelineDrawn m_timeline;
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
