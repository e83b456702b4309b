/*
 * Turns an emulated picture into a finished video frame: panels are drawn in an ImGui context of
 * its own, rendered into a framebuffer and read back as RGBA rows, top row first. Install gives
 * the video capture a callback that owns the composer and runs Compose for it. Compose makes its
 * GL objects when first needed, takes the machine's records for the frame, then lays out and draws
 * the panels from them. The context borrows the interface's font atlas, texture included, so the
 * calls into the renderer back end are wrapped to leave that texture as it was, and scope objects
 * put the GL state and the current context back.
 */
#include "zevrok/views/ZevrokVideoComposer.h"

#include "app/services/Logger.h"
#include "app/services/TextureChanges.h"
#include "emulator/AmigaEmulator.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/gfx/GlHelpers.h"
#include "ui/shell/RootWindow.h"
#include "zevrok/ZevrokGridText.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokSession.h"
#include "zevrok/ZevrokText.h"
#include "zevrok/views/ZevrokDrawing.h"
#include "zevrok/views/ZevrokOrderList.h"
#include "zevrok/views/ZevrokTimeline.h"
#include "zevrok/views/ZevrokVideoGridHeader.h"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <type_traits>

namespace vsl::ui {

namespace {

// The GL state a composition changes, put back however Compose ends.
class ComposerGlState {
public:
    // Saves first, then sets plain pixel transfers: with a pixel buffer still bound, GL would read
    // the pointers given to glReadPixels and glTexImage2D as offsets into that buffer, and a
    // leftover row length would skew every row. Rows are tightly packed RGBA, so an alignment of 4
    // adds no padding.
    ComposerGlState()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_packAlignment);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_unpackAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &m_packRowLength);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &m_unpackRowLength);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clear);
        m_scissor = glIsEnabled(GL_SCISSOR_TEST);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    ~ComposerGlState()
    {
        // Draw and read framebuffers are put back one by one, because binding GL_FRAMEBUFFER sets
        // both and the caller may have had two different ones.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_read));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_texture));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_packBuffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(m_unpackBuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, m_packAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, m_unpackAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, m_packRowLength);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, m_unpackRowLength);
        glClearColor(m_clear[0], m_clear[1], m_clear[2], m_clear[3]);
        if (m_scissor)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    // A copy would restore the same state a second time, at a moment when it may no longer be the
    // right one.
    ComposerGlState(const ComposerGlState&) = delete;
    ComposerGlState& operator=(const ComposerGlState&) = delete;

private:
    GLint m_draw = 0, m_read = 0, m_texture = 0, m_packBuffer = 0, m_unpackBuffer = 0;
    GLint m_packAlignment = 4, m_unpackAlignment = 4, m_packRowLength = 0, m_unpackRowLength = 0;
    GLfloat m_clear[4] = {};
    GLboolean m_scissor = GL_FALSE;
};

// Makes a context current for a scope and the one before current again at its end.
class ComposerContextScope {
public:
    // The initializer reads the current context before the body replaces it.
    explicit ComposerContextScope(ImGuiContext* context) : m_previous(ImGui::GetCurrentContext())
    {
        ImGui::SetCurrentContext(context);
    }
    ~ComposerContextScope() { ImGui::SetCurrentContext(m_previous); }
    ComposerContextScope(const ComposerContextScope&) = delete;
    ComposerContextScope& operator=(const ComposerContextScope&) = delete;

private:
    ImGuiContext* m_previous;
};

// Runs one call of the composer's back end with the shared atlas's texture kept as the interface
// set it: the back end would hang its own copy of the font texture on the atlas (and take it away
// again, leaving none, when it shuts down).
template <typename Call>
auto ComposerKeepFontTexture(Call call)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const ImTextureID kept = atlas->TexID;
    // A texture the back end made or deleted on the way is one the interface's picture caches must hear of.
    const auto restore = [atlas, kept] {
        // Compared before the old id goes back, since after SetTexID the difference could no
        // longer be seen.
        if (atlas->TexID != kept) core::NoteTextureMadeOrDeleted();
        atlas->SetTexID(kept);
    };
    // A void result cannot be held in a variable, so that case has its own branch. In both, the
    // atlas is restored before the caller goes on.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        restore();
    } else {
        auto result = call();
        restore();
        return result;
    }
}

// The back end's first NewFrame makes its own font texture from the atlas's pixels (a copy never drawn
// with: the interface's texture is put back). The interface frees those pixels once its own texture is
// made, so a blank picture of the atlas's size stands in for that one upload, where the back end would
// otherwise build the shared atlas again in the middle of the interface's frame.
void ComposerFirstRendererFrame()
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Lends only when the atlas has neither pixel format in memory and its size is known. Pixels
    // that are still there belong to the atlas and are used as they are.
    const bool lend = atlas->TexPixelsAlpha8 == nullptr && atlas->TexPixelsRGBA32 == nullptr && atlas->TexWidth > 0 &&
                      atlas->TexHeight > 0;
    if (lend) {
        // Four bytes per texel: an atlas of 512 by 64 takes 131072 bytes.
        const size_t bytes = static_cast<size_t>(atlas->TexWidth) * static_cast<size_t>(atlas->TexHeight) * 4;
        atlas->TexPixelsRGBA32 = static_cast<unsigned int*>(ImGui::MemAlloc(bytes));
        std::memset(atlas->TexPixelsRGBA32, 0, bytes);
    }
    ComposerKeepFontTexture([] { ImGui_ImplOpenGL3_NewFrame(); });
    // Only the lent block is freed, with the allocator it came from, and the pointer is cleared so
    // that the atlas neither reads nor frees it later.
    if (lend) {
        ImGui::MemFree(atlas->TexPixelsRGBA32);
        atlas->TexPixelsRGBA32 = nullptr;
    }
}

constexpr ImGuiWindowFlags kComposerPanelFlags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;

// Position, size and opacity apply to the next window begun, so they must come right before it.
// The result tells whether the contents are worth drawing; the caller ends the window either way.
bool ComposerBeginPanel(const std::string& title, const ZevrokVideoLayout::Panel& panel)
{
    ImGui::SetNextWindowPos(ImVec2(panel.x, panel.y));
    ImGui::SetNextWindowSize(ImVec2(panel.width, panel.height));
    ImGui::SetNextWindowBgAlpha(1.0f);
    return BeginRootWindow(title.c_str(), nullptr, kComposerPanelFlags);
}

unsigned ComposerCreateTexture()
{
    return CreateClampedTexture(GL_NEAREST);
}

// Uploads RGBA texels, in place when the size is the one the texture already has.
void ComposerUpload(unsigned texture, int& haveWidth, int& haveHeight, int width, int height, const void* texels)
{
    // The texture stays bound on return. haveWidth and haveHeight are the caller's record of the
    // size allocated so far and change only when storage is allocated anew; zeros there force the
    // first allocation.
    glBindTexture(GL_TEXTURE_2D, texture);
    if (width == haveWidth && height == haveHeight) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    haveWidth = width;
    haveHeight = height;
}

void ComposerDeleteTexture(unsigned& texture)
{
    // A name of 0 means the texture was never made. Setting it back to 0 below makes a second call
    // harmless, and the deleted name is reported because GL may hand the same number out again.
    if (texture == 0) return;
    const GLuint name = texture;
    glDeleteTextures(1, &name);
    core::NoteTextureMadeOrDeleted(name);
    texture = 0;
}

ImTextureID ComposerTextureId(unsigned texture)
{
    // Widened to pointer size first, so that the cast to a pointer does not start from a narrower
    // integer.
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

// Upper limit of register writes taken per frame; it is both the buffer's size and the bound for
// the returned count.
constexpr int kComposerMaxRegWrites = 16384;

}  // namespace

// The ImGui context, the framebuffer and the frame texture are not made here but by
// EnsureResources in the first Compose, when the capture calls with GL ready for use.
ZevrokVideoComposer::ZevrokVideoComposer(core::ZevrokSession* session, EmulatorView* view,
                                         const ZevrokVideoLayers& layers)
    : m_session(session), m_view(view), m_layers(layers), m_memoryView(session),
      m_panels(std::make_unique<ZevrokVideoPanels>(view, layers))
{}

// Needs the GL context current. The back end keeps its data in the ImGui context, so it is shut
// down with that context current and before the context is destroyed; the atlas was passed in by
// the interface and outlives it.
ZevrokVideoComposer::~ZevrokVideoComposer()
{
    if (m_context) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(m_context);
        if (m_rendererStarted) ComposerKeepFontTexture([] { ImGui_ImplOpenGL3_Shutdown(); });
        ImGui::DestroyContext(m_context);
        // If the composer's own context was the current one, it no longer exists, so none is made
        // current.
        ImGui::SetCurrentContext(previous == m_context ? nullptr : previous);
    }
    if (m_framebuffer) {
        const GLuint name = m_framebuffer;
        glDeleteFramebuffers(1, &name);
    }
    ComposerDeleteTexture(m_framebufferTexture);
    ComposerDeleteTexture(m_frameTexture);
    ComposerDeleteTexture(m_dmaTexture);
    ComposerDeleteTexture(m_paletteTexture);
}

// An empty result means that a video can be composed; a missing session gives the same reason as a
// session without a pack.
std::string ZevrokVideoComposer::UnavailableReason(const core::ZevrokSession* session)
{
    return session && session->Pack() ? std::string() : "Open a disk with its .zevrok beside it first.";
}

std::string ZevrokVideoComposer::Install(AmigaEmulator::VideoCaptureOptions& options, core::ZevrokSession* session,
                                         EmulatorView* view, const ZevrokVideoLayers& layers)
{
    // A refusal leaves the options untouched.
    if (std::string reason = UnavailableReason(session); !reason.empty()) return reason;
    auto composer = std::make_shared<ZevrokVideoComposer>(session, view, layers);
    options.composeWidth = kWidth;
    options.composeHeight = kHeight;
    // The callback holds the shared pointer, so the composer lives as long as any copy of the
    // callback. Releasing the last copy runs the destructor with its GL calls, which therefore has
    // to happen on the thread that has the GL context.
    options.compose = [composer](const AmigaEmulator::VideoCaptureOptions::ComposeSource& source,
                                 std::vector<uint8_t>& picture) {
        if (composer->Compose(source.pixels, source.width, source.height, source.scaleX, source.scaleY, picture))
            return true;
        core::Logger::Log(core::LogLevel::Error, "Zevrok video: {}", composer->Error());
        return false;
    };
    return {};
}

// Asked again at each use instead of being kept, so a machine that was stopped in the meantime
// gives null and not a stale pointer.
AmigaEmulator* ZevrokVideoComposer::Emulator() const
{
    if (!m_view || !m_view->IsRunning()) return nullptr;
    return &m_view->GetEmulator();
}

// Returns false with the reason in m_error, which is cleared at the start, and fills out only on
// success. The pixels are width * height RGBA texels with the top row first.
bool ZevrokVideoComposer::Compose(const uint8_t* pixels, int width, int height, int scaleX, int scaleY,
                                  std::vector<uint8_t>& out)
{
    m_error.clear();
    if (!pixels || width <= 0 || height <= 0) {
        m_error = "no frame";
        return false;
    }
    // Made before the first GL call, so each return below restores the caller's state, the failed
    // ones included.
    ComposerGlState glState;
    if (!EnsureResources()) return false;
    UploadFrame(pixels, width, height);

    // Starts out empty, so that without a machine the map of the frame before is not used for this
    // picture.
    m_screenMap = {};
    if (AmigaEmulator* emulator = Emulator()) {
        AmigaEmulator::DisplayGeometry geometry;
        // A failed call may have left the geometry half filled, so it is reset before the map is
        // made from it.
        if (!emulator->GetDisplayGeometry(geometry)) geometry = {};
        m_screenMap = ZevrokVideoMachine::MapScreen(geometry, width, height);
    }
    // Taken once, before the drawing passes, so that both passes of a first composition show the
    // same records.
    TakeFrame();

    ComposerContextScope scope(m_context);
    ImGuiIO& io = ImGui::GetIO();
    // A fixed step in place of the wall clock: ImGui needs a time above zero, and composing may
    // run faster or slower than the video plays.
    io.DeltaTime = 0.02f;
    // ImGui's position for "no mouse", so nothing in the panels is hovered.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    io.DisplaySize = ImVec2(static_cast<float>(kWidth), static_cast<float>(kHeight));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // The first frame lays the windows out; only the second draws them where they belong.
    for (int pass = m_settled ? 1 : 0; pass < 2; ++pass) {
        // The first composition runs this loop twice and later ones once, since m_settled then
        // starts it at pass 1. The lent blank atlas picture is needed only for the very first
        // renderer frame.
        if (m_fontTextureMade) {
            ComposerKeepFontTexture([] { ImGui_ImplOpenGL3_NewFrame(); });
        } else {
            ComposerFirstRendererFrame();
            m_fontTextureMade = true;
        }
        ImGui::NewFrame();
        DrawPanels(width, height, std::max(scaleX, 1), std::max(scaleY, 1));
        ImGui::Render();
    }
    m_settled = true;

    // RenderDrawData draws into whatever framebuffer is bound, so the binding comes before it. The
    // draw data is that of the last Render; a layout pass before it is thrown away.
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // glClear obeys the scissor box, so a box left on by the interface would leave part of the
    // previous frame standing.
    glDisable(GL_SCISSOR_TEST);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_MenuBarBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ComposerKeepFontTexture([] { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); });

    // Kept between frames, so the buffer is allocated once.
    if (m_readback.size() < kFrameBytes) m_readback.resize(kFrameBytes, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_readback.data());
    out.resize(kFrameBytes);
    const size_t row = static_cast<size_t>(kWidth) * 4;
    // GL returns the bottom row first, and the video wants the top row first. For a picture of 4
    // rows, y = 0, 1, 2, 3 would copy rows 3, 2, 1, 0.
    for (size_t y = 0; y < static_cast<size_t>(kHeight); ++y)
        std::memcpy(out.data() + y * row, m_readback.data() + (static_cast<size_t>(kHeight) - 1 - y) * row, row);
    return true;
}

// Cheap to call for every frame: each piece is made only while it is missing, so a failure part of
// the way through leaves the finished pieces for the next attempt.
bool ZevrokVideoComposer::EnsureResources()
{
    if (!m_context) {
        // On the first call the interface's context must be current, as the font, the text size
        // and the style are all read from it.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        if (!previous) {
            m_error = "there is no ImGui context to take the fonts from";
            return false;
        }
        ImGuiIO& appIo = ImGui::GetIO();
        ImFontAtlas* atlas = appIo.Fonts;
        ImFont* font = appIo.FontDefault ? appIo.FontDefault : (atlas->Fonts.Size > 0 ? atlas->Fonts[0] : nullptr);
        // A copy, taken while the interface's context is current; after the switch below GetStyle
        // answers for the new context.
        ImGuiStyle style = ImGui::GetStyle();
        // The text height the interface shows: a 16 pixel font at a global scale of 1.25 gives 20,
        // so the paddings are scaled by kFontPixels / 20 below. It is 0 when there is no font.
        const float shown = font ? font->FontSize * appIo.FontGlobalScale : 0.0f;
        m_context = ImGui::CreateContext(atlas);
        ComposerContextScope scope(m_context);
        ImGuiIO& io = ImGui::GetIO();
        // Without file names the context neither loads nor saves window positions and writes no
        // log file.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(static_cast<float>(kWidth), static_cast<float>(kHeight));
        io.FontDefault = font;
        // Every padding and spacing keeps the interface's proportion to its text.
        style.ScaleAllSizes(shown > 0 ? kFontPixels / shown : 2.0f);
        ImGui::GetStyle() = style;
        // Measured against the font's own size and not the size shown, because this scale replaces
        // the interface's: a 16 pixel font gets kFontPixels / 16 and so comes out kFontPixels
        // high.
        io.FontGlobalScale = font && font->FontSize > 0 ? kFontPixels / font->FontSize : 1.0f;
        m_rendererStarted = ComposerKeepFontTexture([] { return ImGui_ImplOpenGL3_Init("#version 330"); });
        if (!m_rendererStarted) {
            // Gone completely, so the next call starts again from CreateContext and the destructor
            // finds nothing to shut down. The scope then makes the interface's context current
            // again.
            ImGui::DestroyContext(m_context);
            m_context = nullptr;
            m_error = "the OpenGL renderer would not start";
            return false;
        }
    }
    if (!m_framebuffer) {
        // The texture is kept even when the framebuffer made on it proves incomplete, so a retry
        // makes only the framebuffer again.
        if (!m_framebufferTexture) {
            m_framebufferTexture = ComposerCreateTexture();
            glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_framebufferTexture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Never drawn into: the next composition tries again from scratch.
            glDeleteFramebuffers(1, &framebuffer);
            m_error = fmt::format("the {}x{} framebuffer is not complete", kWidth, kHeight);
            return false;
        }
        // Stored only after the completeness check, so a nonzero name means a framebuffer that can
        // be drawn into.
        m_framebuffer = framebuffer;
    }
    // Has no storage yet; the first UploadFrame allocates it at the size of the frame.
    if (!m_frameTexture) m_frameTexture = ComposerCreateTexture();
    return true;
}

void ZevrokVideoComposer::UploadFrame(const uint8_t* pixels, int width, int height)
{
    // The size is remembered with the texture, so storage is allocated again only when the
    // emulated picture changes size.
    ComposerUpload(m_frameTexture, m_frameTextureWidth, m_frameTextureHeight, width, height, pixels);
}

// Moves what the machine recorded for this frame into m_machine and the panels, which the drawing
// then reads. Does nothing without a running machine.
void ZevrokVideoComposer::TakeFrame()
{
    AmigaEmulator* emulator = Emulator();
    if (!emulator) return;
    emulator->SetAudioTraceForCapture(true);
    // The bus slot map needs the core's slot record: on for the recording, off again after it
    // unless it was on before.
    emulator->ArmDebugDmaForCapture();

    std::vector<AmigaEmulator::DiskDmaEvent> events(256);
    // The returned count is held to the buffer's size: -1 leaves no events, 300 leaves 256.
    events.resize(static_cast<size_t>(std::clamp(emulator->GetDiskDmaEvents(events.data(), 256), 0, 256)));
    // The disk events carry no sync word: the one in DSKSYNC at the frame's end is the one in effect.
    core::Custom registers;
    // The registers are stored as 16-bit words, so the byte offset 0x7E is entry 63. When they
    // cannot be read, the sync word is taken as 0.
    const uint16_t sync = emulator->GetCustomRegisters(registers) ? registers.regs[0x7E / 2] : 0;
    m_machine.TakeDiskEvents(events, emulator->GetTotalFrames(), sync);
    for (int channel = 0; channel < 4; ++channel) {
        // Starts at 0 for each of Paula's four channels, so that no channel inherits the count of
        // the one before.
        int count = 0;
        const uint8_t* records = emulator->GetAudioTrace(channel, count);
        m_machine.TakeAudio(channel, records, count);
    }
    // Must come before the panels take their frame, which are handed the slots, sizes and validity
    // set here.
    TakeDmaRecord(*emulator);
    // The register writes are fetched only when the palette strip is part of the video.
    if (m_layers.paletteStrip) TakePalette(*emulator);
    m_panels->TakeFrame(*emulator, m_screenMap, m_dmaSlots, m_dmaSlotsPerLine, m_dmaLines, m_dmaValid);
}

void ZevrokVideoComposer::TakeDmaRecord(AmigaEmulator& emulator)
{
    int slotsPerLine = 0;
    int lines = 0;
    // Valid only if the emulator has a slot record and m_machine accepts it; the second is not
    // asked when the first fails. The sizes are published as 0 otherwise, so nobody walks slots
    // that do not belong to this frame.
    m_dmaValid = emulator.GetDmaSlots(m_dmaSlots, slotsPerLine, lines) &&
                 m_machine.TakeDmaSlots(m_dmaSlots, slotsPerLine, lines);
    m_dmaSlotsPerLine = m_dmaValid ? slotsPerLine : 0;
    m_dmaLines = m_dmaValid ? lines : 0;
    if (!m_dmaValid || m_machine.DmaWidth() <= 0 || m_machine.DmaHeight() <= 0) return;
    // Made with the first record that has a picture, so the name stays 0 until then.
    if (!m_dmaTexture) m_dmaTexture = ComposerCreateTexture();
    ComposerUpload(m_dmaTexture, m_dmaTextureWidth, m_dmaTextureHeight, m_machine.DmaWidth(), m_machine.DmaHeight(),
                   m_machine.DmaTexels().data());
}

void ZevrokVideoComposer::TakePalette(AmigaEmulator& emulator)
{
    core::Custom registers;
    // Without registers there is no palette to start from, so this frame's strip is marked invalid
    // and nothing is uploaded.
    if (!emulator.GetCustomRegisters(registers)) {
        m_machine.SetPaletteInvalid();
        return;
    }
    // Brought to full size before the call, because the emulator writes straight into it; only the
    // first count entries mean anything afterwards.
    m_regWrites.resize(kComposerMaxRegWrites);
    const int count =
        std::clamp(emulator.GetRegWriteEvents(m_regWrites.data(), kComposerMaxRegWrites), 0, kComposerMaxRegWrites);
    m_machine.TakePalette(registers, m_regWrites.data(), count, m_screenMap);
    if (!m_paletteTexture) m_paletteTexture = ComposerCreateTexture();
    // The strip's size never changes, so these are throwaway locals: 0 by 0 makes the first upload
    // allocate, and the real size makes later ones write in place.
    int width = m_paletteAllocated ? 32 : 0;
    int height = m_paletteAllocated ? ZevrokVideoMachine::kPaletteLines : 0;
    ComposerUpload(m_paletteTexture, width, height, 32, ZevrokVideoMachine::kPaletteLines,
                   m_machine.PaletteTexels().data());
    m_paletteAllocated = true;
}

// Lays the panels out anew on each pass and draws them one window each. Must run between NewFrame
// and Render with the composer's context current, since the metrics come from its scaled style and
// font.
void ZevrokVideoComposer::DrawPanels(int width, int height, int scaleX, int scaleY)
{
    m_panels->BeginComposition();
    static const core::ZevrokBlockState kNoBlock{};
    // The hooks may be unset and may return null. Without a block an empty one stands in, so the
    // panels below can take it by reference.
    const core::ZevrokBlockState* found =
        m_session && m_session->hooks.getBlock ? m_session->hooks.getBlock() : nullptr;
    const core::ZevrokBlockState& block = found ? *found : kNoBlock;
    const core::ZevrokMemoryState* memory =
        m_session && m_session->hooks.getMemory ? m_session->hooks.getMemory() : nullptr;

    const ImGuiStyle& style = ImGui::GetStyle();
    ZevrokVideoLayout::Metrics metrics;
    metrics.padX = style.WindowPadding.x;
    metrics.padY = style.WindowPadding.y;
    metrics.frameHeight = ImGui::GetFrameHeight();
    metrics.lineHeight = ImGui::GetTextLineHeight();
    metrics.spacingY = style.ItemSpacing.y;
    metrics.lineWithSpacing = ImGui::GetTextLineHeightWithSpacing();
    // Without a memory state the layout leaves room for two regions.
    const int regions = memory && memory->present ? static_cast<int>(memory->layout.size()) : 2;
    m_lastPanels = ZevrokVideoLayout::Place(metrics, m_layers, regions);
    const ZevrokVideoLayout::Picture picture = ZevrokVideoLayout::PlacePicture(metrics, width, height, scaleX, scaleY);
    m_lastPicture = picture;

    // Taken by reference, since the grid panel's name is replaced by the title it is shown with
    // and m_lastPanels keeps that.
    for (ZevrokVideoLayout::Panel& panel : m_lastPanels) {
        std::string title = panel.name;
        if (panel.name == "Zevrok Grid") {
            title =
                ZevrokVideoLayout::GridTitle(block.found, block.row, block.frame, m_session ? m_session->Fps() : 50);
            panel.name = title;
            // ImGui forms a window's identity from the part after ###, so the title can change
            // with each row while the window, with its settled layout, stays the same one.
            title += "###grid";
        } else if (panel.name == "Scrubber") {
            title = m_panels->ScrubberTitle() + "###scrubber";
        }
        const bool shown = ComposerBeginPanel(title, panel);
        if (shown) {
            // Panels are told apart by name. The grid is matched by its beginning, because its
            // name has become the full title by now; a name that no branch knows gets a line of
            // text in its window.
            if (panel.name == "Amiga")
                DrawPicture(picture);
            else if (panel.name.rfind("Zevrok Grid", 0) == 0)
                DrawGrid(block);
            else if (panel.name == "Timeline")
                DrawTimelinePanel(block);
            else if (panel.name == "Zevrok Memory")
                DrawMemory();
            else if (panel.name == "Bitplanes")
                m_panels->DrawBitplanes(
                    ZevrokVideoLayout::PixelAspect(picture, m_screenMap.valid, m_screenMap.width, m_screenMap.height));
            else if (panel.name == "Scrubber")
                m_panels->DrawScrubber();
            else if (panel.name == "Drives")
                m_panels->DrawDrives(m_machine);
            else if (panel.name == "Paula")
                m_panels->DrawPaula(m_machine);
            else if (panel.name == "DMA")
                m_panels->DrawDma(m_machine, m_dmaValid, m_dmaTexture);
            else
                ImGui::TextDisabled("Not composed in this build");
        }
        // Outside the test on purpose: a window begun has to be ended even when its contents were
        // skipped.
        ImGui::End();
    }
}

void ZevrokVideoComposer::DrawPicture(const ZevrokVideoLayout::Picture& picture)
{
    // Placed in screen coordinates from the layout made in DrawPanels, which m_lastPicture holds
    // too.
    ImGui::SetCursorScreenPos(ImVec2(picture.x, picture.y));
    ImGui::Image(ComposerTextureId(m_frameTexture), ImVec2(picture.width, picture.height), ImVec2(0, 0), ImVec2(1, 1));
    // Goes into the same draw list after the image, so the layers lie on top of it.
    m_panels->DrawPictureLayers(ImGui::GetWindowDrawList(), ImVec2(picture.x, picture.y),
                                ImVec2(picture.x + picture.width, picture.y + picture.height), m_machine, m_screenMap,
                                m_paletteTexture);
    if (!Emulator()) {
        ImGui::SetCursorScreenPos(ImVec2(picture.x, picture.y + picture.height + 4));
        ImGui::TextDisabled("No machine");
    }
}

// Draws the song's rows as a table straight into the draw list: place, frame, time, audio
// channels, then the tracks of the enabled groups. The texts of the headers and cells are also
// written to m_lastGrid as tab-separated lines, where tracks are numbered on from the channels.
void ZevrokVideoComposer::DrawGrid(const core::ZevrokBlockState& block)
{
    m_lastGrid.clear();
    // The check is asked for only with a pack open; without usable rows a hint takes the table's
    // place.
    const core::ZevrokCheck* check = m_session && m_session->Pack() ? &m_session->Check() : nullptr;
    if (!check || !check->ok || check->rows.empty()) {
        ImGui::TextDisabled("The song's rows are not known yet: check the song");
        return;
    }
    const core::ZevrokPack& pack = *m_session->Pack();
    // The block must come from the very production that is open. With another manifest its row and
    // group bits would be read against the wrong song, so no row is marked and no track is shown.
    const bool live = block.found && block.manifest == pack.ManifestHash();
    const int rows = static_cast<int>(check->rows.size());
    // -1 means no current row, also when the block's row lies past the end of the song.
    const int current = live && block.row < rows ? block.row : -1;
    const int fps = m_session->Fps() < 1 ? 50 : m_session->Fps();
    const bool manySongs = check->orders.size() > 1;
    zev::DrawOrderList(*check, current, m_session->Fps(), &m_lastGrid);

    // The tracks of the groups the demo has enabled, the director's first; none without a live block.
    struct GridColumn {
        int track, group;
    };
    std::vector<GridColumn> columns;
    if (live) {
        std::vector<int> groups;
        // One bit per group, so the loop ends at 32. With bits 0 and 2 set and group 2 named
        // "director", the order becomes 2, 0.
        for (int g = 0; g < static_cast<int>(pack.groups.size()) && g < 32; ++g) {
            if ((block.enabledGroups >> g & 1u) == 0) continue;
            if (pack.groups[static_cast<size_t>(g)].name == "director")
                groups.insert(groups.begin(), g);
            else
                groups.push_back(g);
        }
        // Going group by group puts the tracks of a group side by side, which the coloured runs in
        // the header rely on.
        for (int g : groups)
            for (size_t t = 0; t < pack.tracks.size(); ++t)
                if (pack.tracks[t].group == pack.groups[static_cast<size_t>(g)].name)
                    columns.push_back({static_cast<int>(t), g});
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    const float pad = style.CellPadding.x * 2 + 4;
    // Only half of what a long number needs at full size; cellText shrinks or clips the values
    // that do not fit.
    const float valueWidth = std::floor((ImGui::CalcTextSize("-0000.000 ~").x + pad) / 2);
    const float placeWidth = ImGui::CalcTextSize(manySongs ? "0 00:00.0" : "00:00.0").x + pad;
    const float frameWidth = ImGui::CalcTextSize("00000").x + pad;
    const float timeWidth = ImGui::CalcTextSize("00:00.00").x + pad;
    const float channelWidth = ImGui::CalcTextSize("C-3 05 A0F").x + pad;
    const float noteWidth = ImGui::CalcTextSize("+00 more").x + pad;
    // Held to 0 to 4, as Paula has four voices.
    const int channels = std::min(std::max(check->channels, 0), 4);
    const float fixedWidth = placeWidth + frameWidth + timeWidth + channelWidth * static_cast<float>(channels);
    const float room = ImGui::GetContentRegionAvail().x - fixedWidth;
    size_t shown = columns.size();
    // When not all tracks fit, room for the "+N more" note is set aside first. With 20 tracks of
    // 100 pixels, 850 pixels of room and a note of 90, floor(760 / 100) = 7 are shown and 13
    // hidden. The lower bound of 0 keeps a negative width from being cast to an unsigned count.
    if (static_cast<float>(columns.size()) * valueWidth > room)
        shown = static_cast<size_t>(std::max(0.0f, std::floor((room - noteWidth) / valueWidth)));
    shown = std::min(shown, columns.size());
    const size_t hidden = columns.size() - shown;

    // A track's header takes two text rows when its name is too wide for one; then every header does.
    std::vector<std::vector<std::string>> headers;
    bool twoRows = false;
    for (size_t c = 0; c < shown; ++c) {
        // The names are measured against the cell without its padding, as cellText will draw them.
        headers.push_back(ZevrokVideoGridHeader::Lines(
            pack.tracks[static_cast<size_t>(columns[c].track)].name, valueWidth - 2 * style.CellPadding.x,
            [](const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }));
        twoRows = twoRows || headers.back().size() > 1;
        m_lastGrid +=
            fmt::format("header\t{}\t{}\n", static_cast<size_t>(channels) + c, fmt::join(headers.back(), "\t"));
    }

    const float h = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Column i runs from edges[i] to edges[i + 1]: place, frame and time are 0 to 2, and the
    // channels start at 3.
    std::vector<float> edges{origin.x, origin.x + placeWidth, origin.x + placeWidth + frameWidth,
                             origin.x + placeWidth + frameWidth + timeWidth};
    for (int c = 0; c < channels; ++c) edges.push_back(edges.back() + channelWidth);
    // The last edge so far is the left side of the first track: index 7 with four channels.
    const size_t firstTrackEdge = edges.size() - 1;
    for (size_t c = 0; c < shown; ++c) edges.push_back(edges.back() + valueWidth);
    // The note about hidden tracks lies beyond the last edge and is no column of its own.
    const float right = edges.back() + (hidden > 0 ? noteWidth : 0.0f);
    const float y0 = origin.y;
    // y0 is the band of group names, y1 the bottom header row and y2 the first song row. With h =
    // 20, y1 is y0 + 20, or y0 + 40 when some name takes two rows.
    const float y1 = y0 + h + (twoRows ? h : 0.0f);
    const float y2 = y1 + h;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImU32 keyColour = ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 0.92f, 0.55f, 1.0f));
    ImFont* font = ImGui::GetFont();
    // Shrinks a text that does not fit its cell (down to 14 pixels, three tries) and clips the rest.
    const auto cellText = [&](float left, float cellRight, float top, ImU32 colour, const std::string& s) {
        const float available = cellRight - left - 2 * style.CellPadding.x;
        float size = ImGui::GetFontSize();
        for (int i = 0; i < 3 && size > 14; ++i) {
            const float wide = font->CalcTextSizeA(size, FLT_MAX, 0, s.c_str()).x;
            // Leaves when the text fits, or when it has no width to divide by. Otherwise the size
            // shrinks in proportion: 28 pixels with a text 200 wide and 150 available gives 21.
            if (wide <= available || wide <= 0) break;
            size = std::max(14.0f, std::floor(size * available / wide));
        }
        // The clip ends at the right padding, so a text still too wide at the smallest size does
        // not run into the next cell.
        const ImVec4 clip(left, top, cellRight - style.CellPadding.x, top + h);
        draw->AddText(font, size, ImVec2(left + style.CellPadding.x, top + (h - size) / 2), colour, s.c_str(), nullptr,
                      0, &clip);
    };
    const auto column = [&](size_t index, float top, ImU32 colour, const std::string& s) {
        cellText(edges[index], edges[index + 1], top, colour, s);
    };

    draw->AddRectFilled(ImVec2(origin.x, y0), ImVec2(right, y2), ImGui::GetColorU32(ImGuiCol_TableHeaderBg));
    // Takes each run of neighbouring tracks of one group at a time. A track matches its own group,
    // so end moves at least one past c and the loop ends.
    for (size_t c = 0; c < shown;) {
        size_t end = c;
        while (end < shown && columns[end].group == columns[c].group) ++end;
        const float runLeft = edges[firstTrackEdge + c];
        const float runRight = edges[firstTrackEdge + end];
        draw->AddRectFilled(ImVec2(runLeft, y0), ImVec2(runRight - 1, y0 + h), zev::GroupColour(columns[c].group));
        draw->AddRectFilled(ImVec2(runLeft, y0 + h), ImVec2(runRight - 1, y2), zev::GroupColour(columns[c].group, 150));
        cellText(runLeft, runRight, y0, IM_COL32(20, 20, 24, 255),
                 pack.groups[static_cast<size_t>(columns[c].group)].name);
        c = end;
    }
    column(0, y1, text, "Row");
    column(1, y1, text, "Frame");
    column(2, y1, text, "Time");
    for (int c = 0; c < channels; ++c) {
        const size_t index = 3 + static_cast<size_t>(c);
        column(index, y1, text, fmt::format("Ch {}", c + 1));
        // Lit as the key grid's lamp is, by the voice Paula plays for the channel.
        const core::ZevrokVoiceMeter& meter = m_session->VoiceMeters()[static_cast<size_t>(c)];
        zev::ChannelLamp(draw, ImVec2(edges[index + 1] - h / 2 - 2, y1 + h / 2), 0.3f * h, meter.flash, meter.level);
    }
    for (size_t c = 0; c < shown; ++c) {
        // A name with one line goes into the bottom row even when others take two, so all headers
        // sit directly above the values.
        if (headers[c].size() > 1) {
            column(firstTrackEdge + c, y0 + h, text, headers[c][0]);
            column(firstTrackEdge + c, y1, text, headers[c][1]);
        } else {
            column(firstTrackEdge + c, y1, text, headers[c][0]);
        }
    }
    if (hidden > 0) cellText(edges.back(), right, y1, disabled, fmt::format("+{} more", hidden));

    // The cursor is still at y0, because drawing into the draw list does not move it; the header's
    // height is therefore taken off the space left. At least one row is drawn.
    const int fit = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().y + y0 - y2) / h));
    int first = 0;
    // Keeps the current row two fifths down the view, except near the ends. With 100 rows and 20
    // fitting, row 50 starts the view at 42, row 3 at 0 and row 99 at 80. The inner max keeps the
    // upper bound from falling below the lower one in a short song.
    if (current >= 0) first = std::clamp(current - (2 * fit) / 5, 0, std::max(rows - fit, 0));
    float y = y2;
    for (int r = first; r < rows && r < first + fit; ++r, y += h) {
        const core::ZevrokRow& row = check->rows[static_cast<size_t>(r)];
        // The current row's highlight wins over the faint band that marks a row numbered 0.
        if (r == current)
            draw->AddRectFilled(ImVec2(origin.x, y), ImVec2(right, y + h),
                                ImGui::ColorConvertFloat4ToU32(ImVec4(0.2f, 0.75f, 0.35f, 0.38f)));
        else if (row.row == 0)
            draw->AddRectFilled(ImVec2(origin.x, y), ImVec2(right, y + h), IM_COL32(255, 255, 255, 13));
        column(0, y, row.row % 4 == 0 ? text : disabled, core::ZevrokPlaceLabel(row, manySongs));
        column(1, y, disabled, std::to_string(row.frame));
        column(2, y, disabled, ZevrokVideoLayout::SongTime(row.frame, fps));
        for (int c = 0; c < channels; ++c) {
            const size_t ch = static_cast<size_t>(c);
            // A channel the row has no cell for is shown like one whose words are all zero.
            const bool any = ch < row.cells.size() &&
                             std::any_of(row.cells[ch].begin(), row.cells[ch].end(), [](uint16_t v) { return v != 0; });
            const std::string cell = any ? zev::Cell(row.cells[ch]) : std::string("--- .. ...");
            column(3 + ch, y, any ? text : disabled, cell);
            m_lastGrid += fmt::format("cell\t{}\t{}\t{}\n", r, c, cell);
        }
        for (size_t c = 0; c < shown; ++c) {
            const int t = columns[c].track;
            const core::ZevrokTrackInfo& track = pack.tracks[static_cast<size_t>(t)];
            const float left = edges[firstTrackEdge + c];
            const float cellRight = edges[firstTrackEdge + c + 1];
            const bool off = m_session->Activity().At(track.group, r) == core::ZevrokActivity::NotEnabled;
            draw->AddRectFilled(ImVec2(left, y), ImVec2(cellRight, y + h),
                                off ? IM_COL32(0, 0, 0, 70) : zev::GroupColour(columns[c].group, 22));
            const core::ZevrokType type = core::ZevrokTypeFromName(track.type);
            const core::ZevrokKey* key = nullptr;
            // Only keys exactly on the row count, so one between two rows does not mark either of
            // them as keyed.
            for (const core::ZevrokKey& k : m_session->HostKeys(t))
                if (k.row == r && k.frac == 0) {
                    key = &k;
                    break;
                }
            // An event track has no value between its keys, so such a cell gets a dot and skips
            // the value code.
            if (!key && type == core::ZevrokType::Event) {
                cellText(left, cellRight, y, disabled, ".");
                m_lastGrid += fmt::format("cell\t{}\t{}\t.\n", r, static_cast<size_t>(channels) + c);
                continue;
            }
            // A keyed row shows the key's own value; any other shows what the session computes for
            // the start of the row.
            const uint32_t value = key ? key->value : static_cast<uint32_t>(m_session->HostValue(t, r, 0));
            std::string shownValue;
            if (type == core::ZevrokType::Fix) {
                // Signed 16.16 fixed point: 0x00018000 is 98304 and shows as 1.500, 0xFFFF8000 is
                // -32768 and shows as -0.500.
                shownValue = fmt::format("{:.3f}", static_cast<double>(static_cast<int32_t>(value)) / 65536.0);
            } else if (type == core::ZevrokType::Color) {
                shownValue = core::ZevrokColorText(value);
            } else {
                shownValue = std::to_string(static_cast<int32_t>(value));
                // These values are replaced by the name of the matching entry; a number without
                // one stays a number.
                if (type == core::ZevrokType::Index || type == core::ZevrokType::Ptr ||
                    type == core::ZevrokType::Event) {
                    for (const auto& [number, entry] : track.entries)
                        if (number == static_cast<int32_t>(value)) shownValue = entry;
                }
            }
            if (key) {
                static const char kMarks[4] = {' ', '/', '~', '^'};
                // The mask keeps the index inside the four marks. A key of value 12 with interp 1
                // reads "12 /".
                shownValue += std::string(" ") + kMarks[key->interp & 3];
            }
            ImU32 colour = key ? keyColour : disabled;
            float textLeft = left;
            float textRight = cellRight;
            if (type == core::ZevrokType::Color) {
                // Red is in the top byte and alpha in the lowest: 0xFF8000FF is red 255, green
                // 128, blue 0, opaque.
                const ImU32 swatch = IM_COL32(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
                const ImVec2 a(left + style.CellPadding.x, y + style.CellPadding.y);
                const ImVec2 b(cellRight - style.CellPadding.x, y + h - style.CellPadding.y);
                draw->AddRectFilled(a, b, swatch);
                draw->AddRect(a, b, key ? keyColour : IM_COL32(0, 0, 0, 160), 0, 0, key ? 2.0f : 1.0f);
                const float luma =
                    (0.299f * static_cast<float>(value >> 24) + 0.587f * static_cast<float>((value >> 16) & 0xFF) +
                     0.114f * static_cast<float>((value >> 8) & 0xFF)) *
                    static_cast<float>(value & 0xFF) / 255.0f;
                // Picks black or white text by the swatch's brightness, lowered by its
                // transparency since the ground behind is taken as dark. 0xFF8000FF gives 0.299 *
                // 255 + 0.587 * 128, about 151, so the text is black.
                colour = luma > 128 ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
                textLeft += 3;
                textRight -= 3;
            }
            cellText(textLeft, textRight, y, colour, shownValue);
            m_lastGrid += fmt::format("cell\t{}\t{}\t{}\n", r, static_cast<size_t>(channels) + c, shownValue);
        }
    }
    // Drawn after the rows, when y is the bottom of the last one, so that the lines lie over the
    // cell fills and end with the table.
    for (size_t e = 1; e < edges.size(); ++e)
        draw->AddLine(ImVec2(edges[e], y0), ImVec2(edges[e], y), ImGui::GetColorU32(ImGuiCol_TableBorderLight));
    // Tells ImGui how much space the table took, since nothing drawn through the draw list counts
    // in its layout.
    ImGui::Dummy(ImVec2(right - origin.x, y - y0));
}

void ZevrokVideoComposer::DrawTimelinePanel(const core::ZevrokBlockState& block)
{
    if (!m_session) return;
    const auto& pack = m_session->Pack();
    // One lane for each part and each group; without a pack only the parts count.
    const int lanes =
        static_cast<int>(m_session->PartNames().size()) + (pack ? static_cast<int>(pack->groups.size()) : 0);
    const float size = ZevrokVideoLayout::TimelineFontSize(ImGui::GetContentRegionAvail().y, lanes);
    // Text in this context is kFontPixels high at a scale of 1, so the quotient gives the wanted
    // size in pixels.
    ImGui::SetWindowFontScale(size / kFontPixels);
    // Fill mode and no callbacks: no mouse reaches this context, so the strip only shows.
    zev::DrawTimeline(*m_session, block, true, {}, {}, {}, {});
    // The scale belongs to the window and would last into the next frame.
    ImGui::SetWindowFontScale(1.0f);
}

void ZevrokVideoComposer::DrawMemory()
{
    m_memoryView.DrawContents(false);
}

}  // namespace vsl::ui
