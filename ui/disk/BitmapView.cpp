#include "ui/disk/BitmapView.h"

#include "ui/shell/ColorManager.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace {
constexpr uint32_t kOutOfRange = 0xFF404040;
}

BitmapView::BitmapView() = default;

void BitmapView::SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags)
{
    diskInfo = info;
    flags = blockFlags;
    ResetCommonState();
}

uint32_t BitmapView::GetBlockColor(uint32_t block) const
{
    if (block >= flags.size()) return kOutOfRange;
    return ColorManager::Instance().GetBlockColor(flags[block] ? "Bitmap_Used" : "Bitmap_Free");
}

std::string BitmapView::GetBlockStatusText(uint32_t block) const
{
    if (block >= flags.size()) return "Status: Unknown";
    return fmt::format("Status: {}", flags[block] ? "Used" : "Free");
}

std::vector<BlockGridViewBase::LegendItem> BitmapView::GetLegendItems() const
{
    const ColorManager& colors = ColorManager::Instance();
    return {{"Free", colors.GetBlockColor("Bitmap_Free")}, {"Used", colors.GetBlockColor("Bitmap_Used")}};
}

}  // namespace vsl::ui
