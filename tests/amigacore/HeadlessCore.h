#pragma once
// The built core library run without a window: loaded with dlopen, given the callbacks a frontend
// gives, run frame by frame; the last picture is kept, the keyboard callback and input states can be
// driven, and pictures saved as PNG. One instance at a time (the callbacks carry no context).

#include "amigacore/CoreAbi.h"
#include "amigacore/LibretroApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::testing {

struct CorePicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels;  // XRGB8888

    uint32_t At(unsigned x, unsigned y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // FNV-1a of the pixels' 24 colour bits, row by row.
    uint64_t Hash() const;
    bool SavePng(const std::string& path) const;
};

class HeadlessCore {
public:
    explicit HeadlessCore(const std::string& libraryPath);
    ~HeadlessCore();
    HeadlessCore(const HeadlessCore&) = delete;
    HeadlessCore& operator=(const HeadlessCore&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    std::map<std::string, std::string>& Variables() { return variables_; }
    void SetSystemDirectory(const std::string& folder) { systemDirectory_ = folder; }

    // retro_init and retro_load_game, with a disk image for DF0 when a path is given.
    bool Start(const std::string& contentPath = {});
    void RunFrames(int count);
    const CorePicture& Picture() const { return picture_; }
    int Frames() const { return frames_; }

    // Presses or releases a key through the core's keyboard callback (a libretro key code).
    bool Key(unsigned retroKey, bool down);
    void SetInput(unsigned port, unsigned device, unsigned id, int16_t value);

    template <typename T>
    T Get(const char* name) const
    {
        return reinterpret_cast<T>(Symbol(name));
    }
    std::string DrainSerial() const;
    // The machine's save state without the core's padding (empty when the core gives none), a load of
    // one, and the sentence of the last refused load.
    std::vector<uint8_t> SaveState() const;
    // The length a state's header gives (after "ASF ", the chunk's 8-byte size and the format): where
    // the machine ends and the core's padding starts; 0 for data too short to hold a header.
    static size_t StateLength(const std::vector<uint8_t>& state);
    bool LoadState(const std::vector<uint8_t>& state) const;
    std::string StateError() const;
    // The frontend's side of disk writes: takes the core's disk-write events and copies each written
    // track of DF0 (cylinder * 2 + side) into `image`, a copy of the disk the frontend keeps. The
    // number of tracks taken, or -1 (image untouched by that event) when an event names another
    // drive, a track outside the image, or the core does not hand the track over.
    int TakeDiskWrites(std::vector<uint8_t>& image) const;
    // Stereo 16-bit frames the core sent since the last clear.
    std::vector<int16_t>& Audio() { return audio_; }
    // The disk-control interface the core announced (the frontend's eject, index and replace calls).
    const retro_disk_control_callback& DiskControl() const { return diskControl_; }
    // The LED states the core reported through the LED interface (LED number to its last state), and
    // how often each LED was switched on.
    const std::map<int, int>& Leds() const { return leds_; }
    const std::map<int, int>& LedsLit() const { return ledsLit_; }
    // The warnings and errors the core logged, each ending in a newline.
    const std::string& Warnings() const { return warnings_; }

private:
    void* Symbol(const char* name) const;
    static bool Environment(unsigned command, void* data);
    static void Video(const void* data, unsigned width, unsigned height, size_t pitch);
    static size_t AudioBatch(const int16_t*, size_t frames);
    static void AudioSample(int16_t, int16_t);
    static void InputPoll();
    static int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);
    static void SetLed(int led, int state);
    static void Log(int level, const char* format, ...);

    void* handle_ = nullptr;
    bool started_ = false;
    std::map<std::string, std::string> variables_;
    std::string answer_;
    std::string systemDirectory_;
    void (*keyboard_)(bool, unsigned, uint32_t, uint16_t) = nullptr;
    std::map<uint32_t, int16_t> inputs_;
    CorePicture picture_;
    int frames_ = 0;
    retro_disk_control_callback diskControl_{};
    std::vector<int16_t> audio_;
    std::map<int, int> leds_;
    std::map<int, int> ledsLit_;
    std::string warnings_;
};

}  // namespace vsl::testing
