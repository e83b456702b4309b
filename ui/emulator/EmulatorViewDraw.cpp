// The emulator window's drawing: picture, toolbar, input capture, drive menu and the small windows
// around the picture (display filters, full screen, power LED, volume).

#include "app/services/Logger.h"
#include "core/settings/UserPreferences.h"
#include "platform/CursorClip.h"
#include "ui/drives/HardDriveLamps.h"
#include "ui/emulator/EmulatorKeys.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/emulator/EmulatorWindowPlace.h"
#include "ui/emulator/PictureFit.h"
#include "ui/gfx/EmulatorFilter.h"
#include "ui/gfx/EmulatorFilterPresets.h"
#include "ui/menu/FileDialog.h"
#include "ui/shell/FirstWindowPlace.h"
#include "ui/shell/RootWindow.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;

namespace {

// A wrapped line in its colour after an OK button that clears it; nothing while it is empty.
// Draws the line with its dismiss button; `rect` (min x, y, max x, y on the screen) gets where the
// text went, zero when nothing is drawn.
void DismissableLine(const char* button, std::string& text, const ImVec4& colour, float* rect = nullptr)
{
    // The place is zeroed before the empty check, so a caller that keeps the array, as
    // DrawContents does with m_noticeRect, never holds the position of a line that has gone.
    if (rect != nullptr) rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
    if (text.empty()) return;
    // A press empties the text at once but the function runs on, so the row keeps its height for
    // this frame with an empty line beside the button. The next call finds the text empty and
    // draws nothing.
    if (ImGui::SmallButton(button)) text.clear();
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(colour, "%s", text.c_str());
    ImGui::PopTextWrapPos();
    if (rect == nullptr) return;
    rect[0] = ImGui::GetItemRectMin().x;
    rect[1] = ImGui::GetItemRectMin().y;
    rect[2] = ImGui::GetItemRectMax().x;
    rect[3] = ImGui::GetItemRectMax().y;
}

const ImVec4 kNoticeColour(0.55f, 0.85f, 0.55f, 1.0f);
const ImVec4 kFailureColour(1.0f, 0.4f, 0.4f, 1.0f);

// The marks are UTF-8 bytes of private-use code points, so they show only with a font that holds
// them. U+F11B splits into the bits 1111, 000100 and 011011, which gives EF 84 9B. Labels are
// joined to them at run time or from a separate literal: a hex escape swallows any hex digits that
// follow it in the same literal.
constexpr const char* kGlyphGamepad = "\xef\x84\x9b";      // U+F11B
constexpr const char* kGlyphFloppy = "\xef\x83\x87";       // U+F0C7
constexpr const char* kGlyphMuted = "\xef\x9a\xa9";        // U+F6A9
constexpr const char* kGlyphVolumeLow = "\xef\x80\xa7";    // U+F027
constexpr const char* kGlyphVolumeHigh = "\xef\x80\xa8";   // U+F028
constexpr const char* kGlyphCompress = "\xef\x81\xa6";     // U+F066
constexpr const char* kGlyphExpand = "\xef\x81\xa5";       // U+F065
constexpr const char* kGlyphMagnifier = "\xef\x80\x8e";    // U+F00E
constexpr const char* kGlyphMusic = "\xef\x80\x81";        // U+F001
constexpr const char* kGlyphEye = "\xef\x81\xae";          // U+F06E
constexpr const char* kGlyphCircleXmark = "\xef\x81\x97";  // U+F057
constexpr const char* kGlyphLock = "\xef\x80\xa3";         // U+F023
constexpr const char* kGlyphLockOpen = "\xef\x8f\x81";     // U+F3C1
constexpr const char* kGlyphEject = "\xef\x81\x92";        // U+F052

// The picture's marks: the pause marker, the line about where input goes, the sound note.
constexpr ImU32 kPauseMarkerColour = IM_COL32(240, 190, 0, 255);
constexpr ImU32 kInputNoticeColour = IM_COL32(30, 70, 150, 255);
constexpr ImU32 kSoundNoteColour = IM_COL32(48, 48, 48, 255);

ImTextureID ToTextureId(unsigned texture)
{
    // The unsigned name is widened to pointer size first, so the cast to the texture handle is
    // between types of the same width.
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

bool KeyDown(int hostKey)
{
    // This is the key's present state, where g_keyEvents holds its changes. GLFW reports an
    // unknown key as -1, so the lower bound matters as much as the upper one before the array is
    // indexed.
    const ImGuiIO& io = ImGui::GetIO();
    return hostKey >= 0 && hostKey < static_cast<int>(IM_ARRAYSIZE(io.KeysDown)) && io.KeysDown[hostKey];
}

// Keys are read once a displayed frame; several presses and releases between two frames (fast
// typing, a pasted string, Shift with a key) would reach the machine in the table's order, or not
// at all when released before the frame. The window's key callback keeps every press and release
// in the order they came, and the frame hands them on in that order.
struct KeyEvent {
    int hostKey;
    bool down;
};
// Filled by NoteKeyEvent while GLFW delivers events and emptied at the end of HandleInput. It
// stands outside the view because a GLFW callback is a plain function with no object behind it.
std::vector<KeyEvent> g_keyEvents;
// The callback that was installed before ours. NoteKeyEvent has to pass every event on to it, or
// the interface would stop hearing the keyboard.
GLFWkeyfun g_previousKeyCallback = nullptr;

void NoteKeyEvent(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    // Bounded: a frame that never comes (the window hidden) must not let the list grow.
    if ((action == GLFW_PRESS || action == GLFW_RELEASE) && key >= 0 && g_keyEvents.size() < 256) {
        // Repeats are left out, since the machine is only told of changes. An event past the 256th
        // is not noted, but HandleInput's second pass compares the keys' present state with what
        // was sent and makes up the difference.
        g_keyEvents.push_back({key, action == GLFW_PRESS});
    }
    if (g_previousKeyCallback != nullptr) g_previousKeyCallback(window, key, scancode, action, mods);
}

const EmulatorKey* FindHostKey(int hostKey)
{
    // The first row for a host key wins. Null means the machine has no such key, and callers have
    // to test for it.
    for (const EmulatorKey& key : EmulatorKeyTable()) {
        if (key.hostKey == hostKey) return &key;
    }
    return nullptr;
}

bool IsJoystickKey(int hostKey)
{
    // These are the same six keys as the map in HandleInput. A key added there but not here would
    // reach the machine both as a joystick and as a typed key.
    return hostKey == GLFW_KEY_LEFT || hostKey == GLFW_KEY_RIGHT || hostKey == GLFW_KEY_UP ||
           hostKey == GLFW_KEY_DOWN || hostKey == GLFW_KEY_A || hostKey == GLFW_KEY_S;
}

}  // namespace

void EmulatorView::InitGraphics()
{
    // May be called more than once: the renderer is made only the first time, and the key callback
    // is guarded by its own flag below.
    if (!m_filterRenderer) m_filterRenderer = std::make_unique<EmulatorFilter>();
    m_filterRenderer->EnsureInit();
    AmigaEmulator::SetGraphicsAvailable(true);
    // The interface's own key callback is installed by now; presses are noted before it sees them.
    static bool keyCallbackInstalled = false;
    // A second installation would get NoteKeyEvent back as the previous callback, and the first
    // key press would then call itself without end. The flag is static because the callback and
    // its saved predecessor are shared by the whole program.
    if (m_mainWindow != nullptr && !keyCallbackInstalled) {
        g_previousKeyCallback = glfwSetKeyCallback(m_mainWindow, NoteKeyEvent);
        keyCallbackInstalled = true;
    }
    // GLFW runs from here on, so the host's controllers can be read at each input poll.
    m_gamepads.Refresh();
    // The reader holds a plain pointer to this view, so the emulator must not poll it after the
    // view is gone.
    m_emulator->SetGamepadReader([this] { return m_gamepads.Read(); });
}

void EmulatorView::Draw()
{
    PollCdExtraction();
    // Last frame's answer is moved aside and this frame starts at false. Something drawn or
    // stepped below has to set m_advancedThis again, or the next Draw treats the machine as having
    // stood still and restarts its pacing.
    m_advancedPrevious = m_advancedThis;
    m_advancedThis = false;
    // Time the machine stood still is never caught up.
    if (!m_advancedPrevious) {
        m_emulator->RestartPacing();
        // A stalled machine's sound ends with a ramp rather than a click.
        m_emulator->EndAudioStream();
    }
    // Turbo counts here only while the machine is really running, so a pause lifts the suppression
    // and resuming brings it back. It is settled before any of the StepEmulator calls further
    // down.
    m_emulator->SetHarvestSuppressed(m_turbo && IsRunning() && !m_paused);
    DrawFiltersWindow();
    DrawGifCaptureWindow();
    if (m_cdDriveWindowOpen) DrawCdDriveWindow();

    // The kept area is emptied at the start of each frame and set again only after the ordinary
    // window has begun. A closed window or full screen therefore leaves no old rectangle for new
    // windows to avoid.
    ui::FirstWindowPlace::KeepInFront({});
    if (!m_windowOpen) {
        // This path returns before the power-off at the foot of the function. A window that was
        // already closed when Draw began keeps its machine, and with m_runWhenHidden it goes on
        // stepping without a picture.
        if (m_runWhenHidden) StepEmulator();
        return;
    }
    if (m_fullscreen) {
        DrawFullscreenOverlay();
    } else {
        // Room for the picture at its own size (PAL, with its borders), the notice line and the toolbar.
        const ImGuiStyle& style = ImGui::GetStyle();
        // What the window needs beyond the picture: side padding across; title bar, padding,
        // notice line, spacing and one toolbar row down. With a 13 pixel font, frame padding 4 by
        // 3, window padding 8 by 8 and item spacing 8 by 4 that is 16 across and 19 + 16 + 17 + 8
        // + 23 + 2 = 85 down.
        const WindowSize chrome{2.0f * style.WindowPadding.x,
                                ImGui::GetFontSize() + 2.0f * style.FramePadding.y + 2.0f * style.WindowPadding.y +
                                    ImGui::GetTextLineHeightWithSpacing() + 2.0f * style.ItemSpacing.y +
                                    ImGui::GetFrameHeightWithSpacing() + 2.0f};
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // A window first opens 60 pixels in from the main window's corner.
        const WindowSize room{viewport->WorkSize.x - 60.0f, viewport->Size.y - 60.0f};
        // The machine reports a small picture until its first frame: room for a PAL picture at least.
        const int frameWidth = std::max(m_emulator->GetFrameWidth(), 720);
        const int frameHeight = std::max(m_emulator->GetFrameHeight(), 576);
        const WindowSize first = FirstWindowSize(frameWidth, frameHeight, chrome, room);
        // A default only: if a place beside the panel is found below, its size is set later under
        // the same condition and replaces this one.
        ImGui::SetNextWindowSize(ImVec2(first.width, first.height), ImGuiCond_FirstUseEver);
        // Without a place of its own: beside the Documents panel, never over its file lists, with the
        // picture as large as the room there lets it be; windows that come back under it at start-up
        // stand behind it, and their menu rows bring them forward. Only when not even a lores picture
        // fits beside the panel, where it has always opened, 60 pixels in.
        const std::string title = std::string(kGlyphGamepad) + " Amiga Emulator###Amiga Emulator";
        // Both tests are needed. The window does not exist yet on the first frame of a run, but
        // its saved settings may, and then the user's own place has to stand. The hash starts at
        // the ### part, so the glyph in front does not change the identity.
        if (ImGui::FindWindowByName(title.c_str()) == nullptr &&
            ImGui::FindWindowSettings(ImHashStr(title.c_str())) == nullptr) {
            int index = ui::FirstWindowPlace::NextIndex();
            const std::optional<ui::FirstWindowPlace::Rect> beside = EmulatorWindowPlace::Beside(
                ui::FirstWindowPlace::MainArea(), ui::FirstWindowPlace::ClearRect(), frameWidth, frameHeight,
                m_emulator->GetDisplayAspect(), chrome, ImGui::GetFrameHeight(), index);
            if (beside) {
                // The index is taken only once a place has been found; the fallback at 60 pixels
                // in takes none.
                ui::FirstWindowPlace::TakeIndex(index);
                ImGui::SetNextWindowPos(beside->min, ImGuiCond_FirstUseEver);
                ImGui::SetNextWindowSize(ImVec2(beside->Width(), beside->Height()), ImGuiCond_FirstUseEver);
            } else {
                ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 60.0f, viewport->Pos.y + 60.0f),
                                        ImGuiCond_FirstUseEver);
            }
        }
        // Asks for the front again over several frames, so windows that open just afterwards do
        // not end up on top. A count of 3 refocuses on three frames, going to 2, 1 and 0. Any
        // mouse click ends it at once, so the window does not snatch the front from what the user
        // just clicked.
        if (m_frontFrames > 0) {
            const ImGuiIO& io = ImGui::GetIO();
            const bool userClicked = std::any_of(std::begin(io.MouseClicked), std::end(io.MouseClicked),
                                                 [](bool clicked) { return clicked; });
            m_frontFrames = userClicked ? 0 : m_frontFrames - 1;
            if (!userClicked) m_refocusWindow = true;
        }
        // Remembered before the request is cleared, because the capture window can only be lifted
        // over this one after End.
        const bool tookFront = m_refocusWindow;
        if (m_refocusWindow) {
            ImGui::SetNextWindowFocus();
            m_refocusWindow = false;
        }
        // The close button writes m_windowOpen during this call. The contents are still drawn for
        // this frame, and the power-off follows after End.
        const bool visible = ui::BeginRootWindow(title.c_str(), &m_windowOpen,
                                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        // This window takes the front back whenever its machine starts or takes a disk: windows opening
        // for the first time open where it leaves their title bar showing.
        const ImGuiWindow* self = ImGui::GetCurrentWindow();
        ui::FirstWindowPlace::KeepInFront({self->Pos, ImVec2(self->Pos.x + self->Size.x, self->Pos.y + self->Size.y)},
                                          self->ID);
        if (visible) {
            DrawContents();
        } else if (m_runWhenHidden) {
            // A collapsed window draws nothing, so DrawContents is not there to step the machine
            // and this branch has to.
            StepEmulator();
        }
        ImGui::End();
        // The capture window often opens over the picture, where nothing else has room: the machine
        // taking the front must not bury the Record button the user opened it for.
        if (tookFront) KeepCaptureWindowOver();
    }
    // Reached only in the frame in which the window was closed, as the early return above catches
    // the later ones. Full screen is ended by hand here because SetFullscreen would also ask for
    // the focus to return to a window that has just gone.
    if (!m_windowOpen) {
        // Closing the window powers the machine off.
        if (m_emulator->IsCoreLoaded()) m_emulator->UnloadCore();
        m_paused = false;
        ReleaseMouse();
        if (m_fullscreen) {
            m_fullscreen = false;
            if (m_onFullscreenChanged) m_onFullscreenChanged(false);
        }
    }
}

void EmulatorView::DrawContents()
{
    if (m_emulator->IsCoreLoaded() && IsRunning()) {
        const std::string notice = MissingKickstartNotice();
        // The hidden notice is remembered by its text, so Hide silences this message alone and a
        // different one shows again.
        if (!notice.empty() && notice != m_hiddenNotice) {
            if (m_onFindRoms) {
                if (ImGui::SmallButton("Find ROMs")) m_onFindRoms();
                ImGui::SameLine();
            }
            if (ImGui::SmallButton("Hide##kicknotice")) m_hiddenNotice = notice;
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.3f, 1.0f), "%s", notice.c_str());
        }
    }
    DismissableLine("OK##noticemessage", m_noticeMessage, m_noticeFailed ? kFailureColour : kNoticeColour,
                    m_noticeRect);
    DismissableLine("OK##drivemessage", m_driveMessage, kFailureColour);
    const ImGuiStyle& style = ImGui::GetStyle();
    // DrawToolbar decides the number of rows after this point, so a change in the toolbar's
    // wrapping reaches the picture's height one frame later.
    const float rows = m_secondToolbarRow ? 2.0f : 1.0f;
    // Taken after the notice lines, so they cost the picture height and not the toolbar. With 600
    // pixels left, 4 of spacing and 23 a row, the picture area gets 573 beside one toolbar row and
    // 550 beside two.
    const float height =
        ImGui::GetContentRegionAvail().y - (style.ItemSpacing.y + rows * ImGui::GetFrameHeightWithSpacing());
    // Held to at least 1, because a child height of zero means the whole remaining space and a
    // negative one is measured from the bottom. Navigation input is off so the arrow keys do not
    // move the interface's selection from in here.
    ImGui::BeginChild("DisplayArea", ImVec2(0, std::max(height, 1.0f)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNavInputs);
    if (IsRunning()) {
        // The order matters. Rendering sets the picture's rectangle and whether an overlay wants
        // the mouse, and HandleInput reads both, so it has to come last. It also has to run inside
        // this child, since its hover test is about the current window.
        StepEmulator();
        RenderEmulatorImage();
        HandleInput();
    } else {
        const char* text = "No emulation running";
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        ImGui::SetCursorPos(
            ImVec2(std::max(0.0f, (avail.x - size.x) * 0.5f), std::max(0.0f, (avail.y - size.y) * 0.5f)));
        ImGui::TextColored(ImVec4(0.5f, 0.5f, 0.5f, 1.0f), "%s", text);
        // A machine the core cannot be says so where its picture would be.
        if (const std::string& refusal = m_emulator->GetStartRefusal(); !refusal.empty()) {
            const float wrap = std::max(avail.x - 2.0f * style.WindowPadding.x, 1.0f);
            // Measured with the same wrap width it is drawn with below, or the centring would be
            // worked out for a line of another length.
            const ImVec2 line = ImGui::CalcTextSize(refusal.c_str(), nullptr, false, wrap);
            ImGui::SetCursorPosX(std::max(0.0f, (avail.x - line.x) * 0.5f));
            // The wrap position is an x within the window and not a width, hence the cursor's own
            // x is added.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
            ImGui::TextColored(kFailureColour, "%s", refusal.c_str());
            ImGui::PopTextWrapPos();
        }
        // Still needed with nothing running: it lets go of a captured mouse, sends the releases
        // for held keys and throws away the keys typed meanwhile.
        HandleInput();
    }
    ImGui::EndChild();
    DrawToolbar();
}

void EmulatorView::RenderEmulatorImage()
{
    const int width = m_emulator->GetFrameWidth();
    const int height = m_emulator->GetFrameHeight();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const PictureBox box = FitPicture(width, height, m_emulator->GetDisplayAspect(), avail.x, avail.y);
    // With no room or no picture size there is nothing to place, and the filter must not be asked
    // for an empty target.
    if (box.width <= 0.0f || box.height <= 0.0f) return;
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cursor.x + box.x, cursor.y + box.y));
    unsigned texture = m_emulator->GetVideoTexture();
    if (texture == 0) return;
    // The filter works at the size shown on the screen, rounded to whole pixels, and not at the
    // machine's own size. A result of 0 means it made no picture; the plain one is then shown and
    // the pass is not counted.
    if (m_filter.AnyOn() && m_filterRenderer) {
        const unsigned filtered =
            m_filterRenderer->Apply(texture, width, height, static_cast<int>(std::lround(box.width)),
                                    static_cast<int>(std::lround(box.height)), m_filter);
        if (filtered != 0) {
            texture = filtered;
            ++m_filterPasses;
        }
    }
    m_shownTexture = texture;
    ImGui::Image(ToTextureId(texture), ImVec2(box.width, box.height), ImVec2(0, 0), ImVec2(1, 1));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Kept in screen coordinates for HandleInput and the remote pointer's functions. The right and
    // bottom edges count as outside, so a picture from 100 to 740 takes x from 100 up to but not
    // including 740.
    m_pictureMin[0] = min.x;
    m_pictureMin[1] = min.y;
    m_pictureMax[0] = max.x;
    m_pictureMax[1] = max.y;
    // These calls share one draw list, so what is drawn later covers what came before: overlays
    // first, then the performance figures and the pixel pick, with the notices on top.
    DrawPictureOverlays(min, max);
    if (m_perfOverlay) DrawPerfOverlay(ImGui::GetWindowDrawList(), min, max);
    if (m_pixelPick) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const bool hovered = !m_mouseCaptured && ImGui::IsWindowHovered() && mouse.x >= min.x && mouse.x < max.x &&
                             mouse.y >= min.y && mouse.y < max.y;
        DrawPixelPick(min, max, hovered);
    }
    DrawPictureNotices(min.x, min.y, max.x, max.y);
}

void EmulatorView::DrawPictureOverlays(ImVec2 min, ImVec2 max)
{
    AmigaEmulator::DisplayGeometry geometry;
    // Worked out even when there are no overlays, so m_rasterMap describes this frame for its
    // other readers too. Without a known display geometry it falls back to a default map and never
    // keeps an old one.
    m_rasterMap = m_emulator->GetDisplayGeometry(geometry)
                      ? core::RasterFrameMap::Compute(m_recordClocks, m_recordLines, m_emulator->GetFrameWidth(),
                                                      m_emulator->GetFrameHeight(), geometry.fullWidth,
                                                      geometry.fullHeight, geometry.cropX, geometry.cropY,
                                                      geometry.visibleLeftBorder, geometry.yAdjust)
                      : core::RasterFrameMap{};
    m_overlayTakesMouse = false;
    if (m_overlays.empty()) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    PictureOverlayFrame frame;
    frame.list = ImGui::GetWindowDrawList();
    frame.min = min;
    frame.max = max;
    frame.raster = m_rasterMap;
    // A captured mouse belongs to the machine, so overlays are told it is not over them even
    // though its position lies on the picture.
    frame.hovered = !m_mouseCaptured && ImGui::IsWindowHovered() && mouse.x >= min.x && mouse.x < max.x &&
                    mouse.y >= min.y && mouse.y < max.y;
    // Intersected with the window's own clipping, so a painter can draw neither past the picture
    // nor past the window. The push needs the matching pop after the loop.
    frame.list->PushClipRect(min, max, true);
    for (const auto& [id, painter] : m_overlays) {
        // Every painter runs even after one has claimed the mouse; a short cut here would leave
        // the later ones undrawn. HandleInput then does not take a click on the picture as the
        // start of a capture.
        if (painter(frame)) m_overlayTakesMouse = true;
    }
    frame.list->PopClipRect();
}

void EmulatorView::DrawPictureNotices(float minX, float minY, float maxX, float maxY)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float pad = style.FramePadding.y + 2.0f;
    // Half a line in from the picture's edges, at any interface scale.
    const float margin = 0.5f * ImGui::GetFontSize();
    draw->PushClipRect(ImVec2(minX, minY), ImVec2(maxX, maxY), true);
    // The pause marker: a plain box in the corner, seen however busy the picture is.
    if (m_paused) {
        const ImVec2 size = ImGui::CalcTextSize("PAUSED");
        const ImVec2 at(minX + margin, minY + margin);
        // The box is the text plus two pads on each side and one above and below, and the text is
        // set in by the same amounts. With a frame padding of 3 the pad is 5, so a text 40 pixels
        // wide gets a box of 60 and starts 10 in.
        draw->AddRectFilled(at, ImVec2(at.x + size.x + 4.0f * pad, at.y + size.y + 2.0f * pad), kPauseMarkerColour);
        draw->AddText(ImVec2(at.x + 2.0f * pad, at.y + pad), IM_COL32(0, 0, 0, 255), "PAUSED");
    }
    // Where the mouse and keys go, across the top middle.
    const std::string input = m_inputNotice.Text(m_paused, m_mouseCaptured, std::chrono::steady_clock::now());
    if (!input.empty()) {
        // The floor of 40 keeps the wrap width positive on a very small picture; zero would mean
        // no wrapping at all.
        const float wrap = std::max(40.0f, maxX - minX - 4.0f * pad);
        const ImVec2 size = ImGui::CalcTextSize(input.c_str(), nullptr, false, wrap);
        // Centres the box and not just the text, without starting left of the picture. For a
        // picture from 100 to 500, a text 200 wide and a pad of 5, left is 190 and the box ends at
        // 410, so its middle is at 300.
        const float left = std::max(minX, (minX + maxX - size.x) * 0.5f - 2.0f * pad);
        // While paused the line moves below the marker: one margin above the marker, the marker's
        // own height, then one margin between the two.
        const float top = minY + (m_paused ? 2.0f * margin + ImGui::GetFontSize() + 2.0f * pad : margin);
        draw->AddRectFilled(ImVec2(left, top), ImVec2(left + size.x + 4.0f * pad, top + size.y + 2.0f * pad),
                            kInputNoticeColour);
        // A null font and a size of 0 mean the current ones. This longer form is used because it
        // takes the wrap width the box was measured with.
        draw->AddText(nullptr, 0.0f, ImVec2(left + 2.0f * pad, top + pad), IM_COL32(255, 255, 255, 255), input.c_str(),
                      nullptr, wrap);
    }
    // Without a sound device the machine runs silent; a small note says so in the corner.
    if (m_emulator->HasNoSoundDevice()) {
        const char* note = "No sound device";
        const ImVec2 size = ImGui::CalcTextSize(note);
        const ImVec2 at(maxX - size.x - 2.0f * pad - margin, maxY - size.y - 2.0f * pad - margin);
        draw->AddRectFilled(at, ImVec2(at.x + size.x + 2.0f * pad, at.y + size.y + 2.0f * pad), kSoundNoteColour);
        draw->AddText(ImVec2(at.x + pad, at.y + pad), IM_COL32(200, 200, 200, 255), note);
    }
    draw->PopClipRect();
}

void EmulatorView::HandleInput()
{
    // One pass in fixed order: start or end the capture, work out the mouse's motion, send key
    // changes, set the keyboard joystick, then hand over the mouse. The later steps rely on
    // m_mouseCaptured as the first one left it.
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsWindowHovered();
    // Asking the window system is a round trip to the X server: only a captured mouse needs to know.
    const auto windowFocused = [this] {
        return m_mainWindow == nullptr || glfwGetWindowAttrib(m_mainWindow, GLFW_FOCUSED) == 1;
    };
    const auto now = std::chrono::steady_clock::now();
    const bool onPicture = io.MousePos.x >= m_pictureMin[0] && io.MousePos.x < m_pictureMax[0] &&
                           io.MousePos.y >= m_pictureMin[1] && io.MousePos.y < m_pictureMax[1];
    const bool anyClick = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);

    if (!m_mouseCaptured) {
        // A pending pixel pick owns the clicks on the picture, and the click that took a pixel
        // (this frame or the last) is not the machine's either.
        const bool pickOwnsClick = m_pixelPick || ImGui::GetFrameCount() <= m_pixelPickFrame + 1;
        if (hovered && onPicture && IsRunning() && !m_magnifier && !m_overlayTakesMouse && !pickOwnsClick &&
            ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            m_mouseCaptured = true;
            // The click that starts the capture is the interface's. The left button is reported as
            // up to the machine until it has really been let go, so a game does not see a press
            // nobody meant for it.
            m_ignoreLeftUntilReleased = true;
            m_dropNextMotion = false;
            g_keyEvents.clear();  // typed before the capture: not the machine's
            ImGui::SetWindowFocus();
            m_inputNotice.CaptureStarted(now);
            // Asked once and kept for the whole capture, so ReleaseMouse undoes exactly what was
            // set up here, the cursor clip included.
            m_remoteSession = m_mainWindow != nullptr && IsRemoteSession();
            if (m_remoteSession) {
                glfwSetInputMode(m_mainWindow, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
                m_remoteRecentres = 0;
                m_remoteDroppedJumps = 0;
                // The starting position is read before the recentring. The warp then shows up as a
                // difference from it, which ReadRemoteMouseDelta judges by its size like any other
                // movement.
                glfwGetCursorPos(m_mainWindow, &m_remoteLastX, &m_remoteLastY);
                ClipCursorToWindow(m_mainWindow);
                RecentreRemoteCursor();
            }
        } else if (IsRunning() && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
            // Typing into the window without having given the machine the keys.
            const bool typed = std::any_of(g_keyEvents.begin(), g_keyEvents.end(), [](const KeyEvent& event) {
                const EmulatorKey* key = FindHostKey(event.hostKey);
                // GLFW numbers letters, digits, Enter and the arrows below F1, and the function
                // keys, keypad, Shift, Ctrl and Alt from F1 up. So typing brings up the notice,
                // while a function key or a lone Shift does not.
                return event.down && key != nullptr && event.hostKey < GLFW_KEY_F1;
            });
            if (typed) m_inputNotice.KeysNotTaken(now);
        }
    } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) || ImGui::IsKeyPressed(GLFW_KEY_F12, false) ||
               !windowFocused() || !IsRunning() || (anyClick && !onPicture)) {
        // A click beside the picture is the interface's (the toolbar stays usable); the machine
        // does not see it.
        ReleaseMouse();
    }
    // While captured the pointer is hidden over the picture and brought back to its middle before
    // it leaves, so the machine's mouse can travel as far as it likes; a pointer that jumped
    // beside the picture shows and belongs to the interface.
    bool passMotion = m_mouseCaptured && onPicture && !m_dropNextMotion;
    // The flag lasts one frame. It has already gone into passMotion above and may be set again
    // below, when the pointer is warped, so that the warp's own movement is not sent to the
    // machine.
    m_dropNextMotion = false;
    int16_t remoteDx = 0;
    int16_t remoteDy = 0;
    if (m_mouseCaptured && m_remoteSession) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        ReadRemoteMouseDelta(remoteDx, remoteDy);
    } else if (m_mouseCaptured && onPicture) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        const float width = m_pictureMax[0] - m_pictureMin[0];
        const float height = m_pictureMax[1] - m_pictureMin[1];
        // Two hundredths of the shorter side, but at least 8 pixels: a 720 by 576 picture gets
        // 11.5, while a 300 by 200 one would get 4 and is given 8.
        const float margin = std::max(0.02f * std::min(width, height), 8.0f);
        const bool nearEdge = io.MousePos.x < m_pictureMin[0] + margin || io.MousePos.x > m_pictureMax[0] - margin ||
                              io.MousePos.y < m_pictureMin[1] + margin || io.MousePos.y > m_pictureMax[1] - margin;
        // In a picture no wider or higher than two margins the middle itself would count as near
        // the edge, and the pointer would be warped every frame with its motion dropped each time.
        if (nearEdge && m_mainWindow && width > 2.0f * margin && height > 2.0f * margin) {
            // Picture coordinates are the interface's and GLFW wants them relative to its window,
            // so the main viewport's position is taken off.
            const ImVec2 origin = ImGui::GetMainViewport()->Pos;
            glfwSetCursorPos(m_mainWindow, (m_pictureMin[0] + m_pictureMax[0]) * 0.5f - origin.x,
                             (m_pictureMin[1] + m_pictureMax[1]) * 0.5f - origin.y);
            m_dropNextMotion = true;
        }
    }

    if (m_mouseCaptured) {
        // The frame's key events first, in the order they came.
        for (const KeyEvent& event : g_keyEvents) {
            const EmulatorKey* key = FindHostKey(event.hostKey);
            // Skipped when the machine has no such key, or when the key is working as the
            // joystick, which is handled separately below.
            if (key == nullptr || (m_keyboardJoystick && IsJoystickKey(key->hostKey))) continue;
            // The remainder keeps the index inside the array whatever the key code. The pass below
            // and ReleaseHeldKeys have to work out the slot in the same way, or a key would be
            // pressed in one slot and released from another.
            const size_t slot = static_cast<size_t>(key->retroKey) % m_heldKeys.size();
            // Only a change goes to the machine. A key tapped twice within a frame gives down, up,
            // down, up in that order, while a release for a key the machine never got is dropped.
            if (event.down != m_heldKeys[slot]) {
                m_emulator->SendKeyEvent(event.down, key->retroKey);
                m_heldKeys[slot] = event.down;
            }
        }
        // Then the keys' present state: keys held when the capture began, releases that never
        // came as events (the focus moved), joystick keys switched over.
        for (const EmulatorKey& key : EmulatorKeyTable()) {
            const size_t slot = static_cast<size_t>(key.retroKey) % m_heldKeys.size();
            const bool down = !(m_keyboardJoystick && IsJoystickKey(key.hostKey)) && KeyDown(key.hostKey);
            const bool eventThisFrame = std::any_of(g_keyEvents.begin(), g_keyEvents.end(), [&](const KeyEvent& event) {
                return event.hostKey == key.hostKey;
            });
            // Nothing is sent where the machine already has the right state. A key that had an
            // event this frame is not pressed a second time from its state, but a release still
            // goes through, so no key can stay stuck down.
            if (down == m_heldKeys[slot] || (down && eventThisFrame)) continue;
            m_emulator->SendKeyEvent(down, key.retroKey);
            m_heldKeys[slot] = down;
        }
        // Set for the whole capture even if no key is down. It only tells ReleaseHeldKeys that
        // there may be something to do once the capture ends.
        m_anyKeyHeld = true;
    } else {
        ReleaseHeldKeys();
    }
    // Emptied whether captured or not, so nothing typed at the interface can be sent to the
    // machine later.
    g_keyEvents.clear();

    if (m_keyboardJoystick) {
        const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
        const std::pair<int, int> map[] = {{4, GLFW_KEY_UP},    {5, GLFW_KEY_DOWN}, {6, GLFW_KEY_LEFT},
                                           {7, GLFW_KEY_RIGHT}, {0, GLFW_KEY_A},    {8, GLFW_KEY_S}};
        // This works without a captured mouse but needs the window's focus. When the focus goes,
        // each of the six is set to false, so no direction stays pressed.
        for (const auto& [id, host] : map) m_emulator->SetKeyboardJoyButton(id, focused && KeyDown(host));
    }

    if (m_mouseCaptured) {
        bool left = io.MouseDown[0];
        if (m_ignoreLeftUntilReleased) {
            if (!left) m_ignoreLeftUntilReleased = false;
            left = false;
        }
        int16_t dx = passMotion ? static_cast<int16_t>(io.MouseDelta.x) : 0;
        int16_t dy = passMotion ? static_cast<int16_t>(io.MouseDelta.y) : 0;
        // Two sources of motion: normally the interface's own difference since the last frame, in
        // a remote session the one ReadRemoteMouseDelta worked out above.
        if (m_remoteSession) {
            dx = remoteDx;
            dy = remoteDy;
        }
        // The remote pointer is kept on the picture by its recentring; a late warp may show it
        // beside it for a frame, which is not a click of the interface's.
        const bool inside = onPicture || m_remoteSession;
        m_emulator->SetMouseState(dx, dy, left && inside, io.MouseDown[1] && inside, io.MouseDown[2] && inside);
    }
}

void EmulatorView::ReleaseHeldKeys()
{
    // HandleInput calls this on each pass without a capture, so the flag ends it cheaply once the
    // releases have been sent.
    if (!m_anyKeyHeld) return;
    for (const EmulatorKey& key : EmulatorKeyTable()) {
        const size_t slot = static_cast<size_t>(key.retroKey) % m_heldKeys.size();
        // Sends a release just for the keys the machine believes are down. The slots are cleared
        // after the loop, since they are what it reads.
        if (m_heldKeys[slot]) m_emulator->SendKeyEvent(false, key.retroKey);
    }
    m_heldKeys.fill(false);
    m_anyKeyHeld = false;
}

void EmulatorView::ReleaseMouse()
{
    // Safe to repeat: without a capture nothing happens. Keys still held are not released here;
    // HandleInput does that through ReleaseHeldKeys when it next finds no capture.
    if (!m_mouseCaptured) return;
    m_mouseCaptured = false;
    m_inputNotice.CaptureEnded();
    // Has to come before m_remoteSession is cleared below, as the flag says whether a clip was
    // taken when the capture began.
    if (m_remoteSession) {
        Logger::Log(LogLevel::Info,
                    "Emulator: remote mouse capture released, {} recentres, {} warp-sized jumps dropped",
                    m_remoteRecentres, m_remoteDroppedJumps);
        ReleaseCursorClip();
    }
    m_remoteSession = false;
    if (m_mainWindow) glfwSetInputMode(m_mainWindow, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void EmulatorView::RecentreRemoteCursor()
{
    // No two warps in a row aim at the same x. Starting from 0 with the middle at 640, the targets
    // are 641, 639 and 640, then the round begins again. The 1 pixel makes no difference to where
    // the pointer is held.
    static constexpr int kWobble[3] = {0, 1, -1};
    m_remoteWobble = (m_remoteWobble + 1) % 3;
    ++m_remoteRecentres;
    if (!m_mainWindow) return;
    // The picture's middle where one was drawn (the pointer must stay over the machine's
    // picture, which is only part of the program's window), else the window's.
    double x = 0.0;
    double y = 0.0;
    if (m_pictureMax[0] > m_pictureMin[0] && m_pictureMax[1] > m_pictureMin[1]) {
        const ImVec2 origin = ImGui::GetMainViewport()->Pos;
        x = (m_pictureMin[0] + m_pictureMax[0]) * 0.5 - origin.x;
        y = (m_pictureMin[1] + m_pictureMax[1]) * 0.5 - origin.y;
    } else {
        int width = 0;
        int height = 0;
        glfwGetWindowSize(m_mainWindow, &width, &height);
        x = width / 2.0;
        y = height / 2.0;
    }
    glfwSetCursorPos(m_mainWindow, x + kWobble[m_remoteWobble], y);
}

void EmulatorView::ReadRemoteMouseDelta(int16_t& dx, int16_t& dy)
{
    // The motion is worked out from the pointer's position against the one kept from the last
    // call. Both results start at zero, so every early return means no movement.
    dx = 0;
    dy = 0;
    if (!m_mainWindow) return;
    ClipCursorToWindow(m_mainWindow);
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(m_mainWindow, &x, &y);
    // The area the pointer is held in: the picture, in window coordinates.
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    const double left = m_pictureMin[0] - origin.x;
    const double top = m_pictureMin[1] - origin.y;
    const double w = m_pictureMax[0] - m_pictureMin[0];
    const double h = m_pictureMax[1] - m_pictureMin[1];
    // Without a picture there is no scale to judge a jump by. The last position is left as it was,
    // so the next call measures from there.
    if (w <= 0.0 || h <= 0.0) return;
    const double deltaX = x - m_remoteLastX;
    const double deltaY = y - m_remoteLastY;
    // Updated before the size is judged, so a dropped jump is not counted again next time. This is
    // also how a recentring is absorbed: its leap is seen once, dropped, and motion goes on from
    // the new place.
    m_remoteLastX = x;
    m_remoteLastY = y;
    // A sixth of the shorter side tells a warp from a hand. In a 720 by 576 picture that is 96
    // pixels: a movement of 20 passes, and a recentring from near the top edge, about 276 pixels,
    // is dropped. One axis over the limit drops both.
    const double jump = std::min(w, h) / 6.0;
    if (std::fabs(deltaX) < jump && std::fabs(deltaY) < jump) {
        dx = static_cast<int16_t>(std::lround(deltaX));
        dy = static_cast<int16_t>(std::lround(deltaY));
    } else {
        ++m_remoteDroppedJumps;
    }
    const double margin = std::max(0.02 * std::min(w, h), 8.0);
    // The extra 1 is there because the right and bottom edges lie just outside the picture. The
    // warp made here is read as a jump by a later call.
    if (x < left + margin || x > left + w - 1.0 - margin || y < top + margin || y > top + h - 1.0 - margin) {
        RecentreRemoteCursor();
    }
}

void EmulatorView::DrawToolbar()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool running = m_emulator->IsCoreLoaded() && IsRunning();
    // m_secondToolbarRow still holds the value DrawContents used for the picture's height, as it
    // changes only near the end of this function. Both therefore agree within a frame.
    const float rows = m_secondToolbarRow ? 2.0f : 1.0f;
    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - rows * ImGui::GetFrameHeightWithSpacing() - style.WindowPadding.y);
    ImGui::Separator();
    DrawDriveMenu();

    ImGui::SameLine();
    // Covers everything up to the disk sound button. The drive menu before it and the power switch
    // after it stay usable, so a disk can be mounted and the machine started while it is off.
    ImGui::BeginDisabled(!running);
    const int volume = m_emulator->GetVolume();
    // Muted or at 0 shows the crossed speaker, 1 to 49 the low one and 50 upwards the high one.
    const char* soundGlyph = (m_muted || volume == 0) ? kGlyphMuted : volume < 50 ? kGlyphVolumeLow : kGlyphVolumeHigh;
    const std::string soundLabel = std::string(soundGlyph) + "##Mute";
    if (ImGui::Button(soundLabel.c_str())) SetMuted(!m_muted);
    // Taken at once, because these calls describe the last item drawn. The slider is placed over
    // this button at the very end.
    const ImVec2 soundMin = ImGui::GetItemRectMin();
    const ImVec2 soundMax = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", m_muted ? "Unmute" : "Mute");
        // The tooltip shows even on the greyed button, but the slider opens only for a running
        // machine and after 0.3 seconds of hovering, so passing over the button does not bring it
        // up.
        if (running && ImGui::IsItemHovered() && GImGui->HoveredIdTimer >= 0.3f) m_volumePopupOpen = true;
    }

    ImGui::SameLine();
    // The box works on a copy. SetTurbo makes the change, and m_turbo is read afresh next frame,
    // so a refused change springs back.
    bool turbo = m_turbo;
    const bool liveDrive = AnyLiveDrive();
    ImGui::BeginDisabled(liveDrive);
    if (ImGui::Checkbox("Turbo", &turbo) && running) SetTurbo(turbo);
    ImGui::EndDisabled();
    if (liveDrive && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("Turbo is unavailable while a drive is backed by real hardware.\nFloppyBridge has to be "
                          "serviced in real time to stay in step with\nthe disk's actual rotation - running the CPU "
                          "faster desyncs it.");
    }

    ImGui::SameLine();
    const std::string fullLabel = std::string(m_fullscreen ? kGlyphCompress : kGlyphExpand) + "##Fullscreen";
    if (ImGui::Button(fullLabel.c_str())) SetFullscreen(!m_fullscreen);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", m_fullscreen ? "Exit Fullscreen" : "Fullscreen");
    }

    ImGui::SameLine();
    // The click is acted on only after the colour has been popped. Flipping m_magnifier between
    // the two tests would push without popping, or the reverse, and upset the style stack for
    // everything drawn later.
    if (m_magnifier) ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
    const std::string magnifierLabel = std::string(kGlyphMagnifier) + "##Magnifier";
    const bool magnifierClicked = ImGui::Button(magnifierLabel.c_str());
    if (m_magnifier) ImGui::PopStyleColor();
    if (magnifierClicked) m_magnifier = !m_magnifier;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", m_magnifier ? "Hide Magnifier" : "Magnifier (hover to zoom)");
    }

    // Disk Sound: an icon toggle, lit while the drives click and whirr. A ticked "Disk Sound" box
    // does not fit the one toolbar row beside the activity strip in a window of the default size.
    ImGui::SameLine();
    const bool diskSound = m_emulator->GetFloppySoundVolume() > 0;
    if (diskSound) ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
    const std::string diskSoundLabel = std::string(kGlyphFloppy) + kGlyphMusic + "##DiskSound";
    const bool diskSoundClicked = ImGui::Button(diskSoundLabel.c_str());
    if (diskSound) ImGui::PopStyleColor();
    if (diskSoundClicked && running) m_emulator->SetFloppySound(!diskSound);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", diskSound ? "Disk Sound: on (click to silence the drives)"
                                          : "Disk Sound: off (click to hear the drives)");
    }
    ImGui::EndDisabled();

    // The right end of the disk sound button, the last item drawn, as an x within the window.
    const float x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    const float led = ImGui::CalcTextSize("PWR").x + style.ItemSpacing.x + 12.0f;
    // An estimate with room for five readouts in a row, whatever number of drives is really shown.
    const float strip = running ? 5.0f * (ImGui::CalcTextSize("DF0: 00").x + 2.0f * style.ItemSpacing.x) : 0.0f;
    // In a window 800 wide with padding 8, and 390 needed for strip and light, the buttons may
    // reach to 402. If they end at 450, strip and light go to a second row.
    m_secondToolbarRow = x > ImGui::GetWindowWidth() - style.WindowPadding.x - (led + strip);
    if (!m_secondToolbarRow) ImGui::SameLine();
    if (running) {
        DrawDiskActivity();
        ImGui::SameLine();
    }
    DrawPowerLed();
    if (m_volumePopupOpen) DrawVolumeSlider(soundMin.x, soundMin.y, soundMax.x, soundMax.y);
}

void EmulatorView::DrawDriveMenu()
{
    const std::string label = std::string(kGlyphFloppy) + " Drives";
    if (ImGui::Button(label.c_str())) ImGui::OpenPopup("DrivesPopup");
    if (!ImGui::BeginPopup("DrivesPopup")) return;
    DrawLaunchMenus();
    // Fetched once for each frame the menu is open and used for the four drives alike. Without a
    // provider the list is empty and the Images entries are left out.
    const std::vector<DiskDocumentInfo> documents =
        m_onListDocuments ? m_onListDocuments() : std::vector<DiskDocumentInfo>{};
    for (int drive = 0; drive < 4; ++drive) {
        DriveState& state = m_drives[static_cast<size_t>(drive)];
        const bool live = m_emulator->IsBridgeDrive(static_cast<unsigned>(drive));
        std::string title = live            ? LiveDriveTitle(drive)
                            : state.hasDisk ? fmt::format("DF{}: {}", drive, state.diskName)
                                            : fmt::format("DF{}: [Empty]", drive);
        // The part after ### alone makes the menu's identity, so a submenu stays open when its
        // title changes on mounting or ejecting a disk.
        title += "###drive" + std::to_string(drive);
        if (!ImGui::BeginMenu(title.c_str())) continue;
        if (live) {
            const std::string detach = std::string(kGlyphEject) + " Detach live drive";
            if (ImGui::MenuItem(detach.c_str())) DetachLiveDrive(drive);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip(
                    "Hand the physical drive back and make DF%d a file-backed, empty slot. Configure live "
                    "drives in Disk > Floppy Drives.",
                    drive);
            ImGui::TextDisabled("Backed by a real, spinning floppy");
            ImGui::Separator();
        }
        if (ImGui::MenuItem("Eject", nullptr, false, state.hasDisk && !live)) EjectDrive(drive);
        const std::string protect =
            std::string(state.writeProtected ? kGlyphLock : kGlyphLockOpen) + " Write protected";
        if (ImGui::MenuItem(protect.c_str(), nullptr, state.writeProtected, !live)) {
            // With a listener the change is its decision and this menu does not touch the drive;
            // otherwise the drive is set directly.
            if (m_onWriteProtectChanged) {
                m_onWriteProtectChanged(drive, !state.writeProtected);
            } else {
                SetDriveWriteProtect(drive, !state.writeProtected);
            }
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", live ? "The tab on the physical disk decides for a live drive."
                                         : "Refuses writes from both the application and the emulated Amiga.");
        }
        if (ImGui::MenuItem("Mount...", nullptr, false, state.enabled && !live)) MountFromFileDialog(drive);
        // DF0 gets no such box, so it cannot be switched off from this menu.
        if (drive > 0) {
            bool enabled = state.enabled;
            ImGui::BeginDisabled(live);
            if (ImGui::Checkbox("Enabled", &enabled)) SetDriveEnabled(drive, enabled);
            ImGui::EndDisabled();
        }
        if (!documents.empty()) {
            ImGui::Separator();
            if (ImGui::BeginMenu("Images", state.enabled && !live)) {
                for (const DiskDocumentInfo& document : documents) {
                    const bool inDrive = IsDocumentLoaded(document.id);
                    std::string name = document.displayName;
                    for (int other = 0; other < 4; ++other) {
                        const DriveState& o = m_drives[static_cast<size_t>(other)];
                        // An id of 0 is never matched, so a disk that came from no document does
                        // not mark one. A document called Work in the second drive is listed as
                        // Work  (DF1).
                        if (o.hasDisk && o.documentId == document.id && document.id != 0) {
                            name += "  (DF" + std::to_string(other) + ")";
                        }
                    }
                    // The id keeps two documents of the same name apart for the interface, which
                    // would otherwise take them for one row.
                    name += "##doc" + std::to_string(document.id);
                    if (ImGui::MenuItem(name.c_str(), nullptr, false, !inDrive && !document.isPartitioned) &&
                        m_onMountDocument) {
                        m_onMountDocument(drive, document.id);
                    }
                    if (document.isPartitioned && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                        ImGui::SetTooltip("A hard-disk image - mount it on DH0/DH1 in the Hard Drives window.");
                    }
                }
                ImGui::EndMenu();
            }
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    DrawWhdloadSettingsMenu();
    DrawHardDriveRows();
    DrawStateMenus();
    ImGui::EndPopup();
}

// DH0 and DH1 at the end of the Drives menu, answered by the Hard Drives setup.
void EmulatorView::DrawHardDriveRows()
{
    const HardDriveMenu& menu = m_hardDriveMenu;
    // With none of the three actions set, not even the separator is drawn.
    if (!menu.openWindow && !menu.pickHardfile && !menu.applyAndRestart) return;
    ImGui::Separator();
    if (menu.openWindow && ImGui::MenuItem("Hard Drives...")) menu.openWindow();
    for (int drive = 0; drive < 2 && menu.pickHardfile; ++drive) {
        const std::string row = "Mount Hardfile on DH" + std::to_string(drive) + "...";
        if (ImGui::MenuItem(row.c_str())) menu.pickHardfile(drive);
    }
    // Each function is checked before it is called, and the row is the last test, so it appears
    // only while a restart is pending.
    if (menu.applyAndRestart && menu.hasPendingRestart && menu.hasPendingRestart() &&
        ImGui::MenuItem("Apply Hard Drives and Restart")) {
        std::string error;
        if (!menu.applyAndRestart(error)) Logger::Log(LogLevel::Error, "Emulator: {}", error);
    }
}

void EmulatorView::DrawWhdloadSettingsMenu()
{
    if (!ImGui::BeginMenu("WHDLoad Settings")) return;
    // A working copy: the rows below edit it, and it is handed back once at the end, only if
    // something was chosen.
    WhdloadSettings settings = GetWhdloadSettings();
    bool chosen = ImGui::MenuItem("Button wait", nullptr, &settings.buttonWait);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Let slaves wait for a button on their loading and title screens.");
    // The row has to be drawn whatever came before it. The assignment always evaluates its right
    // side, where a logical or would skip the row in the frame the first one was clicked.
    chosen |= ImGui::MenuItem("No write cache", nullptr, &settings.noWriteCache);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Write saved games to WHDSaves: at once. Off buffers them until WHDLoad's quit key, which "
                          "stopping the machine never presses.");
    }
    // A titled group of rows of which one is checked: the value is the chosen row's number.
    const auto choices = [&chosen](const char* title, std::initializer_list<const char*> labels, int& value) {
        ImGui::Separator();
        ImGui::TextDisabled("%s", title);
        int row = 0;
        for (const char* label : labels) {
            // Rows count from 0 in the order of the list, so choosing Splash window stores 2.
            // Reordering the labels would change what the stored numbers mean.
            if (ImGui::MenuItem(label, nullptr, value == row)) {
                value = row;
                chosen = true;
            }
            ++row;
        }
    };
    choices("Before the game starts", {"Nothing", "Configuration window", "Splash window", "Both"}, settings.prefsMode);
    choices("Theme", {"Default (black)", "Native (grey)"}, settings.theme);
    ImGui::Separator();
    ImGui::TextDisabled("Applied at the next launch");
    if (chosen) SetWhdloadSettings(settings);
    ImGui::EndMenu();
}

void EmulatorView::DrawDiskActivity()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    for (int drive = 0; drive < 4; ++drive) {
        // DF0 is always shown, the others only while enabled.
        if (drive > 0 && !m_drives[static_cast<size_t>(drive)].enabled) continue;
        if (drive > 0) ImGui::SameLine(0.0f, 2.0f * style.ItemSpacing.x);
        const bool motor = m_emulator->IsDriveMotorOn(drive);
        const bool writing = m_emulator->IsDriveWriting(drive);
        // The motor is asked first, so a drive counts as writing only while it turns; with the
        // motor off it is idle and dim. The tooltip below chooses in the same order.
        const ImVec4 colour = !motor    ? ImVec4(0.28f, 0.5f, 0.28f, 1.0f)
                              : writing ? ImVec4(1.0f, 0.35f, 0.35f, 1.0f)
                                        : ImVec4(0.45f, 0.95f, 0.45f, 1.0f);
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "DF%d:", drive);
        ImGui::SameLine();
        const int track = m_emulator->GetDriveTrack(drive);
        ImGui::TextColored(colour, "%02d", track);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("DF%d head at cylinder %d - %s", drive, track,
                              !motor    ? "idle"
                              : writing ? "writing"
                                        : "reading");
        }
    }
    const auto& hardDrives = m_emulator->HostMounts().effectiveMounts;
    if (hardDrives[0].enabled || hardDrives[1].enabled) {
        ImGui::SameLine(0.0f, 2.0f * style.ItemSpacing.x);
        DrawHardDriveLamps(m_emulator->HostMounts());
    }
    if (m_emulator->HasCdDrive()) {
        ImGui::SameLine(0.0f, 2.0f * style.ItemSpacing.x);
        DrawCdActivity();
    }
}

void EmulatorView::DrawPowerLed()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool lit = m_emulator->IsCoreLoaded() && IsRunning();
    const float width = style.ItemSpacing.x + ImGui::CalcTextSize("PWR").x + 12.0f;
    const float height = std::max(12.0f, ImGui::GetTextLineHeight());
    // Pushes the light to the right edge, but never back over what already stands on the row in a
    // narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - style.WindowPadding.x - width));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The invisible button is the whole clickable area; the letters and the lamp are painted over
    // it afterwards. A click changes the machine at once, but this frame still shows the lamp by
    // the state read at the top.
    if (ImGui::InvisibleButton("##power_led", ImVec2(width, height))) {
        if (lit) {
            m_emulator->UnloadCore();
            m_paused = false;
            ReleaseMouse();
        } else {
            PowerOn();
        }
    }
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetTooltip("%s", lit ? "Power Off" : "Power On");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 textColour = hovered ? ImGui::GetColorU32(ImGuiCol_Text) : IM_COL32(179, 179, 179, 255);
    draw->AddText(ImVec2(min.x, min.y + (height - ImGui::GetTextLineHeight()) * 0.5f), textColour, "PWR");
    const ImVec2 centre(min.x + width - 6.0f, min.y + height * 0.5f);
    draw->AddCircleFilled(centre, 6.0f, lit ? IM_COL32(255, 0, 0, 255) : IM_COL32(60, 0, 0, 255));
    draw->AddCircle(centre, 6.0f, hovered ? IM_COL32(200, 200, 200, 255) : IM_COL32(80, 80, 80, 255));
}

void EmulatorView::DrawVolumeSlider(float anchorMinX, float anchorMinY, float anchorMaxX, float anchorMaxY)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float sliderWidth = 1.2f * ImGui::GetFrameHeight();
    const float width = std::max(ImGui::CalcTextSize("100%").x, sliderWidth) + 2.0f * style.WindowPadding.x;
    const float height =
        ImGui::GetTextLineHeightWithSpacing() + 6.0f * ImGui::GetFrameHeight() + 2.0f * style.WindowPadding.y;
    // Centred over the button and 2 pixels above it. For a button from 100 to 130 and a width of
    // 60, the left edge is at 85.
    const ImVec2 pos((anchorMinX + anchorMaxX) * 0.5f - width * 0.5f, anchorMinY - 2.0f - height);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(ImVec2(width, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    // Both start false because the block below may be skipped, and the test for closing at the end
    // reads them either way.
    bool held = false;
    bool windowHovered = false;
    if (ui::BeginRootWindow("##emulator_volume", nullptr, flags)) {
        // Raised in the display order without taking the focus, so keys keep going where they went
        // before.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        int volume = m_emulator->GetVolume();
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", volume);
        ImGui::SetCursorPosX((width - ImGui::CalcTextSize(text).x) * 0.5f);
        ImGui::TextUnformatted(text);
        ImGui::SetCursorPosX((width - sliderWidth) * 0.5f);
        // The volume follows the drag at once, but the setting is stored only when the slider is
        // let go, so a drag does not write the preferences on every frame.
        if (ImGui::VSliderInt("##volume", ImVec2(sliderWidth, 6.0f * ImGui::GetFrameHeight()), &volume, 0, 100, "")) {
            m_emulator->SetVolume(volume);
        }
        held = ImGui::IsItemActive();
        if (ImGui::IsItemDeactivatedAfterEdit()) SaveVolumeSetting();
        windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        const float wheel = ImGui::GetIO().MouseWheel;
        if (windowHovered && wheel != 0.0f) {
            // One notch of the wheel is 5 per cent. The result is cut to a whole number, so a
            // movement under a fifth of a notch changes nothing.
            m_emulator->SetVolume(m_emulator->GetVolume() + static_cast<int>(5.0f * wheel));
            SaveVolumeSetting();
        }
    }
    ImGui::End();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // One rectangle round both the button and the slider, the 2 pixel gap included, so the slider
    // does not vanish while the mouse crosses from one to the other.
    const bool inside = mouse.x >= std::min(pos.x, anchorMinX) && mouse.x <= std::max(pos.x + width, anchorMaxX) &&
                        mouse.y >= pos.y && mouse.y <= anchorMaxY;
    // A drag that wanders outside keeps it open until the button is let go.
    if (!inside && !held && !windowHovered) m_volumePopupOpen = false;
}

void EmulatorView::SaveVolumeSetting()
{
    if (!m_prefs) return;
    const int volume = std::clamp(m_emulator->GetVolume(), 0, 100);
    // An unchanged volume writes nothing. Without preferences the level simply lasts as long as
    // the emulator does.
    if (m_prefs->prefs.emulatorVolume == volume) return;
    m_prefs->prefs.emulatorVolume = volume;
    m_prefs->Save();
}

void EmulatorView::DrawFiltersWindow()
{
    if (!m_filtersOpen) return;
    ImGui::SetNextWindowSize(ImVec2(340, 0), ImGuiCond_FirstUseEver);
    const std::string title = std::string(kGlyphEye) + " Display Filters";
    // End is due even when there is nothing to draw, as for a collapsed window.
    if (!ui::BeginRootWindow(title.c_str(), &m_filtersOpen)) {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted("Preset");
    ImGui::SetNextItemWidth(-1.0f);
    // The combo box always shows the same words. A preset is copied into the settings and then
    // forgotten, so nothing here has to track whether the user has moved away from it.
    if (ImGui::BeginCombo("##filterPreset", "Apply a preset...")) {
        for (const EmulatorFilterPreset& preset : EmulatorFilterPresets()) {
            // Replaces every value, the four switches included, so effects set by hand do not
            // survive a preset. Draw runs this window before the picture, so the change shows in
            // the same frame.
            if (ImGui::Selectable(preset.name.c_str())) m_filter = preset.params;
        }
        ImGui::EndCombo();
    }
    ImGui::TextDisabled("Combine effects below, or start from a preset.");
    // Saturation is the widest of the labels, so sizing by it leaves room for each and lines the
    // sliders up. A longer label would need to be measured here instead.
    const float labelWidth = ImGui::CalcTextSize("Saturation").x + ImGui::GetStyle().ItemInnerSpacing.x;
    auto slider = [&](const char* label, const char* id, float* value, float lo, float hi) {
        ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - labelWidth));
        ImGui::SliderFloat(id, value, lo, hi, "%.2f");
        ImGui::SameLine();
        ImGui::TextUnformatted(label);
    };
    auto group = [&](const char* name, bool* on, auto&& sliders) {
        ImGui::Checkbox(name, on);
        ImGui::Indent();
        // Read after the checkbox, so the sliders grey or wake in the frame of the click. Their
        // values are kept while off.
        ImGui::BeginDisabled(!*on);
        sliders();
        ImGui::EndDisabled();
        ImGui::Unindent();
    };
    group("Scanlines", &m_filter.scanlinesOn,
          [&] { slider("Strength", "##scanline", &m_filter.scanline, 0.0f, 1.0f); });
    group("CRT Mask + Glow", &m_filter.crtOn, [&] {
        slider("Mask", "##crtMask", &m_filter.mask, 0.0f, 1.0f);
        slider("Glow", "##crtGlow", &m_filter.glow, 0.0f, 0.5f);
    });
    group("Curvature + Vignette", &m_filter.curveOn, [&] {
        slider("Curve", "##curveAmount", &m_filter.curve, 0.0f, 2.0f);
        slider("Vignette", "##curveVignette", &m_filter.vignette, 0.0f, 1.0f);
    });
    group("Color Grade", &m_filter.gradeOn, [&] {
        slider("Gamma", "##gradeGamma", &m_filter.gamma, 0.5f, 2.0f);
        slider("Contrast", "##gradeContrast", &m_filter.contrast, 0.5f, 1.5f);
        slider("Saturation", "##gradeSaturation", &m_filter.saturation, 0.0f, 2.0f);
        slider("Warmth", "##gradeWarmth", &m_filter.warmth, -0.2f, 0.2f);
    });
    if (ImGui::Button("Turn All Off")) {
        // Only the switches are cleared; the strengths stay and come back when an effect is ticked
        // again.
        m_filter.scanlinesOn = m_filter.crtOn = m_filter.curveOn = m_filter.gradeOn = false;
    }
    ImGui::End();
}

void EmulatorView::SetFullscreen(bool on)
{
    // A repeated request does nothing, so the listener hears only real changes.
    if (on == m_fullscreen) return;
    if (on) {
        m_exitHoverTime = 0.0f;
        m_exitAwayTime = 0.0f;
        // The exit button starts out above the screen and with both timers at zero, whatever state
        // the last full screen ended in.
        m_exitOffset = -60.0f;
        m_exitRevealed = false;
        m_focusNextFrame = true;
    } else {
        m_refocusWindow = true;
        // Leaving frees the mouse, since the picture is about to move and shrink. Entering full
        // screen keeps a running capture.
        ReleaseMouse();
    }
    // Set before the listener is called, so it sees the new state and a call back into this
    // function with the same value returns at once.
    m_fullscreen = on;
    if (m_onFullscreenChanged) m_onFullscreenChanged(on);
}

void EmulatorView::DrawFullscreenOverlay()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // Focus is asked for once on entering. Asking every frame would pull it away from menus and
    // dialogs opened over the picture.
    if (m_focusNextFrame) {
        ImGui::SetNextWindowFocus();
        m_focusNextFrame = false;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
    ui::BeginRootWindow("AmigaEmulatorFullscreen", nullptr, flags);
    // The same contents as in the window, toolbar included, so the machine is stepped in one place
    // for both.
    DrawContents();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    DrawFullscreenExitButton();
}

void EmulatorView::DrawFullscreenExitButton()
{
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float t = io.DeltaTime;
    const float y = io.MousePos.y;
    const float top = viewport->Pos.y;
    // The pointer has to rest within the top 50 pixels for two seconds. Movement of a pixel or
    // more starts the count again, so a mouse that just passes by does not bring up the button.
    if (y >= top && y <= top + 50.0f && std::fabs(io.MouseDelta.x) < 1.0f && std::fabs(io.MouseDelta.y) < 1.0f) {
        m_exitHoverTime += t;
        if (m_exitHoverTime >= 2.0f) m_exitRevealed = true;
    } else {
        m_exitHoverTime = 0.0f;
    }
    // Hiding needs a full second below 100 pixels. Between 50 and 100 neither timer runs, so the
    // button stays as it is and does not flicker at a single border.
    if (y > top + 100.0f) {
        m_exitAwayTime += t;
        if (m_exitAwayTime >= 1.0f) m_exitRevealed = false;
    } else {
        m_exitAwayTime = 0.0f;
    }
    const float target = m_exitRevealed ? 20.0f : -60.0f;
    // 200 pixels a second: the 80 pixels from -60 to 20 take 0.4 seconds at any frame rate. The
    // limits below stop a long frame from overshooting the target.
    const float step = 200.0f * t;
    m_exitOffset =
        m_exitOffset < target ? std::min(target, m_exitOffset + step) : std::max(target, m_exitOffset - step);
    // The button is 48 high, so at -50 it lies wholly above the screen and its window need not be
    // made.
    if (m_exitOffset <= -50.0f) return;
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, top + m_exitOffset), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    if (ui::BeginRootWindow("ExitFullscreenOverlay", nullptr, flags)) {
        ImGui::SetWindowFontScale(1.5f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 24.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
        const std::string label = std::string(kGlyphCircleXmark) + "##ExitFullscreen";
        // The press changes the state now, but this frame is finished in full screen, and the
        // styles pushed above are still popped below.
        if (ImGui::Button(label.c_str(), ImVec2(48, 48))) SetFullscreen(false);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Exit Fullscreen");
        ImGui::PopStyleVar(2);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

std::string EmulatorView::PickOpenFile()
{
    const FileDialogResult result = FileDialog::Run(FileDialog::Kind::OpenFile);
    // Key releases made while the file dialog was open do not reach the interface. Without this, a
    // key held as it opened would count as down afterwards.
    ImGui::GetIO().ClearInputKeys();
    // Cancelling and failing both give an empty path, which callers take as nothing to do.
    return result.status == FileDialogResult::Status::Chosen ? result.path : std::string();
}

// Save State and Load State, as in the Emulator menu, at the foot of the drive menu.
void EmulatorView::DrawStateMenus()
{
    ImGui::Separator();
    const bool running = IsRunning();
    if (ImGui::MenuItem("Save State", nullptr, false, running && m_stateHooks.save)) m_stateHooks.save();
    const std::vector<std::string> names = m_stateHooks.names ? m_stateHooks.names() : std::vector<std::string>{};
    // The row is greyed unless a machine runs, there is at least one state and a loader is set, so
    // the call inside needs no further test.
    if (ImGui::BeginMenu("Load State", running && !names.empty() && m_stateHooks.load)) {
        for (const std::string& name : names) {
            if (ImGui::MenuItem(name.c_str())) m_stateHooks.load(name);
        }
        ImGui::EndMenu();
    }
}

// The CD drive, WHDLoad and the host program runs, above the floppy drives in the drive menu.
void EmulatorView::DrawLaunchMenus()
{
    DrawCdDriveMenu();
    ImGui::Separator();
    // Greyed with the reason where the core has no WHDLoad, as the Emulator menu's row is.
    const std::string& whdloadUnavailable = WhdloadUnavailableReason();
    if (ImGui::MenuItem("Launch WHDLoad Archive...", nullptr, false, whdloadUnavailable.empty())) {
        const std::string path = PickOpenFile();
        std::string error;
        // An empty path ends the test before anything is launched, so a cancelled dialog leaves no
        // error behind.
        if (!path.empty() && !LaunchWhdload(path, error)) {
            m_launchMessage = "WHDLoad: " + error;
            // Choosing a row closes the menu, and the red line in it with it. The copy puts the
            // reason above the picture, where it can be seen and dismissed.
            m_driveMessage = m_launchMessage;
            Logger::Log(LogLevel::Error, "WHDLoad: {}", error);
        }
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (whdloadUnavailable.empty())
            ImGui::SetTooltip("Boot an .lha/.lzx WHDLoad install (or a game directory, .slave or .info) on DH0 with "
                              "the core's own WHDLoad. Uses the selected machine; saved hard drives are left as they "
                              "are.");
        else
            ImGui::SetTooltip("%s", whdloadUnavailable.c_str());
    }
    if (ImGui::MenuItem("Run Amiga Program from Host...")) {
        const std::string path = PickOpenFile();
        std::string error;
        if (!path.empty() && !RunHostExecutable(path, error)) {
            m_launchMessage = "Run: " + error;
            m_driveMessage = m_launchMessage;
            Logger::Log(LogLevel::Error, "Emulator: {}", m_launchMessage);
        }
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Runs an Amiga program built on this computer from its folder, mounted read-only as DH1.");
    }
    if (!m_launchMessage.empty()) ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.35f, 1.0f), "%s", m_launchMessage.c_str());
    ImGui::Separator();
}

void EmulatorView::MountFromFileDialog(int drive)
{
    const std::string path = PickOpenFile();
    // Nothing was chosen: the drive keeps its disk and any earlier message stays.
    if (path.empty()) return;
    std::string error;
    if (!MountFile(drive, path, error)) {
        // A refused image said so already; a file that could not be read is shown the same way.
        if (error != m_driveMessage) {
            m_driveMessage = error;
            Logger::Log(LogLevel::Error, "Emulator: Drive menu: {}", error);
        }
    }
}

}  // namespace vsl::ui
