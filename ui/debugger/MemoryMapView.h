#pragma once
// The "Memory Map" window: memory as a picture, one bit a pixel, in columns of the row width, so that
// bitmaps stand out and their width can be found by trying widths; beside it the bitplane pointers of
// the last frame, each a click away at its width, and above them a strip of the whole address space
// (MemoryMapStrip) that moves the picture where it is clicked or dragged and frames the part shown.
// Hovering the picture magnifies the bytes under the mouse and names their address; a picked blit's
// channels are marked on it (MemoryMapBlitMarks). Pictures are rendered by MemoryMapRenderWorker from
// copies of the visible bytes.
//
// UI thread only (the worker is its own thread), with the OpenGL context current.

#include "core/debug/BlitProfiler.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/MemoryMapGuesses.h"
#include "ui/debugger/MemoryMapRenderWorker.h"
#include "ui/debugger/MemoryMapStrip.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/debugger/ShownFrame.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <string>

namespace vsl::ui {

class EmulatorView;
class TextureManager;

class MemoryMapView : public View {
public:
    static constexpr const char* kName = "Memory Map";
    static constexpr const char* kIdentity = "Memory Map";

    MemoryMapView(EmulatorView* emulatorView, TextureManager* textures);
    void DrawContents() override;
    // Shows memory from address at rowWidth pixels a row.
    void JumpTo(uint32_t address, int rowWidth);
    // Shows memory from address, brings the window to the front, and takes the row width of the
    // frame's bitplane pointer at that address when there is one (a bitmap then stands upright).
    void ShowAddress(uint32_t address)
    {
        JumpTo(address, m_rowWidth);
        m_adoptGuessWidth = true;
        Focus();
    }
    // The left column's width and the strip's height above the pointer table, as the user dragged
    // them; kept in the preferences. A size of 0 or less keeps the one now.
    float LeftColumnWidth() const { return m_leftWidth; }
    float PreviewHeight() const { return m_previewHeight; }
    void SetLeftColumnWidth(float width)
    {
        if (width > 0.0f) m_leftWidth = width;
    }
    void SetPreviewHeight(float height)
    {
        if (height > 0.0f) m_previewHeight = height;
    }
    // The scale step: -3 (1/8x, each screen pixel an 8 x 8 block of bits) to 3 (4x).
    int ScaleStep() const { return m_scale; }
    // Where the pointer table's addresses link to (null: plain text).
    const AddressActionContext* addressContext = nullptr;
    static constexpr float kMinLeftWidth = 80.0f;
    static constexpr float kPreviewMinHeight = 40.0f;
    // The blit whose channels are marked on the picture (null: none); it must outlive the next draw.
    void SetActiveBlit(const core::BlitRecord* blit) { m_activeBlit = blit; }
    // The open window's picture is still being drawn on its thread, or drawn and not yet shown.
    bool PictureOwed() { return IsOpen() && m_worker.Busy(); }
    // "maptitle x y", "map ADDRESS WIDTH PICTUREWIDTHxHEIGHT", "guess PLANE ADDRESS WIDTH x y",
    // "mapscale STEP LABEL", "mapcontrol NAME x y" (one cell "mapcontrol NAME"; the magnifier, scale and region buttons, the two
    // splitters), "mappanels LEFTWIDTH PREVIEWHEIGHT", "mapmagnifier ON",
    // "strip x y width height" (its top left), "band gap|region START END TOP BOTTOM", "frame TOP BOTTOM",
    // "picture x y" (its top left),
    // "hover ADDRESS" (the byte under the mouse), "marks COUNT".
    std::string Describe() const;

private:
    void DrawGuesses();
    void DrawStrip(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread);
    void DrawLeftColumn(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread);
    void DrawControls(const std::vector<AmigaEmulator::MemoryRegion>& regions);
    void DrawPicture(const std::vector<AmigaEmulator::MemoryRegion>& regions, uint64_t frame);
    void DrawMarks(ImVec2 origin, float pixelScale);
    void DrawMagnifier(ImVec2 origin, float pixelScale, const std::vector<AmigaEmulator::MemoryRegion>& regions);
    void Drag(float pixelScale);
    void RememberControl(const char* name);
    int Zoom() const { return m_scale >= 0 ? m_scale + 1 : 1; }
    // An address as the window writes it: six digits on a 24-bit machine, eight on a 32-bit one.
    std::string AddressText(uint32_t address) const;
    int Reduction() const { return m_scale < 0 ? 1 << -m_scale : 1; }

    EmulatorView* m_emulatorView;
    MemoryMapRenderWorker m_worker;
    PictureTexture m_picture;
    std::vector<uint8_t> m_pixels;
    std::vector<MemoryMapGuesses::GuessEntry> m_guesses;
    std::vector<std::array<float, 2>> m_guessPlaces;
    uint32_t m_address = 0;
    uint32_t m_highest = 0xFFFFFF;  // the machine's highest address
    int m_rowWidth = 320;
    char m_addressText[9] = "00000000";
    uint64_t m_guessFrame = ~0ull;
    // What the last request was for: frame, address, row width, picture size, scale.
    std::array<int64_t, 6> m_requestKey{-1, -1, -1, -1, -1, -1};
    int m_shownWidth = 0, m_shownHeight = 0;  // the picture as rendered (texture pixels)
    int m_fullWidth = 0, m_fullHeight = 0;    // the same in memory bits, before any reduction
    int m_scale = 0;
    bool m_magnifier = false;
    bool m_adoptGuessWidth = false;
    float m_leftWidth = 280.0f, m_previewHeight = 300.0f;
    // The widest the left column may be in the window's room (the description says it).
    float m_leftLimit = 0.0f;
    std::array<float, 2> m_dragRemainder{};
    std::vector<std::pair<std::string, std::array<float, 2>>> m_controls;
    std::array<float, 2> m_title{};
    MemoryMapStrip m_strip;
    PictureTexture m_stripPicture;
    std::array<float, 4> m_stripPlace{};
    std::array<float, 2> m_frame{};
    std::array<float, 2> m_pictureOrigin{};
    std::string m_hover;
    size_t m_markCount = 0;
    const core::BlitRecord* m_activeBlit = nullptr;
    uint64_t m_stripFrame = ~0ull;
    ShownFrame m_shownFrame;    // the frame the strip and the guesses show
    ShownFrame m_pictureFrame;  // the frame the picture is asked for
    PictureTexture m_loupe;     // the bits under the mouse when the picture is reduced
};

}  // namespace vsl::ui
