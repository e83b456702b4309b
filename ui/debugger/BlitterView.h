#pragma once
// The "Blitter Operations" window: every blit of the last emulated frame, one row each as the blit
// profiler recorded it, under a line of the frame's blitter load. Rows link onwards: a row click
// selects the blit (onSelectBlit), hovering reports it (onHoverBlit), a channel pointer opens the
// Memory window (onAddressLink) and the minterm the Blitter Minterm window (onMintermLink); the row of
// a beam position scrubbed elsewhere is selected from outside (SetHighlightLRef). While the core
// captures the words blits write, a "Data" column shows them as thumbnails.
//
// UI thread only, with the OpenGL context current. The profiler outlives the window.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BlitProfiler.h"
#include "ui/debugger/BlitDestPreview.h"
#include "ui/debugger/DrawnRows.h"
#include "ui/shell/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

class TextureManager;

class BlitterView : public View {
public:
    static constexpr const char* kName = "Blitter Operations";
    static constexpr const char* kIdentity = "Blitter";
    static constexpr uint32_t kNone = ~0u;

    BlitterView(const core::BlitProfiler* profiler, TextureManager* textures);

    void DrawContents() override;

    std::function<void(uint32_t lref)> onSelectBlit;
    std::function<void(uint32_t lref)> onHoverBlit;  // kNone when the mouse left the rows
    std::function<void(uint32_t address, uint32_t length)> onAddressLink;
    std::function<void(uint16_t bltcon0, uint16_t bltcon1)> onMintermLink;

    // The beam position scrubbed elsewhere: selects the blit running there, else the latest one that
    // began before it, else the first.
    void SetHighlightLRef(uint32_t lref);
    // Selects the blit at every beam position another window chooses, and the blit another window
    // highlights; the service outlives the window's use of it.
    void FollowBeamPositions(core::BeamPositionService& beam);
    void SetActiveBlitLRef(uint32_t lref) { m_activeBlitLRef = lref; }
    void SetDataCapture(bool on, bool supported)
    {
        m_dataCaptureOn = on;
        m_dataCaptureSupported = supported;
    }
    int SelectedRow() const { return m_selectedRow; }

    // The row RowForLRef selects among records for a beam position (-1: no records).
    static int RowForLRef(const std::vector<core::BlitRecord>& records, uint32_t lref);
    // "$09F0".
    static std::string FormatHex16(uint16_t value);
    // "line", a preset's name for its exact words, else an em dash.
    static std::string OperationName(const core::BlitRecord& record);
    // "summary TEXT", one "row N LREF LINE TRIGGER OP WxH APT DPT" per drawn row and the centres "select N x y",
    // "minterm N x y", "pointer N CHANNEL x y" of its links; "selected N LREF" for the selected blit.
    std::string Describe() const;

private:
    void DrawStatsBar(const core::BlitProfiler::FrameStats& stats);
    void DrawTable(const std::vector<core::BlitRecord>& records);

    const core::BlitProfiler* m_profiler;
    BlitDestPreview m_preview;
    int m_selectedRow = -1;
    int m_lastScrolledRow = -1;
    uint32_t m_lastHoverLRef = kNone;
    uint32_t m_highlightLRef = kNone;
    uint32_t m_activeBlitLRef = kNone;
    uint32_t m_lastActiveBlitLRef = kNone;
    bool m_windowHovered = false;
    bool m_dataCaptureOn = false;
    bool m_dataCaptureSupported = true;
    DrawnRows m_drawn;
};

}  // namespace vsl::ui
