#include "ui/disk/BlockMapView.h"

#include "ui/shell/ColorManager.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace {
constexpr uint32_t kOutOfRange = 0xFF404040;
}

BlockMapView::BlockMapView()
{
    LoadColors();
}

void BlockMapView::LoadColors()
{
    blockColors = ColorManager::Instance().GetBlockColors();
}

void BlockMapView::SetData(const core::DiskInfo& info, const std::vector<std::string>& typeLabels)
{
    diskInfo = info;
    labels = typeLabels;
    ResetCommonState();
}

uint32_t BlockMapView::GetBlockColor(uint32_t block) const
{
    if (block >= labels.size()) return kOutOfRange;
    return ColorManager::Instance().GetBlockColor(labels[block]);
}

std::string BlockMapView::GetBlockStatusText(uint32_t block) const
{
    return fmt::format("Type: {}", block < labels.size() ? labels[block] : std::string("Unknown"));
}

std::vector<BlockGridViewBase::LegendItem> BlockMapView::GetLegendItems() const
{
    static const char* const kOrder[] = {"Free",     "T_DATA",     "T_HEADER",    "T_LIST",   "T_DIRC",
                                         "ST_ROOT",  "ST_USERDIR", "ST_FILE",     "ST_LFILE", "ST_LDIR",
                                         "ST_LSOFT", "BootBlock",  "BitmapBlock", "Bad",      "Unknown"};
    std::vector<LegendItem> items;
    for (const char* label : kOrder) {
        const auto found = blockColors.find(label);
        if (found != blockColors.end()) items.push_back({label, found->second});
    }
    return items;
}

void BlockMapView::DrawAdditionalTooltipInfo(uint32_t /*block*/)
{}

}  // namespace vsl::ui
