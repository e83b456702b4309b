#include "ui/disk/FlagMapView.h"

#include "ui/shell/ColorManager.h"

#include <fmt/format.h>

namespace vsl::ui {

namespace {

constexpr uint32_t kFlagOutOfRange = 0xFF404040;

std::function<uint32_t()> Fixed(uint32_t color)
{
    return [color] { return color; };
}

std::function<uint32_t()> Named(const char* name)
{
    return [name] { return ColorManager::Instance().GetBlockColor(name); };
}

}  // namespace

FlagMapView::Settings FlagMapView::NdosMap()
{
    return {"NDOS Map",
            "No volume mounted.",
            {"Free (All 0s)", "Empty (00)", Named("NDOS_Empty")},
            {"Used (Data)", "Used (Data)", Named("NDOS_Used")},
            true};
}

FlagMapView::Settings FlagMapView::DiskBitmap()
{
    return {"Disk Bitmap",
            "No volume mounted or bitmap unavailable.",
            {"Used", "Used", Named("Bitmap_Used")},
            {"Free", "Free", Named("Bitmap_Free")},
            false};
}

FlagMapView::Settings FlagMapView::ChangeMap()
{
    return {"Change Map",
            "No volume mounted.",
            {"Modified", "Modified", Fixed(kModifiedColor)},
            {"Unchanged", "Unchanged", Fixed(kUnchangedColor)},
            false};
}

FlagMapView::FlagMapView(Settings settings) : m_settings(std::move(settings))
{}

void FlagMapView::SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags)
{
    diskInfo = info;
    m_flags = blockFlags;
    ResetCommonState();
}

uint32_t FlagMapView::GetBlockColor(uint32_t block) const
{
    if (block >= m_flags.size()) return kFlagOutOfRange;
    return (m_flags[block] ? m_settings.set : m_settings.clear).color();
}

std::string FlagMapView::GetBlockStatusText(uint32_t block) const
{
    if (block >= m_flags.size()) return "Status: Unknown";
    return fmt::format("Status: {}", (m_flags[block] ? m_settings.set : m_settings.clear).status);
}

std::vector<BlockGridViewBase::LegendItem> FlagMapView::GetLegendItems() const
{
    const LegendItem set{m_settings.set.legend, m_settings.set.color()};
    const LegendItem clear{m_settings.clear.legend, m_settings.clear.color()};
    if (m_settings.setFirstInLegend) return {set, clear};
    return {clear, set};
}

}  // namespace vsl::ui
