#pragma once
// The "Block Type Map": every block coloured by its AmigaDOS block type label.
//
// UI thread only.

#include "ui/disk/BlockGridViewBase.h"

#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

class BlockMapView : public BlockGridViewBase {
public:
    BlockMapView();
    const char* GetWindowTitle() const override { return "Block Type Map"; }
    const char* GetEmptyMessage() const override { return "No volume mounted."; }
    bool HasData() const override { return !labels.empty(); }
    uint32_t GetBlockColor(uint32_t block) const override;
    std::string GetBlockStatusText(uint32_t block) const override;
    std::vector<LegendItem> GetLegendItems() const override;
    void DrawAdditionalTooltipInfo(uint32_t block) override;

    // One type label per block; the previous selection, highlights and current block go.
    void SetData(const core::DiskInfo& info, const std::vector<std::string>& typeLabels);

private:
    // The key lists only the types the colour table knew when the map was made.
    void LoadColors();

    std::vector<std::string> labels;
    std::map<std::string, uint32_t> blockColors;
};

}  // namespace vsl::ui
