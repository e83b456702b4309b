#pragma once
// Turns each frame of a video recording into one 3840 x 2160 picture: the emulated Amiga's screen
// beside the tracker's grid, the timeline and what the machine did in that frame (memory map, drives,
// Paula's voices, the bus slot map), for filming a demo that runs under the tracker.
//
// The panels are drawn with Dear ImGui in a context of the composer's own that shares the
// interface's font atlas, rendered by the OpenGL 3 back end into a framebuffer object of the
// composer's own and read back. The interface's font texture stays the one the interface drew with:
// the back end of the composer's context would otherwise hang its own copy on the shared atlas and
// take it away again when it shuts down, leaving the interface without text.
//
// UI thread only, on the thread that owns the GL context (the recorder calls Compose there); Compose
// leaves the current ImGui context and every GL binding it touches as it found them.

#include "zevrok/views/ZevrokMemoryView.h"
#include "zevrok/views/ZevrokVideoLayers.h"
#include "zevrok/views/ZevrokVideoLayout.h"
#include "zevrok/views/ZevrokVideoMachine.h"
#include "zevrok/views/ZevrokVideoPanels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

namespace vsl {
class AmigaEmulator;
namespace core {
class ZevrokSession;
struct ZevrokBlockState;
}  // namespace core
}  // namespace vsl

namespace vsl::ui {

class EmulatorView;

class ZevrokVideoComposer {
public:
    static constexpr int kWidth = ZevrokVideoLayout::kWidth;
    static constexpr int kHeight = ZevrokVideoLayout::kHeight;
    static constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 4;
    // Every panel's text is drawn at this many pixels.
    static constexpr float kFontPixels = 26.0f;

    // The session outlives the composer; the view may be null (the panels then show no machine).
    ZevrokVideoComposer(core::ZevrokSession* session, EmulatorView* view, const ZevrokVideoLayers& layers);
    ~ZevrokVideoComposer();
    ZevrokVideoComposer(const ZevrokVideoComposer&) = delete;
    ZevrokVideoComposer& operator=(const ZevrokVideoComposer&) = delete;

    // Turns a recording's options into a composed one: a composer over the session, the view and the
    // layers, kept alive by the compose function installed in the options, and the 3840 x 2160 output
    // size. Empty on success; UnavailableReason (the options untouched) without a document.
    // Why a composed recording cannot start: empty while the session has a production document.
    static std::string UnavailableReason(const core::ZevrokSession* session);
    static std::string Install(AmigaEmulator::VideoCaptureOptions& options, core::ZevrokSession* session,
                               EmulatorView* view, const ZevrokVideoLayers& layers);

    // One composed frame of the emulator picture (tightly packed RGBA, top row first) with the
    // recording's pixel multipliers; out: 3840 x 2160 RGBA, top row first. False with Error() set.
    bool Compose(const uint8_t* pixels, int width, int height, int scaleX, int scaleY, std::vector<uint8_t>& out);
    const std::string& Error() const { return m_error; }

    const ZevrokVideoMachine& Machine() const { return m_machine; }
    const ZevrokVideoMachine::ScreenMap& ScreenMap() const { return m_screenMap; }
    // The panels as the last composition placed them, with the titles they showed.
    const std::vector<ZevrokVideoLayout::Panel>& LastPanels() const { return m_lastPanels; }
    const ZevrokVideoLayout::Picture& LastPicture() const { return m_lastPicture; }
    // The machine panels and picture layers, with what the last composition drew in them.
    const ZevrokVideoPanels& Panels() const { return *m_panels; }
    // What the last composition's grid panel showed, for checking: the order list's lines (as the
    // strip describes them), "header\t<column>\t<line>[\t<second line>]" for each track column and
    // "cell\t<played row>\t<column>\t<text>" for each channel and track cell drawn (columns from 0 at
    // the first channel).
    const std::string& LastGrid() const { return m_lastGrid; }

private:
    bool EnsureResources();
    void UploadFrame(const uint8_t* pixels, int width, int height);
    void TakeFrame();
    void TakeDmaRecord(AmigaEmulator& emulator);
    void TakePalette(AmigaEmulator& emulator);
    void DrawPanels(int width, int height, int scaleX, int scaleY);
    void DrawPicture(const ZevrokVideoLayout::Picture& picture);
    void DrawGrid(const core::ZevrokBlockState& block);
    void DrawTimelinePanel(const core::ZevrokBlockState& block);
    void DrawMemory();
    AmigaEmulator* Emulator() const;

    core::ZevrokSession* m_session;
    EmulatorView* m_view;
    ZevrokVideoLayers m_layers;
    // Draws only the memory panel's contents; never shown as a window of its own.
    ZevrokMemoryView m_memoryView;
    std::string m_error;
    ZevrokVideoMachine m_machine;
    ZevrokVideoMachine::ScreenMap m_screenMap;
    std::vector<ZevrokVideoLayout::Panel> m_lastPanels;
    ZevrokVideoLayout::Picture m_lastPicture;
    std::unique_ptr<ZevrokVideoPanels> m_panels;
    std::string m_lastGrid;

    ImGuiContext* m_context = nullptr;
    bool m_rendererStarted = false;
    bool m_fontTextureMade = false;  // the back end's first NewFrame, which makes its font texture, is done
    bool m_settled = false;
    // The interface's font texture, put back on the shared atlas after every call of our back end.
    uintptr_t m_interfaceFontTexture = 0;
    unsigned m_framebuffer = 0;
    unsigned m_framebufferTexture = 0;
    unsigned m_frameTexture = 0;
    int m_frameTextureWidth = 0;
    int m_frameTextureHeight = 0;
    unsigned m_dmaTexture = 0;
    int m_dmaTextureWidth = 0;
    int m_dmaTextureHeight = 0;
    unsigned m_paletteTexture = 0;
    bool m_paletteAllocated = false;
    std::vector<uint8_t> m_readback;
    std::vector<AmigaEmulator::RegWriteEvent> m_regWrites;
    std::vector<AmigaEmulator::DmaSlotRecord> m_dmaSlots;
    int m_dmaSlotsPerLine = 0;
    int m_dmaLines = 0;
    bool m_dmaValid = false;
};

}  // namespace vsl::ui
