#include "ui/viewers/FileViewer.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>

namespace vsl::ui {

namespace {

std::string NextIdentity()
{
    static std::atomic<unsigned> counter{0};
    return "FileViewer" + std::to_string(++counter);
}

bool ShortAddress(ImGuiHexEditorState*, int offset, char* buffer, int size)
{
    std::snprintf(buffer, size_t(size), "%04x", offset);
    return true;
}

}  // namespace

FileViewer::FileViewer(const std::string& title)
    : View(Info{title, NextIdentity(), title, "Viewers", "", ImVec2(600.0f, 400.0f)})
{
    editor.Buffer().SetReadOnly(true);
    hexState.BytesPerLine = 16;
    hexState.Separators = 8;
    hexState.ShowAddress = true;
    hexState.AddressChars = 6;
    hexState.GetAddressNameCallback = ShortAddress;
    hexState.ShowAscii = true;
    hexState.RenderZeroesDisabled = true;
    hexState.LowercaseBytes = true;
    // Hex edits would never reach the file, so the tab only reads.
    hexState.ReadOnly = true;
}

void FileViewer::SetContent(const std::string& text)
{
    SetContent(std::vector<uint8_t>(text.begin(), text.end()));
}

void FileViewer::SetContent(const std::vector<uint8_t>& data)
{
    bytes = data;
    isBinary = core::AmigaTextCodec::IsBinary(bytes);
    const core::AmigaText text = core::AmigaTextCodec::Decode(bytes);
    lineEnding = text.ending;
    editor.Buffer().SetText(text.utf8);
    editor.Buffer().SetReadOnly(!hasMetadata || isBinary);
}

void FileViewer::SetFileMetadata(uint32_t entry, uint32_t parent, const std::string& name)
{
    headerBlock = entry;
    parentBlock = parent;
    fileName = name;
    hasMetadata = true;
    editor.Buffer().SetReadOnly(isBinary);
}

void FileViewer::AddFont(const std::string& name, ImFont* font)
{
    fontNames.push_back(name);
    fonts.push_back(font);
}

void FileViewer::ClearFonts()
{
    fontNames.clear();
    fonts.clear();
    currentFont = 0;
}

void FileViewer::SetCurrentFont(const std::string& name)
{
    for (size_t i = 0; i < fontNames.size(); ++i) {
        if (fontNames[i] == name) {
            currentFont = int(i);
            return;
        }
    }
}

std::string FileViewer::GetCurrentFontName() const
{
    return currentFont >= 0 && size_t(currentFont) < fontNames.size() ? fontNames[size_t(currentFont)] : "Default";
}

void FileViewer::Open()
{
    View::Open();
    selectTabOnDraw = true;
    discarding = false;
}

ImGuiWindowFlags FileViewer::WindowFlags() const
{
    return ImGuiWindowFlags_MenuBar | (IsUnsaved() ? ImGuiWindowFlags_UnsavedDocument : 0);
}

void FileViewer::DrawViewer()
{
    const bool wasOpen = IsOpen();
    Draw();
    if (wasOpen && !IsOpen() && !discarding && IsUnsaved()) {
        View::Open();
        showUnsavedPrompt = true;
    }
}

bool FileViewer::Save()
{
    saveError.clear();
    if (!CanSave()) {
        return false;
    }
    std::vector<uint8_t> data;
    if (!core::AmigaTextCodec::Encode(editor.Buffer().GetText(), lineEnding, data, saveError)) {
        return false;
    }
    const uint32_t result = onSave(headerBlock, parentBlock, fileName, data);
    if (result == 0) {
        return false;
    }
    headerBlock = result;
    bytes = std::move(data);
    editor.Buffer().MarkSaved();
    return true;
}

void FileViewer::RequestClose()
{
    if (IsUnsaved()) {
        showUnsavedPrompt = true;
    } else {
        Close();
    }
}

void FileViewer::AnswerSave()
{
    promptOpen = false;
    if (onSave && Save()) {
        discarding = true;
        Close();
    }
}

void FileViewer::AnswerDontSave()
{
    promptOpen = false;
    discarding = true;
    Close();
}

void FileViewer::AnswerCancel()
{
    promptOpen = false;
}

void FileViewer::DrawMenus()
{
    if (!ImGui::BeginMenuBar()) {
        return;
    }
    TextEditBuffer& buffer = editor.Buffer();
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Save", "Ctrl+S", false, CanSave())) Save();
        ImGui::Separator();
        if (ImGui::MenuItem("Close", "Ctrl+W")) RequestClose();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit")) {
        const bool editable = IsEditable();
        const bool selection = buffer.HasSelection();
        const char* clipboard = ImGui::GetClipboardText();
        if (ImGui::MenuItem("Undo", "Ctrl+Z", false, editable && buffer.CanUndo())) buffer.Undo();
        if (ImGui::MenuItem("Redo", "Ctrl+Y", false, editable && buffer.CanRedo())) buffer.Redo();
        ImGui::Separator();
        if (ImGui::MenuItem("Cut", "Ctrl+X", false, editable && selection)) editor.Cut();
        if (ImGui::MenuItem("Copy", "Ctrl+C", false, selection)) editor.Copy();
        if (ImGui::MenuItem("Paste", "Ctrl+V", false, editable && clipboard != nullptr && clipboard[0] != 0))
            editor.Paste();
        if (ImGui::MenuItem("Delete", "Del", false, editable && selection)) buffer.DeleteSelection();
        ImGui::Separator();
        if (ImGui::MenuItem("Select All", "Ctrl+A")) buffer.SelectAll();
        ImGui::EndMenu();
    }
    ImGui::EndMenuBar();
}

void FileViewer::DrawPrompt()
{
    if (showUnsavedPrompt) {
        ImGui::OpenPopup("Unsaved Changes");
        showUnsavedPrompt = false;
        promptOpen = true;
    }
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Unsaved Changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    ImGui::TextUnformatted("You have unsaved changes.");
    ImGui::TextUnformatted("Do you want to save before closing?");
    ImGui::Separator();
    const float width = 120.0f * ImGui::GetFontSize() / 16.0f;
    if (ImGui::Button("Save", ImVec2(width, 0))) {
        AnswerSave();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Don't Save", ImVec2(width, 0))) {
        AnswerDontSave();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(width, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        AnswerCancel();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void FileViewer::DrawContents()
{
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::GetIO().KeyCtrl) {
        // Key indices are the window back end's (GLFW) codes; ImGui names no S key of its own.
        // Ctrl+W stays the program's workspace key, so Close is reached through the menu.
        constexpr int kKeyS = 83;
        if (ImGui::IsKeyPressed(kKeyS, false) && CanSave()) Save();
    }
    DrawMenus();
    DrawPrompt();
    if (!saveError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
        ImGui::TextWrapped("%s", saveError.c_str());
        ImGui::PopStyleColor();
    }
    if (isBinary && hasMetadata) {
        ImGui::TextDisabled("Binary file: the text is shown read-only and is never saved from here.");
    }
    if (ImGui::BeginTabBar("##viewertabs")) {
        const bool choose = selectTabOnDraw;
        selectTabOnDraw = false;
        const ImGuiTabItemFlags textFlags = choose && !isBinary ? ImGuiTabItemFlags_SetSelected : 0;
        const ImGuiTabItemFlags hexFlags = choose && isBinary ? ImGuiTabItemFlags_SetSelected : 0;
        if (ImGui::BeginTabItem("Text", nullptr, textFlags)) {
            ImFont* font =
                currentFont >= 0 && size_t(currentFont) < fonts.size() ? fonts[size_t(currentFont)] : nullptr;
            if (font != nullptr) ImGui::PushFont(font);
            editor.Draw("TextEditor", ImVec2(0, 0));
            if (font != nullptr) ImGui::PopFont();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Hex", nullptr, hexFlags)) {
            hexState.Bytes = bytes.data();
            hexState.MaxBytes = int(bytes.size());
            ImGui::BeginHexEditor("##hexview", &hexState, ImGui::GetContentRegionAvail());
            ImGui::EndHexEditor();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
}

}  // namespace vsl::ui
