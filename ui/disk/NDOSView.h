#pragma once
// The "NDOS Map": which blocks hold only zero bytes. Needs no file system, so it also maps non-DOS disks.
//
// UI thread only.

#include "ui/disk/BlockGridViewBase.h"

#include <vector>

namespace vsl::ui {

class NDOSView : public BlockGridViewBase {
public:
    NDOSView();
    const char* GetWindowTitle() const override { return "NDOS Map"; }
    const char* GetEmptyMessage() const override { return "No volume mounted."; }
    bool HasData() const override { return !flags.empty(); }
    uint32_t GetBlockColor(uint32_t block) const override;
    std::string GetBlockStatusText(uint32_t block) const override;
    std::vector<LegendItem> GetLegendItems() const override;

    // One flag per block (true: the block holds only zero bytes); the previous selection, highlights and current block go.
    void SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags);

private:
    std::vector<bool> flags;
    uint32_t emptyColor = 0;
    uint32_t usedColor = 0;
};

}  // namespace vsl::ui
