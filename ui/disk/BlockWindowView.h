#pragma once
// The "Block" window as one of the program's registered windows: the block editor's body inside
// the shared window frame (open flag, quiet restore, panel tab).
//
// Owned by the window registry; the editor it shows outlives it. UI thread only.

#include "ui/shell/View.h"

namespace vsl::ui {

class BlockEditorView;

class BlockWindowView : public View {
public:
    static constexpr const char* kIdentity = "Block";

    explicit BlockWindowView(BlockEditorView& editor);
    void DrawContents() override;

protected:
    ImGuiWindowFlags WindowFlags() const override;

private:
    BlockEditorView& m_editor;
};

}  // namespace vsl::ui
