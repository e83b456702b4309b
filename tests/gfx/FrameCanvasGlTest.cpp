// Drawing only what changed: after every kind of change a user can cause (a new picture from the
// machine, text, a window moved over the picture, a window closed, a tinted picture, a new window
// size) the kept picture must equal, pixel for pixel, the same frame drawn whole; a frame that
// changed nothing draws nothing; a new picture redraws little more than the picture itself, and a
// line of text of another length little more than that line.
// Real GL 3.3 (Mesa) under a private Xvfb, the real ImGui renderer.

#include "app/FrameCanvas.h"
#include "app/services/TextureChanges.h"
#include "tests/gfx/GlTestContext.h"
#include "ui/widgets/GraphCurve.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <functional>
#include <string>
#include <vector>

using namespace vsl::test;
using vsl::core::FrameCanvas;
using vsl::core::FrameDamage;

namespace {

constexpr float kBackground[4] = {0.45f, 0.55f, 0.60f, 1.00f};

// A presented frame against the same frame drawn whole (and, where nothing was drawn, against the one
// before): both pictures are kept under name's stem when they differ.
void ExpectShownAsDrawnWhole(const Picture& shown, const Picture& expected, const Picture& before, bool drawn,
                             const std::string& name)
{
    EXPECT_EQ(MaxDifference(shown, expected), 0) << name;
    if (!drawn) {
        EXPECT_EQ(MaxDifference(shown, before), 0) << name;
    }
    if (MaxDifference(shown, expected) != 0) {
        SavePng(shown, "frame_canvas_" + name + "_shown.png");
        SavePng(expected, "frame_canvas_" + name + "_expected.png");
    }
}

// Starts a frame of a 320 x 240 display and, filling it, an undecorated window of that name.
void BeginWholeWindowFrame(const char* name)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(320, 240);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(320, 240));
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration);
}

// Ends that window and its frame: what the frame draws.
ImDrawData* EndWholeWindowFrame()
{
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData();
}

// What one frame shows; each step of the test changes one thing.
struct Scene {
    ImVec2 display{320, 240};
    std::string status = "frame 1";
    std::string footer = "ready";  // a line under the status line
    ImVec2 overlayPos{250, 170};   // a translucent window, first beside the picture
    bool helpOpen = true;
    ImVec4 tint{1, 1, 1, 1};
    ImVec4 machineBackground{0.1f, 0.1f, 0.1f, 1.0f};
    unsigned viewerImage = 0;  // a picture a viewer window shows, 0 for none
    int workspaceNumber = 11;  // the number the last line of the workspace shows (under the machine's window)
    ImVec2 machinePos{20.75f, 30.25f};
};

class FrameCanvasTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
        m_picture = UploadRgbPicture(0);
    }
    void TearDown() override
    {
        if (m_context == nullptr) return;
        glDeleteTextures(1, &m_picture);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(m_context);
    }

    // The machine's picture: an opaque RGB texture like the emulator's, a pattern that moves with `frame`.
    static unsigned UploadRgbPicture(int frame, unsigned texture = 0)
    {
        std::vector<uint8_t> rgb(kPictureW * kPictureH * 3);
        for (int y = 0; y < kPictureH; ++y) {
            for (int x = 0; x < kPictureW; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * kPictureW + x) * 3];
                p[0] = static_cast<uint8_t>((x * 5 + frame * 40) & 0xFF);
                p[1] = static_cast<uint8_t>((y * 7) ^ (frame * 91));
                p[2] = static_cast<uint8_t>(((x + y + frame) & 4) ? 230 : 20);
            }
        }
        if (texture == 0) glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPictureW, kPictureH, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }

    // A viewer's picture, made the way the program's texture makers make theirs: noted without its
    // name, or (byName) with it, as the texture manager notes its own.
    static unsigned MakeViewerImage(int frame, unsigned name = 0, bool byName = false)
    {
        const unsigned texture = UploadRgbPicture(frame * 3 + 1, name);
        if (byName)
            vsl::core::NoteTextureMadeOrDeleted(texture);
        else
            vsl::core::NoteTextureMadeOrDeleted();
        return texture;
    }
    static void DeleteViewerImage(unsigned texture)
    {
        glDeleteTextures(1, &texture);
        vsl::core::NoteTextureMadeOrDeleted();
    }

    ImDrawData* Build(const Scene& scene)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = scene.display;
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(scene.display);
        ImGui::Begin("Workspace", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        for (int i = 0; i < 12; ++i)
            ImGui::Text("background line %d of the workspace", i == 11 ? scene.workspaceNumber : i);
        ImGui::End();
        // The picture at a fractional place and scale, as a window fits it.
        ImGui::SetNextWindowPos(scene.machinePos);
        ImGui::SetNextWindowSize(ImVec2(230, 205));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, scene.machineBackground);
        ImGui::Begin("Amiga");
        ImGui::PopStyleColor();
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m_picture)), ImVec2(201.25f, 140.25f),
                     ImVec2(0, 0), ImVec2(1, 1), scene.tint);
        ImGui::TextUnformatted(scene.status.c_str());
        ImGui::TextUnformatted(scene.footer.c_str());
        ImGui::End();
        if (scene.helpOpen) {
            ImGui::SetNextWindowPos(ImVec2(260, 10));
            ImGui::Begin("Help", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::TextUnformatted("F12: menu");
            if (scene.viewerImage != 0)
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(scene.viewerImage)), ImVec2(32, 24));
            ImGui::End();
        }
        ImGui::SetNextWindowPos(scene.overlayPos);
        ImGui::SetNextWindowBgAlpha(0.5f);
        ImGui::Begin("Overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::TextUnformatted("50 fps");
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData();
    }

    static Picture DrawnWhole(ImDrawData* data, int width, int height)
    {
        OffscreenTarget target(width, height);
        target.Bind();
        glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ReadFramebuffer(target.Framebuffer(), width, height);
    }

    FrameDamage::Picture Shown(bool opaque = true) const { return {m_picture, m_generation, opaque}; }
    // Frame 0 of build presented on a new canvas (after the frames that let the interface settle),
    // then frames 1 to 3 handed to check, which presents each on that canvas and window.
    void PresentChangingFrames(const std::function<ImDrawData*(int frame)>& build,
                               const std::function<void(ImDrawData*, FrameCanvas&, OffscreenTarget&)>& check)
    {
        for (int i = 0; i < 3; ++i) build(0);
        FrameCanvas canvas;
        OffscreenTarget window(320, 240);
        ASSERT_TRUE(canvas.Present(build(0), Shown(), window.Framebuffer()));
        for (int frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            check(build(frame), canvas, window);
        }
    }
    // Every change of the scene in turn, each frame drawn in part and compared with the same frame
    // drawn whole.
    void RedrawEveryChange();

    static constexpr int kPictureW = 64;
    static constexpr int kPictureH = 48;
    ImGuiContext* m_context = nullptr;
    unsigned m_picture = 0;
    uint64_t m_generation = 1;
};

int64_t Area(const FrameDamage::Result& damage)
{
    int64_t area = 0;
    for (const FrameDamage::Rect& r : damage.rects) area += static_cast<int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
    return area;
}

TEST_F(FrameCanvasTest, RedrawingOnlyWhatChangedGivesTheWholeFramesPixels)
{
    // Windows with the interface library's translucent background, and with the opaque one the program
    // sets, whose every window hides what lies under it (a redraw then starts at the top window).
    for (const float windowAlpha : {ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w, 1.0f}) {
        SCOPED_TRACE(windowAlpha == 1.0f ? "opaque windows" : "translucent windows");
        ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = windowAlpha;
        RedrawEveryChange();
    }
}

void FrameCanvasTest::RedrawEveryChange()
{
    Scene scene;
    // ImGui lays windows out over the first frames; from then on the scene draws the same.
    for (int i = 0; i < 3; ++i) Build(scene);

    FrameCanvas canvas;
    OffscreenTarget window(320, 240);
    ASSERT_TRUE(window.Complete());

    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawn;
        bool whole;
        int64_t maxArea;  // largest redrawn area in pixels for a partial redraw
    };
    const int64_t pictureArea = 204 * 144;  // the picture's pixels with a pixel's margin each side
    // A window's list that changes is redrawn whole: its window with a few pixels of margin.
    const int64_t machineWindowArea = 236 * 211;
    const Step steps[] = {
        {"the first frame", [] {}, true, true, 0},
        {"the same frame again", [] {}, false, false, 0},
        {"a new picture from the machine", [&] { UploadRgbPicture(2, m_picture), ++m_generation; }, true, false,
         pictureArea},
        {"the same picture, not uploaded again", [] {}, false, false, 0},
        // A value redrawn in place, the line as long as before: the one glyph that changed.
        {"a digit of a line of text changes", [&] { scene.status = "frame 7"; }, true, false, 16 * 22},
        // A line of another length shifts what the list draws after it: the lines drawn alike before
        // and after it are not redrawn, only the line (at most the window's width, a line high).
        {"a line of text changes its length", [&] { scene.status = "frame 2 with a longer line"; }, true, false,
         236 * 22},
        {"the line under it changes its length too", [&] { scene.footer = "running at full speed"; }, true, false,
         236 * 22},
        {"both lines change their lengths back", [&] { scene.status = "frame 3", scene.footer = "ready"; }, true, false,
         2 * 236 * 22},
        {"a translucent window moves over the picture", [&] { scene.overlayPos = ImVec2(60, 90); }, true, false,
         320 * 240},
        {"a new picture under the translucent window", [&] { UploadRgbPicture(3, m_picture), ++m_generation; }, true,
         false, pictureArea},
        {"a new picture as the window behind it changes colour",
         [&] {
             UploadRgbPicture(5, m_picture), ++m_generation;
             scene.machineBackground = ImVec4(0.8f, 0.2f, 0.1f, 1.0f);
         },
         true, false, machineWindowArea},
        // Making a texture redraws everything: the name may have been drawn before with other pixels.
        {"a viewer shows an image", [&] { scene.viewerImage = MakeViewerImage(1); }, true, true, 0},
        {"the viewer shows another image under the same texture name", [&] { MakeViewerImage(2, scene.viewerImage); },
         true, true, 0},
        // Noted by name, only what draws that name is drawn again: the viewer's image and its margin.
        {"the viewer's image is made again under its name, noted by name",
         [&] { MakeViewerImage(3, scene.viewerImage, true); }, true, false, 36 * 28},
        // A picture of another texture in the same place: that picture alone.
        {"the viewer shows an image of another name",
         [&] {
             const unsigned before = scene.viewerImage;
             scene.viewerImage = MakeViewerImage(5, 0, true);
             glDeleteTextures(1, &before);
             vsl::core::NoteTextureMadeOrDeleted(before);
         },
         true, false, 36 * 28},
        {"a texture no window draws is made and deleted, noted by name",
         [&] {
             unsigned unused = 0;
             glGenTextures(1, &unused);
             vsl::core::NoteTextureMadeOrDeleted(unused);
             glDeleteTextures(1, &unused);
             vsl::core::NoteTextureMadeOrDeleted(unused);
         },
         false, false, 0},
        {"a window closes", [&] { scene.helpOpen = false; }, true, false, 120 * 80},
        {"the picture is tinted (no longer opaque)", [&] { scene.tint = ImVec4(1, 0.5f, 0.5f, 0.6f); }, true, false,
         machineWindowArea},
        {"a new tinted picture", [&] { UploadRgbPicture(4, m_picture), ++m_generation; }, true, false, pictureArea},
        {"the window grows", [&] { scene.display = ImVec2(300, 260); }, true, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ImDrawData* data = Build(scene);
        const int width = static_cast<int>(scene.display.x);
        const int height = static_cast<int>(scene.display.y);
        OffscreenTarget resized(width, height);
        OffscreenTarget& target = width == 320 && height == 240 ? window : resized;
        if (&target == &resized) {
            // A new window size: the window's contents are gone.
            target.Bind();
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        const Picture before = ReadFramebuffer(target.Framebuffer(), width, height);
        const bool drawn = canvas.Present(data, Shown(scene.tint.w == 1.0f), target.Framebuffer());
        EXPECT_EQ(drawn, step.drawn);
        const FrameDamage::Result& damage = canvas.LastDamage();
        EXPECT_EQ(damage.whole, step.whole);
        if (step.drawn && !step.whole) {
            EXPECT_GT(Area(damage), 0);
            EXPECT_LE(Area(damage), step.maxArea);
        }
        const Picture shown = ReadFramebuffer(target.Framebuffer(), width, height);
        const Picture expected = DrawnWhole(data, width, height);
        ExpectShownAsDrawnWhole(shown, expected, before, step.drawn, "step_" + std::to_string(&step - steps));
    }
    DeleteViewerImage(scene.viewerImage);
}

// A change beneath a window whose background is opaque in both frames cannot be seen: it is not drawn,
// and the kept picture stays the frame drawn whole; once the window moves aside or turns translucent,
// the same change is drawn.
TEST_F(FrameCanvasTest, AChangeBeneathAnOpaqueWindowIsNotDrawn)
{
    Scene scene;
    for (int i = 0; i < 3; ++i) Build(scene);
    FrameCanvas canvas;
    OffscreenTarget window(320, 240);
    ASSERT_TRUE(window.Complete());
    ASSERT_TRUE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawn;
        int64_t maxArea;  // largest redrawn area in pixels when drawn
    };
    // The number lies beneath the machine's window, partly beneath its picture too: the window's
    // background and the picture hide it together.
    const Step steps[] = {
        {"a digit of the workspace changes beneath the machine's window", [&] { scene.workspaceNumber = 17; }, false,
         0},
        // Only the window's own change shows.
        {"it changes again as the machine's window's status changes",
         [&] { scene.workspaceNumber = 18, scene.status = "frame 4"; }, true, 16 * 22},
        {"the machine's window moves aside", [&] { scene.machinePos = ImVec2(150.75f, 30.25f); }, true, 320 * 240},
        {"the digit changes where nothing covers it", [&] { scene.workspaceNumber = 13; }, true, 16 * 22},
        {"the machine's window moves back over it", [&] { scene.machinePos = ImVec2(20.75f, 30.25f); }, true,
         320 * 240},
        {"the digit changes beneath it once more", [&] { scene.workspaceNumber = 16; }, false, 0},
        {"the machine's window turns translucent", [&] { scene.machineBackground = ImVec4(0.1f, 0.1f, 0.1f, 0.5f); },
         true, 320 * 240},
        {"the digit changes beneath the translucent window", [&] { scene.workspaceNumber = 12; }, true, 16 * 22},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ImDrawData* data = Build(scene);
        const Picture before = ReadFramebuffer(window.Framebuffer(), 320, 240);
        EXPECT_EQ(canvas.Present(data, Shown(), window.Framebuffer()), step.drawn);
        const FrameDamage::Result& damage = canvas.LastDamage();
        EXPECT_FALSE(damage.whole);
        if (step.drawn) {
            EXPECT_GT(Area(damage), 0);
            EXPECT_LE(Area(damage), step.maxArea);
        }
        const Picture shown = ReadFramebuffer(window.Framebuffer(), 320, 240);
        const Picture expected = DrawnWhole(data, 320, 240);
        ExpectShownAsDrawnWhole(shown, expected, before, step.drawn, "hidden_" + std::to_string(&step - steps));
    }
}

// Graphs that scroll move every one of their many triangles while a line above it changes its length
// (so the window's list changes its shape): the graphs and that line are redrawn, not the whole window
// with the table of lines under the graphs.
TEST_F(FrameCanvasTest, ScrollingGraphsRedrawTheGraphsAlone)
{
    const auto build = [](int frame) {
        BeginWholeWindowFrame("Stats");
        const std::string total = "slots used: " + std::string(static_cast<size_t>(1 + frame % 3), '9');
        ImGui::TextUnformatted(total.c_str());
        float values[240];
        for (int i = 0; i < 240; ++i) values[i] = static_cast<float>(((i + frame) * 37) % 101);
        ImGui::PlotLines("##graph", values, 240, 0, nullptr, 0.0f, 100.0f, ImVec2(300, 40));
        ImGui::PlotLines("##again", values, 240, 7, nullptr, 0.0f, 100.0f, ImVec2(300, 40));
        for (int i = 0; i < 8; ++i) ImGui::Text("channel %d: %d slots", i, 100 + i);
        return EndWholeWindowFrame();
    };
    PresentChangingFrames(build, [&](ImDrawData* data, FrameCanvas& canvas, OffscreenTarget& window) {
        ASSERT_GT(data->TotalIdxCount / 3, 1000);
        ASSERT_TRUE(canvas.Present(data, Shown(), window.Framebuffer()));
        const FrameDamage::Result& damage = canvas.LastDamage();
        EXPECT_FALSE(damage.whole);
        // The graphs with a pixel's margin, and the line above them.
        EXPECT_LE(Area(damage), 304 * 90 + 320 * 22);
        EXPECT_EQ(MaxDifference(ReadFramebuffer(window.Framebuffer(), 320, 240), DrawnWhole(data, 320, 240)), 0);
    });
}

// Graphs that scroll, hold still for a frame and scroll on (the comparison takes over what it worked
// out of the frame before): every presented frame has the pixels of the same frame drawn whole, and a
// frame that changed nothing draws nothing.
TEST_F(FrameCanvasTest, GraphsThatHoldStillAndScrollOnAreShownAsDrawnWhole)
{
    const auto build = [](int step) {
        BeginWholeWindowFrame("Stats");
        const int frame = step / 2;
        const std::string total = "slots used: " + std::string(static_cast<size_t>(1 + frame % 3), '9');
        ImGui::TextUnformatted(total.c_str());
        float values[240];
        for (int i = 0; i < 240; ++i) values[i] = static_cast<float>(((i + frame) * 37) % 101);
        ImGui::PlotLines("##graph", values, 240, 0, nullptr, 0.0f, 100.0f, ImVec2(300, 40));
        for (int i = 0; i < 8; ++i) ImGui::Text("channel %d: %d slots", i, 100 + i + frame % 2);
        return EndWholeWindowFrame();
    };
    for (int i = 0; i < 3; ++i) build(0);
    FrameCanvas canvas;
    OffscreenTarget window(320, 240);
    ASSERT_TRUE(canvas.Present(build(0), Shown(), window.Framebuffer()));
    Picture before = ReadFramebuffer(window.Framebuffer(), 320, 240);
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ImDrawData* data = build(step);
        const bool drawn = canvas.Present(data, Shown(), window.Framebuffer());
        EXPECT_EQ(drawn, step % 2 == 0);
        const Picture shown = ReadFramebuffer(window.Framebuffer(), 320, 240);
        ExpectShownAsDrawnWhole(shown, DrawnWhole(data, 320, 240), before, drawn,
                                "held_graphs_" + std::to_string(step));
        before = shown;
    }
}

// A small change in a window of many shapes (more than 16-bit indices reach, so its list runs at
// several vertex offsets): the renderer is given only the vertices of the triangles redrawn, from the
// first run and the last, and the window's pixels are those of the frame drawn whole.
TEST_F(FrameCanvasTest, ASmallChangeInABigListGivesTheRendererOnlyTheVerticesItRedraws)
{
    const auto build = [](int frame) {
        BeginWholeWindowFrame("Cells");
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                // The first cell and the last change with the frame.
                const bool changing = (x == 3 && y == 2) || (x == 150 && y == 115);
                const int shade = changing ? frame * 70 : (x * 7 + y * 13) % 200;
                list->AddRectFilled(ImVec2(x * 2.0f, y * 2.0f), ImVec2(x * 2.0f + 1.5f, y * 2.0f + 1.75f),
                                    IM_COL32(shade, 255 - shade, (x + y) % 256, 255));
            }
        }
        return EndWholeWindowFrame();
    };
    PresentChangingFrames(build, [&](ImDrawData* data, FrameCanvas& canvas, OffscreenTarget& window) {
        bool offsets = false;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) offsets = offsets || cmd.VtxOffset > 0;
        }
        ASSERT_TRUE(offsets) << "the list should run at more than one vertex offset";
        ASSERT_GT(data->TotalVtxCount, 70000);
        ASSERT_TRUE(canvas.Present(data, Shown(), window.Framebuffer()));
        EXPECT_FALSE(canvas.LastDamage().whole);
        EXPECT_GT(canvas.LastVerticesDrawn(), 0);
        EXPECT_LT(canvas.LastVerticesDrawn(), 400) << "of " << data->TotalVtxCount;
        EXPECT_EQ(MaxDifference(ReadFramebuffer(window.Framebuffer(), 320, 240), DrawnWhole(data, 320, 240)), 0);
    });
}

// A frame with a draw callback cannot be followed by any digest: it is drawn whole, and so is the one after.
TEST_F(FrameCanvasTest, ACallbackFrameIsDrawnWholeTwice)
{
    Scene scene;
    for (int i = 0; i < 3; ++i) Build(scene);
    FrameCanvas canvas;
    OffscreenTarget window(320, 240);
    ASSERT_TRUE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    EXPECT_FALSE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    ImDrawData* data = Build(scene);
    data->CmdLists[0]->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    EXPECT_TRUE(canvas.Present(data, Shown(), window.Framebuffer()));
    EXPECT_TRUE(canvas.LastDamage().whole);
    EXPECT_TRUE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    EXPECT_TRUE(canvas.LastDamage().whole);
    EXPECT_FALSE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    canvas.Invalidate();
    EXPECT_TRUE(canvas.Present(Build(scene), Shown(), window.Framebuffer()));
    EXPECT_TRUE(canvas.LastDamage().whole);
    EXPECT_EQ(
        MaxDifference(ReadFramebuffer(window.Framebuffer(), 320, 240), DrawnWhole(ImGui::GetDrawData(), 320, 240)), 0);
}

}  // namespace

// A target that still holds a frame the canvas copied (its age: 1 for the last presented, 2 for the
// one before, as a window's two swapped buffers take turns) takes only what changed since then, and
// must come out as the frame drawn whole; a target someone else drew into takes the whole frame.
TEST_F(FrameCanvasTest, ATargetHoldingAnEarlierFrameTakesOnlyWhatChangedSinceThen)
{
    Scene scene;
    for (int i = 0; i < 3; ++i) Build(scene);
    const std::function<void()> changes[] = {
        [] {},
        [&] { UploadRgbPicture(2, m_picture), ++m_generation; },
        [&] { scene.status = "frame 7"; },
        [&] { scene.overlayPos = ImVec2(60, 90); },
        [&] { scene.status = "frame 8"; },
        [&] { scene.helpOpen = false; },
        [&] { UploadRgbPicture(3, m_picture), ++m_generation; },
        [&] { scene.status = "frame 9"; },
    };
    for (const int age : {1, 2}) {
        SCOPED_TRACE("back buffer age " + std::to_string(age));
        FrameCanvas canvas;
        OffscreenTarget buffers[2] = {OffscreenTarget(320, 240), OffscreenTarget(320, 240)};
        int presented = 0;
        for (size_t step = 0; step < std::size(changes); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            changes[step]();
            ImDrawData* data = Build(scene);
            // Age 1: one buffer that keeps what was presented; age 2: two that take turns, each
            // holding the frame before last (nothing known of either before its first frame).
            OffscreenTarget& target = buffers[age == 1 ? 0 : presented % 2];
            const int told = age == 1 ? (presented > 0 ? 1 : 0) : (presented > 1 ? 2 : 0);
            if (!canvas.Present(data, Shown(), target.Framebuffer(), told)) continue;
            ++presented;
            const Picture expected = DrawnWhole(data, 320, 240);
            EXPECT_EQ(MaxDifference(ReadFramebuffer(target.Framebuffer(), 320, 240), expected), 0);
            if (step == 2 && age == 1) {
                // A digit: the canvas copied that glyph alone.
                EXPECT_FALSE(canvas.CopiedWhole());
                int64_t area = 0;
                for (const FrameDamage::Rect& r : canvas.CopiedRects())
                    area += static_cast<int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
                EXPECT_GT(area, 0);
                EXPECT_LE(area, 16 * 22);
            }
        }
        // Someone else draws into the target: the next frame is copied whole.
        OffscreenTarget& target = buffers[age == 1 ? 0 : presented % 2];
        target.Bind();
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        canvas.BackBufferDrawnElsewhere();
        scene.status = "frame 1";
        ImDrawData* data = Build(scene);
        ASSERT_TRUE(canvas.Present(data, Shown(), target.Framebuffer(), age));
        EXPECT_TRUE(canvas.CopiedWhole());
        EXPECT_EQ(MaxDifference(ReadFramebuffer(target.Framebuffer(), 320, 240), DrawnWhole(data, 320, 240)), 0);
        scene = Scene();
        for (int i = 0; i < 3; ++i) Build(scene);
    }
}

// A window of graphs that scroll a sample a frame (layers of steady counts and one that varies, filled
// under their curves and lined), counts whose text changes its length, a line whose glyphs change in a
// long run before glyphs that come and go, and frames that hold still or jump. The comparison that
// counts its looks where no triangle number near a difference is shared finds the very damage of the
// one that takes every look, and the frames drawn in part from it have the pixels of those drawn whole.
TEST_F(FrameCanvasTest, PassingOverPlacesThatShareNoTriangleFindsTheDamageOfEveryLook)
{
    constexpr int kSamples = 256;
    const auto sample = [](int layer, int at) {
        if (layer == 2) return static_cast<float>((at * 7919) % 97) / 97.0f * 0.4f;  // varies
        if (layer == 5) return (at / 40) % 3 == 0 ? 0.1f : 0.0f;                     // now and then
        return 0.05f * static_cast<float>(layer);                                    // steady
    };
    const auto build = [&](int frame) {
        BeginWholeWindowFrame("DMA");
        // Hold still on every fourth frame, jump ahead on every seventh.
        const int scroll = frame - frame / 4 + (frame / 7) * 20;
        for (int c = 0; c < 4; ++c) ImGui::Text("channel %d: %d", c, (scroll * (c + 3) * 37) % (c == 2 ? 100000 : 100));
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = 300.0f, height = 120.0f, bottom = at.y + height;
        list->AddRectFilled(at, ImVec2(at.x + width, bottom), 0xFF141414);
        const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
        std::vector<ImVec2> points(kSamples), level(kSamples);
        for (int layer = 0; layer < 8; ++layer) {
            for (int j = 0; j < kSamples; ++j) {
                points[static_cast<size_t>(j)] = ImVec2(at.x + static_cast<float>(j) * width / (kSamples - 1),
                                                        bottom - sample(layer, j + scroll) * height);
            }
            level = points;
            const int kept = vsl::ui::GraphCurve::DropLevelInterior(level.data(), kSamples);
            const ImU32 colour = IM_COL32(60 + 25 * layer, 255 - 30 * layer, 40 + 50 * (layer % 4), 0xFF);
            vsl::ui::GraphCurve::FillUnder(list, level.data(), kept, bottom, (colour & 0x00FFFFFFu) | 0x30000000u,
                                           white);
            list->AddPolyline(points.data(), kSamples, colour, ImDrawFlags_None, 1.0f);
        }
        ImGui::Dummy(ImVec2(width, height));
        ImGui::Text("total %d", scroll % 1000);
        // A run of changed glyphs longer than a look reaches, then glyphs that come and go.
        std::string digits;
        for (int k = 0; k < 24; ++k) digits += static_cast<char>('0' + (scroll * 7 + k * 3) % 10);
        ImGui::Text("%s%s end", digits.c_str(), std::string(static_cast<size_t>(frame % 3) * 6, '#').c_str());
        return EndWholeWindowFrame();
    };
    for (int i = 0; i < 3; ++i) build(0);
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const FrameDamage::SolidTexel solid{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(atlas->TexID)),
                                        atlas->TexUvWhitePixel.x, atlas->TexUvWhitePixel.y};
    FrameDamage passing;
    FrameDamage everyLook;
    everyLook.LookEverywhere(true);
    FrameCanvas canvas;
    OffscreenTarget window(320, 240);
    ImDrawData* first = build(0);
    passing.Update(first, Shown(), {}, solid);
    everyLook.Update(first, Shown(), {}, solid);
    ASSERT_TRUE(canvas.Present(first, Shown(), window.Framebuffer()));
    int inPart = 0;
    Picture before = ReadFramebuffer(window.Framebuffer(), 320, 240);
    for (int frame = 1; frame <= 30; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ImDrawData* data = build(frame);
        const FrameDamage::Result found = passing.Update(data, Shown(), {}, solid);
        const FrameDamage::Result plain = everyLook.Update(data, Shown(), {}, solid);
        EXPECT_EQ(found.whole, plain.whole);
        EXPECT_EQ(found.rects, plain.rects);
        inPart += found.Any() && !found.whole ? 1 : 0;
        const bool drawn = canvas.Present(data, Shown(), window.Framebuffer());
        const Picture shown = ReadFramebuffer(window.Framebuffer(), 320, 240);
        ExpectShownAsDrawnWhole(shown, DrawnWhole(data, 320, 240), before, drawn,
                                "passing_over_" + std::to_string(frame));
        before = shown;
    }
    // The frames were drawn in part, most of them.
    EXPECT_GE(inPart, 15);
}
