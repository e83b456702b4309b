#pragma once
// The "Orlimar Bitmaps" window: the bitmaps a running program registered with the debug gate, each
// with a thumbnail, the selected one's details and a zoomable preview decoded from guest memory, drawn
// with the palette the user picks (the live colour registers, the colours at the end of the frame,
// a grey ramp, or a palette the program registered). It says what is missing when the core or the
// debug support cannot deliver the registry. Decoding is DebugBitmapDecoder's.
//
// UI thread only, with the OpenGL context current.

#include "ui/debugger/DebugBitmapDecoder.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/shell/View.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::ui {

class EmulatorView;
class TextureManager;
struct AddressActionContext;

class DebuggerOrlimarView : public View {
public:
    static constexpr const char* kName = "Orlimar Bitmaps";
    static constexpr const char* kIdentity = "OrlimarBitmaps##debugger";
    static constexpr int kLivePalette = 0, kReplayPalette = -1, kGreyRamp = -2;

    DebuggerOrlimarView(EmulatorView* emulatorView, TextureManager* textures);
    void DrawContents() override;
    // Set by the container every frame: the machine runs at full speed, only a placeholder is drawn.
    bool turboActive = false;
    void Clear();
    void SetAddressContext(const AddressActionContext* context) { m_context = context; }
    // "bitmapstitle x y", "paletteitem ID x y" (while the list is open), "palettecombo x y" (centres),
    // "registered BITMAPS PALETTES", "bitmap $ADDRESS NAME WxHxP", "selected $ADDRESS",
    // "palette ID ENTRIES", "preview W H" or "preview none", "message TEXT".
    std::string Describe() const;

private:
    struct Thumbnail {
        std::unique_ptr<PictureTexture> picture;
        DebugBitmapDecoder::Cache cache;
    };

    // Decodes bitmap into picture through cache; true when picture shows it.
    bool BuildPreview(const DebugBitmapDecoder::Resource& bitmap, PictureTexture& picture,
                      DebugBitmapDecoder::Cache& cache, uint64_t key);
    std::string PaletteLabel(const DebugBitmapDecoder::Resource& palette) const;
    void DrawAddress(const char* label, uint32_t address, uint32_t size);
    void DrawMessage(const std::string& text);

    EmulatorView* m_emulatorView;
    TextureManager* m_textures;
    const AddressActionContext* m_context = nullptr;
    uint32_t m_selectedBitmap = 0;
    int64_t m_paletteChoice = kLivePalette;
    int m_zoom = 2;
    PictureTexture m_preview;
    DebugBitmapDecoder::Cache m_previewCache;
    DebugBitmapDecoder m_decoder;
    std::vector<uint32_t> m_pixels;
    std::vector<uint8_t> m_rgba;
    std::vector<uint32_t> m_palette;
    DebugBitmapDecoder::Regions m_regions;
    uint64_t m_regionSignature = ~0ull;
    std::unordered_map<uint32_t, Thumbnail> m_thumbnails;
    std::map<std::string, std::array<float, 2>> m_places;
    std::string m_lines;
};

}  // namespace vsl::ui
