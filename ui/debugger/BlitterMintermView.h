#pragma once
// The "Blitter Minterm" window: BLTCON0 and BLTCON1 explained and edited. The minterm as a truth
// table, as a Boolean expression and as pictures (three test patterns combined into D), every field
// editable and either word typed in hexadecimal, a row of common operations, and, with Sync on, the
// words of the blit selected elsewhere in the debugger. The fields and pictures are BlitterMinterm's.
//
// UI thread only, with the OpenGL context current.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BlitProfiler.h"
#include "ui/debugger/BlitterMinterm.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

class TextureManager;

class BlitterMintermView : public View {
public:
    static constexpr const char* kName = "Blitter Minterm";
    static constexpr const char* kIdentity = "Blitter Minterm";

    explicit BlitterMintermView(TextureManager* textures);
    ~BlitterMintermView() override;
    BlitterMintermView(const BlitterMintermView&) = delete;
    BlitterMintermView& operator=(const BlitterMintermView&) = delete;

    void DrawContents() override;

    // A minterm link: opens the window on exactly that blit's words.
    void LoadFromBlit(uint16_t bltcon0, uint16_t bltcon1);
    // The selected blit changed; followed only while the window is open with Sync on.
    void SyncToBlit(uint16_t bltcon0, uint16_t bltcon1);
    // Follows the blit at every beam position the debugger's windows choose, and the blit one of them
    // highlights, among the profiler's records (both outlive the window's use of them).
    void FollowBeamPositions(core::BeamPositionService& beam, const core::BlitProfiler& profiler);
    void ReleaseTextures();

    BlitterMinterm& Fields() { return m_fields; }
    // "bltcon0 XXXX", "bltcon1 XXXX", "minterm $XX", "expression TEXT", "channels ABCD" (a "-" for each
    // channel off), "auto 0|1", "sync 0|1", "line 0|1", "textures N" (previews made), and the centres
    // "preset NAME x y", "truth R x y" (row R's D box), "field bltcon0|bltcon1 x y".
    std::string Describe() const;

private:
    void DrawChannels();
    void DrawTruthTable();
    void DrawCanvases();
    void DrawSummary();
    void DrawPresets();
    void DrawBltcon();
    void RebuildTextures();
    void ReleaseRetired();
    void Place(const std::string& what);

    TextureManager* m_textures;
    BlitterMinterm m_fields;
    std::array<unsigned int, 4> m_texture{};
    std::vector<unsigned int> m_retired;
    std::array<char, 8> m_bltcon0Text{}, m_bltcon1Text{};
    std::array<bool, 2> m_editing{};
    std::map<std::string, std::array<int, 2>> m_places;
};

}  // namespace vsl::ui
