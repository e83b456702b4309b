#pragma once
// What a video recorder offers the emulator: pictures and sound in, counters and a result out.
//
// Pictures come in as 4 bytes a pixel (red, green, blue, ignored), rows top to bottom, width * 4
// bytes each; sound as interleaved signed 16-bit stereo. The owner starts a recorder through its own
// Begin, feeds it while IsActive, ends it once with End, keeps it while IsFinishing and then shows
// ResultMessage.
//
// Threading: every call comes from the thread that runs the emulator (the UI thread). An
// implementation that works on threads of its own keeps them inside itself.
//
// States: idle --Begin--> active --End--> finishing (optional) --> done.

#include <cstdint>
#include <string>

namespace vsl::core {

class VideoCaptureSink {
public:
    virtual ~VideoCaptureSink() = default;

    // False when the frame was not written: the recording stopped (see IsFull and HasFailed) or
    // the frame does not belong to it (null, wrong size).
    virtual bool WriteVideoFrame(const uint8_t* pixels, int width, int height) = 0;
    virtual void WriteAudio(const int16_t* samples, uint64_t frames) = 0;
    // True when an open recording was ended (and, for a file written here, left complete).
    virtual bool End() = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsFinishing() const { return false; }
    virtual bool IsFull() const { return false; }
    virtual bool HasFailed() const { return false; }
    virtual std::string ResultMessage() const { return {}; }
    virtual uint32_t FramesWritten() const = 0;
    virtual uint64_t BytesWritten() const = 0;
    virtual const std::string& Path() const = 0;
    virtual int OutputWidth() const = 0;
    virtual int OutputHeight() const = 0;
};

}  // namespace vsl::core
