#pragma once
// The Memory Map window's strip of the whole address space: one band per memory region (its height
// following the region's size, within limits) and a dark red band for each gap before a region,
// shaded row by row by the bytes inside, with the mappings between strip height and address that
// clicks, drags and the frame of the shown part use. No ImGui.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class MemoryMapStrip {
public:
    static constexpr int kWidth = 128;
    static constexpr float kGapHeight = 18.0f, kMinBand = 24.0f, kMaxBand = 220.0f;

    struct Segment {
        bool gap = false;
        int region = -1;              // index into the regions; -1 for a gap
        uint32_t start = 0, end = 0;  // end exclusive
        float top = 0.0f, bottom = 0.0f;
        int firstRow = 0, rowCount = 0;
    };

    // The bands for a strip height pixels tall painted in rows pixel rows.
    void Layout(const std::vector<AmigaEmulator::MemoryRegion>& regions, float height, int rows);
    // kWidth x rows RGBA pixels; colourOf gives a region's colour (red in the lowest byte).
    std::vector<uint8_t> Render(const std::vector<AmigaEmulator::MemoryRegion>& regions,
                                const std::function<uint32_t(int)>& colourOf) const;
    // The strip height of an address; false when no band holds it.
    bool AddressToY(uint32_t address, float& y) const;
    uint32_t YToAddress(float y) const;
    // "void START-END" for a gap, else the region's name up to its first "(" and the start.
    std::string Label(const Segment& segment, const std::vector<AmigaEmulator::MemoryRegion>& regions) const;
    // A region's name cut before its first "(", without the blanks in front of the cut.
    static std::string ShortName(std::string name);

    const std::vector<Segment>& Segments() const { return m_segments; }
    int Rows() const { return m_rows; }

private:
    std::vector<Segment> m_segments;
    int m_rows = 0;
};

}  // namespace vsl::ui
