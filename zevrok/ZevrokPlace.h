#pragma once
// Places in the song as the tracker grid labels its rows ("05:10", "05:10.1" for a second pass,
// "L1:00" in the song's lead, "1 05:10" with the song), read back from what a user or a tool typed,
// and Amiga periods as tracker note names.
//
// Threading: free functions without state.

#include "zevrok/ZevrokCheck.h"

#include <cstdint>
#include <string>

namespace vsl::core {

std::string ZevrokPlaceLabel(const ZevrokRow& row, bool withSong);
// song may be null and is left alone when the text names none; on false nothing is written.
bool ZevrokParsePlace(const std::string& text, int* song, int* pos, int* row, int* pass);
// "---" for 0, else the nearest note of octaves 1 to 3 ("C-1" .. "B-3").
std::string ZevrokNoteName(uint16_t period);

}  // namespace vsl::core
