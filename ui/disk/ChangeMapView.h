#pragma once
// The "Change Map": which blocks were written since the image was loaded or last saved.
//
// UI thread only.

#include "ui/disk/BlockGridViewBase.h"

#include <vector>

namespace vsl::ui {

class ChangeMapView : public BlockGridViewBase {
public:
    ChangeMapView();
    const char* GetWindowTitle() const override { return "Change Map"; }
    const char* GetEmptyMessage() const override { return "No volume mounted."; }
    bool HasData() const override { return !flags.empty(); }
    uint32_t GetBlockColor(uint32_t block) const override;
    std::string GetBlockStatusText(uint32_t block) const override;
    std::vector<LegendItem> GetLegendItems() const override;

    // One flag per block (true: written since load or the last save); the previous selection, highlights and current block go.
    void SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags);

    static constexpr uint32_t kModifiedColor = 0xFF3264FF;
    static constexpr uint32_t kUnchangedColor = 0xFF3C3C3C;

private:
    std::vector<bool> flags;
};

}  // namespace vsl::ui
