#include "app/HostFrame.h"
#include "app/services/TextureChanges.h"

#include "app/Application.h"
#include "app/ImGuiSession.h"
#include "app/MenuContext.h"
#include "core/debug/FrameTimeline.h"
#include "emulator/AmigaModel.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/gfx/GlHelpers.h"
#include "ui/gfx/WorkspaceTransitionManager.h"
#include "ui/layout/TableLayoutStore.h"

#include "app/services/Logger.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace vsl::core {

HostFrame::HostFrame(Application& app, bool windowHidden)
    : m_app(app), m_menuBinding(MenuContext::BindingSources(app, windowHidden))
{
    m_mainLayout.settings.resetTableColumns = [] { ui::GlobalTableLayout().ResetAll(); };
    // The build copies the guides beside the program, whose folder the program runs in.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (!error) m_mainLayout.settings.guidesFolder = (folder / "guides").string();
    for (const AmigaModelInfo& row : GetAllAmigaModels())
        m_mainLayout.settings.machinePresets.push_back({row.name, row.description});
    // Like the menu, from the second frame on.
    m_app.SetLateDialogs([this] {
        if (ImGui::GetFrameCount() > 1) m_mainLayout.DrawLateDialogs();
    });
}

HostFrame::~HostFrame()
{
    m_app.SetLateDialogs({});
}

void HostFrame::BeforeNewFrame()
{
    m_app.ApplyPendingInterfaceChanges();
}

void HostFrame::CompactFontTexture(ImFontAtlas& atlas)
{
    // Pixels in the atlas are ones the renderer has just made its texture of (they are freed below).
    // It stores them as 32-bit white with the glyphs' alpha; one byte a pixel draws the same. Glyphs
    // of their own colours need the 32 bits.
    const bool built = atlas.TexPixelsAlpha8 != nullptr;
    if (built && atlas.TexID != nullptr && !atlas.TexPixelsUseColors) {
        ui::StoreAlphaTexture(static_cast<unsigned>(reinterpret_cast<intptr_t>(atlas.TexID)), atlas.TexPixelsAlpha8,
                              atlas.TexWidth, atlas.TexHeight);
    }
    // Once the texture holds the atlas, its pixels in memory (the alpha and the renderer's 32-bit copy,
    // 10 MiB at the interface's sizes) are never read again: a font change builds them afresh.
    atlas.ClearTexData();
    // So are the font files it was built from (most of a MiB of TrueType data): a font change clears the
    // atlas and adds its faces from their files again.
    if (built) atlas.ClearInputData();
}

void HostFrame::NewFrame(float dt)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    // The renderer makes its objects (the font texture among them) on its first NewFrame; a font
    // change between frames then replaces only the font texture.
    ImGui_ImplOpenGL3_NewFrame();
    if (m_app.ApplyPendingFontSettings()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        NoteTextureMadeOrDeleted();
    }
    CompactFontTexture(*io.Fonts);
    ImGui_ImplGlfw_NewFrame();
    // A window destroyed while the frame began reports whatever its failed size request left
    // behind; such a size is none, and the loop ends before the next frame.
    for (float* side : {&io.DisplaySize.x, &io.DisplaySize.y})
        if (!(*side >= 0.0f && *side <= 65536.0f)) *side = 0.0f;
    ImGuiSession::ApplyQueuedMouse();
    ImGuiSession::ApplyQueuedKeys();
    BeforeNewFrame();
    // The GLFW back end measures its own delta; the loop's clamped one wins.
    io.DeltaTime = dt;
    ImGui::NewFrame();
}

bool HostFrame::Draw()
{
    // The last guard: an operation that fails by throwing (memory exhausted, a library's own
    // exception) ends that operation, never the program with its unsaved documents.
    try {
        return DrawUnguarded();
    } catch (const std::exception& e) {
        ReportFailedOperation(e.what());
    } catch (...) {
        ReportFailedOperation("an unexpected error");
    }
    return false;
}

void HostFrame::ReportFailedOperation(const std::string& what)
{
    Logger::Log(LogLevel::Error, "An operation was stopped by an error ({}); the program keeps running", what);
    // Windows and popups the failed operation left open are closed, so the frame can end normally.
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    m_app.ShowError("An operation was stopped by an error (" + what +
                    "). Nothing else was lost; save your documents if in doubt.");
}

bool HostFrame::DrawUnguarded()
{
    // What background work finished since the last frame goes first, so this frame shows it.
    m_app.RunFinishedTasks();
    // The menu's record is filled every frame, also while the emulator is full-screen.
    ui::MainLayout::DrawContext menu = MenuContext::Make(m_app);
    m_menuBinding.Fill(menu);
    // ImGui 1.86 cannot place a window that first appears after a modal opened in the same
    // frame (the start-up screen-profile question would meet the new toolbar): the first
    // frame creates the windows, the menu and its dialogs start with the second.
    // The full-screen picture is all there is: the menu bar is not drawn under it.
    const bool fullscreen = m_app.GetEmulatorView() != nullptr && m_app.GetEmulatorView()->IsFullscreen();
    const bool exitFromMenu = ImGui::GetFrameCount() > 1 && !fullscreen && m_mainLayout.Draw(menu);
    // The menu bar's height joins the work area one frame after the bar is drawn. Until then it is
    // kept free here, so the toolbar and the panels below it are in their places from the first
    // frame on instead of moving down on the third.
    if (ImGui::GetFrameCount() <= 2) {
        ImGuiViewport* viewport = ImGui::GetMainViewport();
        const float bar = ImGui::GetFrameHeight();
        viewport->WorkPos.y += bar;
        viewport->WorkSize.y -= bar;
    }
    m_app.RunFrame();
    return exitFromMenu;
}

FramePacer::Activity HostFrame::Activity(double sinceFrame)
{
    m_app.HoldMachineBetweenFrames();
    FramePacer::Activity activity = MachineActivity(sinceFrame);
    m_app.HandBackMachineBetweenFrames();
    return activity;
}

FramePacer::Activity HostFrame::MachineActivity(double sinceFrame)
{
    FramePacer::Activity activity;
    const ui::EmulatorView* view = m_app.GetEmulatorView();
    const ui::WorkspaceTransitionManager* transition = m_app.GetTransitionManager();
    activity.playing = (transition != nullptr && transition->IsActive()) || m_app.GetUiInputInjector().Busy() ||
                       m_app.GetScenarios().IsReplaying() || m_app.GetAppCapture().HasPending() ||
                       m_app.IsBootBlockPreviewShown();
    activity.continuous =
        (view != nullptr && view->IsRunning() && (!view->IsPaused() || view->IsSteppingOver())) || activity.playing;
    if (view != nullptr && view->IsRunning() && !view->IsPaused() && !view->IsSteppingOver())
        activity.pictureDue = view->GetEmulator().SecondsToNextFrame();
    // The frame history plays on a paused machine: its next frame is due at the machine's own pace,
    // input or not.
    if (view != nullptr && view->IsRunning())
        FramePacer::AddPlayback(activity, m_app.GetFrameTimeline().SecondsToNextPlaybackFrame());
    activity.sinceFrame = sinceFrame;
    // A real floppy being read or written shows its progress as it goes.
    const ui::FloppyDiskView* floppy = m_app.GetFloppyDiskView();
    // The Memory Map draws its picture on a thread of its own, also after a resize while paused.
    activity.backgroundWork = m_app.GetTaskQueue().Busy() || (floppy != nullptr && floppy->IsBusy()) ||
                              m_app.DebuggerPictureOwed() || m_mainLayout.NeedsFrames();
    activity.textInput = ImGui::GetIO().WantTextInput;
    return activity;
}

bool HostFrame::NeedsWholeFrame()
{
    return m_app.GetAppCapture().HasPending() || m_app.IsBootBlockPreviewShown();
}

AppCapture& HostFrame::Capture()
{
    return m_app.GetAppCapture();
}

const ui::FontManager& HostFrame::Fonts() const
{
    return m_app.GetFontManager();
}

}  // namespace vsl::core
