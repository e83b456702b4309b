#pragma once
// Measuring the core's sound with Debian's sox: the 44.1 kHz stereo frames written to a WAV file,
// sox's statistics of one side, and the strongest line of its spectrum.

#include "tests/amigacore/CommandOutput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::testing {

bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo);

// sox's "stat" report of channel 1 (left) or 2 (right), after the given effects (e.g. "trim 0 1").
std::string SoxStat(const std::string& wav, int channel, const std::string& effects = {});

// A value of the report ("Length (seconds)", "Maximum amplitude", ...); -1 when it is missing.
double SoxField(const std::string& report, const std::string& name);

// The frequency of the strongest bin of sox's spectrum (bins of 44100 / 4096 = 10.8 Hz) of one
// channel after the effects; -1 when sox gives none.
double SoxPeakFrequency(const std::string& wav, int channel, const std::string& effects = {});

}  // namespace vsl::testing
