// The interface's font texture kept at one byte a pixel must draw the very pixels the renderer's own
// 32-bit texture drew: smoothed text in several colours and sizes, over dark and light ground, the
// solid shapes that sample the atlas's white pixel, on the real renderer (Mesa under a private Xvfb).

#include "tests/gfx/GlTestContext.h"
#include "ui/gfx/GlHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <filesystem>
#include <string>

using namespace vsl::test;

namespace {

constexpr int kCardWidth = 480;
constexpr int kCardHeight = 240;
constexpr const char* kSmoothFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontTextureTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.Fonts->AddFontDefault();
        // A smoothed face gives the atlas every alpha level, not only the bitmap font's two.
        if (std::filesystem::exists(kSmoothFont)) {
            m_smooth = io.Fonts->AddFontFromFileTTF(kSmoothFont, 19.0f);
            m_large = io.Fonts->AddFontFromFileTTF(kSmoothFont, 37.5f);
        }
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
    }
    void TearDown() override
    {
        if (m_context == nullptr) return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(m_context);
    }

    Picture Draw()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kCardWidth, kCardHeight);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(kCardWidth / 2.0f, kCardHeight), IM_COL32(20, 24, 40, 255));
        list->AddRectFilled(ImVec2(kCardWidth / 2.0f, 0), ImVec2(kCardWidth, kCardHeight),
                            IM_COL32(235, 230, 210, 255));
        list->AddCircleFilled(ImVec2(400, 190), 30.5f, IM_COL32(200, 40, 90, 160));
        list->AddLine(ImVec2(10, 230), ImVec2(470, 150), IM_COL32(90, 220, 120, 200), 2.5f);
        const ImU32 colours[] = {IM_COL32(255, 255, 255, 255), IM_COL32(255, 200, 40, 255), IM_COL32(60, 140, 255, 190),
                                 IM_COL32(10, 10, 10, 255)};
        ImFont* faces[] = {io.Fonts->Fonts[0], m_smooth, m_large};
        float y = 4.0f;
        for (ImFont* face : faces) {
            if (face == nullptr) continue;
            for (int k = 0; k < 4; ++k) {
                const float x = 6.0f + 118.0f * static_cast<float>(k) + 0.37f * y;
                list->AddText(face, face->FontSize, ImVec2(x, y), colours[k], "Vislanto 1.3 @%&gy");
            }
            y += face->FontSize + 6.0f;
        }
        ImGui::Render();
        OffscreenTarget target(kCardWidth, kCardHeight);
        target.Bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadFramebuffer(target.Framebuffer(), kCardWidth, kCardHeight);
    }

    ImGuiContext* m_context = nullptr;
    ImFont* m_smooth = nullptr;
    ImFont* m_large = nullptr;
};

TEST_F(FontTextureTest, OneBytePerPixelDrawsWhatTheRenderersOwnTextureDrew)
{
    const Picture before = Draw();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_NE(atlas.TexPixelsAlpha8, nullptr);
    ASSERT_NE(atlas.TexPixelsRGBA32, nullptr) << "the renderer made its texture of the 32-bit pixels";
    const unsigned texture = static_cast<unsigned>(reinterpret_cast<intptr_t>(atlas.TexID));
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_TRUE(format == GL_RGBA || format == GL_RGBA8) << "the renderer's own texture is 32-bit, not " << format;

    vsl::ui::StoreAlphaTexture(texture, atlas.TexPixelsAlpha8, atlas.TexWidth, atlas.TexHeight);
    // The pixels in memory are not needed any more: what is drawn next comes from the texture alone.
    atlas.ClearTexData();
    const Picture after = Draw();

    GLint width = 0, height = 0, bound = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_R8);
    EXPECT_EQ(width, atlas.TexWidth);
    EXPECT_EQ(height, atlas.TexHeight);
    EXPECT_EQ(atlas.TexID, reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture))) << "the same texture name";

    SavePng(before, "font-texture-32-bit.png");
    SavePng(after, "font-texture-one-byte.png");
    EXPECT_EQ(MaxDifference(before, after), 0) << "the text drew differently from the one-byte texture";
    // The picture holds text at all: light glyphs on the dark half, dark ones on the light half.
    int lit = 0, dark = 0;
    for (int y = 0; y < kCardHeight; ++y) {
        for (int x = 0; x < kCardWidth / 2; ++x) lit += after.At(x, y)[0] > 200 && after.At(x, y)[2] > 200;
        for (int x = kCardWidth / 2; x < kCardWidth; ++x) dark += after.At(x, y)[0] < 40 && after.At(x, y)[1] < 40;
    }
    EXPECT_GT(lit, 200);
    EXPECT_GT(dark, 100);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

// The atlas built as tall as its glyphs reach (not rounded up to a power of two), its texture made,
// and then its pixels and font files let go, as the interface keeps it: the same text and shapes,
// pixel for pixel, as the atlas of the usual height drew, and the atlas still counts as built.
TEST_F(FontTextureTest, AnAtlasOfItsGlyphsHeightWithoutItsInputDrawsTheSame)
{
    const Picture before = Draw();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const int roundedHeight = atlas.TexHeight;
    ASSERT_EQ(roundedHeight & (roundedHeight - 1), 0) << "the usual atlas is a power of two tall";

    atlas.ClearTexData();
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    ASSERT_TRUE(atlas.Build());
    EXPECT_LT(atlas.TexHeight, roundedHeight) << "this atlas does not fill its rounded height";
    // The last row holds a glyph's pixels: no row below the glyphs is kept.
    int lastRow = -1;
    for (int y = 0; y < atlas.TexHeight; ++y) {
        for (int x = 0; x < atlas.TexWidth && lastRow != y; ++x) {
            if (atlas.TexPixelsAlpha8[static_cast<size_t>(y) * atlas.TexWidth + x] != 0) lastRow = y;
        }
    }
    EXPECT_GE(lastRow, atlas.TexHeight - 4) << "rows " << lastRow << " of " << atlas.TexHeight;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ASSERT_TRUE(ImGui_ImplOpenGL3_CreateFontsTexture());
    vsl::ui::StoreAlphaTexture(static_cast<unsigned>(reinterpret_cast<intptr_t>(atlas.TexID)), atlas.TexPixelsAlpha8,
                               atlas.TexWidth, atlas.TexHeight);
    atlas.ClearTexData();
    atlas.ClearInputData();
    EXPECT_TRUE(atlas.ConfigData.empty());
    EXPECT_TRUE(atlas.IsBuilt());

    const Picture after = Draw();
    SavePng(after, "font-texture-glyphs-height.png");
    EXPECT_EQ(MaxDifference(before, after), 0) << "the text drew differently from the shorter atlas";
}

}  // namespace
