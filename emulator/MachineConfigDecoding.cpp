#include "emulator/MachineConfigDecoding.h"

#include <iterator>

namespace vsl::core {

const std::array<MachineSettingKey, 6> kMachineSettingKeys = {{
    {"puae_chipset", "CHIPSET", "Chipset"},
    {"puae_chipset_compatible", "EXTRA", "Chipset extra"},
    {"puae_agnus_model", "AGNUS", "Agnus model"},
    {"puae_agnus_size", "AGNUSSIZE", "Agnus size"},
    {"puae_denise_model", "DENISE", "Denise model"},
    {"puae_mmu_model", "MMU", "MMU"},
}};

namespace {

template <size_t N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : "?";
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

MachineConfig ParseMachineConfig(const int32_t* values, int count)
{
    MachineConfig config;
    if (!values || count < 10) return config;
    config.chipset = values[0];
    config.chipsetExtra = values[1];
    config.agnusModel = values[2];
    config.agnusSize = values[3];
    config.deniseModel = values[4];
    config.cpuModel = values[5];
    config.fpuModel = values[6];
    config.mmuModel = values[7];
    config.mmuIsEc = values[8] != 0;
    config.address24 = values[9] != 0;
    config.valid = true;
    return config;
}

const MachineSettingKey* FindMachineSettingByKeyword(std::string_view keyword)
{
    for (const MachineSettingKey& row : kMachineSettingKeys) {
        if (SameIgnoringCase(row.keyword, keyword)) return &row;
    }
    return nullptr;
}

std::string ChipsetName(int flags)
{
    if (flags & 4) return "AGA";
    if ((flags & 3) == 1) return "ECS Agnus";
    if ((flags & 3) == 3) return "ECS";
    if (flags & 2) return "ECS Denise";
    return "OCS";
}

const char* ChipsetCompatibleName(int index)
{
    static const char* const kNames[] = {"-",      "Generic", "CDTV",   "CDTV-CR", "CD32",       "A500",
                                         "A500+",  "A600",    "A1000",  "A1200",   "A2000",      "A3000",
                                         "A3000T", "A4000",   "A4000T", "Velvet",  "Casablanca", "DraCo"};
    return NameAt(kNames, index);
}

const char* AgnusModelName(int index)
{
    static const char* const kNames[] = {"Default", "Velvet", "A1000", "OCS", "ECS", "AGA"};
    return NameAt(kNames, index);
}

const char* AgnusSizeName(int index)
{
    static const char* const kNames[] = {"Default", "512K", "1M", "2M"};
    return NameAt(kNames, index);
}

const char* DeniseModelName(int index)
{
    static const char* const kNames[] = {"Default", "Velvet", "A1000 (no EHB)", "A1000", "OCS", "ECS", "AGA"};
    return NameAt(kNames, index);
}

std::string MmuName(const MachineConfig& config)
{
    if (config.mmuModel == 0) return "None";
    if (config.mmuIsEc) return "68EC0" + std::to_string(config.mmuModel % 100);
    return std::to_string(config.mmuModel);
}

int AddressBits(const MachineConfig& config)
{
    return config.cpuModel < 68020 || config.address24 ? 24 : 32;
}

int BitplanePointerCount(const MachineConfig& config)
{
    return config.valid && (config.chipset & 4) != 0 ? 8 : 6;
}

}  // namespace vsl::core
