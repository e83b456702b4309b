#pragma once
// The machine panels of a composed tracker frame and the layers over its Amiga picture: the palette
// of every line down the picture's left edge, the lines each sprite covers down its right edge, the
// blitter's pixels, the copper's instructions where the beam was, the display window and data fetch,
// the sprite boxes; the Bitplanes and Frame Scrubber panels; the floppy drives with their transfers,
// Paula's four voices and the bus slot map. The data is the composer's per-frame machine state and
// the debugger's own models and overlays (sprites, bitplanes, blitter provenance, copper raster, frame
// activity), each made only for the layer that needs it.
//
// Every panel only draws into the composer's ImGui context; what it drew is kept as text lines for
// checking from outside (Describe). UI thread only, with the composer's GL context current.

#include "core/debug/BlitProfiler.h"
#include "core/debug/FrameActivity.h"
#include "core/debug/RasterFrameMap.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/shell/TextureManager.h"
#include "zevrok/views/ZevrokVideoLayers.h"
#include "zevrok/views/ZevrokVideoMachine.h"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {

class BlitterVisOverlay;
class CopperRasterOverlay;
class DebuggerBitplanesView;
class DebuggerFrameScrubberView;
class EmulatorView;
class SpriteAnalysis;
struct AmigaScreenMap;

class ZevrokVideoPanels {
public:
    // The slots a full PAL frame has (228 colour clocks by 313 lines), whatever the frame's real size.
    static constexpr uint32_t kFrameSlots = 71364;

    struct DmaLegendRow {
        std::string name;
        int32_t count = 0;
        std::string countText;  // with thousands commas
        std::string share;      // "12.3%"
    };

    ZevrokVideoPanels(EmulatorView* view, const ZevrokVideoLayers& layers);
    ~ZevrokVideoPanels();
    ZevrokVideoPanels(const ZevrokVideoPanels&) = delete;
    ZevrokVideoPanels& operator=(const ZevrokVideoPanels&) = delete;

    // After the composer took the frame's machine data: what the layers and the scrubber need of the
    // frame just emulated (the bus slot record is the composer's, valid for this composition only).
    void TakeFrame(AmigaEmulator& emulator, const ZevrokVideoMachine::ScreenMap& map,
                   const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines, bool dmaValid);
    // Starts the record of what a composition drew.
    void BeginComposition() { m_described.clear(); }

    void DrawPictureLayers(ImDrawList* list, ImVec2 min, ImVec2 max, const ZevrokVideoMachine& machine,
                           const ZevrokVideoMachine::ScreenMap& map, unsigned paletteTexture);
    void DrawBitplanes(float aspect);
    std::string ScrubberTitle() const;
    void DrawScrubber();
    void DrawDrives(const ZevrokVideoMachine& machine);
    void DrawPaula(const ZevrokVideoMachine& machine);
    void DrawDma(const ZevrokVideoMachine& machine, bool dmaValid, unsigned dmaTexture);

    // 1234567 as "1,234,567".
    static std::string Thousands(uint32_t value);
    // The transfer list's cells: frame, drive, kind, track, length, sync, address (with its notes).
    static std::array<std::string, 7> TransferCells(const ZevrokVideoMachine::Transfer& transfer);
    // "Ch 1  C-1", "Ch 2  off", "Ch 3  --".
    static std::string VoiceTitle(int channel, const ZevrokVideoMachine::Voice& voice);
    // The DMA legend: the nine kinds, then the idle slots; total: the slots the picture shows.
    static std::vector<DmaLegendRow> DmaLegend(const std::array<int32_t, ZevrokVideoMachine::kDmaKinds>& counts,
                                               bool valid, int64_t total);
    static std::string ScrubberTitleOf(const core::FrameActivity::Totals& totals);
    // Where the palette strip lies over the picture [min, max]: the lines of the screen map that the
    // 320 line palettes hold, stripWidth wide down the left edge; not shown when none is.
    struct StripPlace {
        bool shown = false;
        ImVec2 min, max;
        int first = 0, last = 0;  // the lines, last exclusive
    };
    static StripPlace PaletteStripPlace(ImVec2 min, ImVec2 max, float stripWidth,
                                        const ZevrokVideoMachine::ScreenMap& map);

    // What the last composition drew, a line each, tab-separated: "palettestrip X0 Y0 X1 Y1 FIRST LAST",
    // "spriteline S X0 Y0 X1 Y1", "spritebox S K X0 Y0 X1 Y1", "geometry SHAPES", "blitfill SPANS BLITS",
    // "raster COPPERCELLS DMACELLS", "bitplane N ADDRESS|- TEXTURE", "scrubber TITLE",
    // "drive D CYLINDER STATUS", "drivenote D TEXT", "driveheat D X Y PITCH ROW" (the cylinder cells'
    // left edge and top, their pitch and row height), "transfer CELLS... lamp|text" (the seven cells of
    // TransferCells, then its colour), "notransfers", "voice I TITLE DETAIL", "dma NAME COUNT SHARE",
    // "nodmarecord", "dmalines TEXT", "nopaula", "nodma", "nomachine PANEL".
    const std::string& Describe() const { return m_described; }

private:
    void TakeTimeline(AmigaEmulator& emulator, const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine,
                      int lines, bool dmaValid);
    void TakeCopperRaster(const ZevrokVideoMachine::ScreenMap& map,
                          const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines,
                          bool dmaValid);
    void DrawPaletteStrip(ImDrawList* list, ImVec2 min, ImVec2 max, float stripWidth, const ZevrokVideoMachine& machine,
                          const ZevrokVideoMachine::ScreenMap& map, unsigned paletteTexture);
    void DrawSpriteLines(ImDrawList* list, ImVec2 min, ImVec2 max, float stripWidth,
                         const ZevrokVideoMachine::ScreenMap& map);
    AmigaEmulator* Emulator() const;
    void Note(const std::string& line);

    EmulatorView* m_view;
    ZevrokVideoLayers m_layers;
    // Before every picture it keeps, so that they go first.
    TextureManager m_textures;
    std::unique_ptr<SpriteAnalysis> m_sprites;
    std::unique_ptr<DebuggerBitplanesView> m_bitplanes;
    std::unique_ptr<BlitterVisOverlay> m_blitter;
    std::unique_ptr<PictureTexture> m_blitterTexture;
    std::vector<uint8_t> m_blitterRgba;
    std::unique_ptr<core::FrameActivity> m_activity;
    std::unique_ptr<DebuggerFrameScrubberView> m_scrubber;
    std::unique_ptr<core::BlitProfiler> m_profiler;
    int m_scrubberUnit = 3;  // rasterlines
    int m_scrubberHeat = 5;  // CPU headroom: the free slots of each line
    std::unique_ptr<CopperRasterOverlay> m_raster;
    std::unique_ptr<PictureTexture> m_rasterTexture;
    core::RasterFrameMap m_rasterMap;
    bool m_rasterValid = false;
    std::vector<AmigaEmulator::CopperExecEvent> m_copperEvents;
    std::vector<AmigaEmulator::IdleEvent> m_idleEvents;
    std::string m_described;
};

}  // namespace vsl::ui
