// The frame counter and the readouts whose services the program does not have yet: HISTORY, REWIND,
// GOTO, DIFF and LOOP (no frame history is kept), SCEN (no scenario recorder) and COV (no line
// coverage reaches the console). They say so and change nothing; FRAME reads the machine's counter.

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

void ArCommandInterpreter::CmdScenario(const std::string&)
{
    Error("Error: scenario recording unavailable");
}

void ArCommandInterpreter::CmdCoverage(const std::string&)
{
    Error("Error: line coverage unavailable (no debug info loaded)");
}

}  // namespace vsl::core
