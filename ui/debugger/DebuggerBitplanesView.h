#pragma once
// The "Bitplanes" window: the playfield planes of the last frame as the chips fetch them, one picture
// per plane and the composite of all, with the geometry the registers give and the decoder's notes.
// What it shows is BitplanesModel's.
//
// UI thread only, with the OpenGL context current.

#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/PictureTexture.h"
#include "ui/shell/View.h"

#include <array>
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
    // "bitplanestitle x y", "geometry PLANES WIDTH HEIGHT", "plane N $POINTER".
    std::string Describe() const;

private:
    void RebuildPictures();

    EmulatorView* m_emulatorView;
    BitplanesModel m_model;
    std::array<std::unique_ptr<PictureTexture>, 8> m_planes;
    std::unique_ptr<PictureTexture> m_composite;
    std::array<float, 2> m_title{};
};

}  // namespace vsl::ui
