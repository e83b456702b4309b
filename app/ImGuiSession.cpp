#include "app/ImGuiSession.h"

#include "app/DefaultLayout.h"
#include "ui/layout/KeyEventQueue.h"
#include "ui/layout/MouseEventQueue.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cfloat>
#include <vector>

namespace vsl::core {

namespace {

ui::KeyEventQueue& Keys()
{
    static ui::KeyEventQueue queue({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_LEFT_SHIFT,
                                    GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_KEY_LEFT_SUPER,
                                    GLFW_KEY_RIGHT_SUPER});
    return queue;
}

// Takes the place of the back end's key callback, which would set the key state at once and so lose
// a press released before the next frame.
void QueueKeyEvent(GLFWwindow*, int key, int, int action, int)
{
    if (action == GLFW_PRESS || action == GLFW_RELEASE) Keys().Push(key, action == GLFW_PRESS);
}

ui::MouseEventQueue& Mouse()
{
    static ui::MouseEventQueue queue;
    return queue;
}

GLFWcursorposfun g_previousCursorCallback = nullptr;

// Key presses and releases the frames have taken from the queue.
unsigned long long& KeyEventsApplied()
{
    static unsigned long long applied = 0;
    return applied;
}

// Beside the back end's button callback (which it still runs): every press and release is queued
// with the pointer's place at that moment.
void QueueMouseButton(GLFWwindow* window, int button, int action, int mods)
{
    ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
    if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    Mouse().Button(button, action == GLFW_PRESS, static_cast<float>(x), static_cast<float>(y));
}

void QueueCursorMove(GLFWwindow* window, double x, double y)
{
    if (g_previousCursorCallback != nullptr) g_previousCursorCallback(window, x, y);
    Mouse().Move(static_cast<float>(x), static_cast<float>(y));
}

// Takes the place of the back end's character callback, which would hand the character to ImGui at
// once: on a slow frame before the queued click that makes a text field active, or before the
// queued Ctrl+A that selects its old text. Queued behind the key and pointer events before it.
void QueueCharacter(GLFWwindow*, unsigned int codepoint)
{
    Keys().PushCharacter(codepoint, Mouse().Pushed());
}

ui::MouseState MouseStateOf(ImGuiIO& io)
{
    // Where the back end found no pointer (another window has it), the place stays unknown.
    const bool placed = io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX;
    return {io.MouseDown, IM_ARRAYSIZE(io.MouseDown), placed ? &io.MousePos.x : nullptr,
            placed ? &io.MousePos.y : nullptr};
}

}  // namespace

ImGuiIO& ImGuiSession::Start(GLFWwindow* window)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    // Windows and popups are opaque: text of a window behind never shows through another's.
    ImGuiStyle& style = ImGui::GetStyle();
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
    ImGui::LoadIniSettingsFromMemory(DefaultLayout::Text());

    ImGui_ImplGlfw_InitForOpenGL(window, true);
    glfwSetKeyCallback(window, QueueKeyEvent);
    glfwSetCharCallback(window, QueueCharacter);
    glfwSetMouseButtonCallback(window, QueueMouseButton);
    g_previousCursorCallback = glfwSetCursorPosCallback(window, QueueCursorMove);
    ImGui_ImplOpenGL3_Init("#version 330");
    return io;
}

void ImGuiSession::ApplyQueuedKeys()
{
    ImGuiIO& io = ImGui::GetIO();
    std::vector<unsigned int> characters;
    KeyEventsApplied() += Keys().ApplyFrame(
        {io.KeysDown, IM_ARRAYSIZE(io.KeysDown), &io.KeyCtrl, &io.KeyShift, &io.KeyAlt, &io.KeySuper, &characters},
        Mouse().Taken());
    for (unsigned int c : characters) io.AddInputCharacter(c);
}

unsigned long long ImGuiSession::KeyEventsTaken()
{
    return KeyEventsApplied();
}

void ImGuiSession::ApplyQueuedMouse()
{
    Mouse().ApplyFrame(MouseStateOf(ImGui::GetIO()));
}

void ImGuiSession::HoldMouse()
{
    Mouse().Hold(MouseStateOf(ImGui::GetIO()));
}

void ImGuiSession::Stop()
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

}  // namespace vsl::core
