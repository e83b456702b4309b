#pragma once
// The "Sprites" window: a status line (sprite DMA, channels active, pointer writes, Trace), then either
// the eight hardware sprites of the last frame (registers, position, colour mode, preview, colours) or,
// in trace mode, every re-use of a channel in the frame in beam order; beside it the lines each channel
// occupied, and under both the detail of the channel or instance picked. What it shows is
// SpriteAnalysis's.
//
// UI thread only.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/debugger/ShownFrame.h"
#include "ui/debugger/SpriteAnalysis.h"
#include "ui/shell/View.h"

#include <array>
#include <memory>
#include <string>

namespace vsl::ui {

class EmulatorView;
class PictureOverlays;
class TextureManager;

class DebuggerSpritesView : public View {
public:
    static constexpr const char* kName = "Sprites";
    static constexpr const char* kIdentity = "Sprites##debugger";

    DebuggerSpritesView(EmulatorView* emulatorView, TextureManager* textures);
    void DrawContents() override;
    // Set by the container every frame: the machine runs at full speed, only a placeholder is drawn.
    bool turboActive = false;
    void Clear() { m_analysis.Clear(); }
    // The overlays whose sprite boxes the table's BBox column switches and its rows show on hover.
    void SetOverlays(PictureOverlays* overlays) { m_overlays = overlays; }
    // The jump a pointer link makes (the debugger's address menu and default action); null: plain text.
    const AddressActionContext* addressContext = nullptr;
    // The Scanlines panel's width and the detail panel's height; a size of 0 or less keeps the one now.
    float GetScanlinesPanelWidth() const { return m_scanlinesWidth; }
    float GetDetailPanelHeight() const { return m_detailHeight; }
    void SetScanlinesPanelWidth(float width)
    {
        if (width > 0.0f) m_scanlinesWidth = width;
    }
    void SetDetailPanelHeight(float height)
    {
        if (height > 0.0f) m_detailHeight = height;
    }
    // "spritestitle x y", "spritetrace x y" (the Trace box), "spritescorner x y", "spritespanels
    // SCANLINESWIDTH DETAILHEIGHT x y" (the panel sizes and the bar beside the Scanlines), "channelrow N x y" or
    // "instancerow N x y" (centres of the rows shown), then "sprite CH VSTART VSTOP HSTART" per instance
    // in beam order, and for the instance in the detail panel "spritedetail CH INSTANCE POS CTL".
    std::string Describe() const;

private:
    void DrawStatusLine(bool running);
    void DrawChannelTable(const core::Custom& registers);
    void DrawTraceTable(const core::Custom& registers);
    void DrawInstanceDetail(int channel);
    void DrawHistogram();
    // A row's channel number (a selectable spanning the row: true when clicked), its enable and its box
    // switches; instance: the instance the row stands for, -1 a whole channel.
    bool DrawRowStart(const char* kind, int row, int channel, bool selected, int instance, const char* boxTooltip);
    void DrawEnableCheckbox(int channel);
    void DrawPointer(const char* id, uint32_t pointer);
    void DrawPreview(const PictureTexture& preview, bool attached, const char* attachedText);
    void RememberRow(const char* kind, int row, ImVec2 cell);
    void RefreshPictures();

    EmulatorView* m_emulatorView;
    PictureOverlays* m_overlays = nullptr;
    SpriteAnalysis m_analysis;
    ShownFrame m_shownFrame;
    // One preview per channel and per instance of the frame, and the lines each channel occupied.
    std::array<std::unique_ptr<PictureTexture>, SpriteAnalysis::kChannels> m_previews;
    std::vector<std::unique_ptr<PictureTexture>> m_instancePreviews;  // one per trace row
    TextureManager* m_textures;
    PictureTexture m_histogram;
    std::array<float, 2> m_title{};
    std::array<float, 2> m_corner{};  // just inside the resize grip
    std::array<float, 2> m_traceBox{};
    std::array<float, 2> m_splitter{};  // the centre of the bar between the table and the Scanlines
    bool m_traceMode = false;
    // A channel (0-7) in the channel table, an index into the trace rows in trace mode; -1: none.
    int m_selectedRow = -1;
    int m_selectedInstance = 0;
    float m_previewZoom = 4.0f;
    float m_detailLeft = 150.0f, m_detailRight = 220.0f;
    float m_scanlinesWidth = 114.0f, m_detailHeight = 280.0f;
    PictureTexture m_instancePreview;
    int m_previewedChannel = -1, m_previewedInstance = -1;
    uint64_t m_previewedFrame = ~0ull;
    std::vector<std::string> m_rowPlaces;
    std::string m_detailLine;
};

}  // namespace vsl::ui
