#include "ui/disk/BlockMapWindowView.h"

#include "ui/disk/BlockGridViewBase.h"

#include <string>

namespace vsl::ui {

BlockMapWindowView::BlockMapWindowView(const char* name, const char* identity, const char* icon, BlockGridViewBase& map)
    : View({name, identity, std::string(icon) + " " + map.GetWindowTitle(), "Disk", icon, ImVec2(560, 520)}), m_map(map)
{}

void BlockMapWindowView::DrawContents()
{
    m_map.DrawContents();
}

}  // namespace vsl::ui
