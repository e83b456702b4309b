#pragma once
// The header text of a track column in the composed frame's grid: the track's name without the part
// up to its first dot, on one line when it fits the column, else split at an underscore into two
// lines (the last underscore among the characters that fit, or failing that the first one), so a
// long name still reads in a narrow column of a 4K film.
//
// Pure text: the caller measures with the font it draws in.

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class ZevrokVideoGridHeader {
public:
    // One or two lines. width: the room for text in the column; measure: a text's drawn width.
    static std::vector<std::string> Lines(const std::string& trackName, float width,
                                          const std::function<float(const std::string&)>& measure);
};

}  // namespace vsl::ui
