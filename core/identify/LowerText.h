#pragma once

#include <cctype>
#include <string>

namespace vsl::core {

// Catalogue names, search words and digests are compared without regard to case.
inline std::string LowerText(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace vsl::core
