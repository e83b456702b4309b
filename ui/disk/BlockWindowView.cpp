#include "ui/disk/BlockWindowView.h"

#include "ui/disk/BlockEditorView.h"

namespace vsl::ui {

BlockWindowView::BlockWindowView(BlockEditorView& editor)
    : View({"Block", kIdentity, "\xef\x80\x8a Block", "Disk", "\xef\x80\x8a", ImVec2(720, 560)}), m_editor(editor)
{}

void BlockWindowView::DrawContents()
{
    m_editor.DrawBlockWindowContents();
}

ImGuiWindowFlags BlockWindowView::WindowFlags() const
{
    return m_editor.BlockWindowFlags();
}

}  // namespace vsl::ui
