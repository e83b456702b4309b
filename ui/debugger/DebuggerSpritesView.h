#pragma once
// The "Sprites" window: the eight hardware sprites of the last frame (registers, position, size,
// colour mode) and every re-use of a channel in the frame, in beam order, with its colours. What it
// shows is SpriteAnalysis's.
//
// UI thread only.

#include "ui/debugger/PictureTexture.h"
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
    // "spritestitle x y", "instancerow N x y" (centres), "spritescorner x y", then "sprite CH VSTART VSTOP HSTART" per
    // instance in beam order, and for the instance picked in the list "spritedetail CH INSTANCE POS CTL".
    std::string Describe() const;

private:
    void DrawInstanceDetail(int channel, int instance);

    EmulatorView* m_emulatorView;
    PictureOverlays* m_overlays = nullptr;
    SpriteAnalysis m_analysis;
    // One preview per channel and the lines each channel occupied.
    std::array<std::unique_ptr<PictureTexture>, SpriteAnalysis::kChannels> m_previews;
    PictureTexture m_histogram;
    std::array<float, 2> m_title{};
    std::array<float, 2> m_corner{};  // just inside the resize grip
    int m_selectedRow = -1;           // index into the analysis' trace rows
    float m_previewZoom = 4.0f;
    PictureTexture m_instancePreview;
    int m_previewedRow = -1;
    uint64_t m_previewedFrame = ~0ull;
    std::vector<std::array<float, 3>> m_rowPlaces;  // row, x, y
    std::string m_detailLine;
};

}  // namespace vsl::ui
