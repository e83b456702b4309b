/*
 * Takes twelve times the base-2 logarithm of 856 / period, rounds it to the nearest semitone and
 * splits that into name and octave.
 */
#include "core/debug/PaulaPeriodToNote.h"

#include <cmath>

namespace vsl::core {

std::string PaulaPeriodToNote(uint16_t period, int* cents)
{
    if (cents) *cents = 0;
    if (period < 2) return "--";
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double semitones = 12.0 * std::log2(856.0 / period);
    const long n = std::lround(semitones);
    if (cents) *cents = static_cast<int>(std::lround((semitones - static_cast<double>(n)) * 100.0));
    // Periods above 856 make n negative: 907 gives -1, folded to 11, "B-0".
    const long name = ((n % 12) + 12) % 12;
    const long octave = static_cast<long>(std::floor(static_cast<double>(n) / 12.0)) + 1;
    std::string text = kNames[name];
    if (text.size() == 1) text += "-";
    return text + std::to_string(octave);
}

}  // namespace vsl::core
