#pragma once
// The animated workspace switch: the old interface picture is frozen on screen, the switch runs and
// the new layout settles out of sight, the new picture is captured, and a transition program blends
// the two. Every "*_frag.glsl" file in the shader folder is one transition; switches use them in turn.
//
// Owned by the application; Initialize once the GL context exists. The host loop calls Update after
// each frame's work and OnRenderEnd after the interface was rendered into the back buffer, before the
// swap. While `state` is 4 or 5 it draws the caption from `targetWorkspace`, `transitions`,
// `currentIndex`, `elapsed` and `duration` (see TransitionCaption.h).
//
// Threading: UI thread only, with the GL context current for Initialize, OnRenderEnd and destruction.
//
// States (one OnRenderEnd call is one step):
//   0 idle        --StartTransition-->                                      1
//   1 capture old: texture A <- frame, run the switch                   --> 2
//   2 show old:    draw A for 9 frames; 10th: texture B <- frame, blend  --> 4
//   3 capture new: texture B <- frame, blend (never entered by us)        --> 4
//   4 blend:       draw the blend until `progress` reaches 1             --> 5
//   5 show new:    draw B until `elapsed` reaches twice `duration`        --> 0
// A switch requested while a transition runs is kept (the latest one wins) and starts as soon as
// the running transition has ended, so no request is lost.

#include "ui/gfx/TransitionRenderOps.h"
#include "ui/gfx/TransitionShader.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

// The whole file as text; "" (with an ERROR line) when it cannot be opened.
std::string LoadShaderSource(const std::string& path);

class WorkspaceTransitionManager {
public:
    enum State : int {
        kIdle = 0,
        kCaptureOld = 1,
        kShowOld = 2,
        kCaptureNew = 3,
        kBlend = 4,
        kShowNew = 5,
    };
    // OnRenderEnd calls in state 2 before the new picture is captured, the last one included.
    static constexpr int kShowOldFrames = 10;

    WorkspaceTransitionManager();
    ~WorkspaceTransitionManager();
    WorkspaceTransitionManager(const WorkspaceTransitionManager&) = delete;
    WorkspaceTransitionManager& operator=(const WorkspaceTransitionManager&) = delete;

    // Creates the GL objects and loads the programs from `shaderFolder`. Needs the GL context.
    void Initialize();
    // Initialize runs at the first StartTransition instead: the programs (and the GL driver's memory
    // their compiling takes) are made only once a workspace switch is asked for. The caller's GL
    // context must then be current, as it is on the interface thread.
    bool initializeOnFirstTransition = false;

    // Starts a switch to `workspaceName`; `onSwitch` runs once the old picture is captured. Without
    // any transition program the switch runs at once. During a transition the request is queued.
    void StartTransition(const std::string& workspaceName, std::function<void()> onSwitch);

    void Update(float dt);
    void OnRenderEnd(int width, int height);

    // A linked program from the two stages, or 0 (errors logged).
    unsigned CompileShader(const char* vertexSource, const char* fragmentSource);

    bool IsActive() const { return state != kIdle; }
    // True while a request made during a transition waits for it to end.
    bool HasQueuedTransition() const { return m_queued; }

    // Replaces the GL picture operations (tests follow the state machine with recorders).
    void SetRenderOps(TransitionRenderOps ops) { m_ops = std::move(ops); }

    // The GL operations behind the default render ops; public so tests can draw single frames.
    void CaptureFramebuffer(unsigned texture, int width, int height);
    void DrawTexture(unsigned texture);
    void DrawBlend(int width, int height);

    int state = kIdle;
    int currentIndex = 0;
    float progress = 0.0f;
    float duration = 0.6f;
    int showFrames = 0;
    unsigned textureA = 0;
    unsigned textureB = 0;
    unsigned quadVao = 0;
    unsigned quadVbo = 0;
    unsigned blitProgram = 0;
    int blitTextureLocation = -1;
    std::vector<TransitionShader> transitions;
    std::string targetWorkspace;
    std::function<void()> onSwitch;
    float time = 0.0f;
    float elapsed = 0.0f;
    // Folder of "transition_vert.glsl" and the "*_frag.glsl" files, relative to the working folder.
    std::string shaderFolder = "assets/shaders";

private:
    void Begin(const std::string& workspaceName, std::function<void()> switchAction);
    void StartQueued();

    TransitionRenderOps m_ops;
    bool m_queued = false;
    std::string m_queuedWorkspace;
    std::function<void()> m_queuedSwitch;
};

}  // namespace vsl::ui
