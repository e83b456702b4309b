#pragma once
// Puts a picture on the X11 clipboard as "image/png". The clipboard needs an owner that answers
// paste requests for as long as the picture stays there; xclip (a child process) is that owner:
// it reads the PNG from its input, then serves the selection in the background until another
// program takes the clipboard.
//
// Threading: any thread; blocks for at most a few seconds (xclip's start and read).

#include <cstdint>
#include <string>

namespace vsl::core {

// pixels: 3 bytes each, red, green, blue, rows top to bottom, no padding. On failure error holds
// the reason ("no image to copy", xclip missing or refused).
bool CopyImageToClipboard(const uint8_t* pixels, int width, int height, std::string& error);

// Test seam: the program run instead of "xclip" (empty: "xclip").
void SetClipboardProgram(const std::string& program);

}  // namespace vsl::core
