#pragma once
// The parts of the libretro core interface this core uses: types, callback signatures and the
// environment command numbers, declared here so the core builds without any outside header.
// Values follow the published libretro API (version 1).

#include <cstddef>
#include <cstdint>

namespace vsl::builtin::retro {

inline constexpr unsigned kApiVersion = 1;

inline constexpr unsigned kDeviceJoypad = 1;
inline constexpr unsigned kDeviceMouse = 2;
inline constexpr unsigned kDeviceKeyboard = 3;
inline constexpr unsigned kDeviceSubclassShift = 8;
// A device id of our own derived from the joypad for the two-button/seven-button CD32 pad.
inline constexpr unsigned kDeviceCd32Pad = (1u << kDeviceSubclassShift) | kDeviceJoypad;

inline constexpr unsigned kRegionPal = 1;

inline constexpr unsigned kPixelFormatXrgb8888 = 1;

// Environment commands (the low 16 bits; higher bits mark experimental or private commands).
inline constexpr unsigned kEnvExperimental = 0x10000;
inline constexpr unsigned kEnvGetCanDupe = 3;
inline constexpr unsigned kEnvGetSystemDirectory = 9;
inline constexpr unsigned kEnvSetPixelFormat = 10;
inline constexpr unsigned kEnvSetKeyboardCallback = 12;
inline constexpr unsigned kEnvSetDiskControlInterface = 13;
inline constexpr unsigned kEnvGetVariable = 15;
inline constexpr unsigned kEnvSetVariables = 16;
inline constexpr unsigned kEnvGetVariableUpdate = 17;
inline constexpr unsigned kEnvSetSupportNoGame = 18;
inline constexpr unsigned kEnvGetLogInterface = 27;
inline constexpr unsigned kEnvGetSaveDirectory = 31;
inline constexpr unsigned kEnvSetControllerInfo = 35;
inline constexpr unsigned kEnvGetLedInterface = 46 | kEnvExperimental;
inline constexpr unsigned kEnvGetCoreOptionsVersion = 52;
inline constexpr unsigned kEnvGetDiskControlInterfaceVersion = 57;
inline constexpr unsigned kEnvSetDiskControlExtInterface = 58;

enum LogLevel : int { kLogDebug = 0, kLogInfo = 1, kLogWarn = 2, kLogError = 3 };

}  // namespace vsl::builtin::retro

// The structures cross the C boundary and keep the C layout; they live outside the namespace so the
// exported entry points can name them exactly as the frontend does.
extern "C" {

typedef bool (*retro_environment_t)(unsigned cmd, void* data);
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);
typedef void (*retro_log_printf_t)(int level, const char* fmt, ...);
typedef void (*retro_keyboard_event_t)(bool down, unsigned keycode, uint32_t character, uint16_t modifiers);
typedef void (*retro_set_led_state_t)(int led, int state);

struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;
    bool need_fullpath;
    bool block_extract;
};

struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    float aspect_ratio;
};

struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    retro_game_geometry geometry;
    retro_system_timing timing;
};

struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct retro_variable {
    const char* key;
    const char* value;
};

struct retro_log_callback {
    retro_log_printf_t log;
};

struct retro_keyboard_callback {
    retro_keyboard_event_t callback;
};

struct retro_led_interface {
    retro_set_led_state_t set_led_state;
};

struct retro_controller_description {
    const char* desc;
    unsigned id;
};

struct retro_controller_info {
    const retro_controller_description* types;
    unsigned num_types;
};

struct retro_disk_control_callback {
    bool (*set_eject_state)(bool ejected);
    bool (*get_eject_state)(void);
    unsigned (*get_image_index)(void);
    bool (*set_image_index)(unsigned index);
    unsigned (*get_num_images)(void);
    bool (*replace_image_index)(unsigned index, const retro_game_info* info);
    bool (*add_image_index)(void);
};

// The extended interface starts with the seven callbacks of the original one, in the same order.
struct retro_disk_control_ext_callback {
    retro_disk_control_callback legacy;
    bool (*set_initial_image)(unsigned index, const char* path);
    bool (*get_image_path)(unsigned index, char* path, size_t length);
    bool (*get_image_label)(unsigned index, char* label, size_t length);
};
static_assert(sizeof(retro_disk_control_ext_callback) == 10 * sizeof(void*));

}  // extern "C"
