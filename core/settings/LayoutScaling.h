#pragma once
// Pure text operations on a stored window layout (ImGui ini text plus the program's main-area line
// "DockSpace ID=0x00000000 Pos=x,y Size=w,h"), used to move a layout saved on one screen to another.

#include <string>
#include <string_view>

namespace vsl::core {

// A copy of ini with every "Pos=x,y", "Size=w,h" and "SizeRef=w,h" value scaled (rounded half away
// from zero; sizes at least 1). A key counts only at the start of the text or after a space or a line
// feed, and only a value of two plain decimal integers is changed; every other byte is copied.
std::string ScaleImGuiIni(std::string_view ini, float scaleX, float scaleY);

// The largest "DockSpace" line's position and size. False, with the outputs untouched, when no such
// line with a positive area exists.
bool FindMainDockSpace(std::string_view ini, float& posX, float& posY, float& sizeX, float& sizeY);

// The factors that carry a layout to a window of the given size: the window's size over the far
// corner of the text's main area. False, with the outputs untouched, when the text has no main area
// or the size is not positive.
bool WindowScaleFactors(std::string_view ini, float windowWidth, float windowHeight, float& scaleX, float& scaleY);

// The main-area line in the form FindMainDockSpace reads (no line end).
std::string MainAreaIniLine(int posX, int posY, int width, int height);

}  // namespace vsl::core
