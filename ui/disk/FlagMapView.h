#pragma once
// A block map with one flag per block, drawn in two colours: the "NDOS Map" (blocks holding only
// zero bytes; needs no file system, so it also maps non-DOS disks), the "Disk Bitmap" (blocks the
// volume's allocation bitmap marks used) and the "Change Map" (blocks written since the image was
// loaded or last saved). The three differ only in their settings.
//
// UI thread only.

#include "ui/disk/BlockGridViewBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class FlagMapView : public BlockGridViewBase {
public:
    // How a block with its flag set (or clear) looks: the legend's label, the status text's word,
    // and its colour (asked each time, so a colour scheme change shows at once).
    struct Look {
        const char* legend = "";
        const char* status = "";
        std::function<uint32_t()> color;
    };
    struct Settings {
        const char* title = "";
        const char* emptyMessage = "";
        Look set;
        Look clear;
        bool setFirstInLegend = false;
    };

    // The three maps of the program.
    static Settings NdosMap();
    static Settings DiskBitmap();
    static Settings ChangeMap();

    static constexpr uint32_t kModifiedColor = 0xFF3264FF;
    static constexpr uint32_t kUnchangedColor = 0xFF3C3C3C;

    explicit FlagMapView(Settings settings);

    const char* GetWindowTitle() const override { return m_settings.title; }
    const char* GetEmptyMessage() const override { return m_settings.emptyMessage; }
    bool HasData() const override { return !m_flags.empty(); }
    uint32_t GetBlockColor(uint32_t block) const override;
    std::string GetBlockStatusText(uint32_t block) const override;
    std::vector<LegendItem> GetLegendItems() const override;

    // One flag per block; the previous selection, highlights and current block go.
    void SetData(const core::DiskInfo& info, const std::vector<bool>& blockFlags);

private:
    Settings m_settings;
    std::vector<bool> m_flags;
};

}  // namespace vsl::ui
