/*
 * Turns a played row into its grid label and reads such a label back, and names an Amiga period as
 * a note. Labelling writes the lead and the pass as extra marks on the plain form; parsing cuts
 * the text into song, position and row, checks each part, and only then hands the values out. Both
 * directions keep a lead position as a negative number, so a label made here parses back to the
 * same place.
 */
#include "zevrok/ZevrokPlace.h"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

namespace vsl::core {

// Position -1, row 0 becomes "L1:00". The first pass, 0, gets no suffix.
std::string ZevrokPlaceLabel(const ZevrokRow& row, bool withSong)
{
    std::string text = withSong ? fmt::format("{} ", row.song) : std::string();
    if (row.pos < 0)
        text += fmt::format("L{}:{:02}", -int(row.pos), row.row);
    else
        text += fmt::format("{:02}:{:02}", row.pos, row.row);
    if (row.pass != 0) text += fmt::format(".{}", row.pass);
    return text;
}

namespace {

// One to six ASCII digits and nothing else.
bool NumberPart(const std::string& part, int& value)
{
    // Six digits stop at 999999, so the sum below cannot overflow an int.
    if (part.empty() || part.size() > 6) return false;
    int n = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    value = n;
    return true;
}

}  // namespace

bool ZevrokParsePlace(const std::string& text, int* song, int* pos, int* row, int* pass)
{
    std::string copy = text;
    // "1 05:10" becomes "1:05:10" and splits into three parts; a doubled space leaves an empty
    // part, which is refused.
    for (char& c : copy)
        if (c == ' ') c = ':';
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = copy.find(':'); at != std::string::npos; at = copy.find(':', start)) {
        parts.push_back(copy.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(copy.substr(start));
    if (parts.size() != 2 && parts.size() != 3) return false;
    int songValue = song != nullptr ? *song : 0;
    if (parts.size() == 3 && !NumberPart(parts[0], songValue)) return false;
    const std::string& posPart = parts[parts.size() - 2];
    std::string rowPart = parts.back();
    int passValue = 0;
    if (const size_t dot = rowPart.find('.'); dot != std::string::npos) {
        if (!NumberPart(rowPart.substr(dot + 1), passValue)) return false;
        rowPart.resize(dot);
    }
    int posValue = 0;
    if (!posPart.empty() && (posPart[0] == 'L' || posPart[0] == 'l')) {
        int lead = 0;
        // "L0" is refused because its negative would be the ordinary position 0.
        if (!NumberPart(posPart.substr(1), lead) || lead == 0) return false;
        posValue = -lead;
    } else if (!NumberPart(posPart, posValue)) {
        return false;
    }
    int rowValue = 0;
    if (!NumberPart(rowPart, rowValue)) return false;
    if (song != nullptr) *song = songValue;
    *pos = posValue;
    *row = rowValue;
    *pass = passValue;
    return true;
}

std::string ZevrokNoteName(uint16_t period)
{
    static const uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                          428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                          214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (period == 0) return "---";
    int best = 0;
    // On a tie the earlier, lower note stays: 832 is 24 from both 856 and 808 and gives "C-1".
    for (int i = 1; i < 36; ++i)
        if (std::abs(int(kPeriods[i]) - period) < std::abs(int(kPeriods[best]) - period)) best = i;
    return kNames[best % 12] + std::to_string(best / 12 + 1);
}

}  // namespace vsl::core
