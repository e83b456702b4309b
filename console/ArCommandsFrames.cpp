// The frame counter and the readouts whose services the program does not have yet: HISTORY, REWIND,
// GOTO, DIFF and LOOP (no frame history is kept), SCEN (its recorder hook is not filled yet) and COV
// (no line coverage reaches the console). They say so and change nothing; FRAME reads the machine's
// counter.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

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

void ArCommandInterpreter::CmdScenario(const std::string& args)
{
    if (!m_host.runScenario) {
        Error("Error: scenario recording unavailable");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    ScenarioRequest request;
    const std::string word = tokens.empty() ? std::string("STATUS") : ar::ToUpper(tokens[0]);
    if (word == "REC" || word == "RECORD") {
        if (tokens.size() < 2) {
            Error("Error: usage SCEN REC <file.vlscn> [COLD] [notes...]");
            return;
        }
        request.verb = 1;
        request.path = tokens[1];
        size_t notes = 2;
        if (tokens.size() > 2 && ar::ToUpper(tokens[2]) == "COLD") {
            request.cold = true;
            notes = 3;
        }
        for (size_t i = notes; i < tokens.size(); ++i) request.notes += (i > notes ? " " : "") + tokens[i];
    } else if (word == "STOP") {
        request.verb = 2;
    } else if (word == "PLAY") {
        if (tokens.size() < 2) {
            Error("Error: usage SCEN PLAY <file.vlscn>");
            return;
        }
        request.verb = 3;
        request.path = tokens[1];
    } else if (word != "STATUS") {
        Error("Error: usage SCEN [REC <file> [COLD] [notes] | STOP | PLAY <file> | STATUS]");
        return;
    }
    const ScenarioResult result = m_host.runScenario(request);
    if (result.ok)
        Info(result.message);
    else
        Error(result.message.empty() ? std::string("Error: scenario command failed") : result.message);
}

void ArCommandInterpreter::CmdCoverage(const std::string&)
{
    Error("Error: line coverage unavailable (no debug info loaded)");
}

}  // namespace vsl::core
