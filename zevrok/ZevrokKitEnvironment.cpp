#include "zevrok/ZevrokKitEnvironment.h"

namespace vsl::core {

SubprocessOptions ZevrokKitEnvironment(const std::string& toolsDir)
{
    SubprocessOptions options;
    options.nullInput = true;
    // Nothing a kit's Python starts outlives it, not even a child in a session of its own.
    options.reapDescendants = true;
    options.inherit =
        std::vector<std::string>{"PATH", "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR"};
    options.env = {{"PYTHONPATH", std::nullopt},
                   {"PYTHONDONTWRITEBYTECODE", std::string("1")},
                   {"PYTHONIOENCODING", std::string("utf-8")},
                   {"ZEVROK_TOOLS", toolsDir.empty() ? std::nullopt : std::optional<std::string>(toolsDir)}};
    return options;
}

}  // namespace vsl::core
