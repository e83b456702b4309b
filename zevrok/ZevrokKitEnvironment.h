#pragma once
// How every child program of a kit starts: no input (standard input is /dev/null), only the
// variables a Python program needs from this program's environment (the search path, home, locale,
// time zone and temporary folder; never the program's tokens or anything else it was given), and
// Python pinned down: no PYTHONPATH, no byte-code files written into the kit, UTF-8 output and the
// tools folder in ZEVROK_TOOLS (removed when there is none).
//
// Threading: a plain function.

#include "app/services/Subprocess.h"

#include <string>

namespace vsl::core {

SubprocessOptions ZevrokKitEnvironment(const std::string& toolsDir);

}  // namespace vsl::core
