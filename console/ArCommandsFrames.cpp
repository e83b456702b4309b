// The frame counter and the frame history commands. The program keeps no frame history yet, so
// HISTORY, REWIND, GOTO, DIFF and LOOP say so and change nothing; FRAME reads the machine's counter.

#include "console/ArCommandInterpreter.h"

#include <fmt/format.h>

namespace vsl::core {

void ArCommandInterpreter::CmdFrame(const std::string&)
{
    if (!m_host.getFrameCount) {
        Error("Error: frame count not available");
        return;
    }
    Info(fmt::format("Frame: {}", m_host.getFrameCount()));
}

void ArCommandInterpreter::CmdFrameHistory(const std::string&)
{
    Error("Error: frame history not available");
}

}  // namespace vsl::core
