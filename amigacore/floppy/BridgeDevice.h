#pragma once
// One opened live floppy device behind an emulated drive: the drive it drives on the controller, the
// disk in it and its tracks, read and written as the MFM words a revolution carries. A driver (one per
// kind of controller) implements it; the bridge host owns the opened devices and calls them from its
// own worker thread only, never from the emulation thread, since a device answers in tens to hundreds
// of milliseconds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::builtin {

class BridgeDevice {
public:
    virtual ~BridgeDevice() = default;

    // The device as its status names it ("Greaseweazle F7 v1.4").
    virtual std::string Name() const = 0;
    // False and a sentence when the device stopped answering.
    virtual bool DiskPresent(bool& present, std::string& error) = 0;
    virtual bool WriteProtected(bool& protectedDisk, std::string& error) = 0;
    // One revolution of a track (cylinder 0-83, side 0-1) as MFM words, starting wherever the read began;
    // a high-density disk carries twice the bits. False and a sentence when the read failed.
    virtual bool ReadTrack(int cylinder, int side, bool highDensity, std::vector<uint16_t>& words,
                           std::string& error) = 0;
    // Writes one revolution and reads it back: false and a sentence when the write or its check failed.
    virtual bool WriteTrack(int cylinder, int side, bool highDensity, const std::vector<uint16_t>& words,
                            std::string& error) = 0;
    // Motor off and the port released; the device is not used after this.
    virtual void Close() = 0;
};

}  // namespace vsl::builtin
