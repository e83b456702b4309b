/*
 * Keeps the voice mask and the solo state consistent; voices outside 0 to 3 are ignored.
 */
#include "ui/debugger/AudioChannelMask.h"

namespace vsl::ui {

void AudioChannelMask::Toggle(int voice)
{
    if (voice < 0 || voice > 3) return;
    m_solo = -1;
    m_mask ^= 1 << voice;
}

void AudioChannelMask::Solo(int voice)
{
    if (voice < 0 || voice > 3) return;
    if (voice == m_solo) {
        m_solo = -1;
        m_mask = m_saved;
        return;
    }
    // Saved only on entering solo, so moving from voice to voice keeps the original mask.
    if (m_solo < 0) m_saved = m_mask;
    m_mask = 1 << voice;
    m_solo = voice;
}

void AudioChannelMask::Set(int mask)
{
    m_solo = -1;
    m_mask = mask & kAll;
}

}  // namespace vsl::ui
