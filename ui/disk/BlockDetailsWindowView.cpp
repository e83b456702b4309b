#include "ui/disk/BlockDetailsWindowView.h"

#include "ui/disk/BlockEditorView.h"

namespace vsl::ui {

BlockDetailsWindowView::BlockDetailsWindowView(BlockEditorView& editor)
    : View({"Block Details", kIdentity, "\xef\x80\x8b Block Details", "Disk", "\xef\x80\x8b", ImVec2(640, 560)}),
      m_editor(editor)
{}

void BlockDetailsWindowView::DrawContents()
{
    m_editor.DrawDetailsContents();
    // A link clicked in the table is followed once the table is done.
    m_editor.FinishFrame();
}

}  // namespace vsl::ui
