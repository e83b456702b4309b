// The frame counter and the frame history: FRAME, HISTORY, REWIND, GOTO, DIFF and LOOP reach the
// program's frame timeline through the host's hooks and print what it reports; frame numbers are
// decimal unless written "$", "0x" or "%". SCEN and COV (no line coverage reaches the console yet).

#include "app/services/WholeNumber.h"
#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vsl::core {

// Handlers here share one shape: check that the host hook is set, parse the arguments, call the
// hook, then report through Info or Error. The seek, diff, loop and step hooks return error text,
// and an empty string means success. Most frame arguments go through ParseFrameNumber. The
// timeline itself lives behind the hooks, so handlers that report a position read it back after a
// move instead of computing it. Scenario commands also carry state between calls: a path
// remembered when a recording starts is used when it stops. Coverage may switch on CPU tracing
// before it queries.
void ArCommandInterpreter::CmdFrame(const std::string&)
{
    if (!m_host.getFrameCount) {
        Error("Error: frame count not available");
        return;
    }
    Info(fmt::format("Frame: {}", m_host.getFrameCount()));
}

namespace {

const char* const kFramesUnavailable = "Error: frame history not available";
// Indexed by the playback direction number, so the order must match the modes CmdLoop sends for
// DIR: 0 for FWD, 1 for REV and 2 for PP.
const char* const kModes[] = {"forward", "reverse", "ping-pong"};

// Turns a typed frame number into a value, or nullopt for blank or malformed text, which callers
// answer with their usage line. Prefixed input goes through ParseNumber and is therefore limited
// to 32 bits, while plain decimal can use the full 64.
std::optional<uint64_t> ParseFrameNumber(const std::string& raw)
{
    const std::string text = ar::Trim(raw);
    if (text.empty()) return std::nullopt;
    // The size test keeps a bare "0x", which has no digits after the prefix, out of this branch.
    if (text[0] == '$' || text[0] == '%' || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) {
        const std::optional<uint32_t> value = ArCommandInterpreter::ParseNumber(text);
        if (!value) return std::nullopt;
        return *value;
    }
    // A leading "!" is dropped and the rest read as decimal, so "!250" and "250" both give 250. A
    // lone "!" leaves nothing and is refused.
    const std::string digits = text[0] == '!' ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    return WholeNumber::UnsignedText(digits, 0, UINT64_MAX);
}

// Converts at 50 frames a second, so 1500 frames print as "1500 frames (~30.0s PAL)". Dividing as
// double keeps the tenths.
std::string FrameSpan(uint64_t frames)
{
    return fmt::format("{} frames (~{:.1f}s PAL)", frames, static_cast<double>(frames) / 50.0);
}

}  // namespace

// CLEAR is the one argument recognised; other text is ignored and the summary is printed. CLEAR is
// handled first because it needs a different hook from the summary.
void ArCommandInterpreter::CmdHistory(const std::string& args)
{
    if (ar::ToUpper(ar::Trim(args)) == "CLEAR") {
        if (!m_host.clearFrameHistory) {
            Error(kFramesUnavailable);
            return;
        }
        m_host.clearFrameHistory();
        Info("Frame history cleared");
        return;
    }
    if (!m_host.getFrameHistoryInfo) {
        Error(kFramesUnavailable);
        return;
    }
    // One snapshot feeds the whole report. Its flags are tested in order: when not recording,
    // nothing else is printed, and when empty, the ranges and sizes are skipped.
    const ArHost::FrameHistoryInfo info = m_host.getFrameHistoryInfo();
    if (!info.recording) {
        Info("Frame history: not recording (open a debugger window to arm it)");
        return;
    }
    if (info.empty) {
        Info("Frame history: recording, nothing captured yet");
    } else {
        Info(fmt::format("Frame history: {}-{} ({}), parked on {}", info.firstFrame, info.lastFrame,
                         FrameSpan(info.frameCount), info.parkedFrame));
        Info(fmt::format("  Memory     {} of {} ({} keyframes, save state {})", ar::HumanBytes(info.usedBytes),
                         ar::HumanBytes(info.budgetBytes), info.keyframeCount, ar::HumanBytes(info.stateBytes)));
        Info(fmt::format("  Per frame  {} delta, {:.2f} ms to record",
                         ar::HumanBytes(static_cast<uint64_t>(info.averageDeltaBytes)), info.recordMilliseconds));
        Info(fmt::format("  Reach      {} at this rate", FrameSpan(info.reachFrames)));
        if (info.droppedFrames != 0)
            Info(fmt::format("  Dropped    {} older frames to stay inside the budget", info.droppedFrames));
        if (info.gapCount != 0)
            Info(fmt::format("  Gaps       {} place{} where frame numbers skip", info.gapCount,
                             info.gapCount == 1 ? "" : "s"));
        // A loop end of 0 means no loop is set, which agrees with LOOP OFF sending the pair 0, 0.
        if (info.loopEnd != 0) Info(fmt::format("  Looping    {}-{}", info.loopStart, info.loopEnd));
        // Guards the kModes lookup: a direction outside 0 to 2 is shown as "forward" instead of
        // indexing past the array.
        const int mode = info.direction >= 0 && info.direction <= 2 ? info.direction : 0;
        Info(fmt::format("  Playback   {} {} at {:g}x", info.playing ? "playing" : "paused", kModes[mode], info.speed));
    }
    // Printed for an empty recording as well as a filled one, since the host's message does not
    // depend on there being frames.
    if (!info.message.empty()) Error("  " + info.message);
}

// Steps back one frame when no count is typed. A typed count must be at least 1, so "REWIND 0"
// gets the usage line and the host is not called.
void ArCommandInterpreter::CmdRewind(const std::string& args)
{
    if (!m_host.rewindFrames) {
        Error(kFramesUnavailable);
        return;
    }
    uint64_t count = 1;
    if (!ar::Trim(args).empty()) {
        const std::optional<uint64_t> parsed = ParseFrameNumber(args);
        if (!parsed || *parsed == 0) {
            Error("Usage: REWIND [frames]   (decimal)");
            return;
        }
        count = *parsed;
    }
    const std::string error = m_host.rewindFrames(count);
    if (!error.empty()) {
        Error("Error: " + error);
        return;
    }
    // The position is read again after the move, so the line shows where the host actually parked,
    // which need not be the old frame minus the count. Without the info hook a successful rewind
    // prints nothing.
    if (m_host.getFrameHistoryInfo) Info(fmt::format("Frame {}", m_host.getFrameHistoryInfo().parkedFrame));
}

// Seeks to a typed frame and reports where the timeline ended up. A blank argument fails in
// ParseFrameNumber and so gets the usage line.
void ArCommandInterpreter::CmdGoto(const std::string& args)
{
    if (!m_host.seekToFrame) {
        Error(kFramesUnavailable);
        return;
    }
    const std::optional<uint64_t> frame = ParseFrameNumber(args);
    if (!frame) {
        Error("Usage: GOTO <frame>   (decimal)");
        return;
    }
    const std::string error = m_host.seekToFrame(*frame);
    if (!error.empty()) {
        Error("Error: " + error);
        return;
    }
    // Without the info hook the parked frame can't be confirmed, so the requested number is echoed
    // instead.
    if (!m_host.getFrameHistoryInfo) {
        Info(fmt::format("Frame {}", *frame));
        return;
    }
    const uint64_t parked = m_host.getFrameHistoryInfo().parkedFrame;
    // The host may park on another frame than the one asked for. If 500 is requested and 498 is
    // parked, the output is "Frame 498 (nearest recorded to 500)".
    if (parked == *frame)
        Info(fmt::format("Frame {}", parked));
    else
        Info(fmt::format("Frame {} (nearest recorded to {})", parked, *frame));
}

// Compares RAM at two frames. The host fills the run list up to the limit passed in and sets the
// truncated flag; this method only totals and prints.
void ArCommandInterpreter::CmdFrameDiff(const std::string& args)
{
    constexpr uint64_t kMostRuns = 4096;
    if (!m_host.diffFrames) {
        Error(kFramesUnavailable);
        return;
    }
    const std::vector<std::string> tokens = Tokenize(ar::Trim(args));
    if (tokens.size() != 2) {
        Error("Usage: DIFF <frameA> <frameB>");
        return;
    }
    const std::optional<uint64_t> a = ParseFrameNumber(tokens[0]);
    const std::optional<uint64_t> b = ParseFrameNumber(tokens[1]);
    if (!a || !b) {
        Error("Usage: DIFF <frameA> <frameB>   (decimal)");
        return;
    }
    std::vector<FrameDiffRun> runs;
    bool truncated = false;
    const std::string error = m_host.diffFrames(*a, *b, runs, kMostRuns, truncated);
    if (!error.empty()) {
        Error("Error: " + error);
        return;
    }
    if (runs.empty()) {
        Info(fmt::format("Frames {} and {} have identical RAM", *a, *b));
        return;
    }
    uint64_t total = 0;
    // The sum covers the runs that were returned, so after truncation it is the size of the listed
    // ranges and not of the whole difference.
    for (const FrameDiffRun& run : runs) total += run.length;
    Info(fmt::format("Frames {} -> {}: {} changed ranges, {} in total", *a, *b, runs.size(), ar::HumanBytes(total)));
    // The second address is inclusive, hence the minus one: a run at 0x1000 of 16 bytes prints as
    // 00001000-0000100F.
    for (const FrameDiffRun& run : runs)
        Info(fmt::format("  {:08X}-{:08X}  {:>8}  {}", run.address, run.address + run.length - 1,
                         ar::HumanBytes(run.length), run.region));
    if (truncated) Info(fmt::format("  ... stopped at {} ranges", kMostRuns));
}

// Keywords are matched before the two-number form because "STEP 5" also has two tokens and would
// otherwise be parsed as a frame range. The loop hook is required for every form, PLAY and SPEED
// included; each playback word then checks its own hook too.
void ArCommandInterpreter::CmdLoop(const std::string& args)
{
    if (!m_host.setFrameLoop) {
        Error(kFramesUnavailable);
        return;
    }
    const std::string text = ar::Trim(args);
    if (text.empty() || ar::ToUpper(text) == "OFF") {
        m_host.setFrameLoop(0, 0);
        Info("Loop cleared");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(text);
    const std::string word = ar::ToUpper(tokens[0]);
    const char* const kPlaybackMissing = "Error: playback control not available";
    if (word == "PLAY" || word == "PAUSE") {
        if (!m_host.setFramePlaying) {
            Error(kPlaybackMissing);
            return;
        }
        m_host.setFramePlaying(word == "PLAY");
        Info(word == "PLAY" ? "Playing" : "Paused");
        return;
    }
    if (word == "STEP") {
        if (!m_host.stepFramePlayback) {
            Error(kPlaybackMissing);
            return;
        }
        // The count stays 1 when no number follows STEP.
        int32_t count = 1;
        if (tokens.size() > 1) {
            // The lower bound is -INT32_MAX, keeping the range symmetric, so each accepted count
            // has a magnitude that also fits in 32 bits.
            const std::optional<int64_t> typed = WholeNumber::SignedText(tokens[1], -INT32_MAX, INT32_MAX);
            if (!typed) {
                Error("Usage: LOOP STEP <frames>   (negative steps back)");
                return;
            }
            count = int32_t(*typed);
        }
        const int64_t steps = std::llabs(static_cast<int64_t>(count));
        // Moves one frame per call in the direction of the sign: -3 makes three calls with -1. It
        // stops at the first error, leaving the steps already made in place. A count of 0 makes no
        // call and still reports success.
        for (int64_t i = 0; i < steps; ++i) {
            const std::string error = m_host.stepFramePlayback(count > 0 ? 1 : -1);
            if (!error.empty()) {
                Error("Error: " + error);
                return;
            }
        }
        Info(fmt::format("Stepped {} frames", count));
        return;
    }
    if (word == "SPEED") {
        const char* const kUsage = "Usage: LOOP SPEED <0.125-2>";
        if (!m_host.setFramePlaybackSpeed || tokens.size() < 2) {
            Error(kUsage);
            return;
        }
        char* end = nullptr;
        const double speed = std::strtod(tokens[1].c_str(), &end);
        // The whole token must be a number, so "1.5x" fails on the leftover "x". The isfinite test
        // is needed because NaN compares false against both limits and would pass them.
        if (end == tokens[1].c_str() || *end != '\0' || !std::isfinite(speed) || speed < 0.125 || speed > 2.0) {
            Error(kUsage);
            return;
        }
        m_host.setFramePlaybackSpeed(speed);
        Info(fmt::format("Speed {:g}x", speed));
        return;
    }
    if (word == "DIR") {
        const char* const kUsage = "Usage: LOOP DIR (FWD|REV|PP)";
        if (!m_host.setFramePlaybackDirection || tokens.size() < 2) {
            Error(kUsage);
            return;
        }
        const std::string direction = ar::ToUpper(tokens[1]);
        // Stays -1 unless a known word matches, which is how an unknown direction is detected
        // below.
        int mode = -1;
        if (direction == "REV") mode = 1;
        if (direction == "PP" || direction == "PINGPONG") mode = 2;
        if (direction == "FWD") mode = 0;
        if (mode < 0) {
            Error(kUsage);
            return;
        }
        m_host.setFramePlaybackDirection(mode);
        Info("Direction " + direction);
        return;
    }
    if (tokens.size() == 2) {
        const std::optional<uint64_t> start = ParseFrameNumber(tokens[0]);
        const std::optional<uint64_t> end = ParseFrameNumber(tokens[1]);
        if (!start || !end) {
            Error("Usage: LOOP <startFrame> <endFrame>   (decimal)   |   LOOP OFF");
            return;
        }
        // The order of the two frames is not checked here; the host decides whether the range is
        // acceptable and its error text is shown.
        const std::string error = m_host.setFrameLoop(*start, *end);
        if (!error.empty()) {
            Error("Error: " + error);
            return;
        }
        Info(fmt::format("Looping frames {}-{}", *start, *end));
        return;
    }
    Error("Usage: LOOP <startFrame> <endFrame>   |   LOOP OFF   |   LOOP (PLAY|PAUSE|STEP <n>|SPEED <x>|DIR "
          "(FWD|REV|PP))");
}

// Builds a request from the first word, with no word meaning STATUS. STATUS leaves the request at
// its defaults; the others set verb 1 for REC, 2 for STOP, 3 for PLAY and 4 for BLESS.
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
        // COLD counts only directly after the file name. Anywhere later it is an ordinary word of
        // the notes.
        if (tokens.size() > 2 && ar::ToUpper(tokens[2]) == "COLD") {
            request.cold = true;
            notes = 3;
        }
        // Joins the remaining words with single spaces and no leading one, so "boot" and "test"
        // become "boot test".
        for (size_t i = notes; i < tokens.size(); ++i) request.notes += (i > notes ? " " : "") + tokens[i];
    } else if (word == "STOP") {
        request.verb = 2;
    } else if (word == "PLAY" || word == "BLESS") {
        if (tokens.size() < 2) {
            Error("Error: usage SCEN " + word + " <file.vlscn>");
            return;
        }
        request.verb = word == "PLAY" ? 3 : 4;
        request.path = tokens[1];
    } else if (word != "STATUS") {
        Error("Error: usage SCEN [REC <file> [COLD] [notes] | STOP | PLAY <file> | BLESS <file> | STATUS]");
        return;
    }
    // A tool records and plays scenarios only by name in the program's scenarios folder; blessing
    // rewrites the file, which a tool may do only to one the program wrote there, named with "!".
    if (m_toolFolders != nullptr && !request.path.empty()) {
        const std::optional<std::filesystem::path> path =
            ConfinedHostPath(request.path, request.verb == 1 || request.verb == 4, ToolOutput::Scenarios);
        if (!path) return;
        // The resolved path replaces the typed one, so the host and the path remembered below both
        // use the confined location.
        request.path = path->string();
    }
    const ScenarioResult result = m_host.runScenario(request);
    if (result.ok && m_toolFolders != nullptr) {
        // A started recording is remembered, and it is noted as a tool write only after a
        // successful STOP. Clearing the path then keeps a second STOP from noting the same file
        // again.
        if (request.verb == 1) m_toolScenarioPath = request.path;
        if (request.verb == 2 && !m_toolScenarioPath.empty()) {
            NoteToolWrite(m_toolScenarioPath);
            m_toolScenarioPath.clear();
        }
    }
    if (result.ok)
        Info(result.message);
    else
        Error(result.message.empty() ? std::string("Error: scenario command failed") : result.message);
}

namespace {

// Decimal digits after optional leading white space, up to the first other character; false for
// none or a value beyond max.
bool ReadCoverageNumber(const std::string& text, uint64_t max, uint64_t& value)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const uint64_t digit = uint64_t(text[at] - '0');
        // Tests before multiplying, so the value can't overflow. With a maximum of 4294967295 and
        // 429496729 read so far, a next digit of 5 is accepted and 6 is refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

// Checks the arguments and the line tables before touching the trace switches, so a mistyped
// command leaves tracing unchanged. It then enables what is off, queries the host and prints the
// JSON answer, using defaults for most absent fields.
void ArCommandInterpreter::CmdCoverage(const std::string& args)
{
    if (!m_host.queryLineCoverage) {
        Error("Error: line coverage unavailable (no debug info loaded)");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Info("Usage: COV <file>:<line> [frame]");
        Info("  e.g. COV drosk_vector.c:830        every recorded frame");
        Info("       COV drosk_vector.c:830 3085   just that frame");
        return;
    }
    // The last colon separates the line number, so a path that itself contains a colon, such as a
    // drive letter, stays whole.
    const size_t colon = tokens[0].rfind(':');
    // Frame stays 0 when none is typed, and 0 is what the query receives for every recorded frame.
    uint64_t line = 0, frame = 0;
    if (colon == std::string::npos || colon + 1 >= tokens[0].size() ||
        !ReadCoverageNumber(tokens[0].substr(colon + 1), UINT32_MAX, line) ||
        (tokens.size() > 1 && !ReadCoverageNumber(tokens[1], UINT64_MAX, frame))) {
        Error("Error: COV <file>:<line> [frame]");
        return;
    }
    const std::string file = tokens[0].substr(0, colon);
    // Without line tables nothing can be counted: the trace stays as it is.
    if (m_host.hasLineTable && !m_host.hasLineTable()) {
        Error("Error: line coverage unavailable (no debug info loaded)");
        Info("  Build with -g and launch through the run request, or attach the ELF's symbols, first.");
        return;
    }
    bool switchedOn = false;
    if (m_host.isCpuTraceEnabled && !m_host.isCpuTraceEnabled() && m_host.setCpuTraceEnabled) {
        m_host.setCpuTraceEnabled(true);
        switchedOn = true;
    }
    // A stopped history that holds records is counted as it is: starting it again would empty it.
    const bool historyKept = m_host.traceHistoryRecords && m_host.traceHistoryRecords() > 0;
    if (m_host.isTraceHistoryEnabled && !m_host.isTraceHistoryEnabled() && !historyKept &&
        m_host.setTraceHistoryEnabled) {
        m_host.setTraceHistoryEnabled(true);
        switchedOn = true;
    }
    const nlohmann::json answer = m_host.queryLineCoverage(file, uint32_t(line), frame);
    if (answer.is_object() && answer.contains("error")) {
        Error("Error: " + answer["error"].get<std::string>());
        return;
    }
    const std::string status = answer.value("status", std::string("none"));
    const uint64_t requested = answer.value("requestedLine", uint64_t(0));
    if (status == "file_unknown") {
        Error(fmt::format("Error: no file matching \"{}\" in this build", file));
        return;
    }
    if (status == "none") {
        Info(fmt::format("Line {} generated no code, so it can never be reached.", requested));
        Info("  Heavy optimisation folds many lines into their callers.");
        return;
    }
    if (status == "moved")
        Info(fmt::format("Line {} generated no code; showing line {} instead.", requested,
                         answer.value("resolvedLine", requested)));
    Info(fmt::format("Line {}: {} hit(s) across {} of {} stretch(es)", requested,
                     answer.value("totalHits", uint64_t(0)), answer.value("executedSites", uint64_t(0)),
                     answer.value("siteCount", uint64_t(0))));
    for (const nlohmann::json& site : answer.value("sites", nlohmann::json::array())) {
        const std::string lo = site.value("lo", std::string());
        const uint64_t hits = site.value("hits", uint64_t(0));
        // The runtime address is preferred, with the "lo" text as fallback when the site has none.
        std::string text = fmt::format("  ${:<8} {:>8} hit(s){}", site.value("runtimeLo", lo), hits,
                                       site.value("isStmt", false) ? "  (stmt)" : "");
        if (site.contains("inlineStack")) {
            std::string stack;
            for (const nlohmann::json& name : site["inlineStack"])
                stack += (stack.empty() ? "" : " > ") + name.get<std::string>();
            text += "  [" + stack + "]";
        }
        if (hits == 0) text += "   <- never executed";
        Info(text);
    }
    if (answer.contains("hint")) Info("  note: " + answer.value("hint", std::string()));
    // Explains a low or zero count: tracing began with this very command, so earlier execution was
    // not captured by it.
    if (switchedOn) Info("  (CPU trace was off and has been enabled; run a frame and try COV again)");
}

}  // namespace vsl::core
