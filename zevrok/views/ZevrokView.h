#pragma once
// The tracker's key grid window: a toolbar (undo, redo, push, sample highlight, "Key every hit"), a
// status line about the running demo, the grid of played rows by tracks with the song's channels
// beside them, the grid options, and under a splitter the selected cell's details beside the proof
// panel and the issues. What the grid is and does lives in ZevrokGrid; this window draws it every
// frame from the session and hands it the mouse and the keyboard.
//
// UI thread only; drawn after the session's per-frame update.

#include "ui/shell/View.h"
#include "zevrok/ZevrokGrid.h"
#include "zevrok/ZevrokSession.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

class ZevrokView : public View {
public:
    static constexpr const char* kName = "Zevrok Grid";
    static constexpr const char* kIdentity = "Zevrok";

    explicit ZevrokView(core::ZevrokSession* session);

    // Services of the application; an unset one is not offered.
    std::function<void()> togglePause;
    std::function<bool(uint64_t* first, uint64_t* last)> seekableFrame;
    std::function<void(uint64_t machineFrame)> seekToFrame;
    std::function<bool()> isRunning;
    // Starts a pick off the emulator's picture; the callback gets (taken, 0xRRGGBBAA). An empty
    // callback cancels a pick under way.
    std::function<void(std::function<void(bool, uint32_t)>)> pickPixel;
    // Selects the window's tab when a panel holds it; unset where no panel can.
    std::function<void()> bringForward;

    void DrawContents() override;
    // Selects and shows a played row from outside the grid.
    void ShowRow(int row);

    ZevrokGrid& Grid() { return m_grid; }

    // For checking from outside: the window ("window\tx\ty\tw\th"), the controls ("control\t<name>\tx\ty"),
    // each drawn cell ("cell\t<track>\t<row>\t<tick>\tx\ty\t<text>"), the cursor, the edit and the message.
    std::string Describe() const { return IsOpen() ? m_lastDrawn : std::string(); }

protected:
    ImGuiWindowFlags WindowFlags() const override { return ImGuiWindowFlags_NoNavInputs; }

private:
    void DrawToolbar();
    void DrawStatus();
    void DrawGrid();
    void DrawLine(int line, const std::vector<ZevrokGrid::Column>& columns, int channels, bool channelsOpen,
                  const std::vector<ZevrokGrid::Part>& parts, int playLine, int firstVisible);
    void DrawTrackCell(const ZevrokGrid::Column& column, int row, int tick, bool inRange);
    void DrawFoldedCell(int group, int row, int tick);
    void DrawGridOptions();
    void DrawGroupMenu();
    void DrawBookmarkPopup();
    void DrawColourEdit(const core::ZevrokTrackInfo& track);
    void DrawScreenPickButton(const core::ZevrokTrackInfo& track);
    void DrawDetail();
    // The grid's latest message under the cursor's track: a refusal in the block colour.
    void DrawMessage();
    void DrawGraph(int track);
    void DrawProof();
    void DrawIssues();
    void HandleKeys();
    // Moves the cursor to a clicked cell, the edit keyed first unless it is untouched.
    void ClickCell(int row, int tick, int track, bool shift);
    bool SeekableFrame(uint32_t songFrame, uint64_t* machineFrame) const;
    void DrawSeekCell(const std::string& text, uint32_t songFrame);
    void Tip(const std::string& text);
    void Note(const char* name);

    core::ZevrokSession* m_session;
    ZevrokGrid m_grid;
    int m_focusFrames = 0;
    float m_splitRatio = 0.58f;
    bool m_dragging = false;
    // The pointer was over the grid's lines (below its two header rows) in the last frame.
    bool m_pointerOverLines = false;
    bool m_wideGutter = false;
    bool m_hasRange = false;
    std::pair<int32_t, int32_t> m_rangeLines;
    std::vector<int> m_rangeTracks;
    bool m_historyValid = false;
    uint64_t m_historyFirst = 0, m_historyLast = 0;
    uint64_t m_layoutHash = 0;
    int m_restoreFrames = 0;
    bool m_restoreY = false;
    float m_savedScrollX = 0, m_savedScrollY = 0;
    std::string m_menuGroup;
    int m_menuTrack = -1;
    bool m_openGroupMenu = false;
    int m_bookmarkEditRow = -1;
    bool m_openBookmarkEdit = false;
    char m_bookmarkName[64] = {};
    bool m_pickPending = false;
    float m_mixerReference[4] = {};
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
