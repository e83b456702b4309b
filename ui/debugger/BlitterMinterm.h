#pragma once
// What the Blitter Minterm window explains and edits: the blitter's logic function (the minterm)
// with the channel enables and shifts of BLTCON0 and the mode bits of BLTCON1, decoded into fields
// that encode back to the same two words; the minterm as a Boolean expression; and the four preview
// pictures (the test patterns A, B and C and the D they combine into). No ImGui: the window draws
// these, tests read them.
//
// A truth-table row r (0-7) reads A = bit 2, B = bit 1, C = bit 0 of r; minterm bit r is D for that row.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class BlitterMinterm {
public:
    static constexpr int kPreviewSize = 64;  // each preview is 64 x 64 RGBA, rows top to bottom

    uint8_t minterm = 0xCA;
    bool useA = true, useB = true, useC = true, useD = true;
    bool autoChannels = true;  // derive useA..useC from the minterm
    bool syncToBlit = true;    // follow the blit selected elsewhere in the debugger
    int aShift = 0, bShift = 0;
    bool efe = false, ife = false, desc = false, lineMode = false;
    uint16_t otherBits = 0;  // BLTCON1's bits kept verbatim (area: AND $0FE5; line mode: AND $0FFF)
    bool texturesDirty = true;

    void ApplyBltcon(uint16_t bltcon0, uint16_t bltcon1);
    uint16_t Bltcon0() const;
    uint16_t Bltcon1() const;
    void SetMinterm(uint8_t value);
    void SetTruthBit(int row, bool value);
    // useD on; useA, useB, useC on where the minterm depends on that input.
    void SyncAutoChannels();
    // A link to a blit: exactly that blit's words, Auto off.
    void LoadFromBlit(uint16_t bltcon0, uint16_t bltcon1);
    // Following the selected blit; true when it changed anything (never while the window is closed
    // or Sync is off).
    bool SyncToBlit(uint16_t bltcon0, uint16_t bltcon1, bool windowOpen);

    // "0", "1", or a sum of products such as "B·C + !A·C + A·B" (a cover, not always a minimal one).
    static std::string Expression(uint8_t minterm);
    // The previews A, B, C, D as RGBA bytes; the same settings always give the same pictures.
    std::array<std::vector<uint8_t>, 4> MakePreviews() const;
};

}  // namespace vsl::ui
