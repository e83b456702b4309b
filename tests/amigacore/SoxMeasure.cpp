/*
 * Stores 16-bit stereo samples as a WAV file, has sox measure one channel of it, and parses single
 * numbers out of the text sox prints.
 */
#include "tests/amigacore/SoxMeasure.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vsl::testing {

namespace {

// Leaves the command open at its end, so that the caller's "stat" runs last, on the one channel
// after the effects.
std::string Remix(const std::string& wav, int channel, const std::string& effects)
{
    return "sox '" + wav + "' -n remix " + std::to_string(channel) + (effects.empty() ? "" : " " + effects);
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<int16_t>& stereo)
{
    auto le = [](std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = static_cast<uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    le(out, 16, 4), le(out, 1, 2), le(out, 2, 2), le(out, 44100, 4), le(out, 44100 * 4, 4), le(out, 4, 2);
    le(out, 16, 2);
    out.write("data", 4);
    le(out, data, 4);
    for (int16_t s : stereo) le(out, static_cast<uint16_t>(s), 2);
    return static_cast<bool>(out);
}

std::string SoxStat(const std::string& wav, int channel, const std::string& effects)
{
    // sox prints its statistics on stderr, hence the redirection.
    return CommandOutput(Remix(wav, channel, effects) + " stat 2>&1");
}

double SoxField(const std::string& report, const std::string& name)
{
    const size_t at = report.find(name);
    if (at == std::string::npos) return -1.0;
    const size_t colon = report.find(':', at);
    if (colon == std::string::npos) return -1.0;
    // atof skips the padding after the colon and gives 0 when no number follows.
    return std::atof(report.c_str() + colon + 1);
}

double SoxPeakFrequency(const std::string& wav, int channel, const std::string& effects)
{
    std::istringstream lines(CommandOutput(Remix(wav, channel, effects) + " stat -freq 2>&1"));
    double best = -1.0, frequency = -1.0, f = 0.0, power = 0.0;
    std::string line;
    while (std::getline(lines, line)) {
        // Lines without two numbers are skipped; on equal power the earlier bin stays.
        if (std::sscanf(line.c_str(), "%lf %lf", &f, &power) == 2 && power > best) best = power, frequency = f;
    }
    return frequency;
}

}  // namespace vsl::testing
