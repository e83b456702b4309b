#pragma once
// The "Bitplanes" window: the playfield planes of the last frame as the chips fetch them, one picture
// per plane and the composite of all, with the geometry the registers give and the decoder's notes.
// What it shows is BitplanesModel's. Manual controls override what the registers say (planes, size,
// modulos, pointers). Frame trace lists the frame's display regions as the copper set them up
// (BitplaneTraceRegions), each with a preview, its display state, pointers and palette.
//
// UI thread only, with the OpenGL context current.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/shell/View.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
    // "bitplanestitle x y", "traceswitch x y", "fit x y", "inspector x y", "region N x y", "tile N x y"
    // (centres), "tilerect PLANE X0 Y0 X1 Y1" (0: the composite), "bitplaneblit PLANE X0 Y0 X1 Y1" (the
    // active blit's outline), "geometry PLANES WIDTH
    // HEIGHT", "plane N $POINTER WIDTH", "regions COUNT", "regionrow N FIRST END PLANES $BPL1PT",
    // "regiondetail N W H", "planetexture N NAME" (the plane picture's texture; 0: none).
    std::string Describe() const;

    // The planes of the last frame as pictures, decoded as the window would draw them (without
    // drawing): their count, size and resolution, and per plane its texture (0: none) and address.
    struct PlaneTextures {
        int planes = 0, width = 0, height = 0;
        int resolution = 0;  // 1 hires, 2 super-hires, else low resolution
        std::array<TextureManager::TextureName, 8> textures{};
        std::array<uint32_t, 8> addresses{};
    };
    PlaneTextures GetPlaneTextures();

    // Where the settings are kept (null: nowhere); its bitplane settings replace the window's.
    void SetUserPreferences(core::UserPreferences* preferences);
    // The jump a pointer link makes (the debugger's address menu; default: the Memory Map); null: plain.
    const AddressActionContext* addressContext = nullptr;
    // The blit whose destination the tiles outline (null: none); it must outlive the next frame.
    void SetActiveBlit(const core::BlitRecord* blit) { m_activeBlit = blit; }

private:
    void RebuildPictures();
    void DrawToolbar();
    void DrawStatusBar();
    void DrawGrid();
    void DrawControls();
    void DrawPalette();
    void DrawPtrLink(const char* id, uint32_t address);
    // The magnified pixels around the mouse and what the pixel is (plane -1: the composite).
    void DrawPixelTooltip(const PictureTexture& picture, int plane, ImVec2 corner, float scaleX, float scaleY);
    void RebuildTrace(AmigaEmulator& emulator);
    void DrawTrace();

    EmulatorView* m_emulatorView;
    BitplanesModel m_model;
    std::array<std::unique_ptr<PictureTexture>, 8> m_planes;
    std::unique_ptr<PictureTexture> m_composite;
    std::vector<uint8_t> m_rgba;  // a plane's pixels on their way to its texture
    // What each picture was made from: its pixels' generation and colours; a picture is made again
    // only when they move.
    struct Made {
        uint64_t generation = ~0ull;
        uint32_t colour = 0;          // a plane's set pixels
        std::vector<uint32_t> table;  // the composite's colours
    };
    std::array<Made, 8> m_made;
    Made m_madeComposite;
    std::array<float, 2> m_title{};
    TextureManager* m_textures;
    BitplaneTraceRegions m_trace;
    std::vector<std::unique_ptr<PictureTexture>> m_regionPictures;
    uint64_t m_traceFrame = ~0ull;
    int m_selectedRegion = -1;
    std::map<std::string, std::array<float, 2>> m_places;
    std::string m_traceLines;
    core::UserPreferences* m_preferences = nullptr;
    const core::BlitRecord* m_activeBlit = nullptr;
    std::array<float, 5> m_blitBox{};  // plane (from 1; 0: none) and the outline's corners, last drawn
    std::vector<std::array<float, 5>> m_tileRects;
    int m_paletteShown =
        0;  // swatches the Palette section drew this frame  // plane (from 1; 0: the composite) and corners
};

}  // namespace vsl::ui
