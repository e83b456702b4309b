#pragma once
// Fills the console host record's frame-history members (HISTORY, REWIND, GOTO, DIFF, LOOP) as
// forwards to the program's frame timeline; a null timeline leaves them empty.
//
// UI thread only.

#include "console/ArHost.h"

namespace vsl::core {
class FrameTimeline;
}

namespace vsl::ui {

void WireConsoleFrameHistoryHooks(core::ArHost& host, core::FrameTimeline* timeline);

}  // namespace vsl::ui
