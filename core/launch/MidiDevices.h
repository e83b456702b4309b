#pragma once
// The MIDI devices of this computer (ALSA sequencer ports), listed once and kept in one process-wide
// cache until a refresh, and the names of device numbers: for an output -2 is none and -1 the system
// mapper, for an input -1 is none; 0 and up are the devices' indices in their list.
//
// Thread-safe: the cache has its own lock; callers get copies.

#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct MidiDevice {
    int index = 0;
    std::string name;
};

struct MidiDeviceLists {
    std::vector<MidiDevice> outputs;
    std::vector<MidiDevice> inputs;
};

// Where the lists come from; by default the ALSA sequencer (empty lists where it is not there).
using MidiDeviceSource = std::function<MidiDeviceLists()>;
// Replaces the source (tests) and forgets the cached lists; an empty source restores ALSA.
void SetMidiDeviceSource(MidiDeviceSource source);

// Copies of the cached lists; refresh, or a cache never loaded, asks the source for both lists.
std::vector<MidiDevice> EnumerateMidiOutputs(bool refresh);
std::vector<MidiDevice> EnumerateMidiInputs(bool refresh);

// "none", "system mapper", the device's name, or "device N" for a number not listed.
std::string MidiDeviceName(int number, bool output);

// The ALSA sequencer's ports that can receive (outputs) and send (inputs) MIDI, as "client: port".
MidiDeviceLists ReadAlsaMidiDevices();

}  // namespace vsl::core
