/*
 * Turns a decoded picture into a texture and draws it scaled, centred and pannable. SetImage
 * replaces the texture, works out the display size and returns to fit mode; DrawViewer then runs
 * the window each frame, and DrawContents settles the zoom from the space available before placing
 * the picture. A texture name of 0 means there is nothing to show or release, and ReleaseTexture
 * restores that state after each release.
 */
#include "ui/viewers/ImageViewer.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>

namespace vsl::ui {

namespace {

std::string NextIdentity()
{
    static std::atomic<unsigned> counter{0};
    return "ImageViewer" + std::to_string(++counter);
}

}  // namespace

// The texture manager is borrowed, not owned. It may be null, in which case no texture is made;
// otherwise it must outlive this viewer, because the destructor still releases through it.
ImageViewer::ImageViewer(TextureManager* textures, const std::string& title)
    : View(Info{title, NextIdentity(), title, "Viewers", "", ImVec2(640.0f, 520.0f)}), textureManager(textures)
{}

void ImageViewer::DrawViewer()
{
    if (texture == 0) return;
    Draw();
    if (!IsOpen()) ReleaseTexture();
}

ImageViewer::~ImageViewer()
{
    ReleaseTexture();
}

// Setting the name back to 0 makes repeated calls harmless, which matters because closing the
// window, SetImage and the destructor all come through here.
void ImageViewer::ReleaseTexture()
{
    if (texture != 0 && textureManager != nullptr) textureManager->ReleaseTexture(texture);
    texture = 0;
}

void ImageViewer::SetImage(const core::DecodedImage& image)
{
    ReleaseTexture();
    // The old texture is already gone at this point, so an empty or zero-sized picture leaves the
    // viewer blank and does not keep the previous one on show.
    if (image.pixels.empty() || image.width < 1 || image.height < 1) return;
    imageWidth = image.width;
    imageHeight = image.height;
    pixelAspect = image.pixelAspect;
    if (textureManager != nullptr)
        texture = textureManager->CreateTexture(image.pixels.data(), image.width, image.height);
    UpdateDisplaySize();
    fitToWindow = true;
    zoom = 1.0f;
}

// Must run after any change to the image size, the pixel aspect or correctAspect. A 320x256
// picture becomes 640x256 at aspect 2.0 and 320x512 at aspect 0.5. An aspect of 0 or less is
// ignored.
void ImageViewer::UpdateDisplaySize()
{
    displayWidth = float(imageWidth);
    displayHeight = float(imageHeight);
    if (correctAspect && pixelAspect > 0.0f && pixelAspect != 1.0f) {
        // Only ever stretched, never shrunk.
        if (pixelAspect > 1.0f) {
            displayWidth *= pixelAspect;
        } else {
            displayHeight /= pixelAspect;
        }
    }
}

void ImageViewer::SetZoom(float value)
{
    fitToWindow = false;
    zoom = std::clamp(value, 0.1f, 16.0f);
}

void ImageViewer::WheelZoom(float wheel)
{
    // The wheel has no effect in fit mode, since the next frame would compute the fitted zoom
    // again and overwrite the step.
    if (fitToWindow || wheel == 0.0f) return;
    zoom = std::clamp(zoom * (wheel > 0 ? 1.1f : 0.9f), 0.1f, 16.0f);
}

void ImageViewer::SetCorrectAspect(bool value)
{
    correctAspect = value;
    UpdateDisplaySize();
}

float ImageViewer::ZoomForArea(float width, float height) const
{
    if (!fitToWindow || width <= 0 || height <= 0 || displayWidth <= 0 || displayHeight <= 0) return zoom;
    // Takes the tighter of the two ratios so the whole picture fits, capped at 1 so small pictures
    // are not enlarged. For a 1280x512 picture in a 640x400 area the ratios are 0.5 and about
    // 0.78, giving 0.5.
    return std::min(1.0f, std::min(width / displayWidth, height / displayHeight));
}

void ImageViewer::DrawContents()
{
    if (texture == 0) {
        ImGui::TextDisabled("No picture");
        return;
    }
    const float scale = ImGui::GetFontSize() / 16.0f;
    if (ImGui::Button("Fit")) Fit();
    ImGui::SameLine();
    if (ImGui::Button("1:1")) SetZoom(1.0f);
    ImGui::SameLine();
    if (ImGui::Button("2x")) SetZoom(2.0f);
    ImGui::SameLine();
    if (ImGui::Button("4x")) SetZoom(4.0f);
    ImGui::SameLine(0, 16 * scale);
    // The checkbox writes correctAspect directly, so the display size has to be refreshed here
    // just as SetCorrectAspect does.
    if (ImGui::Checkbox("Correct Aspect Ratio", &correctAspect)) UpdateDisplaySize();

    ImGui::Text("%dx%d", imageWidth, imageHeight);
    if (pixelAspect != 1.0f) {
        ImGui::SameLine();
        ImGui::TextDisabled("(PAR: %.2f)", double(pixelAspect));
        if (correctAspect) {
            ImGui::SameLine();
            ImGui::TextDisabled("-> %.0fx%.0f", double(displayWidth), double(displayHeight));
        }
    }
    ImGui::SameLine();
    ImGui::TextDisabled("Zoom: %.0f%%", double(zoom * 100.0f));
    ImGui::Separator();

    const ImVec2 area = ImGui::GetContentRegionAvail();
    // Writing the result back lets Zoom() and the label report the fitted factor too. Outside fit
    // mode this returns zoom unchanged.
    zoom = ZoomForArea(area.x, area.y);
    const ImVec2 shown(displayWidth * zoom, displayHeight * zoom);
    ImGui::BeginChild("ImageArea", area, false, ImGuiWindowFlags_HorizontalScrollbar);
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // AddImage only paints, so this button gives the picture its layout size for scrolling and
    // catches the drag. It covers at least the visible region, so a drag can also start beside a
    // small picture.
    ImGui::InvisibleButton("##imagePanArea", ImVec2(std::max(shown.x, region.x), std::max(shown.y, region.y)));
    const bool larger = shown.x > region.x || shown.y > region.y;
    if (larger && ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        // Subtracting the mouse movement makes the picture follow the pointer: dragging right
        // lowers the scroll position.
        ImGui::SetScrollX(ImGui::GetScrollX() - delta.x);
        ImGui::SetScrollY(ImGui::GetScrollY() - delta.y);
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    }
    // Centres a picture smaller than the region: 600 wide in 800 starts 100 in. For a larger one
    // the offset is held at 0, so scrolling can reach its left and top edges.
    const ImVec2 at(start.x + std::max(0.0f, (region.x - shown.x) * 0.5f),
                    start.y + std::max(0.0f, (region.y - shown.y) * 0.5f));
    ImGui::GetWindowDrawList()->AddImage(TextureManager::ToImTextureID(texture), at,
                                         ImVec2(at.x + shown.x, at.y + shown.y));
    if (ImGui::IsWindowHovered()) WheelZoom(ImGui::GetIO().MouseWheel);
    ImGui::EndChild();
}

}  // namespace vsl::ui
