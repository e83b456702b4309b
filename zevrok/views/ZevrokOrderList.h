#pragma once
// The current song's order list as a strip of small cells, one per position with its pattern number,
// the current position lit and the positions that play the same pattern tinted; hovering a cell tells
// the position's pattern, time and the other positions of that pattern. The Music window and the
// capture composer's grid panel draw it.
//
// UI thread only, inside a window.

#include "zevrok/ZevrokCheck.h"

#include <string>

namespace vsl::ui::zev {

// Draws at the cursor, one line high across the width left, and reserves the space. row: the current
// played row, out of range for none. drawn, when given, gets a line for the label ("orderlist\t<label>")
// and one for each cell drawn ("ordercell\t<position>\t<pattern>\t<x>\t<y>\t<current|same|other>").
void DrawOrderList(const core::ZevrokCheck& check, int row, int fps, std::string* drawn = nullptr);

}  // namespace vsl::ui::zev
