#pragma once
// The window in which one file of a document is read and, where its document allows, edited and
// saved back: a "Text" tab (our text editor over the file decoded as Amiga Latin-1) and a "Hex" tab
// (read-only, the shared hex widget). It opens on the tab that suits the content. Text is converted without loss, line ends
// are kept, and a binary file is never saved from the text tab: its text is read-only. The viewer
// does no file access itself; the launcher gives it the content, the file's entry number, parent
// and name, and a save callback that writes into the document.
//
// UI thread only.

#include "core/disk/content/AmigaTextCodec.h"
#include "ui/shell/View.h"
#include "ui/viewers/TextEditorWidget.h"
#include "ui/widgets/HexEditor.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ImFont;

namespace vsl::ui {

class FileViewer : public View {
public:
    // Writes the file back; returns its entry number afterwards, 0 when nothing was saved (the
    // callback's owner has reported why).
    using SaveCallback = std::function<uint32_t(uint32_t entry, uint32_t parent, const std::string& name,
                                                const std::vector<uint8_t>& data)>;

    // `title` is the window's visible label; each viewer has an identity of its own.
    explicit FileViewer(const std::string& title = "File Viewer");

    void SetContent(const std::string& text);
    void SetContent(const std::vector<uint8_t>& data);
    void SetFileMetadata(uint32_t entry, uint32_t parent, const std::string& name);
    void SetOnSaveCallback(SaveCallback callback) { onSave = std::move(callback); }

    void AddFont(const std::string& name, ImFont* font);
    void ClearFonts();
    void SetCurrentFont(const std::string& name);
    std::string GetCurrentFontName() const;

    // Opens the window on the tab that suits the content.
    void Open();
    // The window for one frame; a close with unsaved changes turns into the "Unsaved Changes"
    // question instead.
    void DrawViewer();
    void DrawContents() override;

    bool IsBinary() const { return isBinary; }
    bool IsEditable() const { return !editor.Buffer().IsReadOnly(); }
    bool IsUnsaved() const { return IsEditable() && editor.Buffer().IsModified(); }
    bool CanSave() const { return IsEditable() && static_cast<bool>(onSave); }
    // Encodes the text and calls the save callback; false when the text cannot be stored (the
    // sentence is kept for the window) or the callback saved nothing.
    bool Save();
    const std::string& LastError() const { return saveError; }
    uint32_t Entry() const { return headerBlock; }
    TextEditBuffer& Text() { return editor.Buffer(); }
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    bool ShowingUnsavedPrompt() const { return promptOpen; }
    // Which tab the next draw selects ("Text" or "Hex"); empty once chosen.
    const char* PendingTab() const { return selectTabOnDraw ? (isBinary ? "Hex" : "Text") : ""; }

    // What the close button and File > Close do: closes, or asks first when there are changes.
    void RequestClose();
    // The three answers of the "Unsaved Changes" question.
    void AnswerSave();
    void AnswerDontSave();
    void AnswerCancel();

protected:
    ImGuiWindowFlags WindowFlags() const override;

private:
    void DrawMenus();
    void DrawPrompt();

    std::vector<uint8_t> bytes;
    core::LineEnding lineEnding = core::LineEnding::Lf;
    bool isBinary = false;
    bool selectTabOnDraw = false;
    TextEditorWidget editor;
    uint32_t headerBlock = 0;
    uint32_t parentBlock = 0;
    std::string fileName;
    bool showUnsavedPrompt = false;
    bool promptOpen = false;
    SaveCallback onSave;
    std::vector<ImFont*> fonts;
    std::vector<std::string> fontNames;
    int currentFont = 0;
    bool discarding = false;
    bool hasMetadata = false;
    ImGuiHexEditorState hexState;
    std::string saveError;
};

}  // namespace vsl::ui
