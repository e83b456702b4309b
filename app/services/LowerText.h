#pragma once

#include <cctype>
#include <string>

namespace vsl::core {

// Names, filters, search words and digests compared without regard to case: ASCII letters lowered.
inline std::string LowerText(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace vsl::core
