#include "ui/disk/NDOSView.h"

#include "ui/shell/ColorManager.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace {
constexpr uint32_t kOutOfRange = 0xFF404040;
}

NDOSView::NDOSView()
{
    emptyColor = ColorManager::Instance().GetBlockColor("NDOS_Empty");
    usedColor = ColorManager::Instance().GetBlockColor("NDOS_Used");
}

void NDOSView::SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags)
{
    diskInfo = info;
    flags = blockFlags;
    ResetCommonState();
}

uint32_t NDOSView::GetBlockColor(uint32_t block) const
{
    if (block >= flags.size()) return kOutOfRange;
    return flags[block] ? emptyColor : usedColor;
}

std::string NDOSView::GetBlockStatusText(uint32_t block) const
{
    if (block >= flags.size()) return "Status: Unknown";
    return fmt::format("Status: {}", flags[block] ? "Empty (00)" : "Used (Data)");
}

std::vector<BlockGridViewBase::LegendItem> NDOSView::GetLegendItems() const
{
    return {{"Free (All 0s)", emptyColor}, {"Used (Data)", usedColor}};
}

}  // namespace vsl::ui
