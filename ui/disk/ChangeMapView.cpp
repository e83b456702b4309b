#include "ui/disk/ChangeMapView.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace {
constexpr uint32_t kOutOfRange = 0xFF404040;
}

ChangeMapView::ChangeMapView() = default;

void ChangeMapView::SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags)
{
    diskInfo = info;
    flags = blockFlags;
    ResetCommonState();
}

uint32_t ChangeMapView::GetBlockColor(uint32_t block) const
{
    if (block >= flags.size()) return kOutOfRange;
    return flags[block] ? kModifiedColor : kUnchangedColor;
}

std::string ChangeMapView::GetBlockStatusText(uint32_t block) const
{
    if (block >= flags.size()) return "Status: Unknown";
    return fmt::format("Status: {}", flags[block] ? "Modified" : "Unchanged");
}

std::vector<BlockGridViewBase::LegendItem> ChangeMapView::GetLegendItems() const
{
    return {{"Unchanged", kUnchangedColor}, {"Modified", kModifiedColor}};
}

}  // namespace vsl::ui
