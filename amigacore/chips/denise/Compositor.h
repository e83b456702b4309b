#pragma once
// The compose step: the colour indexes Denise produced for a frame, the palette as the frame began
// and every colour register write with its beam position, turned into the XRGB picture. Keeping the
// indexes lets a frame be composed again (with planes or colours masked) without running it again.

#include "amigacore/chips/denise/Denise.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::builtin {

class Compositor {
public:
    static constexpr int kLines = 313;
    static constexpr int kFirstLine = 26;  // the picture's first row shows this line
    static constexpr int kWidth = Denise::kWidth;
    static constexpr int kHeight = 576;

    Compositor();

    void StartFrame(const std::array<uint16_t, 32>& palette);
    uint8_t* Line(int line) { return &indexes_[static_cast<size_t>(line) * kWidth]; }
    void SetLineMode(int line, Denise::LineMode mode) { modes_[line] = mode; }
    // A colour register written while the beam was at this line and horizontal position.
    void ColourWritten(int line, int hpos, int index, uint16_t value);
    // Builds the picture rows of this frame's lines; an interlaced frame fills every other row.
    void Compose(uint32_t* picture, bool interlace, bool longFrame) const;

private:
    friend class MachineState;  // saves and restores the whole state
    struct ColourWrite {
        int line;
        int x;
        uint8_t index;
        uint16_t value;
    };
    std::vector<uint8_t> indexes_;
    std::array<uint8_t, kLines> modes_{};
    std::array<uint16_t, 32> startPalette_{};
    std::vector<ColourWrite> writes_;
};

}  // namespace vsl::builtin
