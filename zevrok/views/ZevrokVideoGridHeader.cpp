#include "zevrok/views/ZevrokVideoGridHeader.h"

#include <algorithm>

namespace vsl::ui {

std::vector<std::string> ZevrokVideoGridHeader::Lines(const std::string& trackName, float width,
                                                      const std::function<float(const std::string&)>& measure)
{
    const size_t dot = trackName.find('.');
    const std::string name = dot == std::string::npos ? trackName : trackName.substr(dot + 1);
    if (name.size() < 2 || measure(name) <= width) return {name};
    // How many leading characters fit, at least one.
    size_t fit = 1;
    while (fit < name.size() && measure(name.substr(0, fit + 1)) <= width) ++fit;
    size_t split = std::string::npos;
    for (size_t i = std::min(fit, name.size() - 1); i >= 1; --i)
        if (name[i] == '_') {
            split = i;
            break;
        }
    if (split == std::string::npos) split = name.find('_', 1);
    if (split == std::string::npos) return {name};
    return {name.substr(0, split), name.substr(split + 1)};
}

}  // namespace vsl::ui
