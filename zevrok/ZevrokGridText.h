#pragma once
// The short texts the tracker's windows show for raw numbers: a track's value as the user reads it,
// one channel of a played module row in the classic tracker form ("C-3 05 A0F"), a song time
// ("01:00.00"), the typed and clipboard forms of a key's value and their readers, and the tooltip of
// a song position.
//
// Threading: free functions without state; no locale is consulted.

#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokPack.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui::zev {

// A stored 32-bit value by the track's type: fix with three decimals, colours "#RRGGBBAA", names of
// index, ptr and event values where the track has one, decimal otherwise.
std::string FormatValue(const core::ZevrokTrackInfo& track, int32_t value);
// Sample, period, command, parameter of one channel.
std::string Cell(const std::array<uint16_t, 4>& cell);
std::string SongTime(uint32_t frames, int fps);

// A document value as the grid writes it into a cell edit and onto the clipboard.
std::string ValueText(const core::ZevrokTrackInfo& track, double value);
// A whole typed or pasted word for the track; false with the reason in error.
bool ParseValue(const core::ZevrokTrackInfo& track, const std::string& text, double* value, std::string* error);
// "#RRGGBBAA" or "#RRGGBB", the number sign optional.
bool ParseTypedColour(const char* text, uint32_t* colour);
std::vector<std::string> Words(const std::string& text);

std::string PositionTip(const core::ZevrokCheck& check, uint64_t song, int position, int fps);

// The mark written after a key's value for its interpolation (0 step, 1 linear, 2 smooth, 3 ramp):
// "/", "~", "^", and a blank for step and any other number.
const char* InterpMark(int interp);
// The tooltip of a cell whose key differs from the document as saved: kind 0 keyed, 1 changed,
// 2 removed; the saved value and interpolation (by name; an unknown name is taken as step) are
// written as the cell wrote them.
std::string ChangeTip(const core::ZevrokTrackInfo& track, int kind, double savedValue, const std::string& savedInterp);

}  // namespace vsl::ui::zev
