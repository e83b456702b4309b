#pragma once
// What a TOSEC-style file name says about its disk.

#include <string>
#include <vector>

namespace vsl::core {

struct TosecFilenameInfo {
    std::string title;              // text before the first "(", trailing blanks removed
    std::string year;               // the first bracketed part when it is a year
    std::string publisher;          // the second bracketed part when a year was found
    std::vector<std::string> tags;  // every other bracketed part, brackets kept
    bool isTosecNamed = false;      // the stem has "(" and its parts were read
};

}  // namespace vsl::core
