#include "core/launch/EmulatorOptions.h"

#include <iterator>
#include <unordered_map>

namespace vsl::core {
namespace {
// Every default is one of its row's values. Options that are either on or off share one list.
constexpr EmulatorOptionChoice kOffOn[] = {{"disabled", "Off"}, {"enabled", "On"}};

constexpr EmulatorOptionChoice kCpuModel[] = {{"auto", "Auto"},   {"68000", "68000"}, {"68010", "68010"},
                                              {"68020", "68020"}, {"68030", "68030"}, {"68040", "68040"},
                                              {"68060", "68060"}};
constexpr EmulatorOptionChoice kFpuModel[] = {
    {"auto", "Auto"}, {"0", "None"}, {"68881", "68881"}, {"68882", "68882"}, {"cpu", "CPU Internal"}};
constexpr EmulatorOptionChoice kMmuModel[] = {
    {"auto", "Auto (Full)"}, {"full", "Full"}, {"ec", "EC (No Translation)"}, {"none", "None (Fastest)"}};
constexpr EmulatorOptionChoice kCpuCompatibility[] = {{"normal", "Normal"},
                                                      {"compatible", "More Compatible"},
                                                      {"memory", "Memory Cycle Exact"},
                                                      {"exact", "Cycle Exact"}};
constexpr EmulatorOptionChoice kImmediateBlits[] = {
    {"false", "Disabled (Cycle-Accurate)"}, {"waiting", "Wait for Blitter"}, {"immediate", "Immediate"}};
constexpr EmulatorOptionChoice kCollisionLevel[] = {
    {"none", "None"}, {"sprites", "Sprites Only"}, {"playfields", "Playfields"}, {"full", "Full"}};
constexpr EmulatorOptionChoice kChipset[] = {{"auto", "Model Default"},
                                             {"ocs", "OCS"},
                                             {"ecs_agnus", "ECS Agnus + OCS Denise"},
                                             {"ecs_denise", "OCS Agnus + ECS Denise"},
                                             {"ecs", "ECS"},
                                             {"aga", "AGA"}};
constexpr EmulatorOptionChoice kChipsetCompatible[] = {
    {"auto", "Model Default"}, {"Generic", "Generic"}, {"A500", "A500"},   {"A500+", "A500+"},
    {"A600", "A600"},          {"A1000", "A1000"},     {"A1200", "A1200"}, {"A2000", "A2000"},
    {"A3000", "A3000"},        {"A3000T", "A3000T"},   {"A4000", "A4000"}, {"A4000T", "A4000T"},
    {"CDTV", "CDTV"},          {"CDTV-CR", "CDTV-CR"}, {"CD32", "CD32"},   {"Velvet", "A1000 Prototype (Velvet)"}};
constexpr EmulatorOptionChoice kAgnusModel[] = {{"auto", "Follow Chipset"},
                                                {"velvet", "Velvet"},
                                                {"a1000", "A1000"},
                                                {"ocs", "OCS"},
                                                {"ecs", "ECS"},
                                                {"aga", "AGA"}};
constexpr EmulatorOptionChoice kAgnusSize[] = {
    {"auto", "Follow Chipset"}, {"512k", "512K"}, {"1m", "1M"}, {"2m", "2M"}};
constexpr EmulatorOptionChoice kDeniseModel[] = {{"auto", "Follow Chipset"},
                                                 {"velvet", "Velvet"},
                                                 {"a1000_noehb", "A1000 (No EHB)"},
                                                 {"a1000", "A1000"},
                                                 {"ocs", "OCS"},
                                                 {"ecs", "ECS"},
                                                 {"aga", "AGA"}};
constexpr EmulatorOptionChoice kChipmemSize[] = {
    {"auto", "Automatic"}, {"1", "0.5 MB"}, {"2", "1 MB"}, {"3", "1.5 MB"}, {"4", "2 MB"}};
constexpr EmulatorOptionChoice kBogomemSize[] = {{"auto", "Automatic"}, {"0", "None"},   {"2", "0.5 MB"},
                                                 {"4", "1 MB"},         {"6", "1.5 MB"}, {"7", "1.8 MB"}};
constexpr EmulatorOptionChoice kFastmemSize[] = {{"auto", "Automatic"}, {"0", "None"}, {"1", "1 MB"},
                                                 {"2", "2 MB"},         {"4", "4 MB"}, {"8", "8 MB"}};
constexpr EmulatorOptionChoice kZ3memSize[] = {
    {"auto", "Automatic"}, {"0", "None"},   {"1", "1 MB"},   {"2", "2 MB"},     {"4", "4 MB"},     {"8", "8 MB"},
    {"16", "16 MB"},       {"32", "32 MB"}, {"64", "64 MB"}, {"128", "128 MB"}, {"256", "256 MB"}, {"512", "512 MB"}};
constexpr EmulatorOptionChoice kGfxcardSize[] = {{"0", "Disabled"}, {"1", "1 MB"},   {"2", "2 MB"},  {"4", "4 MB"},
                                                 {"8", "8 MB"},     {"16", "16 MB"}, {"32", "32 MB"}};
constexpr EmulatorOptionChoice kGfxcardType[] = {{"ZorroIII", "Zorro III"}, {"ZorroII", "Zorro II"}};
constexpr EmulatorOptionChoice kVideoStandard[] = {
    {"PAL", "PAL (50 Hz)"}, {"NTSC", "NTSC (60 Hz)"}, {"PAL auto", "Auto"}};
constexpr EmulatorOptionChoice kVideoResolution[] = {
    {"auto", "Auto"}, {"lores", "Low (360 px)"}, {"hires", "High (720 px)"}, {"superhires", "Super-High (1440 px)"}};
constexpr EmulatorOptionChoice kVideoVresolution[] = {
    {"auto", "Auto"}, {"single", "Single Line"}, {"double", "Double Line"}};
constexpr EmulatorOptionChoice kVideoAspect[] = {
    {"auto", "Auto"}, {"PAL", "PAL"}, {"NTSC", "NTSC"}, {"1:1", "1:1 Pixel"}};
constexpr EmulatorOptionChoice kGfxFramerate[] = {
    {"disabled", "No Skip"}, {"1", "Skip 1 Frame"}, {"2", "Skip 2 Frames"}};
constexpr EmulatorOptionChoice kSoundStereoSeparation[] = {{"0%", "0% (Mono)"},
                                                           {"10%", "10%"},
                                                           {"20%", "20%"},
                                                           {"30%", "30%"},
                                                           {"40%", "40%"},
                                                           {"50%", "50%"},
                                                           {"60%", "60%"},
                                                           {"70%", "70%"},
                                                           {"80%", "80%"},
                                                           {"90%", "90%"},
                                                           {"100%", "100% (Full Stereo)"}};
constexpr EmulatorOptionChoice kSoundInterpol[] = {
    {"none", "None"}, {"anti", "Anti"}, {"sinc", "Sinc"}, {"rh", "RH"}, {"crux", "Crux"}};
constexpr EmulatorOptionChoice kSoundFilter[] = {
    {"emulated", "Emulated (Model-Specific)"}, {"off", "Off"}, {"on", "Always On"}};
constexpr EmulatorOptionChoice kSoundFilterType[] = {
    {"auto", "Auto"}, {"standard", "Standard (A500)"}, {"enhanced", "Enhanced (A1200)"}};
constexpr EmulatorOptionChoice kSoundBoard[] = {{"disabled", "None"},
                                                {"toccata", "Toccata"},
                                                {"prelude", "Prelude"},
                                                {"prelude1200", "Prelude 1200"},
                                                {"uaesnd_z2", "UAESND Zorro II"},
                                                {"uaesnd_z3", "UAESND Zorro III"}};
constexpr EmulatorOptionChoice kFloppySpeed[] = {{"100", "Normal (100%)"},
                                                 {"200", "Fast (200%)"},
                                                 {"400", "Very Fast (400%)"},
                                                 {"800", "Ultra Fast (800%)"},
                                                 {"0", "Turbo (Instant)"}};
constexpr EmulatorOptionChoice kFloppySound[] = {
    {"100", "Off"}, {"95", "5%"},  {"90", "10%"}, {"85", "15%"}, {"80", "20%"}, {"75", "25%"}, {"70", "30%"},
    {"65", "35%"},  {"60", "40%"}, {"55", "45%"}, {"50", "50%"}, {"45", "55%"}, {"40", "60%"}, {"35", "65%"},
    {"30", "70%"},  {"25", "75%"}, {"20", "80%"}, {"15", "85%"}, {"10", "90%"}, {"5", "95%"},  {"0", "100%"}};
constexpr EmulatorOptionChoice kFloppySoundType[] = {
    {"internal", "Internal (built in)"}, {"A500", "External: A500"}, {"LOUD", "External: LOUD"}};
constexpr EmulatorOptionChoice kA2065[] = {{"disabled", "Off"}, {"slirp", "NAT"}, {"slirp_inbound", "NAT, open ports"}};
constexpr EmulatorOptionChoice kCdSpeed[] = {{"100", "Real drive speed"}, {"0", "Turbo (no seek delay)"}};
constexpr EmulatorOptionChoice kSoundVolumeCd[] = {
    {"0%", "0%"},   {"5%", "5%"},   {"10%", "10%"}, {"15%", "15%"}, {"20%", "20%"}, {"25%", "25%"}, {"30%", "30%"},
    {"35%", "35%"}, {"40%", "40%"}, {"45%", "45%"}, {"50%", "50%"}, {"55%", "55%"}, {"60%", "60%"}, {"65%", "65%"},
    {"70%", "70%"}, {"75%", "75%"}, {"80%", "80%"}, {"85%", "85%"}, {"90%", "90%"}, {"95%", "95%"}, {"100%", "100%"}};

template <size_t N>
constexpr EmulatorOptionInfo Row(const char* key, const char* defaultValue, const EmulatorOptionChoice (&choices)[N])
{
    return {key, defaultValue, choices, N};
}

const EmulatorOptionInfo kTable[] = {
    Row("puae_cpu_model", "auto", kCpuModel),
    Row("puae_fpu_model", "auto", kFpuModel),
    Row("puae_mmu_model", "auto", kMmuModel),
    Row("puae_cpu_compatibility", "exact", kCpuCompatibility),
    {"puae_cpu_throttle", "0.0", nullptr, 0},
    Row("puae_immediate_blits", "false", kImmediateBlits),
    Row("puae_collision_level", "full", kCollisionLevel),
    Row("puae_chipset", "auto", kChipset),
    Row("puae_chipset_compatible", "auto", kChipsetCompatible),
    Row("puae_agnus_model", "auto", kAgnusModel),
    Row("puae_agnus_size", "auto", kAgnusSize),
    Row("puae_denise_model", "auto", kDeniseModel),
    Row("puae_chipmem_size", "auto", kChipmemSize),
    Row("puae_bogomem_size", "auto", kBogomemSize),
    Row("puae_fastmem_size", "auto", kFastmemSize),
    Row("puae_z3mem_size", "auto", kZ3memSize),
    Row("puae_gfxcard_size", "0", kGfxcardSize),
    Row("puae_gfxcard_type", "ZorroIII", kGfxcardType),
    Row("puae_video_standard", "PAL", kVideoStandard),
    Row("puae_video_resolution", "auto", kVideoResolution),
    Row("puae_video_vresolution", "auto", kVideoVresolution),
    Row("puae_video_aspect", "auto", kVideoAspect),
    Row("puae_gfx_framerate", "disabled", kGfxFramerate),
    Row("puae_gfx_flickerfixer", "disabled", kOffOn),
    Row("puae_sound_stereo_separation", "70%", kSoundStereoSeparation),
    Row("puae_sound_interpol", "anti", kSoundInterpol),
    Row("puae_sound_filter", "emulated", kSoundFilter),
    Row("puae_sound_filter_type", "auto", kSoundFilterType),
    Row("puae_sound_board", "disabled", kSoundBoard),
    Row("puae_floppy_speed", "100", kFloppySpeed),
    Row("puae_floppy_write_protection", "disabled", kOffOn),
    Row("puae_floppy_write_redirect", "disabled", kOffOn),
    Row("puae_floppy_multidrive", "enabled", kOffOn),
    Row("puae_floppy_sound", "80", kFloppySound),
    Row("puae_floppy_sound_empty_mute", "enabled", kOffOn),
    Row("puae_floppy_sound_type", "internal", kFloppySoundType),
    Row("puae_bsdsocket", "disabled", kOffOn),
    Row("puae_a2065", "disabled", kA2065),
    Row("puae_sana2", "disabled", kOffOn),
    Row("puae_cd_speed", "100", kCdSpeed),
    Row("puae_cd_startup_delayed_insert", "disabled", kOffOn),
    Row("puae_shared_nvram", "disabled", kOffOn),
    Row("puae_sound_volume_cd", "100%", kSoundVolumeCd),
};

}  // namespace

const std::vector<EmulatorOptionInfo>& GetEmulatorOptions()
{
    static const std::vector<EmulatorOptionInfo> options(std::begin(kTable), std::end(kTable));
    return options;
}

const EmulatorOptionInfo* FindEmulatorOption(std::string_view key)
{
    // Views of the rows' own keys, which live for the whole run; the first row of a key wins.
    static const std::unordered_map<std::string_view, const EmulatorOptionInfo*> index = [] {
        std::unordered_map<std::string_view, const EmulatorOptionInfo*> built;
        for (const EmulatorOptionInfo& row : GetEmulatorOptions()) built.emplace(row.key, &row);
        return built;
    }();
    const auto found = index.find(key);
    return found == index.end() ? nullptr : found->second;
}

std::string_view EmulatorOptionDefault(std::string_view key)
{
    const EmulatorOptionInfo* row = FindEmulatorOption(key);
    if (row == nullptr || row->defaultValue == nullptr) return {};
    return row->defaultValue;
}

bool IsEmulatorOptionValue(std::string_view key, std::string_view value)
{
    const EmulatorOptionInfo* row = FindEmulatorOption(key);
    if (row == nullptr) return false;
    if (row->choices == nullptr) return true;
    for (size_t i = 0; i < row->choiceCount; ++i) {
        if (value == row->choices[i].value) return true;
    }
    return false;
}

}  // namespace vsl::core
