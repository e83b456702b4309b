/*
 * Carries a workspace switch through a chain of states: copy the old picture, run the switch,
 * cover the new workspace's first frames with the copy, blend into a copy of the new picture, then
 * hold that. Update advances the clocks while OnRenderEnd draws and changes state, so a transition
 * needs both called every frame to finish. OnRenderEnd works through m_ops, whose default entries
 * call the GL methods at the end. A request made during a transition waits in a single slot until
 * the state is idle again.
 */
#include "ui/gfx/WorkspaceTransitionManager.h"

#include "app/services/Logger.h"
#include "ui/gfx/GlHelpers.h"
#include "ui/gfx/TransitionShaderHeader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vsl::ui {
namespace {

// Linked with the vertex stage from transition_vert.glsl, which therefore has to output TexCoords.
constexpr const char* kBlitFragment = R"(#version 330 core
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D uTexture;
void main()
{
    FragColor = texture(uTexture, TexCoords);
}
)";

constexpr GlProgramMessages kMessages{
    "Vertex shader compilation error: {}",
    "Fragment shader compilation error: {}",
    "Shader program link error: {}",
};

}  // namespace

std::string LoadShaderSource(const std::string& path)
{
    // Binary mode keeps the bytes as stored, so '\r' characters reach the header parser. An empty
    // result can mean an unreadable or an empty file; Initialize treats both as missing.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        core::Logger::Log(core::LogLevel::Error, "Failed to open shader file: {}", path);
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

WorkspaceTransitionManager::WorkspaceTransitionManager()
{
    // These lambdas hold this, so the object must stay at the same address for as long as they are
    // used.
    m_ops.capture = [this](unsigned texture, int width, int height) { CaptureFramebuffer(texture, width, height); };
    m_ops.drawTexture = [this](unsigned texture) { DrawTexture(texture); };
    m_ops.drawBlend = [this](int width, int height) { DrawBlend(width, height); };
}

WorkspaceTransitionManager::~WorkspaceTransitionManager()
{
    // Needs the GL context current when there is something to delete. Zero names are skipped, so
    // an object that created nothing makes no GL call.
    if (textureA != 0) glDeleteTextures(1, &textureA);
    if (textureB != 0) glDeleteTextures(1, &textureB);
    if (quadVao != 0) glDeleteVertexArrays(1, &quadVao);
    if (quadVbo != 0) glDeleteBuffers(1, &quadVbo);
    if (blitProgram != 0) glDeleteProgram(blitProgram);
    for (const TransitionShader& shader : transitions) {
        if (shader.program != 0) glDeleteProgram(shader.program);
    }
}

void WorkspaceTransitionManager::Initialize()
{
    if (quadVao != 0) return;  // once; a second call would leak the first set of objects
    // Created before any file is read, so quadVao is set even if loading fails below, and a later
    // call does not try again.
    textureA = CreateClampedTexture(GL_LINEAR);
    textureB = CreateClampedTexture(GL_LINEAR);
    CreateFullScreenQuad(quadVao, quadVbo);

    namespace fs = std::filesystem;
    const fs::path folder(shaderFolder);
    const std::string vertexSource = LoadShaderSource((folder / "transition_vert.glsl").string());
    // Returning here leaves the transition list empty, which makes StartTransition run the switch
    // at once without a picture effect.
    if (vertexSource.empty()) {
        core::Logger::Log(core::LogLevel::Error,
                          "WorkspaceTransitionManager: Vertex shader missing (transition_vert.glsl).");
        return;
    }
    blitProgram = CompileShader(vertexSource.c_str(), kBlitFragment);
    // A failed blit program does not stop the loading: blends still work, and DrawTexture draws
    // nothing.
    if (blitProgram != 0) blitTextureLocation = glGetUniformLocation(blitProgram, "uTexture");

    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        core::Logger::Log(core::LogLevel::Error, "WorkspaceTransitionManager: Shader directory not found: {}",
                          folder.string());
        return;
    }
    // The error_code overloads report a failed read by ending the loop instead of throwing.
    // Directory order is unspecified, so the order in which transitions take turns can differ
    // between systems.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string fileName = it->path().filename().string();
        if (!fileName.ends_with(kTransitionFragmentSuffix) || !it->is_regular_file(error)) continue;
        const std::string source = LoadShaderSource(it->path().string());
        if (source.empty()) continue;
        TransitionShaderHeader header = ParseTransitionShaderHeader(source, fileName);
        const unsigned program = CompileShader(vertexSource.c_str(), source.c_str());
        // A file that fails to compile or link is left out on its own; the others still load.
        if (program == 0) continue;
        TransitionShader shader;
        shader.program = program;
        shader.progressLocation = glGetUniformLocation(program, "uProgress");
        shader.resolutionLocation = glGetUniformLocation(program, "uResolution");
        shader.textureALocation = glGetUniformLocation(program, "uTextureA");
        shader.textureBLocation = glGetUniformLocation(program, "uTextureB");
        shader.timeLocation = glGetUniformLocation(program, "uTime");
        shader.name = std::move(header.name);
        shader.author = std::move(header.author);
        core::Logger::Log(core::LogLevel::Info, "Loaded transition shader: {} (author: {})", shader.name,
                          shader.author);
        transitions.push_back(std::move(shader));
    }
    if (transitions.empty()) {
        core::Logger::Log(core::LogLevel::Error, "WorkspaceTransitionManager: No transition shaders loaded!");
    }
}

unsigned WorkspaceTransitionManager::CompileShader(const char* vertexSource, const char* fragmentSource)
{
    return BuildGlProgram(vertexSource, fragmentSource, kMessages);
}

void WorkspaceTransitionManager::StartTransition(const std::string& workspaceName, std::function<void()> switchAction)
{
    // The flag is cleared first, so this happens once whatever the outcome. The first request must
    // therefore come with the GL context current.
    if (initializeOnFirstTransition) {
        initializeOnFirstTransition = false;
        Initialize();
    }
    if (state != kIdle) {
        // Queued rather than dropped: the user asked for that workspace and must end up in it.
        m_queued = true;
        // There is one slot, so a later request replaces a waiting one, whose switch then does not
        // run.
        m_queuedWorkspace = workspaceName;
        m_queuedSwitch = std::move(switchAction);
        return;
    }
    if (transitions.empty()) {
        if (switchAction) switchAction();
        return;
    }
    Begin(workspaceName, std::move(switchAction));
}

// Only records the request; the switch runs in OnRenderEnd, after the old picture has been copied.
// The caller must make sure transitions is not empty, since the modulo below would divide by zero.
void WorkspaceTransitionManager::Begin(const std::string& workspaceName, std::function<void()> switchAction)
{
    targetWorkspace = workspaceName;
    onSwitch = std::move(switchAction);
    state = kCaptureOld;
    progress = 0.0f;
    time = 0.0f;
    // Takes the transitions in turn: with three loaded, index 2 is followed by 0, and -1 gives 0.
    currentIndex = (currentIndex + 1) % static_cast<int>(transitions.size());
}

void WorkspaceTransitionManager::StartQueued()
{
    if (!m_queued) return;
    // The slot is emptied before StartTransition because the action may run inside that call and
    // make a request of its own, which must not be overwritten afterwards.
    m_queued = false;
    std::string workspace = std::move(m_queuedWorkspace);
    std::function<void()> action = std::move(m_queuedSwitch);
    m_queuedWorkspace.clear();
    m_queuedSwitch = nullptr;
    StartTransition(workspace, std::move(action));
}

void WorkspaceTransitionManager::Update(float dt)
{
    // Runs in every state from the reset in Begin, so the uTime a shader sees includes the frames
    // before the blend.
    time += dt;
    if (state == kBlend) {
        elapsed += dt;
        // With a duration of 0.5, a dt of 0.1 adds 0.2. A duration of 0 or less completes the
        // blend at once instead of dividing by it.
        progress = duration > 0.0f ? std::min(1.0f, progress + dt / duration) : 1.0f;
    } else if (state == kShowNew) {
        elapsed += dt;
    }
}

void WorkspaceTransitionManager::OnRenderEnd(int width, int height)
{
    auto capture = [&](unsigned texture) {
        if (m_ops.capture) m_ops.capture(texture, width, height);
    };
    auto show = [&](unsigned texture) {
        if (m_ops.drawTexture) m_ops.drawTexture(texture);
    };
    auto blend = [&] {
        if (m_ops.drawBlend) m_ops.drawBlend(width, height);
    };

    switch (state) {
    case kCaptureOld: {
        // Must precede the switch, while the framebuffer still holds the old workspace.
        capture(textureA);
        // The switch may start another transition through us; it sees a running one and queues.
        std::function<void()> action = onSwitch;
        if (action) action();
        showFrames = 0;
        state = kShowOld;
        break;
    }
    case kShowOld:
        // The count includes the frame that ends the wait: if kShowOldFrames were 3, two frames
        // would show the old picture and the third would start the blend.
        ++showFrames;
        if (showFrames < kShowOldFrames) {
            show(textureA);
        } else {
            // Copied before anything is drawn over the new workspace's frame. The blend then
            // covers that frame at progress 0, so the new picture does not flash up early.
            capture(textureB);
            progress = 0.0f;
            elapsed = 0.0f;
            blend();
            state = kBlend;
        }
        break;
    case kCaptureNew:
        capture(textureB);
        blend();
        state = kBlend;
        break;
    case kBlend:
        // Drawn before the test, so the frame with progress 1 still comes from the transition
        // shader and the hold begins on the next one.
        blend();
        if (progress >= 1.0f) state = kShowNew;
        break;
    case kShowNew:
        show(textureB);
        // elapsed has counted since the blend began, so the hold lasts about as long as the blend:
        // with a duration of 0.5 they end near 0.5 and 1.0 seconds.
        if (elapsed >= 2.0f * duration) {
            // Has to be idle before StartQueued, or StartTransition would put the request straight
            // back in the slot.
            state = kIdle;
            StartQueued();
        }
        break;
    default: break;
    }
}

void WorkspaceTransitionManager::CaptureFramebuffer(unsigned texture, int width, int height)
{
    if (texture == 0 || width <= 0 || height <= 0) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Reads from the bound read framebuffer and defines the texture's storage anew each time, so a
    // changed window size needs no separate step.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, width, height, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void WorkspaceTransitionManager::DrawTexture(unsigned texture)
{
    // The viewport and the blend and depth switches are left as the caller set them, and they
    // affect this draw.
    if (blitProgram == 0) return;
    glUseProgram(blitProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(blitTextureLocation, 0);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, 0, kFullScreenQuadVertices);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void WorkspaceTransitionManager::DrawBlend(int width, int height)
{
    if (currentIndex < 0 || currentIndex >= static_cast<int>(transitions.size())) return;
    const TransitionShader& shader = transitions[static_cast<size_t>(currentIndex)];
    if (shader.program == 0) return;
    glUseProgram(shader.program);
    // GL ignores a uniform set at location -1, so a transition shader may leave out any of these.
    glUniform1f(shader.progressLocation, progress);
    glUniform1f(shader.timeLocation, time);
    glUniform2f(shader.resolutionLocation, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureA);
    glUniform1i(shader.textureALocation, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textureB);
    glUniform1i(shader.textureBLocation, 1);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, 0, kFullScreenQuadVertices);
    glBindVertexArray(0);
    // Unit 1 is cleared while still active; unit 0 is then selected again, so both draw methods
    // return with unit 0 active.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace vsl::ui
