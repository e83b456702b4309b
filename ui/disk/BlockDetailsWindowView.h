#pragma once
// The "Block Details" window as one of the program's registered windows: the structure table of
// the block the "Block" window shows.
//
// Owned by the window registry; the editor it shows outlives it. UI thread only.

#include "ui/shell/View.h"

namespace vsl::ui {

class BlockEditorView;

class BlockDetailsWindowView : public View {
public:
    static constexpr const char* kIdentity = "Block Details";

    explicit BlockDetailsWindowView(BlockEditorView& editor);
    void DrawContents() override;

private:
    BlockEditorView& m_editor;
};

}  // namespace vsl::ui
