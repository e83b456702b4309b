#pragma once

#include <cctype>
#include <string>

namespace vsl::ui {

// The register tables filter without regard to case: names and filters are compared lower-cased.
inline std::string LowerAscii(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace vsl::ui
