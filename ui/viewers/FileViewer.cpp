#include "ui/viewers/FileViewer.h"

#include "ui/viewers/HexView.h"

#include <imgui.h>

namespace vsl::ui {

FileViewer::FileViewer()
{
    editor.Buffer().SetReadOnly(true);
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
    isOpen = true;
    selectTabOnDraw = true;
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
        isOpen = false;
    }
}

void FileViewer::AnswerSave()
{
    promptOpen = false;
    if (onSave && Save()) {
        isOpen = false;
    }
}

void FileViewer::AnswerDontSave()
{
    promptOpen = false;
    isOpen = false;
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

void FileViewer::Draw()
{
    if (!isOpen) {
        return;
    }
    const float scale = ImGui::GetFontSize() / 16.0f;
    ImGui::SetNextWindowSize(ImVec2(600 * scale, 400 * scale), ImGuiCond_FirstUseEver);
    ImGuiWindowFlags flags = ImGuiWindowFlags_MenuBar;
    if (IsUnsaved()) flags |= ImGuiWindowFlags_UnsavedDocument;
    bool keepOpen = true;
    if (!ImGui::Begin(title.c_str(), &keepOpen, flags)) {
        ImGui::End();
        if (!keepOpen) RequestClose();
        return;
    }
    if (!keepOpen) RequestClose();
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::GetIO().KeyCtrl) {
        // Key indices are the window back end's (GLFW) codes; ImGui names no S or W key of its own.
        constexpr int kKeyS = 83;
        constexpr int kKeyW = 87;
        if (ImGui::IsKeyPressed(kKeyS, false) && CanSave()) Save();
        if (ImGui::IsKeyPressed(kKeyW, false)) RequestClose();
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
            ImFont* font = currentFont >= 0 && size_t(currentFont) < fonts.size() ? fonts[size_t(currentFont)] : nullptr;
            if (font != nullptr) ImGui::PushFont(font);
            editor.Draw("TextEditor", ImVec2(0, 0));
            if (font != nullptr) ImGui::PopFont();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Hex", nullptr, hexFlags)) {
            HexView::Draw("##hexview", bytes);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

}  // namespace vsl::ui
