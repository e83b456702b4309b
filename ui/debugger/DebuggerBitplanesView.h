#pragma once
// The "Bitplanes" window: the playfield planes of the last frame as the chips fetch them, one picture
// per plane and the composite of all, with the geometry the registers give and the decoder's notes.
// What it shows is BitplanesModel's. Manual controls override what the registers say (planes, size,
// modulos, pointers). Frame trace lists the frame's display regions as the copper set them up
// (BitplaneTraceRegions), each with a preview, its display state, pointers and palette.
//
// UI thread only, with the OpenGL context current.

#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/shell/View.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace vsl::ui {

class EmulatorView;
class TextureManager;

class DebuggerBitplanesView : public View {
public:
    static constexpr const char* kName = "Bitplanes";
    static constexpr const char* kIdentity = "Bitplanes##debugger";

    DebuggerBitplanesView(EmulatorView* emulatorView, TextureManager* textures);
    void DrawContents() override;
    // Set by the container every frame: the machine runs at full speed, only a placeholder is drawn.
    bool turboActive = false;
    // "bitplanestitle x y", "traceswitch x y", "region N x y" (centres), "geometry PLANES WIDTH
    // HEIGHT", "plane N $POINTER WIDTH", "regions COUNT", "regionrow N FIRST END PLANES $BPL1PT",
    // "regiondetail N W H".
    std::string Describe() const;

private:
    void RebuildPictures();
    void DrawManualControls();
    void RebuildTrace(AmigaEmulator& emulator);
    void DrawTrace();

    EmulatorView* m_emulatorView;
    BitplanesModel m_model;
    std::array<std::unique_ptr<PictureTexture>, 8> m_planes;
    std::unique_ptr<PictureTexture> m_composite;
    std::vector<uint8_t> m_rgba;  // a plane's pixels on their way to its texture
    std::array<float, 2> m_title{};
    TextureManager* m_textures;
    BitplaneTraceRegions m_trace;
    std::vector<std::unique_ptr<PictureTexture>> m_regionPictures;
    uint64_t m_traceFrame = ~0ull;
    int m_selectedRegion = -1;
    std::map<std::string, std::array<float, 2>> m_places;
    std::string m_traceLines;
};

}  // namespace vsl::ui
