#pragma once
// The display name and author a transition fragment file gives itself in its leading comment lines:
//
//   // name: Iris
//   // original author: Someone
//   #version 330 core
//
// The header ends at the first non-empty line that is not a comment, so it must come before the
// "#version" line.

#include <string>
#include <string_view>

namespace vsl::ui {

struct TransitionShaderHeader {
    std::string name;
    std::string author;
};

// Reads the header of `source`. A missing name becomes the file name without its "_frag.glsl"
// suffix; both texts are trimmed of blanks, tabs and line ends.
TransitionShaderHeader ParseTransitionShaderHeader(std::string_view source, std::string_view fileName);

// The suffix that marks a file in the shader folder as a transition's fragment stage.
inline constexpr std::string_view kTransitionFragmentSuffix = "_frag.glsl";

}  // namespace vsl::ui
