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
#include "ui/debugger/MemoryMapGuesses.h"
#include "ui/debugger/MemoryMapRenderWorker.h"
#include "ui/debugger/MemoryMapStrip.h"
#include "ui/debugger/PictureTexture.h"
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
    // Shows memory from address at the row width in use, and brings the window to the front.
    void ShowAddress(uint32_t address)
    {
        JumpTo(address, m_rowWidth);
        Focus();
    }
    // The blit whose channels are marked on the picture (null: none); it must outlive the next draw.
    void SetActiveBlit(const core::BlitRecord* blit) { m_activeBlit = blit; }
    // The open window's picture is still being drawn on its thread, or drawn and not yet shown.
    bool PictureOwed() { return IsOpen() && m_worker.Busy(); }
    // "maptitle x y", "map ADDRESS WIDTH PICTUREWIDTHxHEIGHT", "guess PLANE ADDRESS WIDTH x y",
    // "strip x y width height" (its top left), "band gap|region START END TOP BOTTOM", "frame TOP BOTTOM",
    // "picture x y" (its top left),
    // "hover ADDRESS" (the byte under the mouse), "marks COUNT".
    std::string Describe() const;

private:
    void DrawGuesses();
    void DrawStrip(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread);
    void DrawMagnifierAndMarks(ImVec2 origin);

    EmulatorView* m_emulatorView;
    MemoryMapRenderWorker m_worker;
    PictureTexture m_picture;
    std::vector<uint8_t> m_pixels;
    std::vector<MemoryMapGuesses::GuessEntry> m_guesses;
    std::vector<std::array<float, 2>> m_guessPlaces;
    uint32_t m_address = 0;
    int m_rowWidth = 320;
    char m_addressText[9] = "00000000";
    uint64_t m_guessFrame = ~0ull;
    // What the last request was for: frame, address, width, picture size.
    std::array<int64_t, 5> m_requestKey{-1, -1, -1, -1, -1};
    int m_shownWidth = 0, m_shownHeight = 0;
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
};

}  // namespace vsl::ui
