#pragma once
// The "Disk Bitmap": which blocks the volume's allocation bitmap marks used.
//
// UI thread only.

#include "ui/disk/BlockGridViewBase.h"

#include <vector>

namespace vsl::ui {

class BitmapView : public BlockGridViewBase {
public:
    BitmapView();
    const char* GetWindowTitle() const override { return "Disk Bitmap"; }
    const char* GetEmptyMessage() const override { return "No volume mounted or bitmap unavailable."; }
    bool HasData() const override { return !flags.empty(); }
    uint32_t GetBlockColor(uint32_t block) const override;
    std::string GetBlockStatusText(uint32_t block) const override;
    std::vector<LegendItem> GetLegendItems() const override;

    // One flag per block (true: the volume's bitmap marks it used); the previous selection, highlights and current block go.
    void SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags);

private:
    std::vector<bool> flags;
};

}  // namespace vsl::ui
