#pragma once
// The tracker's Memory window: the demo engine's own memory map as the running program keeps it -
// the table's fill and health, one bar per memory region with every allocation, free piece and
// untracked block in place, a legend of the owners and a sortable table of the allocations. The
// contents without the table also form a panel of a composed capture.
//
// The map is read afresh every frame through the session's memory hook; the window keeps only its
// selection. UI thread only.

#include "ui/shell/View.h"
#include "zevrok/ZevrokSession.h"

#include <cstdint>
#include <string>

namespace vsl::ui {

class ZevrokMemoryView : public View {
public:
    static constexpr const char* kName = "Zevrok Memory";
    static constexpr const char* kIdentity = "ZevrokMemory";

    explicit ZevrokMemoryView(core::ZevrokSession* session);

    void DrawContents() override;
    // The contents at the cursor of the current window; the table only when asked for.
    void DrawContents(bool table);

    uint32_t SelectedAddress() const { return m_selectedAddress; }
    // For checking from outside: the window ("window\tx\ty\tw\th"), the header ("table\tcount\tcapacity"),
    // each region ("region\tChip|Fast\tx\ty\tw\tsegments\toverlaps"), each program of the legend
    // ("legend\tname\tRRGGBB") and each table row ("row\tname\taddress\tsize\tkind\tprogram\tRRGGBB").
    std::string Describe() const { return IsOpen() ? m_lastDrawn : std::string(); }

private:
    core::ZevrokSession* m_session;
    uint32_t m_selectedAddress = 0;
    uint32_t m_hoveredAddress = 0;
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
