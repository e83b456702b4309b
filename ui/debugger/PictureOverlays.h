#pragma once
// The debugger's overlays over the emulator picture, painted through the emulator window's overlay
// hook in this order: the copper raster, the sprite boxes, the frame counter, the display geometry with
// its crosshair, and the blit boxes. Each is switched by PictureOverlaySettings (the Display window
// edits them). Once per emulated frame it takes what it needs from the machine (the DMA record and the
// copper's instructions, the sprites, the blits and the bitplane layout); hovering the picture shows
// the raster cell or the beam position under the mouse, a click on the picture selects a raster cell
// or locks the crosshair instead of capturing the mouse for the machine.
//
// UI thread only, with the OpenGL context current (the raster's texture).

#include "core/debug/BeamPositionService.h"
#include "core/debug/BlitProfiler.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DmaDebugUsers.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/BlitBoxOverlay.h"
#include "ui/debugger/BlitterVisOverlay.h"
#include "ui/debugger/CopperRasterOverlay.h"
#include "ui/debugger/DisplayCrosshair.h"
#include "ui/debugger/OverlayShapes.h"
#include "ui/debugger/PictureOverlaySettings.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/debugger/SpriteAnalysis.h"
#include "ui/emulator/PictureOverlayFrame.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

class EmulatorView;
class TextureManager;

class PictureOverlays {
public:
    PictureOverlays(EmulatorView* emulatorView, TextureManager* textures);

    // The painter the emulator window calls; true when the overlays take the mouse this frame.
    bool Paint(const PictureOverlayFrame& frame);

    PictureOverlaySettings& Settings() { return m_settings; }
    const PictureOverlaySettings& Settings() const { return m_settings; }
    // The preferences the blit overlay's and the raster's settings come from (null: none kept); they
    // are read at once.
    void SetUserPreferences(core::UserPreferences* prefs);
    // Who wants the core's bus-slot record; the raster claims it while shown (null: it switches the
    // recording on alone and never off).
    void SetDmaDebugUsers(core::DmaDebugUsers* users) { m_dmaUsers = users; }
    // The blit overlay's or the raster's settings changed: they are stored in the preferences and saved
    // when they differ from what is stored.
    void SettingsChanged();
    DisplayCrosshair& Crosshair() { return m_crosshair; }
    // A table row of the Sprites window is under the mouse: the next paint also boxes that channel (or
    // only that instance of it, instance -1: all of them).
    void HoverSprite(int channel, int instance)
    {
        m_hoveredSprite = channel;
        m_hoveredInstance = instance;
    }
    // The registry a raster cell's menu arms beam breaks in (null: the menu's items do nothing).
    void SetBreakpoints(core::BreakpointRegistry* breakpoints) { m_breakpoints = breakpoints; }
    // The debugger's shared beam position: a click on a raster cell or the crosshair's lock moves every
    // window there, the crosshair and the raster's marker follow a position chosen elsewhere, and the
    // blit another window highlights (the one under the Frame Scrubber's mouse, a Blitter Operations
    // row) is drawn as the chosen one while it stays highlighted. The service outlives the overlays'
    // use of it.
    void SetBeamPositions(core::BeamPositionService& beam);
    // Brings the Breakpoints window forward (the raster menu's beam breaks are listed there).
    void SetOnRevealBreakpoints(std::function<void()> hook) { m_onRevealBreakpoints = std::move(hook); }
    // The raster's last counts (copper cells, DMA cells) and its beam map.
    uint32_t RasterCopperCells() const { return m_raster.Map().copperCells; }
    uint32_t RasterDmaCells() const { return m_raster.Map().dmaCells; }
    const core::RasterFrameMap& RasterGeometry() const { return m_raster.Frame(); }
    // Blits of the last frame drawn as boxes and those placed nowhere.
    int BlitBoxes() const { return static_cast<int>(m_blitBoxes.size()); }
    int BlitsUnplaced() const { return m_blitsUnplaced; }
    // With the blit overlay's pixel provenance on: the blits of the last frame whose pixels the core
    // tagged (drawn as pixels; boxed only with "outline all"), and the tagged pixels themselves.
    int BlitsAsPixels() const { return m_blitsAsPixels; }
    const BlitterVisOverlay& Provenance() const { return m_provenance; }
    // The blit a click on its box chose (a second click on it lets it go): the box is drawn filled
    // and labelled, and the Memory Map marks what its channels read and write. False when none is
    // chosen or it is not among the last frame's blits.
    bool ActiveBlit(core::BlitRecord& blit) const;
    int64_t ActiveBlitLRef() const { return m_activeBlitLRef; }
    // Another window chose the active blit (-1: none).
    void SetActiveBlitLRef(int64_t lref) { m_activeBlitLRef = lref; }
    // The blit drawn filled and labelled: the one highlighted in another window while there is one,
    // else the active blit (-1: none).
    int64_t ShownBlitLRef() const { return m_highlightedBlitLRef >= 0 ? m_highlightedBlitLRef : m_activeBlitLRef; }
    // The blit an Alt+click on the picture asked to pin in the Frame Scrubber (its L-Ref), once; -1
    // when none was asked for since the last call.
    int64_t TakePinRequest() { return std::exchange(m_pinRequest, -1); }
    // Drops what belongs to a machine that is gone.
    void Clear();

    // What the last paint drew, for checking from outside: "overlaypicture x0 y0 x1 y1",
    // "overlaymap left top width height", "overlayraster copperCells dmaCells width height",
    // "overlaysprite n k x0 y0 x1 y1", "overlayblit lref kind x0 y0 x1 y1", "overlayprov spans
    // asPixels" and per tagged blit "overlayprovblit number lref x0 y0 x1 y1" (the screen rectangle
    // its pixels cover), "overlayshownblit lref" for the blit drawn filled, "overlaybeamline TEXT" for
    // each line of the beam position shown under the mouse, "overlaybeambreak line clock" while one is
    // armed and "overlaybeam lref source" for the raster's marker of the shared beam position (source:
    // the window that chose it, as the beam service numbers them); empty before a paint.
    std::string Describe() const;

private:
    void UpdateRaster(AmigaEmulator& emulator, uint64_t frame, const core::RasterFrameMap& map);
    void UpdateBlits(AmigaEmulator& emulator, uint64_t frame, bool provenance);
    // The core tags pixels while the overlay is on and wants them; off, the image is dropped.
    void SyncProvenance(AmigaEmulator& emulator);
    void UpdateProvenance(const AmigaEmulator& emulator, uint64_t frame);
    void UploadProvenance();
    // The last frame's blit of a number (BlitRecord::blitNumber, what the core tags pixels with).
    const core::BlitRecord* BlitByNumber(uint32_t number) const;
    // The magnifier tooltip: the frame's pixels around the mouse enlarged, then the beam position lines.
    void DrawMagnifier(const AmigaEmulator& emulator, OverlayPoint min, OverlayPoint max, OverlayPoint mouse,
                       const std::vector<std::string>& lines) const;
    void DrawRasterTooltip(const core::copraster::RasterCell& cell, int clock, int line) const;

    EmulatorView* m_emulatorView;
    core::UserPreferences* m_prefs = nullptr;
    core::DmaDebugUsers* m_dmaUsers = nullptr;
    PictureOverlaySettings m_settings;
    DisplayCrosshair m_crosshair;
    core::BeamPositionService* m_beam = nullptr;
    std::function<void()> m_onRevealBreakpoints;

    CopperRasterOverlay m_raster;
    PictureTexture m_rasterTexture;
    uint64_t m_rasterFrame = ~uint64_t(0);
    int64_t m_selectedLRef = -1;
    int m_selectedFrom = -1;  // the source of the last position chosen (the dump names it)
    // The crosshair's last locks and releases, what made each and where the mouse was (the dump lists them).
    std::vector<std::string> m_crosshairTrail;
    void NoteCrosshair(const std::string& what);
    core::BreakpointRegistry* m_breakpoints = nullptr;
    int m_menuLine = 0, m_menuClock = 0;  // the right-clicked cell
    std::vector<AmigaEmulator::DmaSlotRecord> m_slots;
    std::vector<AmigaEmulator::CopperExecEvent> m_copper;

    SpriteAnalysis m_sprites;
    int m_hoveredSprite = -1, m_hoveredInstance = -1;

    core::BlitProfiler m_blits;
    uint64_t m_blitFrame = ~uint64_t(0);
    std::vector<BlitBoxOverlay::PlacedBlit> m_blitBoxes;
    int m_blitsUnplaced = 0;
    int m_blitsAsPixels = 0;
    int64_t m_activeBlitLRef = -1;
    int64_t m_highlightedBlitLRef = -1;  // highlighted in another window
    int64_t m_pinRequest = -1;
    BlitterVisOverlay m_provenance;
    PictureTexture m_provenanceTexture;
    uint64_t m_provenanceFrame = ~uint64_t(0);
    std::vector<uint8_t> m_provenanceRgba;

    std::string m_described;
};

}  // namespace vsl::ui
