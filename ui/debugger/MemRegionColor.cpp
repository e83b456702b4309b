#include "ui/debugger/MemRegionColor.h"

#include <array>

namespace vsl::ui {

ImU32 GetMemRegionColor(int index)
{
    static constexpr std::array<ImU32, 10> kColors = {0xFFDCC800, 0xFF6EDC50, 0xFFFF8C50, 0xFF3CDCDC, 0xFF32A0FF,
                                                      0xFFE650BE, 0xFFFFC832, 0xFF32C8FF, 0xFFAAFF46, 0xFFFF64D2};
    if (index < 0) return 0xB4646464;
    return kColors[size_t(index) % kColors.size()];
}

}  // namespace vsl::ui
