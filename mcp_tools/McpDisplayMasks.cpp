#include "mcp_tools/McpDisplayMasks.h"

#include "app/services/WholeNumber.h"
#include "emulator/BitplaneDecoder.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

namespace vsl::core {

using Json = nlohmann::json;
using Masks = AmigaEmulator::DisplayMasks;

const MaskGroupInfo kMaskGroups[3] = {
    {"bitplanes", "BPL", 8, 1, 0xFF, &Masks::bitplanes},
    {"sprites", "SPR", 8, 0, 0xFF, &Masks::sprites},
    {"playfields", "PF", 2, 1, 0x03, &Masks::playfields},
};

bool ParseMaskArg(const Json& value, const MaskGroupInfo& group, uint8_t& out, std::string& error)
{
    const int last = group.first + group.items - 1;
    if (value.is_array()) {
        uint8_t mask = 0;
        for (const Json& entry : value) {
            if (!entry.is_number_integer()) {
                error = fmt::format("{}: array entries must be {} indices ({}-{})", group.name, group.prefix,
                                    group.first, last);
                return false;
            }
            const int64_t index = entry.get<int64_t>();
            if (index < group.first || index > last) {
                error = fmt::format("{}: index {} out of range ({}-{})", group.name, index, group.first, last);
                return false;
            }
            mask |= uint8_t(1u << (index - group.first));
        }
        out = mask;
        return true;
    }
    if (value.is_string()) {
        const std::string word = mcp::UpperTrimmed(value.get<std::string>());
        if (word == "ALL" || word == "NONE") {
            out = word == "ALL" ? group.full : 0;
            return true;
        }
    }
    // An integer is told by its value as given: -1 or 2^32 + 255 is out of range, never cut to a byte.
    if (value.is_number_integer() && !WholeNumber::Unsigned(value, 0, group.full)) {
        error = fmt::format("{}: mask {} out of range (0-{})", group.name, WholeNumber::Shown(value), group.full);
        return false;
    }
    uint32_t mask = 0;
    if (!mcp::ParseAddr(value, mask)) {
        error = fmt::format(R"({}: expected a mask (integer or hex string), "all", "none", or an array of {} indices )"
                            "({}-{})",
                            group.name, group.prefix, group.first, last);
        return false;
    }
    if (mask > group.full) {
        error = fmt::format("{}: mask {} out of range (0-{})", group.name, mask, group.full);
        return false;
    }
    out = uint8_t(mask);
    return true;
}

Json DisplayMasksToJson(const Masks& masks, const AmigaEmulator* emulator)
{
    Json answer = Json::object();
    for (const MaskGroupInfo& group : kMaskGroups) {
        const uint8_t mask = masks.*group.byte & group.full;
        Json items = Json::object(), hidden = Json::array();
        for (int i = 0; i < group.items; ++i) {
            const bool shown = ((mask >> i) & 1) != 0;
            items[fmt::format("{}{}", group.prefix, group.first + i)] = shown;
            if (!shown) hidden.push_back(group.first + i);
        }
        answer[group.name] = Json{{"allVisible", mask == group.full},
                                  {"hidden", std::move(hidden)},
                                  {"items", std::move(items)},
                                  {"mask", mask},
                                  {"maskHex", fmt::format("{:02X}", mask)}};
    }
    const uint8_t effective = EffectiveBitplaneMask(masks);
    answer["effectiveBitplaneMask"] = effective;
    answer["effectiveBitplaneMaskHex"] = fmt::format("{:02X}", effective);
    answer["allVisible"] = masks.bitplanes == 0xFF && masks.sprites == 0xFF && masks.playfields == 0x03;
    Custom custom;
    if (emulator != nullptr && emulator->GetCustomRegisters(custom)) answer["hardware"] = ScreenModeToJson(custom);
    return answer;
}

Json ScreenModeToJson(const Custom& custom)
{
    const ScreenMode mode = DescribeScreenMode(custom.regs);
    static const char* const kResolutions[] = {"lores", "hires", "shres"};
    const int resolution = static_cast<int>(mode.resolution);
    return Json{{"bitplaneDma", mode.bitplaneDma},
                {"bitplanesInUse", mode.bitplanesInUse},
                {"displayHeight", mode.displayHeight},
                {"displayMode", DisplayModeName(mode.displayMode)},
                {"displayWidth", mode.displayWidth},
                {"dualPlayfield", mode.displayMode == BitplaneDisplayMode::DualPlayfield},
                {"fetchWidth", mode.fetchWidth},
                {"interlaced", mode.interlaced},
                {"pixelsPerLores", mode.pixelsPerLores},
                {"resolution", resolution >= 0 && resolution < 3 ? kResolutions[resolution] : "lores"},
                {"spriteDma", mode.spriteDma},
                {"summary", ScreenModeSummary(mode)}};
}

}  // namespace vsl::core
