/*
 * Loads a libretro core from a shared library and plays the frontend for it. Start registers the
 * static callbacks and then loads the content; each retro_run made by RunFrames may call back with
 * pictures, sound, LED changes and input queries. The callbacks find their object through
 * g_current, which Start sets and the destructor clears, so a second instance cannot start in
 * between. What the callbacks record stays in the object for the caller to read, while save
 * states, serial output and disk writes are fetched by calling exported functions looked up by
 * name.
 */
#include "tests/amigacore/HeadlessCore.h"

#include "amigacore/LibretroApi.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace vsl::testing {

namespace {

HeadlessCore* g_current = nullptr;
namespace retro = vsl::builtin::retro;

// Packs the three numbers into one map key: port 1, device 1, id 8 gives 0x01010008. Device must
// stay below 256 and id below 65536, or the fields overlap and different inputs share a key.
uint32_t InputKey(unsigned port, unsigned device, unsigned id)
{
    return (port << 24) | (device << 16) | id;
}

}  // namespace

void HeadlessCore::Log(int level, const char* format, ...)
{
    if (level < retro::kLogWarn) return;
    va_list args, again;
    va_start(args, format);
    // The first vsnprintf, which only measures, uses up args, so the second pass needs its own
    // copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(std::max(0, length)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    std::fputs(text.c_str(), stderr);
    if (g_current) g_current->warnings_ += text;
}

uint64_t CorePicture::Hash() const
{
    // Each pixel goes in as blue, green, red; the top byte is left out. Width and height are not
    // hashed, so a 2x1 and a 1x2 picture with the same pixels give the same value.
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t pixel : pixels) {
        for (int shift = 0; shift < 24; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

bool CorePicture::SavePng(const std::string& path) const
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                          static_cast<int>(width * 3)) != 0;
}

// RTLD_NOW resolves the library's functions here, so an unresolved one shows up as Loaded() being
// false and not as a crash in a later call.
HeadlessCore::HeadlessCore(const std::string& libraryPath)
    : handle_(::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL))
{}

HeadlessCore::~HeadlessCore()
{
    if (handle_) {
        // A library that was loaded but never started has had no retro_init, so it is only closed.
        if (started_) {
            Get<void (*)()>("retro_unload_game")();
            Get<void (*)()>("retro_deinit")();
        }
        ::dlclose(handle_);
    }
    // Cleared last, so callbacks made during unload and deinit still reach this object. The
    // comparison keeps an instance that never started from detaching the running one.
    if (g_current == this) g_current = nullptr;
}

void* HeadlessCore::Symbol(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

bool HeadlessCore::Start(const std::string& contentPath)
{
    if (!handle_ || g_current) return false;
    // Must come before the callbacks are registered, since the core may query the environment from
    // within retro_set_environment.
    g_current = this;
    Get<void (*)(retro_environment_t)>("retro_set_environment")(&Environment);
    Get<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(&Video);
    Get<void (*)(retro_audio_sample_t)>("retro_set_audio_sample")(&AudioSample);
    Get<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(&AudioBatch);
    Get<void (*)(retro_input_poll_t)>("retro_set_input_poll")(&InputPoll);
    Get<void (*)(retro_input_state_t)>("retro_set_input_state")(&InputState);
    Get<void (*)()>("retro_init")();
    started_ = true;
    Get<void (*)(unsigned, unsigned)>("retro_set_controller_port_device")(0, retro::kDeviceJoypad);
    if (contentPath.empty()) return Get<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
    // Only the path is filled in; data stays null, so the core has to read the file itself.
    retro_game_info info{};
    info.path = contentPath.c_str();
    return Get<bool (*)(const retro_game_info*)>("retro_load_game")(&info);
}

void HeadlessCore::RunFrames(int count)
{
    for (int i = 0; i < count; ++i) Get<void (*)()>("retro_run")();
}

bool HeadlessCore::Key(unsigned retroKey, bool down)
{
    if (!keyboard_) return false;
    keyboard_(down, retroKey, 0, 0);
    return true;
}

void HeadlessCore::SetInput(unsigned port, unsigned device, unsigned id, int16_t value)
{
    inputs_[InputKey(port, device, id)] = value;
}

std::string HeadlessCore::DrainSerial() const
{
    std::string text;
    auto drain = Get<int (*)(uint8_t*, int)>("vsl_drain_serial_output");
    uint8_t buffer[256];
    // Reads until the core returns zero or less: 600 waiting bytes could arrive as 256, 256 and
    // 88. Without the export the text stays empty.
    for (int n; drain && (n = drain(buffer, sizeof buffer)) > 0;) text.append(reinterpret_cast<char*>(buffer), n);
    return text;
}

std::vector<uint8_t> HeadlessCore::SaveState() const
{
    const size_t size = Get<size_t (*)()>("retro_serialize_size")();
    std::vector<uint8_t> state(size);
    if (size == 0 || !Get<bool (*)(void*, size_t)>("retro_serialize")(state.data(), size)) return {};
    // The core pads its states to a size that holds from frame to frame.
    const size_t length = StateLength(state);
    // A length that is shorter than the header or beyond the buffer is ignored, and the state is
    // returned whole.
    if (length >= 20 && length <= state.size()) state.resize(length);
    return state;
}

size_t HeadlessCore::StateLength(const std::vector<uint8_t>& state)
{
    if (state.size() < 20) return 0;
    // Big-endian: bytes 00 00 12 34 give 4660.
    return size_t(state[16]) << 24 | size_t(state[17]) << 16 | size_t(state[18]) << 8 | state[19];
}

bool HeadlessCore::LoadState(const std::vector<uint8_t>& state) const
{
    return Get<bool (*)(const void*, size_t)>("retro_unserialize")(state.data(), state.size());
}

std::string HeadlessCore::StateError() const
{
    char text[1024] = {};
    Get<int (*)(char*, int)>("vsl_get_state_error")(text, sizeof text);
    return text;
}

int HeadlessCore::TakeDiskWrites(std::vector<uint8_t>& image) const
{
    auto events = Get<int (*)(void*, int)>("vsl_get_disk_write_events");
    auto clear = Get<void (*)()>("vsl_clear_disk_write_events");
    auto readTrack = Get<int (*)(int, int, uint8_t*, int)>("vsl_read_disk_track");
    if (!events || !clear || !readTrack) return -1;
    // Handed to the core as raw memory, so the layout must match its own: the reserved bytes put
    // track at offset 4.
    struct Event {
        uint8_t drive;
        uint8_t reserved[3];
        int32_t track;
    } list[64];
    const int count = std::clamp(events(list, 64), 0, 64);
    clear();
    // The image is taken as 160 equal tracks: 901120 bytes give 5632 per track, and track 3 starts
    // at 16896.
    const int trackBytes = static_cast<int>(image.size() / 160);
    for (int i = 0; i < count; ++i) {
        if (list[i].drive != 0 || list[i].track < 0 || list[i].track >= 160) return -1;
        uint8_t* track = image.data() + static_cast<size_t>(list[i].track) * trackBytes;
        if (readTrack(0, list[i].track, track, trackBytes) != trackBytes) return -1;
    }
    return count;
}

bool HeadlessCore::Environment(unsigned command, void* data)
{
    HeadlessCore* self = g_current;
    if (!self) return false;
    // The upper bits of a command are flags, such as libretro's experimental bit; the LED label
    // below is masked to match.
    switch (command & 0xFFFF) {
    case retro::kEnvSetPixelFormat: return data && *static_cast<unsigned*>(data) == retro::kPixelFormatXrgb8888;
    case retro::kEnvGetVariable: {
        auto* variable = static_cast<retro_variable*>(data);
        const auto it = self->variables_.find(variable->key);
        if (it == self->variables_.end()) return false;
        // The core gets a pointer into this copy, which stays valid when the caller edits
        // Variables(), until the next variable that is found replaces it.
        self->answer_ = it->second;
        variable->value = self->answer_.c_str();
        return true;
    }
    // Changes to Variables() are never announced to the core.
    case retro::kEnvGetVariableUpdate: *static_cast<bool*>(data) = false; return true;
    case retro::kEnvGetSystemDirectory:
        if (self->systemDirectory_.empty()) return false;
        *static_cast<const char**>(data) = self->systemDirectory_.c_str();
        return true;
    case retro::kEnvSetKeyboardCallback:
        if (data) self->keyboard_ = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case retro::kEnvGetLogInterface: static_cast<retro_log_callback*>(data)->log = &Log; return true;
    case retro::kEnvGetLedInterface & 0xFFFF:
        if (data) static_cast<retro_led_interface*>(data)->set_led_state = &SetLed;
        return true;
    case retro::kEnvSetVariables:
    case retro::kEnvSetControllerInfo:
    case retro::kEnvSetSupportNoGame: return true;
    case retro::kEnvSetDiskControlInterface:
        if (!data) return false;
        g_current->diskControl_ = *static_cast<const retro_disk_control_callback*>(data);
        return true;
    default: return false;
    }
}

void HeadlessCore::Video(const void* data, unsigned width, unsigned height, size_t pitch)
{
    HeadlessCore* self = g_current;
    // A null picture means the previous one is repeated: it is kept and not counted, so Frames()
    // can lag behind the frames run.
    if (!self || !data) return;
    ++self->frames_;
    CorePicture& picture = self->picture_;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y) {
        // Rows may be padded: at width 320 and pitch 2048, 1280 bytes are copied and 768 skipped,
        // leaving pixels packed as At() expects.
        std::memcpy(&picture.pixels[static_cast<size_t>(y) * width], static_cast<const uint8_t*>(data) + y * pitch,
                    width * sizeof(uint32_t));
    }
}

size_t HeadlessCore::AudioBatch(const int16_t* data, size_t frames)
{
    if (g_current && data) g_current->audio_.insert(g_current->audio_.end(), data, data + frames * 2);
    return frames;
}
void HeadlessCore::AudioSample(int16_t left, int16_t right)
{
    if (!g_current) return;
    g_current->audio_.push_back(left);
    g_current->audio_.push_back(right);
}
void HeadlessCore::InputPoll()
{}

void HeadlessCore::SetLed(int led, int state)
{
    if (!g_current) return;
    const auto it = g_current->leds_.find(led);
    // Counts only changes from off to on, an unseen LED being off: states 0, 1, 1, 0, 1 count two.
    if (state && (it == g_current->leds_.end() || !it->second)) ++g_current->ledsLit_[led];
    g_current->leds_[led] = state;
}

// The index is ignored, and an input never set reads as 0. A set value holds until SetInput
// changes it.
int16_t HeadlessCore::InputState(unsigned port, unsigned device, unsigned, unsigned id)
{
    HeadlessCore* self = g_current;
    if (!self) return 0;
    const auto it = self->inputs_.find(InputKey(port, device, id));
    return it == self->inputs_.end() ? 0 : it->second;
}

}  // namespace vsl::testing
