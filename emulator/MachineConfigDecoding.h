#pragma once
// The machine the core actually emulates, decoded from its ten configuration values, with the names
// shown for them and the table that ties the console's machine keywords to the core's option keys.
//
// Pure functions; thread-safe.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vsl::core {

struct MachineConfig {
    int32_t chipset = 0;  // bit 0 ECS Agnus, bit 1 ECS Denise, bit 2 AGA
    int32_t chipsetExtra = 0;
    int32_t agnusModel = 0;
    int32_t agnusSize = 0;
    int32_t deniseModel = 0;
    int32_t cpuModel = 0;
    int32_t fpuModel = 0;
    int32_t mmuModel = 0;
    bool mmuIsEc = false;
    bool address24 = false;
    bool valid = false;
};

struct MachineSettingKey {
    const char* key;
    const char* keyword;
    const char* label;
};
extern const std::array<MachineSettingKey, 6> kMachineSettingKeys;

MachineConfig ParseMachineConfig(const int32_t* values, int count);
const MachineSettingKey* FindMachineSettingByKeyword(std::string_view keyword);
std::string ChipsetName(int flags);
const char* ChipsetCompatibleName(int index);
const char* AgnusModelName(int index);
const char* AgnusSizeName(int index);
const char* DeniseModelName(int index);
std::string MmuName(const MachineConfig& config);
int AddressBits(const MachineConfig& config);
// How many bitplane pointers the chips have: eight on the AGA chips, six on the others (and on a
// configuration that could not be read).
int BitplanePointerCount(const MachineConfig& config);

}  // namespace vsl::core
