#include "zevrok/ZevrokGridText.h"

#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokText.h"
#include "zevrok/ZevrokViewFigures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vsl::ui::zev {

using core::ZevrokType;

std::string FormatValue(const core::ZevrokTrackInfo& track, int32_t value)
{
    const ZevrokType type = core::ZevrokTypeFromName(track.type);
    switch (type) {
    case ZevrokType::Fix: return fmt::format("{:.3f}", double(value) / 65536.0);
    case ZevrokType::Color: return core::ZevrokColorText(uint32_t(value));
    case ZevrokType::Index:
    case ZevrokType::Ptr:
    case ZevrokType::Event:
        for (const auto& [entry, name] : track.entries)
            if (entry == value) return name;
        break;
    default: break;
    }
    return std::to_string(value);
}

std::string Cell(const std::array<uint16_t, 4>& cell)
{
    const std::string note = core::ZevrokNoteName(cell[1]);
    const std::string instrument = cell[0] != 0 ? fmt::format("{:02X}", cell[0]) : std::string("..");
    const std::string effect =
        cell[2] != 0 || cell[3] != 0 ? fmt::format("{:X}{:02X}", cell[2], cell[3]) : std::string("...");
    return note + " " + instrument + " " + effect;
}

std::string SongTime(uint32_t frames, int fps)
{
    return core::ZevrokSongTime(frames, fps);
}

std::string ValueText(const core::ZevrokTrackInfo& track, double value)
{
    const ZevrokType type = core::ZevrokTypeFromName(track.type);
    if (type == ZevrokType::Color) return core::ZevrokColorText(uint32_t(int64_t(value)));
    if (type == ZevrokType::Fix) return fmt::format("{:g}", value);
    return std::to_string(int64_t(value));
}

bool ParseTypedColour(const char* text, uint32_t* colour)
{
    std::string form = text != nullptr ? text : "";
    if (form.empty() || form[0] != '#') form.insert(form.begin(), '#');
    return core::ZevrokParseColor(form, colour);
}

bool ParseValue(const core::ZevrokTrackInfo& track, const std::string& text, double* value, std::string* error)
{
    if (core::ZevrokTypeFromName(track.type) == ZevrokType::Color) {
        uint32_t colour = 0;
        if (!ParseTypedColour(text.c_str(), &colour)) {
            if (error != nullptr) *error = "\"" + text + "\" is not a colour, #RRGGBBAA or #RRGGBB";
            return false;
        }
        *value = double(colour);
        return true;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(*value)) {
        if (error != nullptr) *error = "\"" + text + "\" is not a number";
        return false;
    }
    return true;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string PositionTip(const core::ZevrokCheck& check, uint64_t song, int position, int fps)
{
    if (position < 0) return "The kit's lead: silent rows in front of the song, in patterns of its own";
    if (song >= check.orders.size() || size_t(position) >= check.orders[song].size()) return {};
    const std::vector<int>& order = check.orders[song];
    const int pattern = order[size_t(position)];
    std::string tip = fmt::format("Position {:02}: pattern {}", position, pattern);
    const core::ZevrokRow* first = nullptr;
    for (const core::ZevrokRow& row : check.rows)
        if (row.song == song && row.pos == position) {
            first = &row;
            break;
        }
    if (first != nullptr)
        tip += fmt::format(", from {} (frame {})", SongTime(first->frame, fps), first->frame);
    else
        tip += ", which the song never plays";
    std::string others;
    for (size_t p = 0; p < order.size(); ++p) {
        if (int(p) == position || order[p] != pattern) continue;
        others += fmt::format("{}{:02}", others.empty() ? "" : ", ", p);
    }
    if (!others.empty())
        tip += fmt::format("\nPattern {} is at {} too: keys are on positions, so each has its own", pattern, others);
    return tip;
}

const char* InterpMark(int interp)
{
    switch (interp) {
    case 1: return "/";
    case 2: return "~";
    case 3: return "^";
    default: return " ";
    }
}

std::string ChangeTip(const core::ZevrokTrackInfo& track, int kind, double savedValue, const std::string& savedInterp)
{
    if (kind == 0) return "Keyed since the save";
    const ZevrokType type = core::ZevrokTypeFromName(track.type);
    const std::string was = FormatValue(track, int32_t(core::ZevrokToBin(type, savedValue))) + " " +
                            InterpMark(std::max(0, core::ZevrokInterpFromName(savedInterp)));
    return kind == 1 ? fmt::format("Changed since the save: it was {}", was)
                     : fmt::format("Removed since the save: a key of {} was here", was);
}

}  // namespace vsl::ui::zev
