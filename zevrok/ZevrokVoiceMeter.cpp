#include "zevrok/ZevrokVoiceMeter.h"

#include <algorithm>

namespace vsl::core {

void ZevrokVoiceMeter::Advance(std::array<ZevrokVoiceMeter, 4>& meters, std::array<uint32_t, 4>& location,
                               const PaulaStateSnapshot& paula)
{
    // The core has the tap and recorded this frame's samples (it does while the Audio window or a
    // capture asks for them).
    const bool traced =
        paula.traceAvailable && std::any_of(paula.channels.begin(), paula.channels.end(),
                                            [](const PaulaChannelState& c) { return c.sampleCount > 0; });
    for (size_t v = 0; v < meters.size(); ++v) {
        const PaulaChannelState& voice = paula.channels[v];
        ZevrokVoiceMeter& meter = meters[v];
        meter.flash *= 0.7f;
        const bool started = voice.dmaOn && voice.volume != 0 && voice.location != location[v];
        location[v] = voice.location;
        if (traced) {
            // The core traces the voices' samples: the level is how loud the voice was.
            if (started) meter.flash = 1;
            meter.level = std::min(4 * voice.rms, 1.0f);
        } else if (voice.dmaOn) {
            if (started) meter.flash = 1;
            meter.level = float(std::min<uint16_t>(voice.volume, 64)) / 64.0f;
        } else {
            meter.level = 0;
        }
    }
}

}  // namespace vsl::core
