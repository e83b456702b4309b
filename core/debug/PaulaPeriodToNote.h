#pragma once
// The musical note of a Paula channel's period, named as tracker programs name it (period 856 is C-1,
// each halving of the period an octave up), and how far the period lies from that note in cents.

#include <cstdint>
#include <string>

namespace vsl::core {

// "--" for periods below 2. cents (may be null) receives the deviation, -50 to +50.
std::string PaulaPeriodToNote(uint16_t period, int* cents);

}  // namespace vsl::core
