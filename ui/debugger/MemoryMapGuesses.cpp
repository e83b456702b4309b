/*
 * Lists likely bitmaps from the frame's bitplane-pointer writes, or from the current registers
 * when no writes were recorded. Both paths mask addresses to 2 MB and take the row width from the
 * display's fetch settings.
 */
#include "ui/debugger/MemoryMapGuesses.h"

#include "emulator/BitplaneFetch.h"

#include <array>

namespace vsl::ui {

int MemoryMapGuesses::Width(uint16_t bplcon0, uint16_t ddfstrt, uint16_t ddfstop)
{
    // A zero from the fetch calculation falls back to the nominal width of the resolution bits:
    // super-hires, hires, then lores.
    if (const int fetched = core::BitplaneFetch::Pixels(bplcon0, ddfstrt, ddfstop)) return fetched;
    if (bplcon0 & 0x40) return 1280;
    return (bplcon0 & 0x8000) ? 640 : 320;
}

std::vector<MemoryMapGuesses::GuessEntry>
MemoryMapGuesses::Compute(const std::vector<AmigaEmulator::BplptEvent>& events, const core::Custom* registers)
{
    std::vector<GuessEntry> guesses;
    if (!events.empty()) {
        std::array<std::vector<const AmigaEmulator::BplptEvent*>, 8> byPlane;
        for (const auto& e : events)
            if (e.plane <= 7 && e.pointer != 0) byPlane[e.plane].push_back(&e);
        for (size_t k = 0; k < byPlane.size(); ++k) {
            const auto& list = byPlane[k];
            for (size_t j = 0; j < list.size(); ++j) {
                const auto& e = *list[j];
                // The same pointer written twice on one line would give an entry that holds for no
                // lines.
                if (j > 0 && e.line == list[j - 1]->line && e.pointer == list[j - 1]->pointer) continue;
                GuessEntry g;
                g.plane = static_cast<int>(k) + 1;
                g.address = e.pointer & 0x1FFFFF;
                g.width = Width(e.bplcon0, e.ddfstrt, e.ddfstop);
                g.firstLine = e.line;
                g.endLine = j + 1 < list.size() ? list[j + 1]->line : 256;
                g.height = g.endLine - e.line > 0 ? g.endLine - e.line : 256 - e.line;
                g.enabled = static_cast<int>(k) < PlaneCount(e.bplcon0);
                guesses.push_back(g);
            }
        }
        return guesses;
    }
    if (!registers) return guesses;
    // The array holds 16-bit registers, so byte offsets are halved to index it.
    const auto& r = registers->regs;
    const uint16_t bplcon0 = r[0x100 / 2];
    const int width = Width(bplcon0, r[0x092 / 2], r[0x094 / 2]);
    // Bit 2 of BPLCON0 is interlace, which doubles the lines.
    const int height = (bplcon0 & 4) ? 512 : 256;
    for (int j = 0; j < PlaneCount(bplcon0) && j < 8; ++j) {
        // Each plane's pointer is a high word followed by a low word, four bytes a plane: plane 2
        // uses $0E4 and $0E6.
        const uint32_t address =
            ((static_cast<uint32_t>(r[(0x0E0 + 4 * j) / 2]) << 16) | r[(0x0E2 + 4 * j) / 2]) & 0x1FFFFF;
        if (address == 0) continue;
        guesses.push_back({j + 1, address, width, height, 0, height, true});
    }
    return guesses;
}

}  // namespace vsl::ui
