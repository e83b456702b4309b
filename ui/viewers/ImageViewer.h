#pragma once
// The window that shows one decoded picture as a texture: fitted to the window or at fixed zoom
// steps, zoomed with the wheel, panned by dragging, and optionally stretched by the picture's pixel
// aspect so pictures made for non-square pixels look as they did on their screen. Enlarged pixels
// stay sharp (the texture manager samples enlargements nearest).
//
// UI thread only (textures need the OpenGL context).

#include "core/disk/content/ImageLoader.h"
#include "ui/shell/TextureManager.h"
#include "ui/shell/View.h"

#include <string>

namespace vsl::ui {

class ImageViewer : public View {
public:
    ImageViewer(TextureManager* textures, const std::string& title = "Image Viewer");
    ~ImageViewer();
    ImageViewer(const ImageViewer&) = delete;
    ImageViewer& operator=(const ImageViewer&) = delete;

    void SetImage(const core::DecodedImage& image);
    // The window for one frame; a closed window's texture goes at once.
    void DrawViewer();
    void DrawContents() override;
    void UpdateDisplaySize();
    void ReleaseTexture();

    // Zoom steps of the tool row, and the wheel's step (limited to 0.1..16).
    void Fit() { fitToWindow = true; }
    void SetZoom(float value);
    void WheelZoom(float wheel);
    void SetCorrectAspect(bool value);

    float Zoom() const { return zoom; }
    bool FitToWindow() const { return fitToWindow; }
    float DisplayWidth() const { return displayWidth; }
    float DisplayHeight() const { return displayHeight; }
    TextureManager::TextureName Texture() const { return texture; }
    // The zoom the window would use this frame for an area of the given size.
    float ZoomForArea(float width, float height) const;

protected:
    ImGuiWindowFlags WindowFlags() const override { return ImGuiWindowFlags_NoSavedSettings; }

private:
    TextureManager* textureManager = nullptr;
    int imageWidth = 0;
    int imageHeight = 0;
    float pixelAspect = 1.0f;
    TextureManager::TextureName texture = 0;
    float zoom = 1.0f;
    bool fitToWindow = true;
    bool correctAspect = true;
    float displayWidth = 0.0f;
    float displayHeight = 0.0f;
};

}  // namespace vsl::ui
