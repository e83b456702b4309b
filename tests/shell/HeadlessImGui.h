#pragma once
// A Dear ImGui context without a window or renderer: frames are built and ended, nothing is shown.
// Input is written into ImGuiIO as the GLFW back end would (key codes are GLFW's).

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vsl::test {

class HeadlessImGui {
public:
    static constexpr int kEnter = 257;
    static constexpr int kEscape = 256;
    static constexpr int kTab = 258;
    static constexpr int kKeypadEnter = 335;
    static constexpr int kLeft = 263;
    static constexpr int kRight = 262;

    HeadlessImGui()
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        const int keys[][2] = {
            {ImGuiKey_Tab, kTab},
            {ImGuiKey_LeftArrow, kLeft},
            {ImGuiKey_RightArrow, kRight},
            {ImGuiKey_UpArrow, 265},
            {ImGuiKey_DownArrow, 264},
            {ImGuiKey_PageUp, 266},
            {ImGuiKey_PageDown, 267},
            {ImGuiKey_Home, 268},
            {ImGuiKey_End, 269},
            {ImGuiKey_Insert, 260},
            {ImGuiKey_Delete, 261},
            {ImGuiKey_Backspace, 259},
            {ImGuiKey_Space, 32},
            {ImGuiKey_Enter, kEnter},
            {ImGuiKey_Escape, kEscape},
            {ImGuiKey_KeyPadEnter, kKeypadEnter},
            {ImGuiKey_A, 65},
            {ImGuiKey_C, 67},
            {ImGuiKey_V, 86},
            {ImGuiKey_X, 88},
            {ImGuiKey_Y, 89},
            {ImGuiKey_Z, 90},
        };
        for (const auto& key : keys) io.KeyMap[key[0]] = key[1];
    }
    ~HeadlessImGui() { ImGui::DestroyContext(m_context); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Builds the atlas when nobody did (a frame needs a font texture).
    void Frame(const std::function<void()>& body)
    {
        ImGuiIO& io = ImGui::GetIO();
        if (!io.Fonts->IsBuilt()) io.Fonts->Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        body();
        ImGui::Render();
        io.MouseWheel = 0.0f;
    }

    // A key held down for one frame, then released in the next.
    void PressKey(int key, const std::function<void()>& body)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Frame(body);
        io.KeysDown[key] = false;
        Frame(body);
    }

    // The mouse moved to a point in one frame, its left button pressed in the next and released in
    // the one after.
    void Click(float x, float y, const std::function<void()>& body)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        Frame(body);
        io.MouseDown[0] = true;
        Frame(body);
        io.MouseDown[0] = false;
        Frame(body);
    }

    // A digest of what the windows whose name holds `identity` (a window and its child windows) drew
    // in the last frame: it stays while they draw the same.
    static uint64_t DrawnDigest(const std::string& identity)
    {
        uint64_t digest = 1469598103934665603ull;
        const auto add = [&digest](const void* data, size_t size) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
        };
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            if (list->_OwnerName == nullptr || std::string(list->_OwnerName).find(identity) == std::string::npos)
                continue;
            add(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            add(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        }
        return digest;
    }

private:
    ImGuiContext* m_context = nullptr;
};

}  // namespace vsl::test
