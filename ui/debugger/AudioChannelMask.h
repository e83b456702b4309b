#pragma once
// Which of Paula's four voices are heard: a mask with one bit per voice, toggled one voice at a time,
// or soloed (one voice alone; soloing it again brings back the mask from before the solo). The Audio
// Channels window drives it and hands the mask to the emulator. No ImGui.
//
// UI thread only.

namespace vsl::ui {

class AudioChannelMask {
public:
    static constexpr int kAll = 15;

    explicit AudioChannelMask(int mask = kAll) : m_mask(mask & kAll) {}

    int Mask() const { return m_mask; }
    int SoloVoice() const { return m_solo; }
    bool Audible(int voice) const { return (m_mask >> voice) & 1; }

    // Mutes or unmutes one voice; ends a solo.
    void Toggle(int voice);
    // Solos a voice; soloing the solo voice again restores the mask from before the first solo.
    void Solo(int voice);
    // All voices (15) or none (0); ends a solo.
    void Set(int mask);

private:
    int m_mask = kAll;
    int m_saved = kAll;
    int m_solo = -1;
};

}  // namespace vsl::ui
